// The cell store behind every grid: text cells addressed by 1-based row and
// column, frozen header rows and columns, sizes, alignment, input formats,
// cell types, diagonal lines and merges, and its grid file (".grd").
#pragma once

#include <QByteArray>
#include <QString>
#include <map>
#include <memory>
#include <vector>

namespace hsb {

class RecordStore;

// Alignment codes: 1 top-left, 2 top-centre, 3 top-right, 6 middle-right,
// 7 bottom-left, 9 bottom-right (the keypad layout: 1..9).
// Input formats: 0 plain text; the others are kept as given (the rate table
// uses kFormatDateTime and kFormatDecimal).
// Cell types: 10 text. Diagonal codes: 64 single, 128 double; 448 removes.
constexpr int kFormatPlain = 0;
constexpr int kFormatDateTime = 1;
constexpr int kFormatDecimal = 2;
constexpr int kCellText = 10;
constexpr int kDiagonalSingle = 64;
constexpr int kDiagonalDouble = 128;
constexpr int kDiagonalRemove = 448;

struct CellRange {
    int row = 1, col = 1, rows = 1, cols = 1;
    bool contains(int r, int c) const { return r >= row && r < row + rows && c >= col && c < col + cols; }
    bool operator==(const CellRange &o) const = default;
};

enum class GridFileResult { Ok, NotFound, NotAGridFile, Damaged, NewerVersion, IoError };

// Rows whose texts are read when they are asked for rather than held: a
// list of a whole ledger is shown, summed, printed and exported from its
// store a window of rows at a time.
class RowSource {
public:
    virtual ~RowSource() = default;
    virtual int rowCount() const = 0;
    virtual int columnCount() const = 0;
    // Row 1 is the source's first; empty text outside the source.
    virtual QString text(int row, int col) const = 0;
    // The alignment code every row of the column has (0: none).
    virtual int alignment(int col) const
    {
        (void)col;
        return 0;
    }
};

class CellStore {
public:
    static constexpr int kDefaultRowHeight = 22;
    static constexpr int kDefaultColWidth = 80;
    // The largest store: at most kMaxRows rows and kMaxColumns columns (what
    // a spreadsheet holds; a list of the whole ledger stays well inside), and
    // rows x columns (each counted as at least 1) at most kMaxCells; a size
    // change or insertion beyond them changes nothing, and a grid file that
    // declares more is refused before anything is sized.
    static constexpr qint64 kMaxRows = 1'048'576;
    static constexpr qint64 kMaxColumns = 16'384;
    static constexpr qint64 kMaxCells = 50'000'000;

    CellStore();  // a new table: 50 rows x 10 columns

    int rowCount() const { return rows_; }
    int columnCount() const { return cols_; }
    // Outside the store: reading gives empty text, writing changes nothing.
    QString text(int row, int col) const;
    void setText(int row, int col, const QString &text);

    // Negative sizes are ignored. Cells, sizes and merges outside the new
    // size are dropped; header counts are cut to it.
    void setSize(int rows, int cols);
    // r = rowCount() + 1 appends. Texts, heights and attributes move with
    // their rows; merges move, or grow when the new row falls inside one.
    void insertRow(int r);
    void appendRow();
    // The part of the range inside the store is removed; merges shrink.
    void deleteRows(int first, int count);
    void insertColumn(int c);  // c = columnCount() + 1 appends
    void deleteColumns(int first, int count);
    // Empties every cell, its attributes and the merges; keeps the size,
    // the header counts, column widths and row heights.
    void clear();

    // One row per record from record 1, one column per field in field
    // order, after the existing rows; the current store of `store` is read
    // and its current record left where it was. Adds columns when the store
    // has more fields than the grid has columns.
    void appendRecords(RecordStore &store);

    // Appends the rows of `source` after the last row without copying their
    // texts: they are read from the source when asked for. A cell written
    // in those rows is kept in the store and shown instead of the source's.
    // The store holds one source at a time (an earlier one is copied in
    // first). Inserting or deleting rows inside the source's rows, or any
    // column, copies the source's texts in first, as does saving the grid
    // file; rows after them come and go as usual. Refused (false) when the
    // rows would not fit.
    bool appendRowSource(std::shared_ptr<const RowSource> source);
    const RowSource *rowSource() const { return source_.get(); }
    int rowSourceFirst() const { return source_ ? sourceFirst_ : 0; }
    // Copies the source's texts into the store and lets go of the source.
    void materialize();

