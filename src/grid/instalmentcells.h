// The cells of the instalment grid: 0-based rows and columns (row 0 is the
// header row), each cell with its kind and text, background colour,
// alignment and style; per column a cell type and a value; a file of its
// own (".sgd") that reads back the same cells.
//
// Colours are integers with red in the low byte and blue in the high byte,
// as the schedule gives them: 15527148 is light grey, 16711680 blue.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace hsb {

constexpr int kCellKindText = 1;
constexpr int kPaidRowColour = 15527148;   // light grey
constexpr int kTotalsRowColour = 16711680; // blue
constexpr int kHeaderRowStyle = 15;
constexpr int kMoneyColumnValue = 2;
constexpr int kNoColour = -1;
// Alignment codes: 2 centre, 3 right, anything else left; always
// vertically centred.
constexpr int kAlignCentre = 2;
constexpr int kAlignRight = 3;

// First and last row and column, inclusive.
struct InstalmentRange {
    int firstRow = 0, firstCol = 0, lastRow = 0, lastCol = 0;
};

class InstalmentCells {
public:
    struct Cell {
        QString text;
        int kind = kCellKindText;
        int colour = kNoColour;
        int align = 0;
        int style = 0;
        bool operator==(const Cell &o) const = default;
    };

    InstalmentCells() = default;
    int rowCount() const { return rows_; }
    int columnCount() const { return cols_; }
    // Keeps the cells that still fit; negative sizes, and sizes beyond 1024
    // rows or 64 columns, are ignored.
    void setSize(int rows, int cols);
    // Empties everything: no rows, no columns, no column settings.
    void reset();

    // Outside the table: writing changes nothing, reading gives empty text.
    void setCell(int row, int col, int kind, const QString &value);
    QString text(int row, int col) const;
    const Cell *cell(int row, int col) const;

    // Ranges are cut to the table.
    void setBackground(const InstalmentRange &r, int colour);
    void setAlignment(const InstalmentRange &r, int code);
    void setStyle(const InstalmentRange &r, int style);
    int background(int row, int col) const;  // kNoColour when none
    int alignment(int row, int col) const;
    int style(int row, int col) const;

    // Per column; ignored outside the table, 0 when never set.
    void setColumnType(int col, int type);
    void setColumnValue(int col, int value);
    int columnType(int col) const;
    int columnValue(int col) const;

    // The text a cell shows and prints: in a money column (value
    // kMoneyColumnValue) a number with its two decimals ("130.50"), as the
    // repayment offered from it; any other cell as it is held.
    QString shownText(int row, int col) const;

    // "HSBSGD1" + version + payload + CRC-16 of the payload.
    QByteArray serialize() const;
    bool deserialize(const QByteArray &bytes);  // unchanged unless true
    bool save(const QString &path) const;       // written whole, then put in place
    bool load(const QString &path);

    bool operator==(const InstalmentCells &o) const = default;

private:
    bool inside(int r, int c) const { return r >= 0 && r < rows_ && c >= 0 && c < cols_; }
    template <class F> void forRange(const InstalmentRange &r, F f);
    Cell &at(int r, int c) { return cells_[size_t(r) * size_t(cols_) + size_t(c)]; }
    const Cell &at(int r, int c) const { return cells_[size_t(r) * size_t(cols_) + size_t(c)]; }

    int rows_ = 0, cols_ = 0;
    std::vector<Cell> cells_;
    std::vector<int> colTypes_, colValues_;
};

}  // namespace hsb
