// The cell store behind every grid: text cells addressed by 1-based row and
// column, frozen header rows and columns, sizes, alignment, input formats,
// cell types, diagonal lines and merges, and its grid file (".grd").
#pragma once

#include <QByteArray>
#include <QString>
#include <map>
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
};

enum class GridFileResult { Ok, NotFound, NotAGridFile, Damaged, NewerVersion, IoError };

class CellStore {
public:
    static constexpr int kDefaultRowHeight = 22;
    static constexpr int kDefaultColWidth = 80;

    CellStore();  // a new table: 50 rows x 10 columns

    int rowCount() const { return rows_; }
    int columnCount() const { return cols_; }
    // Outside the store: reading gives empty text, writing changes nothing.
    QString text(int row, int col) const;
    void setText(int row, int col, const QString &text);

    void setSize(int rows, int cols);
    // r = rowCount() + 1 appends.
    void insertRow(int r);
    void appendRow();
    void deleteRows(int first, int count);
    void insertColumn(int c);
    void deleteColumns(int first, int count);
    void clear();  // empties every cell and attribute, keeps the size

    // One row per record from record 1, one column per field in field
    // order, after the existing rows; the current store of `store` is read
    // and its current record left where it was.
    void appendRecords(RecordStore &store);

    int headerRows() const { return headerRows_; }
    int headerColumns() const { return headerCols_; }
    void setHeaderRows(int n);
    void setHeaderColumns(int n);

    int columnWidth(int col) const;
    int rowHeight(int row) const;
    void setColumnWidth(int first, int count, int width);
    void setRowHeight(int first, int count, int height);

    int alignment(int row, int col) const;  // 0 when never set
    void setAlignment(const CellRange &range, int code);
    int inputFormat(int row, int col) const;
    void setInputFormat(const CellRange &range, int format);
    int cellType(int row, int col) const;   // kCellText unless set
    void setCellType(const CellRange &range, int type);
    int diagonal(int row, int col) const;   // 0, 64 or 128
    void setDiagonal(const CellRange &range, int code);

    // Merging a range replaces any merge it overlaps; split removes the
    // merges that overlap the range.
    void merge(const CellRange &range);
    void split(const CellRange &range);
    const std::vector<CellRange> &merges() const { return merges_; }
    // The merge holding the cell, or nullptr.
    const CellRange *mergeAt(int row, int col) const;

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
    bool inside(int r, int c) const { return r >= 1 && r <= rows_ && c >= 1 && c <= cols_; }
    template <class F> void forRange(const CellRange &range, F f);

    int rows_ = 50, cols_ = 10;
    int headerRows_ = 0, headerCols_ = 0;
    // Row-major text, (rows_ x cols_), index (r-1)*cols_ + (c-1).
    std::vector<QString> cells_;
    std::vector<Attr> attrs_;
    std::vector<int> widths_, heights_;
    std::vector<CellRange> merges_;
};

}  // namespace hsb