    int headerRows() const { return headerRows_; }
    int headerColumns() const { return headerCols_; }
    void setHeaderRows(int n);     // clamped to 0..rowCount()
    void setHeaderColumns(int n);  // clamped to 0..columnCount()

    // 0 outside the store. Ranges are cut to the store; negative sizes are
    // ignored.
    int columnWidth(int col) const;
    int rowHeight(int row) const;
    void setColumnWidth(int first, int count, int width);
    void setRowHeight(int first, int count, int height);

    // Attribute ranges are cut to the store; outside it the getters give
    // the defaults.
    int alignment(int row, int col) const;  // 0 when never set
    void setAlignment(const CellRange &range, int code);
    int inputFormat(int row, int col) const;
    void setInputFormat(const CellRange &range, int format);
    int cellType(int row, int col) const;   // kCellText unless set
    void setCellType(const CellRange &range, int type);
    int diagonal(int row, int col) const;   // 0, 64 or 128
    void setDiagonal(const CellRange &range, int code);  // other codes ignored

    // Merging a range replaces any merge it overlaps; split removes the
    // merges that overlap the range. A range is cut to the store first; a
    // single cell is never kept as a merge.
    void merge(const CellRange &range);
    void split(const CellRange &range);
    const std::vector<CellRange> &merges() const { return merges_; }
    // The merge holding the cell, or nullptr.
    const CellRange *mergeAt(int row, int col) const;

    // The grid file: "HSBGRID1", format version, payload length, payload,
    // CRC-32 of the payload (see cellstore.cpp). deserialize and load leave
    // the store unchanged unless they return Ok.
    QByteArray serialize() const;
    GridFileResult deserialize(const QByteArray &bytes);
    // Written whole to a temporary file and then put in place.
    bool save(const QString &path) const;
    GridFileResult load(const QString &path);

    bool operator==(const CellStore &o) const;

private:
    struct Attr {
        int align = 0;
        int format = kFormatPlain;
        int type = kCellText;
        int diagonal = 0;
        bool operator==(const Attr &o) const = default;
    };
    // Attributes of a row as runs of columns: a run starts at `col` and
    // lasts until the next one. Either no runs (all default) or the first
    // starts at column 1; neighbours differ, and every column past the
    // store's last is default. A row set alike across stays one run.
    struct Run {
        int col = 1;
        Attr attr;
        bool operator==(const Run &o) const = default;
    };
    struct Cell {
        int col = 1;
        QString text;  // never empty
        bool operator==(const Cell &o) const = default;
    };
    // Only rows with something in them are kept.
    struct Row {
        std::vector<Cell> cells;  // the non-empty cells, by column
        std::vector<Run> runs;
        int height = 0;           // 0: the default height
        bool operator==(const Row &o) const = default;
        bool empty() const { return cells.empty() && runs.empty() && height == 0; }
        const QString *textAt(int col) const;
        void setText(int col, const QString &text);
        Attr attrAt(int col) const;
        template <class F> void updateAttrs(int first, int last, F f);
        void insertColumn(int c);
        void deleteColumns(int first, int count);
        void truncateColumns(int cols);
        size_t splitAt(int col);
        void normalize();
    };
    using RowMap = std::map<int, Row>;

    static bool fits(qint64 rows, qint64 cols);
    bool inside(int r, int c) const { return r >= 1 && r <= rows_ && c >= 1 && c <= cols_; }
    bool inSource(int r) const { return source_ && r >= sourceFirst_ && r < sourceFirst_ + sourceRows_; }
    // Copies the source in when a change at row r (or any column change)
    // would move the source's rows.
    void settleSourceFrom(int r);
    // The part of the range inside the store; false when there is none.
    bool clip(const CellRange &range, CellRange &out) const;
    template <class F> void forRange(const CellRange &range, F f);
    void tidy(RowMap::iterator it);
    void clampHeaders();

    int rows_ = 50, cols_ = 10;
    int headerRows_ = 0, headerCols_ = 0;
    RowMap rowData_;               // by row number
    std::map<int, int> widths_;    // column -> width, only where not default
    std::vector<CellRange> merges_;
    std::shared_ptr<const RowSource> source_;
    int sourceFirst_ = 0, sourceRows_ = 0;
};

}  // namespace hsb
