// The cell store and its grid file.
//
// Grid file layout (all of it written by serialize, read by deserialize):
//
//   offset 0      8 bytes  "HSBGRID1"
//   offset 8      u32 LE   format version (1)
//   offset 12     u32 LE   payload length P
//   offset 16     P bytes  payload
//   offset 16+P   u32 LE   CRC-32 (zlib) of the payload
//
// The file is exactly 20 + P bytes long. The payload is a QDataStream
// (version Qt_6_0, big-endian) of:
//
//   qint32 rows, cols, header rows, header columns
//   quint32 n, then n x (qint32 row, qint32 col, QString text)
//       the non-empty cells, row by row
//   quint32 n, then n x (qint32 col, qint32 width)
//       the columns whose width is not the default
//   quint32 n, then n x (qint32 row, qint32 height)
//       the rows whose height is not the default
//   quint32 n, then n x (qint32 row, qint32 first col, qint32 last col,
//                        qint32 alignment, format, cell type, diagonal)
//       runs of equal attributes within a row that differ from the defaults
//   quint32 n, then n x (qint32 row, col, rows, cols)
//       the merges
//
// Cells and attribute runs are written in row order, and left to right
// within a row; merges never overlap. Reading checks the magic (else
// NotAGridFile), the version (a higher one is NewerVersion), the length and
// the CRC, then the size (kMaxRows, kMaxColumns, kMaxCells), every count against the bytes
// left, and every index against the size and the order (else Damaged).
#include "grid/cellstore.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <limits>
#include <tuple>
#include <zlib.h>

