/*
 * Holds the instalment grid as a row-major vector of cells, rows × columns in size, plus one type
 * and one value per column, and reads and writes it as a versioned, checksummed byte stream. Every
 * accessor goes through inside() or the clamping in forRange, so coordinates outside the table
 * read defaults and write nothing. serialize puts the payload (sizes, column settings, then every
 * cell in row order) after a magic prefix. deserialize checks prefix, version and checksum, then
 * checks the size against the bytes left, and builds a separate table that replaces this one only
 * when every read succeeded.
 */
#include "grid/instalmentcells.h"

#include <QDataStream>
#include <QFile>
#include <QIODevice>
#include <QSaveFile>
#include <algorithm>

#include "core/numbers.h"

namespace hsb {

namespace {

// deserialize checks this prefix before opening any stream, so bytes that start otherwise are
// rejected at once.
const QByteArray kMagic("HSBSGD1");
constexpr qint32 kVersion = 1;
// A schedule has at most 360 instalments, a header and a totals row, in 6
// columns; the bounds leave room and no more.
constexpr int kMaxRows = 1024;
constexpr int kMaxColumns = 64;
// The fewest bytes a file spends on a column (type, value) and on a cell
// (a null text and four numbers).
constexpr qint64 kColumnBytes = 8;
constexpr qint64 kCellBytes = 20;

bool sizeAllowed(qint64 rows, qint64 cols)
{
    return rows >= 0 && cols >= 0 && rows <= kMaxRows && cols <= kMaxColumns;
}

}  // namespace

void InstalmentCells::setSize(int rows, int cols)
{
    if (!sizeAllowed(rows, cols))
        return;
    // Cells sit at r * cols + c, so a new column count moves every index: going from 3 to 4
    // columns, cell (1, 0) moves from index 3 to index 4. The overlapping block is therefore
    // copied cell by cell into a fresh vector instead of resizing in place.
    std::vector<Cell> next(size_t(rows) * size_t(cols));
    for (int r = 0; r < std::min(rows, rows_); ++r)
        for (int c = 0; c < std::min(cols, cols_); ++c)
            next[size_t(r) * size_t(cols) + size_t(c)] = at(r, c);
    cells_ = std::move(next);
    rows_ = rows;
    cols_ = cols;
    // New columns get type and value 0, the same values columnType and columnValue give for a
    // column never set.
    colTypes_.resize(size_t(cols), 0);
    colValues_.resize(size_t(cols), 0);
}

void InstalmentCells::reset()
{
    *this = InstalmentCells();
}

void InstalmentCells::setCell(int row, int col, int kind, const QString &value)
{
    if (!inside(row, col))
        return;
    Cell &c = at(row, col);
    c.kind = kind;
    c.text = value;
}

QString InstalmentCells::text(int row, int col) const
{
    return inside(row, col) ? at(row, col).text : QString();
}

const InstalmentCells::Cell *InstalmentCells::cell(int row, int col) const
{
    return inside(row, col) ? &at(row, col) : nullptr;
}

template <class F> void InstalmentCells::forRange(const InstalmentRange &r, F f)
{
    // Clamped at both ends: an inverted range, one wholly outside, or an empty table (r1 = -1)
    // runs no iterations.
    const int r0 = std::max(0, r.firstRow), r1 = std::min(rows_ - 1, r.lastRow);
    const int c0 = std::max(0, r.firstCol), c1 = std::min(cols_ - 1, r.lastCol);
    for (int row = r0; row <= r1; ++row)
        for (int col = c0; col <= c1; ++col)
            f(at(row, col));
}

void InstalmentCells::setBackground(const InstalmentRange &r, int colour)
{
    forRange(r, [colour](Cell &c) { c.colour = colour; });
}

void InstalmentCells::setAlignment(const InstalmentRange &r, int code)
{
    forRange(r, [code](Cell &c) { c.align = code; });
}

void InstalmentCells::setStyle(const InstalmentRange &r, int style)
{
    forRange(r, [style](Cell &c) { c.style = style; });
}

int InstalmentCells::background(int row, int col) const
{
    return inside(row, col) ? at(row, col).colour : kNoColour;
}

int InstalmentCells::alignment(int row, int col) const
{
    return inside(row, col) ? at(row, col).align : 0;
}

int InstalmentCells::style(int row, int col) const
{
    return inside(row, col) ? at(row, col).style : 0;
}

void InstalmentCells::setColumnType(int col, int type)
{
    if (col >= 0 && col < cols_)
        colTypes_[size_t(col)] = type;
}

void InstalmentCells::setColumnValue(int col, int value)
{
    if (col >= 0 && col < cols_)
        colValues_[size_t(col)] = value;
}

int InstalmentCells::columnType(int col) const
{
    return col >= 0 && col < cols_ ? colTypes_[size_t(col)] : 0;
}

int InstalmentCells::columnValue(int col) const
{
    return col >= 0 && col < cols_ ? colValues_[size_t(col)] : 0;
}

QString InstalmentCells::shownText(int row, int col) const
{
    const Cell *c = cell(row, col);
    if (!c)
        return QString();
    if (columnValue(col) != kMoneyColumnValue)
        return c->text;
    bool ok = false;
    // Only text that parses whole as a number after trimming is reformatted; text such as "12
    // yuan", or an empty cell, is returned as held.
    const double v = c->text.trimmed().toDouble(&ok);
    return ok ? fenText(v) : c->text;
}

QByteArray InstalmentCells::serialize() const
{
    QByteArray payload;
    {
        QDataStream s(&payload, QIODevice::WriteOnly);
        // Both sides pin the same stream version, so the encoding does not change with the Qt
        // version in use.
        s.setVersion(QDataStream::Qt_6_0);
        s << qint32(rows_) << qint32(cols_);
        for (int c = 0; c < cols_; ++c)
            s << qint32(colTypes_[size_t(c)]) << qint32(colValues_[size_t(c)]);
        for (const Cell &c : cells_)
            s << c.text << qint32(c.kind) << qint32(c.colour) << qint32(c.align) << qint32(c.style);
    }
    QByteArray out = kMagic;
    QDataStream s(&out, QIODevice::Append);
    s.setVersion(QDataStream::Qt_6_0);
    // The payload goes in as a length-prefixed byte array and the checksum covers exactly those
    // bytes, so a change anywhere in the table data fails the check on reading.
    s << kVersion << payload << quint16(qChecksum(payload));
    return out;
}

bool InstalmentCells::deserialize(const QByteArray &bytes)
{
    if (!bytes.startsWith(kMagic))
        return false;
    QDataStream s(bytes.mid(kMagic.size()));
    s.setVersion(QDataStream::Qt_6_0);
    qint32 version = 0;
    QByteArray payload;
    quint16 crc = 0;
    s >> version >> payload >> crc;
    if (s.status() != QDataStream::Ok || version != kVersion || crc != qChecksum(payload))
        return false;
    QDataStream p(payload);
    p.setVersion(QDataStream::Qt_6_0);
    qint32 rows = 0, cols = 0;
    p >> rows >> cols;
    // The size is checked against the bounds and against the bytes that
    // follow before anything is made of it.
    if (p.status() != QDataStream::Ok || !sizeAllowed(rows, cols)
        || kColumnBytes * cols + kCellBytes * qint64(rows) * cols > p.device()->bytesAvailable())
        return false;
    // Decoded into a separate table, so a failure part-way leaves this one as it was.
    InstalmentCells next;
    next.setSize(rows, cols);
    for (int c = 0; c < cols; ++c) {
        qint32 t = 0, v = 0;
        p >> t >> v;
        next.colTypes_[size_t(c)] = t;
        next.colValues_[size_t(c)] = v;
    }
    // Read in the row-major order serialize wrote. A short stream leaves later fields at zero and
    // sets the status, which is checked after the loop.
    for (Cell &c : next.cells_) {
        qint32 kind = 0, colour = 0, align = 0, style = 0;
        p >> c.text >> kind >> colour >> align >> style;
        c.kind = kind;
        c.colour = colour;
        c.align = align;
        c.style = style;
    }
    if (p.status() != QDataStream::Ok)
        return false;
    *this = std::move(next);
    return true;
}

bool InstalmentCells::save(const QString &path) const
{
    // QSaveFile writes to a temporary file and puts it at path only on commit; returning before
    // commit discards it, so a failed write leaves any existing file untouched.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = serialize();
    if (f.write(bytes) != bytes.size())
        return false;
    return f.commit();
}

bool InstalmentCells::load(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return deserialize(f.readAll());
}

}  // namespace hsb