namespace hsb {

namespace {

// Eight bytes with no terminating NUL; it is written and compared by sizeof, exactly eight bytes.
constexpr char kMagic[8] = {'H', 'S', 'B', 'G', 'R', 'I', 'D', '1'};
constexpr quint32 kFormatVersion = 1;
// The header is 16 bytes: eight of magic, four of version and four of payload length. The trailer
// holds the 4-byte CRC.
constexpr qsizetype kFileHeaderSize = 16;
constexpr qsizetype kFileTrailerSize = 4;
// No grid this program writes comes near this; larger files are refused
// before they are read into memory.
constexpr qint64 kMaxFileSize = qint64(1) << 29;

quint32 crcOf(const char *data, qsizetype size)
{
    // crc32_z over no data gives zlib's initial value; running on from it over the payload gives
    // the standard CRC-32.
    uLong crc = crc32_z(0L, Z_NULL, 0);
    return quint32(crc32_z(crc, reinterpret_cast<const Bytef *>(data), size_t(size)));
}

// Moves every entry whose key is at least `from` by `delta`. The caller has
// already removed the entries the move would land on.
template <class Map>
void shiftKeys(Map &m, int from, int delta)
{
    // Every moved node is taken out before any is put back, so a shift of +1 never lands key 5 on
    // key 6 while 6 is still in the map. The nodes stay in ascending order, and a uniform shift
    // keeps that order for the reinsertion.
    std::vector<typename Map::node_type> nodes;
    for (auto it = m.lower_bound(from); it != m.end();)
        nodes.push_back(m.extract(it++));
    for (auto &node : nodes) {
        node.key() += delta;
        m.insert(m.end(), std::move(node));
    }
}

// A span [start, start + len) after positions first..first+count-1 are
// removed.
void spanAfterDelete(int &start, int &len, int first, int count)
{
    // Example: span 3..7 (start 3, len 5) with 5..6 removed has an overlap of min(7,6) − max(3,5)
    // + 1 = 2, giving start 3, len 3. A span starting after 6 moves left by 2. A span starting
    // inside the removed part starts at first. A len of 0 means the span vanished.
    const int last = first + count - 1;
    const int end = start + len - 1;
    const int overlap = std::max(0, std::min(end, last) - std::max(start, first) + 1);
    if (start > last)
        start -= count;
    else if (start >= first)
        start = first;
    len -= overlap;
}

// A span after a position is inserted before p.
void spanAfterInsert(int &start, int &len, int p)
{
    // A span starting at or after p moves right; a span covering p grows. Example: span 2..4 with
    // p = 3 becomes 2..5.
    if (start >= p)
        ++start;
    else if (start + len - 1 >= p)
        ++len;
}

bool overlaps(const CellRange &a, const CellRange &b)
{
    // Closed intervals on both axes, so ranges that share only one edge cell still overlap.
    return a.row <= b.row + b.rows - 1 && b.row <= a.row + a.rows - 1
        && a.col <= b.col + b.cols - 1 && b.col <= a.col + a.cols - 1;
}

bool isSingleCell(const CellRange &r) { return r.rows == 1 && r.cols == 1; }

}  // namespace

// ---- a row's attribute runs ----

CellStore::Attr CellStore::Row::attrAt(int col) const
{
    // An empty run list means all attributes are the default. Runs are sorted by column, and each
    // covers from its column up to the next run's column minus one. upper_bound finds the first
    // run starting after col, and the run before it covers col; this needs the first run to start
    // at column 1, as every run list built here does.
    if (runs.empty())
        return Attr{};
    auto it = std::upper_bound(runs.begin(), runs.end(), col,
                               [](int c, const Run &run) { return c < run.col; });
    return std::prev(it)->attr;
}

size_t CellStore::Row::splitAt(int col)
{
    // Returns the index of a run starting exactly at col, splitting the covering run when col
    // falls inside it. Example: {1:A, 5:B} split at 3 becomes {1:A, 3:A, 5:B} and returns 1;
    // normalize joins the pieces again.
    auto it = std::prev(std::upper_bound(runs.begin(), runs.end(), col,
                                         [](int c, const Run &run) { return c < run.col; }));
    const size_t index = size_t(it - runs.begin());
    if (it->col == col)
        return index;
    const Attr attr = it->attr;
    runs.insert(runs.begin() + qsizetype(index) + 1, Run{col, attr});
    return index + 1;
}

void CellStore::Row::normalize()
{
    std::vector<Run> out;
    out.reserve(runs.size());
    // Adjacent runs with equal attributes are joined. A lone default run becomes the empty list,
    // so empty always means all default. A default run after a differing one stays, because it
    // ends that run.
    for (const Run &run : runs)
        if (out.empty() || !(out.back().attr == run.attr))
            out.push_back(run);
    if (out.size() == 1 && out.front().attr == Attr{})
        out.clear();
    runs.swap(out);
}

namespace {
template <class Cells>
auto cellAt(Cells &cells, int col)
{
    // Cells are kept sorted by column with no duplicates, so a binary search finds a column's cell
    // or the place to insert it.
    return std::lower_bound(cells.begin(), cells.end(), col,
                            [](const auto &cell, int c) { return cell.col < c; });
}
}  // namespace

const QString *CellStore::Row::textAt(int col) const
{
    auto it = cellAt(cells, col);
    return it != cells.end() && it->col == col ? &it->text : nullptr;
}

void CellStore::Row::setText(int col, const QString &text)
{
    auto it = cellAt(cells, col);
    const bool found = it != cells.end() && it->col == col;
    // Empty text is never stored: setting it removes the cell.
    if (text.isEmpty()) {
        if (found)
            cells.erase(it);
    } else if (found) {
        it->text = text;
    } else {
        cells.insert(it, Cell{col, text});
    }
}

template <class F>
void CellStore::Row::updateAttrs(int first, int last, F f)
{
    // An all-default row gets an explicit default run so that it can be split.
    if (runs.empty())
        runs.push_back(Run{1, Attr{}});
    // Splitting at first and at last+1 makes runs i..j−1 cover exactly first..last. Example: empty
    // runs, range 2..3 → {1:D} → {1:D, 2:D} → {1:D, 2:D, 4:D}, and then f changes only the run at
    // 2.
    const size_t i = splitAt(first);
    const size_t j = splitAt(last + 1);
    for (size_t k = i; k < j; ++k)
        f(runs[k].attr);
    normalize();
}

void CellStore::Row::insertColumn(int c)
{
    // Cells at column c and beyond move right by one.
    for (auto it = cellAt(cells, c); it != cells.end(); ++it)
        ++it->col;
    if (runs.empty())
        return;
    // Example: {1:X} with a column inserted at 3 → split {1:X, 3:X} → shifted {1:X, 4:X} → {1:X,
    // 3:D, 4:X}, so the new column has default attributes.
    const size_t i = splitAt(c);
    for (size_t k = i; k < runs.size(); ++k)
        ++runs[k].col;
    runs.insert(runs.begin() + qsizetype(i), Run{c, Attr{}});
    normalize();
}

void CellStore::Row::deleteColumns(int first, int count)
{
    auto from = cellAt(cells, first);
    auto to = cellAt(cells, first + count);
    // The cells after the removed columns move left first; their positions in the vector do not
    // change, so from and to stay valid for the erase.
    for (auto it = to; it != cells.end(); ++it)
        it->col -= count;
    cells.erase(from, to);
    if (runs.empty())
        return;
    // Splits at both ends, so that the runs erased are exactly those of the removed columns.
    const size_t i = splitAt(first);
    const size_t j = splitAt(first + count);
    runs.erase(runs.begin() + qsizetype(i), runs.begin() + qsizetype(j));
    for (size_t k = i; k < runs.size(); ++k)
        runs[k].col -= count;
    normalize();
}

void CellStore::Row::truncateColumns(int cols)
{
    // Cells past the new last column are dropped.
    cells.erase(cellAt(cells, cols + 1), cells.end());
    if (runs.empty())
        return;
    const size_t i = splitAt(cols + 1);
    runs.erase(runs.begin() + qsizetype(i), runs.end());
    // A default run past the new last column keeps any later widening at default attributes.
    runs.push_back(Run{cols + 1, Attr{}});
    normalize();
}

// ---- the store ----

CellStore::CellStore() = default;

bool CellStore::fits(qint64 rows, qint64 cols)
{
    // A zero dimension counts as one in the product, so the other dimension is still bounded by
    // kMaxCells. qint64 keeps the product from overflowing.
    return rows <= kMaxRows && cols <= kMaxColumns
        && std::max<qint64>(rows, 1) * std::max<qint64>(cols, 1) <= kMaxCells;
}

bool CellStore::clip(const CellRange &range, CellRange &out) const
{
    // Empty or negative ranges clip to nothing.
    if (range.rows <= 0 || range.cols <= 0)
        return false;
    // Example: row 0 with rows 3 on a 10-row store gives rows 1..2. Row + rows is computed in
    // qint64 so that it cannot overflow int.
    const qint64 r1 = std::max<qint64>(range.row, 1);
    const qint64 r2 = std::min<qint64>(qint64(range.row) + range.rows - 1, rows_);
    const qint64 c1 = std::max<qint64>(range.col, 1);
    const qint64 c2 = std::min<qint64>(qint64(range.col) + range.cols - 1, cols_);
    if (r1 > r2 || c1 > c2)
        return false;
    out = CellRange{int(r1), int(c1), int(r2 - r1 + 1), int(c2 - c1 + 1)};
    return true;
}

void CellStore::tidy(RowMap::iterator it)
{
    // A row entry is dropped once it holds nothing, so the map holds only rows with data.
    if (it->second.empty())
        rowData_.erase(it);
}

void CellStore::clampHeaders()
{
    headerRows_ = std::clamp(headerRows_, 0, rows_);
    headerCols_ = std::clamp(headerCols_, 0, cols_);
}

QString CellStore::text(int row, int col) const
{
    // Outside the store every text is empty.
    if (!inside(row, col))
        return QString();
    auto it = rowData_.find(row);
    const QString *t = it == rowData_.end() ? nullptr : it->second.textAt(col);
    // The row's own text wins over the source's.
    if (t)
        return *t;
    if (inSource(row))
        return source_->text(row - sourceFirst_ + 1, col);
    return QString();
}

bool CellStore::appendRowSource(std::shared_ptr<const RowSource> source)
{
    if (!source)
        return false;
    const int rows = source->rowCount(), cols = std::max(cols_, source->columnCount());
    // A negative row count, or a size past the limits, refuses the source and leaves the store
    // unchanged.
    if (rows < 0 || !fits(qint64(rows_) + rows, cols))
        return false;
    // Any earlier source is copied in first, so only one source is ever attached.
    materialize();
    cols_ = cols;
    // Example: with 10 rows and a 5-row source, the source covers rows 11..15 and the store grows
    // to 15 rows.
    sourceFirst_ = rows_ + 1;
    sourceRows_ = rows;
    rows_ += rows;
    source_ = std::move(source);
    return true;
}

void CellStore::materialize()
{
    if (!source_)
        return;
    // source_ is emptied before the loop, so the alignment call below sees only the row's own
    // attributes and does not fall back to the source.
    const std::shared_ptr<const RowSource> source = std::move(source_);
    source_.reset();
    for (int i = 0; i < sourceRows_; ++i) {
        const int r = sourceFirst_ + i;
        for (int c = 1; c <= cols_; ++c) {
            auto it = rowData_.find(r);
            // A text already set in the store is never overwritten by the source's.
            if (it != rowData_.end() && it->second.textAt(c))
                continue;
            const QString t = source->text(i + 1, c);
            if (!t.isEmpty())
                rowData_[r].setText(c, t);
        }
        // A column's alignment becomes the row's own where it has none.
        for (int c = 1; c <= cols_; ++c) {
            const int a = source->alignment(c);
            if (a == 0 || alignment(r, c) != 0)
                continue;
            auto it = rowData_.try_emplace(r).first;
            it->second.updateAttrs(c, c, [a](Attr &x) { x.align = a; });
        }
    }
    sourceFirst_ = sourceRows_ = 0;
}

void CellStore::settleSourceFrom(int r)
{
    // Copies the source in when an edit at row r would shift or cut any of its rows; edits only
    // past its last row leave it lazy.
    if (source_ && r < sourceFirst_ + sourceRows_)
        materialize();
}

void CellStore::setText(int row, int col, const QString &text)
{
    if (!inside(row, col))
        return;
    // Clearing a cell never creates a row entry, and removes an entry left empty.
    if (text.isEmpty()) {
        auto it = rowData_.find(row);
        if (it != rowData_.end()) {
            it->second.setText(col, text);
            tidy(it);
        }
        return;
    }
    rowData_[row].setText(col, text);
}

void CellStore::setSize(int rows, int cols)
{
    if (rows < 0 || cols < 0 || !fits(rows, cols))
        return;
    // Cutting columns touches every row, so the whole source is copied in. Otherwise the source is
    // copied in only if rows inside it are cut.
    if (cols < cols_)
        settleSourceFrom(1);
    else
        settleSourceFrom(rows + 1);
    if (rows < rows_)
        rowData_.erase(rowData_.upper_bound(rows), rowData_.end());
    if (cols < cols_) {
        for (auto it = rowData_.begin(); it != rowData_.end();) {
            it->second.truncateColumns(cols);
            it = it->second.empty() ? rowData_.erase(it) : std::next(it);
        }
        widths_.erase(widths_.upper_bound(cols), widths_.end());
    }
    rows_ = rows;
    cols_ = cols;

    std::vector<CellRange> kept;
    for (const CellRange &m : merges_) {
        CellRange c;
        // Merges are clipped to the new size, and a merge reduced to one cell is dropped.
        if (clip(m, c) && !isSingleCell(c))
            kept.push_back(c);
    }
    merges_.swap(kept);
    clampHeaders();
}

void CellStore::insertRow(int r)
{
    // r may be rows_ + 1, which appends a row.
    if (r < 1 || r > rows_ + 1 || !fits(qint64(rows_) + 1, cols_))
        return;
    settleSourceFrom(r);
    // Rows at r and below move down one key; no key can clash because the nodes are taken out
    // first.
    shiftKeys(rowData_, r, 1);
    ++rows_;
    for (CellRange &m : merges_)
        spanAfterInsert(m.row, m.rows, r);
}

void CellStore::appendRow()
{
    insertRow(rows_ + 1);
}

void CellStore::deleteRows(int first, int count)
{
    if (count <= 0)
        return;
    const qint64 f = std::max<qint64>(first, 1);
    // The range is clipped. Example: first 0 with count 3 removes rows 1..2.
    const qint64 l = std::min<qint64>(qint64(first) + count - 1, rows_);
    if (f > l)
        return;
    const int from = int(f), n = int(l - f + 1);
    settleSourceFrom(from);
    // The removed rows are erased before the later ones shift up, as shiftKeys needs.
    rowData_.erase(rowData_.lower_bound(from), rowData_.upper_bound(int(l)));
    shiftKeys(rowData_, int(l) + 1, -n);
    rows_ -= n;

    std::vector<CellRange> kept;
    for (CellRange m : merges_) {
        // Merges shrink or move; a merge that vanished or shrank to one cell is dropped.
        spanAfterDelete(m.row, m.rows, from, n);
        if (m.rows > 0 && !isSingleCell(m))
            kept.push_back(m);
    }
    merges_.swap(kept);
    clampHeaders();
}

void CellStore::insertColumn(int c)
{
    if (c < 1 || c > cols_ + 1 || !fits(rows_, qint64(cols_) + 1))
        return;
    // Source text is held per column, so inserting any column copies the whole source in.
    settleSourceFrom(1);
    for (auto &entry : rowData_)
        entry.second.insertColumn(c);
    shiftKeys(widths_, c, 1);
    ++cols_;
    for (CellRange &m : merges_)
        spanAfterInsert(m.col, m.cols, c);
}

void CellStore::deleteColumns(int first, int count)
{
    if (count <= 0)
        return;
    const qint64 f = std::max<qint64>(first, 1);
    const qint64 l = std::min<qint64>(qint64(first) + count - 1, cols_);
    if (f > l)
        return;
    const int from = int(f), n = int(l - f + 1);
    settleSourceFrom(1);
    for (auto it = rowData_.begin(); it != rowData_.end();) {
        it->second.deleteColumns(from, n);
        it = it->second.empty() ? rowData_.erase(it) : std::next(it);
    }
    // Widths are handled like rows: erased first, then later keys shift left.
    widths_.erase(widths_.lower_bound(from), widths_.upper_bound(int(l)));
    shiftKeys(widths_, int(l) + 1, -n);
    cols_ -= n;

    std::vector<CellRange> kept;
    for (CellRange m : merges_) {
        spanAfterDelete(m.col, m.cols, from, n);
        if (m.cols > 0 && !isSingleCell(m))
            kept.push_back(m);
    }
    merges_.swap(kept);
    clampHeaders();
}

void CellStore::clear()
{
    // Heights, widths, size and header counts are kept; texts, attributes, merges and the source
    // are dropped.
    source_.reset();
    sourceFirst_ = sourceRows_ = 0;
    for (auto it = rowData_.begin(); it != rowData_.end();) {
        it->second.cells.clear();
        it->second.runs.clear();
        it = it->second.empty() ? rowData_.erase(it) : std::next(it);
    }
    merges_.clear();
}

void CellStore::setHeaderRows(int n)
{
    headerRows_ = std::clamp(n, 0, rows_);
}

void CellStore::setHeaderColumns(int n)
{
    headerCols_ = std::clamp(n, 0, cols_);
}

int CellStore::columnWidth(int col) const
{
    if (col < 1 || col > cols_)
        return 0;
    auto it = widths_.find(col);
    return it == widths_.end() ? kDefaultColWidth : it->second;
}

int CellStore::rowHeight(int row) const
{
    if (row < 1 || row > rows_)
        return 0;
    auto it = rowData_.find(row);
    return it == rowData_.end() || it->second.height == 0 ? kDefaultRowHeight : it->second.height;
}

void CellStore::setColumnWidth(int first, int count, int width)
{
    if (width < 0 || count <= 0)
        return;
    const qint64 f = std::max<qint64>(first, 1);
    const qint64 l = std::min<qint64>(qint64(first) + count - 1, cols_);
    for (qint64 c = f; c <= l; ++c) {
        // The default width is never stored, so widths_ holds only differing columns, as the file
        // format expects.
        if (width == kDefaultColWidth)
            widths_.erase(int(c));
        else
            widths_[int(c)] = width;
    }
}

void CellStore::setRowHeight(int first, int count, int height)
{
    if (height < 0 || count <= 0)
        return;
    const qint64 f = std::max<qint64>(first, 1);
    const qint64 l = std::min<qint64>(qint64(first) + count - 1, rows_);
    for (qint64 r = f; r <= l; ++r) {
        // A height of 0 in a row means the default; resetting a row drops its entry when nothing
        // else remains.
        if (height == kDefaultRowHeight) {
            auto it = rowData_.find(int(r));
            if (it != rowData_.end()) {
                it->second.height = 0;
                tidy(it);
            }
        } else {
            rowData_[int(r)].height = height;
        }
    }
}

template <class F>
void CellStore::forRange(const CellRange &range, F f)
{
    CellRange c;
    if (!clip(range, c))
        return;
    for (int r = c.row; r < c.row + c.rows; ++r) {
        // A row entry is created so that attributes can be set, and tidy removes it again if the
        // result is all default.
        auto it = rowData_.try_emplace(r).first;
        it->second.updateAttrs(c.col, c.col + c.cols - 1, f);
        tidy(it);
    }
}

int CellStore::alignment(int row, int col) const
{
    if (!inside(row, col))
        return Attr{}.align;
    auto it = rowData_.find(row);
    const int own = it == rowData_.end() ? Attr{}.align : it->second.attrAt(col).align;
    // For source rows, a default own alignment falls back to the source's column alignment; the
    // other attributes have no such fallback.
    return own == Attr{}.align && inSource(row) ? source_->alignment(col) : own;
}

void CellStore::setAlignment(const CellRange &range, int code)
{
    forRange(range, [code](Attr &a) { a.align = code; });
}

int CellStore::inputFormat(int row, int col) const
{
    if (!inside(row, col))
        return Attr{}.format;
    auto it = rowData_.find(row);
    return it == rowData_.end() ? Attr{}.format : it->second.attrAt(col).format;
}

void CellStore::setInputFormat(const CellRange &range, int format)
{
    forRange(range, [format](Attr &a) { a.format = format; });
}

int CellStore::cellType(int row, int col) const
{
    if (!inside(row, col))
        return Attr{}.type;
    auto it = rowData_.find(row);
    return it == rowData_.end() ? Attr{}.type : it->second.attrAt(col).type;
}

void CellStore::setCellType(const CellRange &range, int type)
{
    forRange(range, [type](Attr &a) { a.type = type; });
}

int CellStore::diagonal(int row, int col) const
{
    if (!inside(row, col))
        return Attr{}.diagonal;
    auto it = rowData_.find(row);
    return it == rowData_.end() ? Attr{}.diagonal : it->second.attrAt(col).diagonal;
}

void CellStore::setDiagonal(const CellRange &range, int code)
{
    int value;
    // Only the remove, single and double codes are accepted; remove stores 0, and any other code
    // changes nothing.
    if (code == kDiagonalRemove)
        value = 0;
    else if (code == kDiagonalSingle || code == kDiagonalDouble)
        value = code;
    else
        return;
    forRange(range, [value](Attr &a) { a.diagonal = value; });
}

void CellStore::merge(const CellRange &range)
{
    CellRange c;
    if (!clip(range, c))
        return;
    // Any merge the range touches is removed before the new one is added, which keeps merges from
    // overlapping.
    std::erase_if(merges_, [&c](const CellRange &m) { return overlaps(m, c); });
    // A one-cell range only clears the merges it touches.
    if (!isSingleCell(c))
        merges_.push_back(c);
}

void CellStore::split(const CellRange &range)
{
    CellRange c;
    if (!clip(range, c))
        return;
    std::erase_if(merges_, [&c](const CellRange &m) { return overlaps(m, c); });
}

const CellRange *CellStore::mergeAt(int row, int col) const
{
    // A linear search; merges never overlap, so the first match is the only one.
    for (const CellRange &m : merges_)
        if (m.contains(row, col))
            return &m;
    return nullptr;
}

bool CellStore::operator==(const CellStore &o) const
{
    // Stores with a source are compared through fully copied-in copies, so a lazy source equals
    // the same data written cell by cell.
    if (source_ || o.source_) {
        CellStore a = *this, b = o;
        a.materialize();
        b.materialize();
        return a == b;
    }
    if (rows_ != o.rows_ || cols_ != o.cols_ || headerRows_ != o.headerRows_
        || headerCols_ != o.headerCols_ || rowData_ != o.rowData_ || widths_ != o.widths_
        || merges_.size() != o.merges_.size())
        return false;
    // Merges are compared without regard to order, by sorting copies.
    auto key = [](const CellRange &m) { return std::tie(m.row, m.col, m.rows, m.cols); };
    auto less = [&key](const CellRange &a, const CellRange &b) { return key(a) < key(b); };
    std::vector<CellRange> a = merges_, b = o.merges_;
    std::sort(a.begin(), a.end(), less);
    std::sort(b.begin(), b.end(), less);
    return a == b;
}

// ---- the grid file ----

QByteArray CellStore::serialize() const
{
    // A lazy source is written through a copied-in copy; the store itself is left unchanged.
    if (source_) {
        CellStore whole = *this;
        whole.materialize();
        return whole.serialize();
    }
    QByteArray payload;
    {
        QDataStream s(&payload, QIODevice::WriteOnly);
        s.setVersion(QDataStream::Qt_6_0);
        s << qint32(rows_) << qint32(cols_) << qint32(headerRows_) << qint32(headerCols_);

        // Each section's count is written before its entries, so the counts are taken in a first
        // pass.
        quint32 cells = 0, heights = 0, runs = 0;
        for (const auto &[r, row] : rowData_) {
            cells += quint32(row.cells.size());
            heights += row.height != 0 ? 1 : 0;
            for (const Run &run : row.runs)
                runs += run.attr == Attr{} ? 0 : 1;
        }

        s << cells;
        // rowData_ is an ordered map and each row's cells are sorted, so the cells come out in the
        // strictly increasing order deserialize checks.
        for (const auto &[r, row] : rowData_)
            for (const Cell &cell : row.cells)
                s << qint32(r) << qint32(cell.col) << cell.text;

        s << quint32(widths_.size());
        for (const auto &[c, w] : widths_)
            s << qint32(c) << qint32(w);

        s << heights;
        for (const auto &[r, row] : rowData_)
            if (row.height != 0)
                s << qint32(r) << qint32(row.height);

        s << runs;
        for (const auto &[r, row] : rowData_)
            for (size_t k = 0; k < row.runs.size(); ++k) {
                const Run &run = row.runs[k];
                if (run.attr == Attr{})
                    continue;
                // Columns past the last are default, so a differing run
                // always has a successor.
                const int last = k + 1 < row.runs.size() ? row.runs[k + 1].col - 1 : cols_;
                s << qint32(r) << qint32(run.col) << qint32(std::min(last, cols_))
                  << qint32(run.attr.align) << qint32(run.attr.format) << qint32(run.attr.type)
                  << qint32(run.attr.diagonal);
            }

        s << quint32(merges_.size());
        for (const CellRange &m : merges_)
            s << qint32(m.row) << qint32(m.col) << qint32(m.rows) << qint32(m.cols);
    }
    // A payload too long for the 32-bit length field gives an empty result, which save treats as
    // failure.
    if (quint64(payload.size()) > std::numeric_limits<quint32>::max())
        return QByteArray();

    QByteArray out;
    out.reserve(kFileHeaderSize + payload.size() + kFileTrailerSize);
    out.append(kMagic, sizeof kMagic);
    char word[4];
    // The header and CRC are little-endian, while the payload inside is QDataStream big-endian.
    qToLittleEndian<quint32>(kFormatVersion, word);
    out.append(word, 4);
    qToLittleEndian<quint32>(quint32(payload.size()), word);
    out.append(word, 4);
    out.append(payload);
    qToLittleEndian<quint32>(crcOf(payload.constData(), payload.size()), word);
    out.append(word, 4);
    return out;
}

GridFileResult CellStore::deserialize(const QByteArray &bytes)
{
    // The magic is checked before anything else, so a file of another kind is told apart from a
    // damaged grid file.
    if (bytes.size() < qsizetype(sizeof kMagic) || std::memcmp(bytes.constData(), kMagic, sizeof kMagic) != 0)
        return GridFileResult::NotAGridFile;
    if (bytes.size() < kFileHeaderSize + kFileTrailerSize)
        return GridFileResult::Damaged;
    const quint32 version = qFromLittleEndian<quint32>(bytes.constData() + 8);
    if (version > kFormatVersion)
        return GridFileResult::NewerVersion;
    if (version == 0)
        return GridFileResult::Damaged;
    // Read into 64 bits so that 16 + length + 4 cannot overflow. The size must match exactly,
    // which also leaves room for the CRC read next.
    const quint64 length = qFromLittleEndian<quint32>(bytes.constData() + 12);
    if (quint64(bytes.size()) != kFileHeaderSize + length + kFileTrailerSize)
        return GridFileResult::Damaged;
    const char *payloadData = bytes.constData() + kFileHeaderSize;
    const quint32 crc = qFromLittleEndian<quint32>(payloadData + length);
    // The CRC is checked before any parsing, so damaged bytes never reach the stream.
    if (crcOf(payloadData, qsizetype(length)) != crc)
        return GridFileResult::Damaged;

    // fromRawData avoids a copy; bytes outlives the stream.
    const QByteArray payload = QByteArray::fromRawData(payloadData, qsizetype(length));
    QDataStream s(payload);
    s.setVersion(QDataStream::Qt_6_0);
    auto ok = [&s] { return s.status() == QDataStream::Ok; };
    // A count can never exceed what the remaining bytes could hold.
    auto plausible = [&s](quint32 n, int entryBytes) {
        // Each entry's smallest encoding: 12 bytes per cell (two qint32 values and a QString's
        // 4-byte length), 8 per width or height, 28 per run, 16 per merge. For example, 1000 cells
        // need at least 12000 bytes left, so a forged count fails at once.
        return quint64(n) * quint64(entryBytes) <= quint64(s.device()->bytesAvailable());
    };

    // Everything is built into tmp, and *this is replaced only on success, so a failed read leaves
    // the store as it was.
    CellStore tmp;
    qint32 rows = 0, cols = 0, headerRows = 0, headerCols = 0;
    s >> rows >> cols >> headerRows >> headerCols;
    if (!ok() || rows < 0 || cols < 0 || !fits(rows, cols) || headerRows < 0 || headerRows > rows
        || headerCols < 0 || headerCols > cols)
        return GridFileResult::Damaged;
    tmp.rows_ = rows;
    tmp.cols_ = cols;
    tmp.headerRows_ = headerRows;
    tmp.headerCols_ = headerCols;

    quint32 n = 0;
    s >> n;
    if (!ok() || !plausible(n, 12))
        return GridFileResult::Damaged;
    // Cells come row by row, each after the one before, so they are appended.
    qint64 previous = 0;
    for (quint32 i = 0; i < n; ++i) {
        qint32 r = 0, c = 0;
        QString text;
        s >> r >> c >> text;
        if (!ok() || !tmp.inside(r, c))
            return GridFileResult::Damaged;
        // The cell's position in row-major order. In a 5-column grid, (2, 3) is 8. Positions must
        // strictly increase, which refuses duplicates and any disorder; the first cell is always
        // at least 1.
        const qint64 index = qint64(r - 1) * cols + c;
        if (index <= previous)
            return GridFileResult::Damaged;
        previous = index;
        // Empty texts are skipped. Rows arrive ascending, so the end hint fits, and cells are
        // pushed in column order.
        if (!text.isEmpty())
            tmp.rowData_.try_emplace(tmp.rowData_.end(), r)->second.cells.push_back(Cell{c, text});
    }

    s >> n;
    if (!ok() || !plausible(n, 8))
        return GridFileResult::Damaged;
    for (quint32 i = 0; i < n; ++i) {
        qint32 c = 0, w = 0;
        s >> c >> w;
        if (!ok() || c < 1 || c > cols || w < 0)
            return GridFileResult::Damaged;
        // Going through setColumnWidth means an explicit default width stores nothing.
        tmp.setColumnWidth(c, 1, w);
    }

    s >> n;
    if (!ok() || !plausible(n, 8))
        return GridFileResult::Damaged;
    for (quint32 i = 0; i < n; ++i) {
        qint32 r = 0, h = 0;
        s >> r >> h;
        if (!ok() || r < 1 || r > rows || h < 0)
            return GridFileResult::Damaged;
        tmp.setRowHeight(r, 1, h);
    }

    s >> n;
    if (!ok() || !plausible(n, 28))
        return GridFileResult::Damaged;
    // Attribute runs come row by row, left to right, without overlap; each
    // row's run list is built in one pass.
    {
        RowMap::iterator current = tmp.rowData_.end();
        int currentRow = 0, lastCol = 0;
        auto finishRow = [&] {
            if (current == tmp.rowData_.end())
                return;
            // A default run past the row's last run ends it. Example: the run row 2, 3..4, X
            // becomes {1:D, 3:X, 5:D}, and normalize then tidies the row.
            current->second.runs.push_back(Run{lastCol + 1, Attr{}});
            current->second.normalize();
            tmp.tidy(current);
            current = tmp.rowData_.end();
        };
        for (quint32 i = 0; i < n; ++i) {
            qint32 r = 0, first = 0, last = 0;
            Attr a;
            s >> r >> first >> last >> a.align >> a.format >> a.type >> a.diagonal;
            if (!ok() || r < 1 || r > rows || first < 1 || first > last || last > cols
                || (a.diagonal != 0 && a.diagonal != kDiagonalSingle && a.diagonal != kDiagonalDouble))
                return GridFileResult::Damaged;
            // Rows must increase, and within a row each run must start past the previous run's
            // last column.
            if (r < currentRow || (r == currentRow && first <= lastCol))
                return GridFileResult::Damaged;
            if (r != currentRow) {
                finishRow();
                current = tmp.rowData_.try_emplace(r).first;
                currentRow = r;
                lastCol = 0;
            }
            std::vector<Run> &runs = current->second.runs;
            // A gap between runs is filled with a default run.
            if (first > lastCol + 1)
                runs.push_back(Run{lastCol + 1, Attr{}});
            runs.push_back(Run{first, a});
            lastCol = last;
        }
        finishRow();
    }

    s >> n;
    if (!ok() || !plausible(n, 16))
        return GridFileResult::Damaged;
    // Merges lie inside the store and never overlap; a map of the covered
    // cells keeps the check linear.
    std::vector<bool> covered;
    // One flag per cell, allocated only when there are merges; fits bounds its size by kMaxCells.
    if (n > 0)
        covered.resize(size_t(rows) * size_t(cols));
    for (quint32 i = 0; i < n; ++i) {
        CellRange m;
        s >> m.row >> m.col >> m.rows >> m.cols;
        CellRange c;
        // The clipped range must equal the merge, so each merge lies wholly inside the store.
        if (!ok() || !tmp.clip(m, c) || !(c == m) || isSingleCell(m))
            return GridFileResult::Damaged;
        for (int r = m.row; r < m.row + m.rows; ++r)
            for (int col = m.col; col < m.col + m.cols; ++col) {
                const size_t k = size_t(r - 1) * size_t(cols) + size_t(col - 1);
                if (covered[k])
                    return GridFileResult::Damaged;
                covered[k] = true;
            }
        tmp.merges_.push_back(m);
    }

    // Trailing bytes after the last section mark the file as damaged.
    if (!s.atEnd())
        return GridFileResult::Damaged;
    *this = std::move(tmp);
    return GridFileResult::Ok;
}

bool CellStore::save(const QString &path) const
{
    const QByteArray bytes = serialize();
    if (bytes.isEmpty())
        return false;
    // QSaveFile writes to a temporary file and replaces the target only on commit. cancelWriting
    // discards a short write, so the old file survives a failed save.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

GridFileResult CellStore::load(const QString &path)
{
    const QFileInfo info(path);
    // A missing path is NotFound; a directory, or a file that cannot be opened, is IoError.
    if (!info.exists())
        return GridFileResult::NotFound;
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return GridFileResult::IoError;
    // Only the header is read first, so an oversized file is refused without being loaded into
    // memory.
    const QByteArray head = file.read(kFileHeaderSize);
    if (head.size() < qsizetype(sizeof kMagic) || std::memcmp(head.constData(), kMagic, sizeof kMagic) != 0)
        return GridFileResult::NotAGridFile;
    if (file.size() > kMaxFileSize) {
        // Even an oversized file reports NewerVersion when its header shows a higher version.
        if (head.size() >= 12 && qFromLittleEndian<quint32>(head.constData() + 8) > kFormatVersion)
            return GridFileResult::NewerVersion;
        return GridFileResult::Damaged;
    }
    // Reading resumes from the start, so deserialize sees the whole file, header included.
    if (!file.seek(0))
        return GridFileResult::IoError;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return GridFileResult::IoError;
    return deserialize(bytes);
}

}  // namespace hsb
