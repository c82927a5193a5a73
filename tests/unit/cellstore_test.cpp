// The grid's cell store: addressing, row and column edits, attributes,
// merges, and the grid file.
#include <gtest/gtest.h>

#include <QDataStream>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <climits>
#include <functional>
#include <tuple>
#include <zlib.h>

#include "grid/cellstore.h"
#include "store/recordstore.h"

using namespace hsb;

namespace {

// Column 1 of rows 1..n as one string, "." for an empty cell.
QString column(const CellStore &s, int col, int fromRow, int toRow)
{
    QString out;
    for (int r = fromRow; r <= toRow; ++r)
        out += s.text(r, col).isEmpty() ? QStringLiteral(".") : s.text(r, col);
    return out;
}

QString row(const CellStore &s, int r, int fromCol, int toCol)
{
    // The row counterpart of column(): one character per cell from fromCol to toCol, with "." for
    // an empty cell.
    QString out;
    for (int c = fromCol; c <= toCol; ++c)
        out += s.text(r, c).isEmpty() ? QStringLiteral(".") : s.text(r, c);
    return out;
}

std::vector<CellRange> sortedMerges(const CellStore &s)
{
    // merges() promises no order; sorting by top-left row and then column lets tests compare
    // against a fixed list.
    std::vector<CellRange> m = s.merges();
    std::sort(m.begin(), m.end(), [](const CellRange &a, const CellRange &b) {
        return std::tie(a.row, a.col) < std::tie(b.row, b.col);
    });
    return m;
}

// A store with something of every kind set.
CellStore everything()
{
    CellStore s;
    s.setSize(60, 12);
    s.setHeaderRows(2);
    s.setHeaderColumns(1);
    // Non-Latin texts, plus the newline and tab at (30,5), check that texts pass through the file
    // unchanged.
    s.setText(1, 1, QStringLiteral("日期"));
    s.setText(1, 3, QStringLiteral("月利率(‰)"));
    s.setText(2, 12, QStringLiteral("last column"));
    s.setText(60, 12, QStringLiteral("last cell"));
    s.setText(30, 5, QStringLiteral("line one\nline two\ttab"));
    s.setColumnWidth(1, 2, 120);
    // Width 0, the last column, the last row and the last cell cover the edges of the store.
    s.setColumnWidth(12, 1, 0);
    s.setRowHeight(1, 1, 40);
    s.setRowHeight(60, 1, 5);
    // Ranges are {row, col, rows, cols}: {1, 1, 2, 12} is rows 1-2 across all 12 columns.
    s.setAlignment({1, 1, 2, 12}, 2);
    s.setAlignment({5, 3, 10, 2}, 9);
    s.setInputFormat({3, 1, 58, 1}, kFormatDateTime);
    s.setInputFormat({3, 3, 58, 1}, kFormatDecimal);
    s.setCellType({7, 7, 1, 1}, 3);
    s.setDiagonal({1, 1, 1, 1}, kDiagonalDouble);
    s.setDiagonal({10, 10, 3, 3}, kDiagonalSingle);
    // {1, 4, 1, 3} spans row 1, columns 4-6; {20, 1, 5, 2} spans rows 20-24, columns 1-2.
    s.merge({1, 4, 1, 3});
    s.merge({20, 1, 5, 2});
    return s;
}

QByteArray fileWith(const QByteArray &payload, quint32 version = 1)
{
    // The frame is an 8-byte magic text, then the version and payload length as little-endian
    // 32-bit words, then the payload, then the zlib CRC-32 of the payload alone: 20 bytes of frame
    // in all. Because the CRC is always correct, only the content checks can refuse a payload
    // built here.
    QByteArray out("HSBGRID1");
    char word[4];
    qToLittleEndian<quint32>(version, word);
    out.append(word, 4);
    qToLittleEndian<quint32>(quint32(payload.size()), word);
    out.append(word, 4);
    out.append(payload);
    qToLittleEndian<quint32>(quint32(crc32(0, reinterpret_cast<const Bytef *>(payload.constData()),
                                           uInt(payload.size()))),
                             word);
    out.append(word, 4);
    return out;
}

// A payload with the given size and header counts, then the raw sections.
template <class Body>
QByteArray payload(qint64 rows, qint64 cols, Body body)
{
    QByteArray p;
    QDataStream s(&p, QIODevice::WriteOnly);
    // QDataStream writes big-endian by default, and the stream version is fixed. Rows and cols are
    // cast to quint32 before writing, so large test values go in exactly as their 32-bit pattern;
    // two qint32 zeros follow them.
    s.setVersion(QDataStream::Qt_6_0);
    s << quint32(rows) << quint32(cols) << qint32(0) << qint32(0);
    body(s);
    return p;
}

void emptySections(QDataStream &s, int n)
{
    // Writes n zero counts. After the four leading words a payload holds five counted sections:
    // cells first, runs fourth and merges fifth, as the lambdas in
    // DamagedFilesAreRefusedAndChangeNothing arrange them.
    for (int i = 0; i < n; ++i)
        s << quint32(0);
}

}  // namespace

TEST(CellStore, NewStoreDefaults)
{
    CellStore s;
    // A new store is 50 rows by 10 columns; elsewhere the default width shows up as 80 and the
    // default height as 22.
    EXPECT_EQ(s.rowCount(), 50);
    EXPECT_EQ(s.columnCount(), 10);
    EXPECT_EQ(s.headerRows(), 0);
    EXPECT_EQ(s.headerColumns(), 0);
    EXPECT_EQ(s.columnWidth(10), CellStore::kDefaultColWidth);
    EXPECT_EQ(s.rowHeight(50), CellStore::kDefaultRowHeight);
    EXPECT_EQ(s.alignment(1, 1), 0);
    EXPECT_EQ(s.inputFormat(1, 1), kFormatPlain);
    EXPECT_EQ(s.cellType(1, 1), kCellText);
    EXPECT_EQ(s.diagonal(1, 1), 0);
    EXPECT_TRUE(s.merges().empty());
}

TEST(CellStore, OutsideTheStoreReadsEmptyAndWritesNothing)
{
    CellStore s;
    s.setText(1, 1, "a");
    s.setText(50, 10, "z");
    const CellStore before = s;
    // Rows and columns count from 1: row or column 0, negatives, one past the end and INT_MAX all
    // read as empty, and setText there writes nothing.
    for (auto [r, c] : {std::pair{0, 1}, {1, 0}, {51, 1}, {1, 11}, {-1, -1}, {INT_MAX, INT_MAX}}) {
        EXPECT_TRUE(s.text(r, c).isEmpty()) << r << "," << c;
        s.setText(r, c, "x");
    }
    s.setColumnWidth(11, 1, 99);
    s.setColumnWidth(0, 1, 99);
    s.setRowHeight(51, 3, 99);
    // A negative width is refused as well.
    s.setColumnWidth(1, 1, -5);
    s.setAlignment({51, 1, 5, 5}, 3);
    s.setDiagonal({1, 11, 1, 1}, kDiagonalSingle);
    s.merge({51, 1, 2, 2});
    // Equality with the copy shows that none of the writes outside the store left a trace, in
    // texts or in any attribute table.
    EXPECT_TRUE(s == before);
    EXPECT_EQ(s.text(1, 1), "a");
    EXPECT_EQ(s.text(50, 10), "z");
    // Widths and heights outside the store read 0, not the default, while cellType outside still
    // reads as text.
    EXPECT_EQ(s.columnWidth(11), 0);
    EXPECT_EQ(s.rowHeight(0), 0);
    EXPECT_EQ(s.cellType(0, 0), kCellText);

    // A range reaching outside is cut to the store.
    s.setColumnWidth(9, 5, 99);
    // Columns 9 to 13 are asked for; only 9 and 10 exist, and column 8 keeps the default 80.
    EXPECT_EQ(s.columnWidth(8), 80);
    EXPECT_EQ(s.columnWidth(9), 99);
    EXPECT_EQ(s.columnWidth(10), 99);
    EXPECT_EQ(s.columnWidth(11), 0);
}

TEST(CellStore, EmptyTextClearsACell)
{
    // Setting empty text removes the cell instead of keeping an empty string, so the store equals
    // a new one.
    CellStore s;
    s.setText(3, 4, "x");
    s.setText(3, 4, "");
    EXPECT_TRUE(s == CellStore());
}

TEST(CellStore, InsertAndDeleteRowsMoveEverythingWithTheRow)
{
    CellStore s;
    for (int r = 1; r <= 5; ++r)
        s.setText(r, 1, QString(QChar('a' + r - 1)));  // a b c d e
    s.setRowHeight(3, 1, 40);
    s.setAlignment({3, 2, 1, 1}, 9);
    s.setColumnWidth(2, 1, 55);

    // New row 2 is empty with the default height 22; row 3's height and alignment now sit on row
    // 4, and column widths do not move.
    s.insertRow(2);
    EXPECT_EQ(s.rowCount(), 51);
    EXPECT_EQ(column(s, 1, 1, 7), "a.bcde.");
    EXPECT_EQ(s.rowHeight(2), 22);
    EXPECT_EQ(s.rowHeight(4), 40);
    EXPECT_EQ(s.alignment(4, 2), 9);
    EXPECT_EQ(s.alignment(3, 2), 0);
    EXPECT_EQ(s.columnWidth(2), 55);

    // Inserting at rowCount() + 1 appends a row, so together with appendRow the count goes from 51
    // to 53.
    s.insertRow(s.rowCount() + 1);
    s.appendRow();
    EXPECT_EQ(s.rowCount(), 53);
    s.setText(53, 1, "end");

    // 0 and rowCount() + 2 are outside the store and are ignored.
    s.insertRow(0);
    s.insertRow(s.rowCount() + 2);
    EXPECT_EQ(s.rowCount(), 53);

    s.deleteRows(2, 2);  // the inserted row and "b"
    EXPECT_EQ(s.rowCount(), 51);
    EXPECT_EQ(column(s, 1, 1, 5), "acde.");
    EXPECT_EQ(s.rowHeight(2), 40);
    EXPECT_EQ(s.alignment(2, 2), 9);
    EXPECT_EQ(s.text(51, 1), "end");

    // Rows 50 to 59 are asked for, but only 50 and 51 exist, so two rows go and 49 remain.
    s.deleteRows(50, 10);  // cut at the end
    EXPECT_EQ(s.rowCount(), 49);
    s.deleteRows(0, 2);    // only row 1 lies inside
    EXPECT_EQ(s.rowCount(), 48);
    EXPECT_EQ(column(s, 1, 1, 3), "cde");
    // A count of zero, or a start past the end, deletes nothing.
    s.deleteRows(1, 0);
    s.deleteRows(60, 1);
    EXPECT_EQ(s.rowCount(), 48);

    // Deleting every row leaves 0 rows; appendRow still works and adds a default row.
    s.deleteRows(1, 48);
    EXPECT_EQ(s.rowCount(), 0);
    s.appendRow();
    EXPECT_EQ(s.rowCount(), 1);
    EXPECT_TRUE(s.text(1, 1).isEmpty());
    EXPECT_EQ(s.rowHeight(1), 22);
}

TEST(CellStore, InsertAndDeleteColumnsMoveEverythingWithTheColumn)
{
    CellStore s;
    for (int c = 1; c <= 5; ++c)
        s.setText(1, c, QString(QChar('a' + c - 1)));
    s.setColumnWidth(3, 1, 33);
    s.setColumnWidth(5, 1, 55);
    s.setInputFormat({2, 3, 1, 1}, kFormatDecimal);
    s.setRowHeight(1, 1, 30);

    // New column 2 gets the default width 80 and no format; the format at (2,3) moves to (2,4),
    // and row heights stay.
    s.insertColumn(2);
    EXPECT_EQ(s.columnCount(), 11);
    EXPECT_EQ(row(s, 1, 1, 7), "a.bcde.");
    EXPECT_EQ(s.columnWidth(2), 80);
    EXPECT_EQ(s.columnWidth(4), 33);
    EXPECT_EQ(s.columnWidth(6), 55);
    EXPECT_EQ(s.inputFormat(2, 4), kFormatDecimal);
    EXPECT_EQ(s.inputFormat(2, 3), kFormatPlain);
    EXPECT_EQ(s.rowHeight(1), 30);

    // rowCount() + 1 appends a column (11 to 12); 14 is two past the end and is ignored.
    s.insertColumn(s.columnCount() + 1);
    EXPECT_EQ(s.columnCount(), 12);
    s.insertColumn(14);
    EXPECT_EQ(s.columnCount(), 12);

    s.deleteColumns(3, 2);  // "b" and "c"
    EXPECT_EQ(s.columnCount(), 10);
    EXPECT_EQ(row(s, 1, 1, 5), "a.de.");
    // Width 33 and the format went with "c"; width 55 followed "e" from column 6 to column 4.
    EXPECT_EQ(s.columnWidth(3), 80);
    EXPECT_EQ(s.columnWidth(4), 55);
    EXPECT_EQ(s.inputFormat(2, 3), kFormatPlain);
    EXPECT_EQ(s.inputFormat(2, 4), kFormatPlain);

    // Columns 9 to 13 are asked for, but only 9 and 10 exist, so 8 remain.
    s.deleteColumns(9, 5);
    EXPECT_EQ(s.columnCount(), 8);
    s.deleteColumns(-1, 3);  // columns 1 only
    EXPECT_EQ(s.columnCount(), 7);
    EXPECT_EQ(row(s, 1, 1, 3), ".de");
}

TEST(CellStore, AttributesOfAWholeRowStayWithTheirColumns)
{
    // Row 1 aligned alike across; new columns come in without alignment,
    // also the one appended after the last.
    CellStore s;
    s.setAlignment({1, 1, 1, 10}, 3);
    s.insertColumn(5);
    s.insertColumn(s.columnCount() + 1);
    ASSERT_EQ(s.columnCount(), 12);
    QString codes;
    for (int c = 1; c <= 12; ++c)
        codes += QString::number(s.alignment(1, c));
    // Column 5 is the inserted column and column 12 the appended one, so both read 0.
    EXPECT_EQ(codes, "333303333330");

    // Growing the size brings default columns; what was cut off stays gone.
    s.setSize(50, 3);
    s.setSize(50, 6);
    codes.clear();
    for (int c = 1; c <= 6; ++c)
        codes += QString::number(s.alignment(1, c));
    EXPECT_EQ(codes, "333000");

    // With the three aligned columns deleted and the size back at 50 x 10, nothing differs from a
    // new store; no row-wide entry is left over for the removed columns.
    s.deleteColumns(1, 3);
    s.setSize(50, 10);
    EXPECT_TRUE(s == CellStore());
}

TEST(CellStore, AttributeRangesAreExact)
{
    CellStore s;
    s.setAlignment({2, 3, 2, 3}, 6);       // rows 2-3, columns 3-5
    s.setInputFormat({3, 1, 1, 10}, kFormatDateTime);
    // Column 1 in all 50 rows gets type 4. In the table below, format 0 is plain, 1 is date-time,
    // and type 10 is the default text type.
    s.setCellType({1, 1, 50, 1}, 4);
    // A later, smaller range overrides one cell inside the earlier one: (3,5) reads 1 while (3,4)
    // keeps 6.
    s.setAlignment({3, 5, 1, 1}, 1);

    const struct {
        int r, c, align, format, type;
    } cells[] = {
        {1, 3, 0, 0, 10}, {2, 2, 0, 0, 10}, {2, 3, 6, 0, 10}, {2, 5, 6, 0, 10}, {2, 6, 0, 0, 10},
        {3, 1, 0, 1, 4},  {3, 4, 6, 1, 10}, {3, 5, 1, 1, 10}, {3, 10, 0, 1, 10}, {4, 4, 0, 0, 10},
        {50, 1, 0, 0, 4}, {50, 2, 0, 0, 10},
    };
    for (const auto &x : cells) {
        EXPECT_EQ(s.alignment(x.r, x.c), x.align) << x.r << "," << x.c;
        EXPECT_EQ(s.inputFormat(x.r, x.c), x.format) << x.r << "," << x.c;
        EXPECT_EQ(s.cellType(x.r, x.c), x.type) << x.r << "," << x.c;
    }

    // Setting the defaults back leaves nothing behind.
    s.setAlignment({1, 1, 50, 10}, 0);
    s.setInputFormat({1, 1, 50, 10}, kFormatPlain);
    s.setCellType({1, 1, 50, 10}, kCellText);
    EXPECT_TRUE(s == CellStore());
}

TEST(CellStore, DiagonalsAndTheirRemoval)
{
    CellStore s;
    s.setDiagonal({1, 1, 3, 3}, kDiagonalSingle);
    s.setDiagonal({2, 2, 1, 1}, kDiagonalDouble);
    s.setDiagonal({1, 1, 1, 1}, 99);  // not a diagonal code: ignored
    // Single diagonals read back as 64 and double ones as 128, and a double set later over (2,2)
    // replaces the single one there.
    EXPECT_EQ(s.diagonal(1, 1), 64);
    EXPECT_EQ(s.diagonal(2, 2), 128);
    EXPECT_EQ(s.diagonal(3, 3), 64);
    EXPECT_EQ(s.diagonal(4, 4), 0);

    // Rows 1-2, columns 1-3 lose their diagonals, single and double alike, while row 3 keeps its
    // single diagonals.
    s.setDiagonal({1, 1, 2, 3}, kDiagonalRemove);
    EXPECT_EQ(s.diagonal(1, 1), 0);
    EXPECT_EQ(s.diagonal(2, 2), 0);
    EXPECT_EQ(s.diagonal(3, 1), 64);
    s.setDiagonal({3, 1, 1, 3}, kDiagonalRemove);
    EXPECT_TRUE(s == CellStore());
}

TEST(CellStore, HeaderCountsStayInsideTheStore)
{
    CellStore s;
    s.setHeaderRows(2);
    s.setHeaderColumns(1);
    EXPECT_EQ(s.headerRows(), 2);
    EXPECT_EQ(s.headerColumns(), 1);
    // The counts are clamped into 0..size: 100 becomes 50 rows and -3 becomes 0.
    s.setHeaderRows(100);
    s.setHeaderColumns(-3);
    EXPECT_EQ(s.headerRows(), 50);
    EXPECT_EQ(s.headerColumns(), 0);
    s.setHeaderColumns(4);
    // Down to 2 rows and 2 columns, the header counts shrink to fit: 2 stays 2 and 4 becomes 2.
    s.deleteRows(1, 48);
    s.deleteColumns(2, 8);
    EXPECT_EQ(s.headerRows(), 2);
    EXPECT_EQ(s.headerColumns(), 2);
    s.setSize(1, 1);
    EXPECT_EQ(s.headerRows(), 1);
    EXPECT_EQ(s.headerColumns(), 1);
}

TEST(CellStore, MergeReplacesOverlappingMergesAndSplitRemovesThem)
{
    CellStore s;
    s.merge({1, 1, 2, 2});
    s.merge({5, 5, 1, 3});
    s.merge({2, 2, 2, 2});  // overlaps the first at (2,2)
    // The new merge takes the place of the overlapping one instead of being refused.
    EXPECT_EQ(sortedMerges(s), (std::vector<CellRange>{{2, 2, 2, 2}, {5, 5, 1, 3}}));
    EXPECT_EQ(s.mergeAt(1, 1), nullptr);
    ASSERT_NE(s.mergeAt(3, 3), nullptr);
    EXPECT_EQ(*s.mergeAt(3, 3), (CellRange{2, 2, 2, 2}));
    EXPECT_EQ(*s.mergeAt(5, 7), (CellRange{5, 5, 1, 3}));
    EXPECT_EQ(s.mergeAt(5, 8), nullptr);

    // Cut to the store; a single cell only removes what it touches.
    s.merge({49, 9, 5, 5});
    // {49, 9, 5, 5} is cut to rows 49-50 and columns 9-10.
    EXPECT_NE(std::find(s.merges().begin(), s.merges().end(), CellRange{49, 9, 2, 2}), s.merges().end());
    // A 1x1 range adds no merge; it only removes the 1x3 at (5,5) that it touches, which leaves
    // two merges.
    s.merge({5, 6, 1, 1});
    EXPECT_EQ(s.mergeAt(5, 5), nullptr);
    EXPECT_EQ(s.merges().size(), 2u);

    s.split({3, 3, 2, 1});  // touches the 2x2 at (2,2) in its corner
    EXPECT_EQ(s.mergeAt(2, 2), nullptr);
    s.split({1, 1, 40, 10});  // touches nothing
    EXPECT_EQ(sortedMerges(s), (std::vector<CellRange>{{49, 9, 2, 2}}));
}

TEST(CellStore, MergesFollowRowAndColumnEdits)
{
    CellStore s;
    s.merge({2, 2, 3, 3});   // rows 2-4, columns 2-4
    s.merge({10, 1, 1, 2});
    s.insertRow(3);          // inside: grows
    s.insertRow(1);          // before: moves
    EXPECT_EQ(sortedMerges(s), (std::vector<CellRange>{{3, 2, 4, 3}, {12, 1, 1, 2}}));
    s.insertColumn(2);       // at its first column: moves
    s.insertColumn(4);       // inside: grows
    EXPECT_EQ(sortedMerges(s), (std::vector<CellRange>{{3, 3, 4, 4}, {12, 1, 1, 3}}));

    // Worked: the merge starting at row 3 spans rows 3-6. Row 2 above it moves it up one, and rows
    // 3-4 inside it shrink it to 2 rows, giving {2, 3, 2, 4}; the merge at row 12 moves up 3 to
    // row 9.
    s.deleteRows(2, 3);      // rows 2-4: the first loses rows 3 and 4
    EXPECT_EQ(sortedMerges(s), (std::vector<CellRange>{{2, 3, 2, 4}, {9, 1, 1, 3}}));
    s.deleteColumns(1, 2);   // the second keeps one cell and goes
    EXPECT_EQ(sortedMerges(s), (std::vector<CellRange>{{2, 1, 2, 4}}));
    s.setSize(2, 2);         // cut to what remains
    EXPECT_EQ(sortedMerges(s), (std::vector<CellRange>{{2, 1, 1, 2}}));
    s.deleteRows(2, 1);
    EXPECT_TRUE(s.merges().empty());
}

TEST(CellStore, SizeChangesAndLimits)
{
    CellStore s;
    s.setText(50, 10, "corner");
    s.setText(3, 3, "kept");
    s.setRowHeight(40, 1, 33);
    // Shrinking and then growing throws away what lay outside; rows and columns that come back are
    // empty and have default sizes.
    s.setSize(20, 5);
    s.setSize(50, 10);
    EXPECT_TRUE(s.text(50, 10).isEmpty());
    EXPECT_EQ(s.rowHeight(40), 22);
    EXPECT_EQ(s.text(3, 3), "kept");

    // Negative and over-limit sizes are refused whole, so the store stays 50 x 10.
    s.setSize(-1, 5);
    s.setSize(10, -1);
    // Rows, columns and cells each have their bound.
    s.setSize(int(CellStore::kMaxRows) + 1, 1);
    s.setSize(1, int(CellStore::kMaxColumns) + 1);
    s.setSize(int(CellStore::kMaxRows), 48);  // 50,331,648 cells
    EXPECT_EQ(s.rowCount(), 50);
    EXPECT_EQ(s.columnCount(), 10);

    // At the limits nothing more is added: no row past kMaxRows, no column
    // past kMaxCells (1,048,576 x 47 = 49,283,072 cells).
    const int rows = int(CellStore::kMaxRows);
    s.setSize(rows, 47);
    s.appendRow();
    s.insertColumn(1);
    EXPECT_EQ(s.rowCount(), rows);
    EXPECT_EQ(s.columnCount(), 47);
    s.setText(rows, 1, "far");
    EXPECT_EQ(s.text(rows, 1), "far");
    // Inserting would push the row at kMaxRows past the bound, so the insert is refused and no row
    // is dropped.
    s.insertRow(1);  // refused
    EXPECT_EQ(s.text(rows, 1), "far");
    // Deleting still works at the bound, and the far text moves up one row.
    s.deleteRows(1, 1);
    EXPECT_EQ(s.text(rows - 1, 1), "far");
}

TEST(CellStore, ClearKeepsSizesAndHeaders)
{
    CellStore s = everything();
    // clear() removes texts, attributes, diagonals and merges, but sizes, header counts, widths
    // and heights survive it.
    s.clear();
    EXPECT_EQ(s.rowCount(), 60);
    EXPECT_EQ(s.columnCount(), 12);
    EXPECT_EQ(s.headerRows(), 2);
    EXPECT_EQ(s.columnWidth(1), 120);
    EXPECT_EQ(s.rowHeight(1), 40);
    EXPECT_TRUE(s.text(1, 1).isEmpty());
    EXPECT_EQ(s.alignment(1, 1), 0);
    EXPECT_EQ(s.diagonal(1, 1), 0);
    EXPECT_TRUE(s.merges().empty());
}

// Rows "r<row>c<col>" read on demand, counting the reads.
class CountingRows : public RowSource {
public:
    // Makes up each text on demand for `rows` rows and 3 columns, and counts every text() call in
    // `reads` so a test can see when the store reads rows in.
    explicit CountingRows(int rows) : rows_(rows) {}
    int rowCount() const override { return rows_; }
    int columnCount() const override { return 3; }
    QString text(int row, int col) const override
    {
        ++reads;
        // Column 2 of odd rows is empty, so empty source cells are covered too.
        return col == 2 && row % 2 ? QString() : QStringLiteral("r%1c%2").arg(row).arg(col);
    }
    // Every row reports alignment 6 in column 3.
    int alignment(int col) const override { return col == 3 ? 6 : 0; }
    // Mutable because text() is const but still has to count.
    mutable int reads = 0;

private:
    int rows_;
};

// The same store with the rows held: a heading row, the source's rows and a
// last row.
CellStore heldCopy(int rows)
{
    // The same store built cell by cell with setText and setAlignment; it is the reference that a
    // store backed by a source must equal.
    CellStore s;
    s.setSize(rows + 2, 3);
    s.setText(1, 1, QStringLiteral("head"));
    CountingRows src(rows);
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= 3; ++c) {
            // Source row r lands in grid row r + 1, below the heading row.
            s.setText(r + 1, c, src.text(r, c));
            s.setAlignment({r + 1, c, 1, 1}, src.alignment(c));
        }
    s.setText(rows + 2, 1, QStringLiteral("foot"));
    return s;
}

TEST(CellStore, RowsFromASourceReadOnDemandAndBehaveAsHeldRows)
{
    // A 1x2 store with a heading; the source's rows come after row 1, and then a row is appended
    // for "foot".
    auto withSource = [](int rows) {
        CellStore s;
        s.setSize(1, 2);
        s.setText(1, 1, QStringLiteral("head"));
        EXPECT_TRUE(s.appendRowSource(std::make_shared<CountingRows>(rows)));
        s.appendRow();
        s.setText(s.rowCount(), 1, QStringLiteral("foot"));
        return s;
    };
    CellStore s = withSource(1000);
    // rowSource() hands back the shared source so its read count can be watched.
    const auto *src = static_cast<const CountingRows *>(s.rowSource());
    ASSERT_NE(src, nullptr);
    EXPECT_EQ(s.rowCount(), 1002);
    EXPECT_EQ(s.columnCount(), 3);  // widened to the source
    // Attaching reads nothing; reads stays 0 until a text is asked for.
    EXPECT_EQ(src->reads, 0);
    EXPECT_EQ(s.text(2, 1), QStringLiteral("r1c1"));
    EXPECT_EQ(s.text(1001, 3), QStringLiteral("r1000c3"));
    EXPECT_EQ(s.text(1002, 1), QStringLiteral("foot"));
    // Alignment inside the source's rows comes from the source (6 in column 3), while the heading
    // row 1 and the footer row 1002 read 0.
    EXPECT_EQ(s.alignment(500, 3), 6);
    EXPECT_EQ(s.alignment(1, 3), 0);
    EXPECT_EQ(s.alignment(1002, 3), 0);
    s.setText(3, 1, QStringLiteral("own"));  // kept in the store, shown instead
    EXPECT_EQ(s.text(3, 1), QStringLiteral("own"));
    // Two reads, for (2,1) and (1001,3). The text at (3,1) comes from the store's own cell without
    // asking the source, and alignment queries are not counted.
    EXPECT_EQ(src->reads, 2);

    // Rows after the source come and go without reading it in.
    s.appendRow();
    s.deleteRows(1003, 1);
    EXPECT_NE(s.rowSource(), nullptr);
    CellStore expected = heldCopy(1000);
    expected.setText(3, 1, QStringLiteral("own"));
    // Equality compares contents, not how they are held, so the store backed by a source equals
    // the held copy, and its serialized bytes are the same as well.
    EXPECT_TRUE(s == expected);
    EXPECT_EQ(CellStore().deserialize(s.serialize()), GridFileResult::Ok);
    EXPECT_EQ(s.serialize(), expected.serialize());

    // A change that moves the source's rows reads them in first.
    struct Change {
        const char *what;
        std::function<void(CellStore &)> edit;
    };
    const Change changes[] = {
        {"insert a row inside", [](CellStore &c) { c.insertRow(5); }},
        {"delete rows across", [](CellStore &c) { c.deleteRows(250, 100); }},
        {"insert a column", [](CellStore &c) { c.insertColumn(2); }},
        {"delete a column", [](CellStore &c) { c.deleteColumns(1, 1); }},
        {"cut the size", [](CellStore &c) { c.setSize(10, 3); }},
    };
    // The store backed by a source and the held store get the same edit; afterwards the source
    // must be gone and the two must be equal.
    for (const Change &ch : changes) {
        SCOPED_TRACE(ch.what);
        CellStore a = withSource(300), b = heldCopy(300);
        ch.edit(a);
        ch.edit(b);
        EXPECT_EQ(a.rowSource(), nullptr);
        EXPECT_TRUE(a == b);
    }
    // Clearing lets go of the source.
    s.clear();
    EXPECT_EQ(s.rowSource(), nullptr);
    // After clear, a cell that came from the source reads empty.
    EXPECT_EQ(s.text(2, 1), QString());
}

TEST(CellStore, EqualityNoticesEveryKindOfDifference)
{
    const CellStore base = everything();
    // Each change differs from everything() in one value only, for example width 81 against the
    // default 80 or height 21 against 22.
    const std::vector<std::pair<const char *, std::function<void(CellStore &)>>> changes = {
        {"text", [](CellStore &s) { s.setText(30, 5, "other"); }},
        {"size", [](CellStore &s) { s.setSize(60, 13); }},
        {"header rows", [](CellStore &s) { s.setHeaderRows(1); }},
        {"header columns", [](CellStore &s) { s.setHeaderColumns(0); }},
        {"width", [](CellStore &s) { s.setColumnWidth(5, 1, 81); }},
        {"height", [](CellStore &s) { s.setRowHeight(5, 1, 21); }},
        {"alignment", [](CellStore &s) { s.setAlignment({6, 4, 1, 1}, 1); }},
        {"format", [](CellStore &s) { s.setInputFormat({3, 2, 1, 1}, kFormatDecimal); }},
        {"type", [](CellStore &s) { s.setCellType({7, 7, 1, 1}, kCellText); }},
        {"diagonal", [](CellStore &s) { s.setDiagonal({10, 10, 1, 1}, kDiagonalDouble); }},
        {"merge", [](CellStore &s) { s.merge({40, 1, 1, 2}); }},
    };
    // Each change starts from a fresh copy of base and must make == fail; the name shows which
    // kind of state went unnoticed.
    for (const auto &[name, change] : changes) {
        CellStore s = base;
        ASSERT_TRUE(s == base);
        change(s);
        EXPECT_FALSE(s == base) << name;
    }
}

// Each test gets its own temporary directory, which is removed with the fixture; write and read
// use a file in it, t.grd by default.
class GridFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString &name = "t.grd") const { return dir.filePath(name); }
    void write(const QByteArray &bytes, const QString &name = "t.grd") const
    {
        QFile f(path(name));
        // An ASSERT inside a void helper returns only from the helper when it fails.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray read(const QString &name = "t.grd") const
    {
        QFile f(path(name));
        // A file that cannot be opened reads as empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(GridFile, RoundTripsEverything)
{
    const CellStore original = everything();
    ASSERT_TRUE(original.save(path()));
    CellStore loaded;
    ASSERT_EQ(loaded.load(path()), GridFileResult::Ok);
    EXPECT_TRUE(loaded == original);
    EXPECT_EQ(loaded.text(1, 3), QStringLiteral("月利率(‰)"));
    EXPECT_EQ(loaded.columnWidth(12), 0);
    // The alignment range {5, 3, 10, 2} covers rows 5-14 and columns 3-4, so (14,4) is inside and
    // (15,4) is just below it.
    EXPECT_EQ(loaded.alignment(14, 4), 9);
    EXPECT_EQ(loaded.alignment(15, 4), 0);
    // The format range {3, 3, 58, 1} ends at row 60, the last row.
    EXPECT_EQ(loaded.inputFormat(60, 3), kFormatDecimal);
    // {10, 10, 3, 3} covers rows and columns 10 to 12.
    EXPECT_EQ(loaded.diagonal(12, 12), kDiagonalSingle);
    ASSERT_NE(loaded.mergeAt(24, 2), nullptr);
    // Any cell of a merge gives back the whole range.
    EXPECT_EQ(*loaded.mergeAt(24, 2), (CellRange{20, 1, 5, 2}));
    // Written again, the same bytes.
    EXPECT_EQ(loaded.serialize(), read());
}

TEST_F(GridFile, RoundTripsEmptyAndBareStores)
{
    CellStore none;
    // A 0 x 0 store, the default 50 x 10, and one row of 20000 columns with a single alignment
    // across it.
    none.setSize(0, 0);
    CellStore fresh;
    CellStore wide;
    wide.setSize(1, 20000);
    wide.setText(1, 20000, "x");
    wide.setAlignment({1, 1, 1, 20000}, 3);
    for (const CellStore *s : {&none, &fresh, &wide}) {
        ASSERT_TRUE(s->save(path()));
        // Loading into a full store must replace everything in it, not add to it.
        CellStore loaded = everything();
        ASSERT_EQ(loaded.load(path()), GridFileResult::Ok);
        EXPECT_TRUE(loaded == *s) << s->rowCount() << "x" << s->columnCount();
    }
}

TEST_F(GridFile, SaveReplacesTheFileAndReportsFailure)
{
    // A small save over a large file must leave exactly the serialized bytes, with nothing of the
    // old content after them.
    write(QByteArray(100000, 'x'));
    CellStore small;
    ASSERT_TRUE(small.save(path()));
    EXPECT_EQ(read(), small.serialize());
    // A path inside a folder that does not exist makes save return false.
    EXPECT_FALSE(small.save(dir.filePath("no such folder/t.grd")));
}

TEST_F(GridFile, LoadReportsMissingAndForeignFiles)
{
    CellStore s;
    EXPECT_EQ(s.load(path("missing.grd")), GridFileResult::NotFound);
    write(QByteArray());
    EXPECT_EQ(s.load(path()), GridFileResult::NotAGridFile);
    QRandomGenerator gen(42);
    QByteArray junk(4096, '\0');
    for (char &c : junk)
        c = char(gen.bounded(256));
    write(junk);
    EXPECT_EQ(s.load(path()), GridFileResult::NotAGridFile);
    // Seven bytes, one short of the magic, count as not a grid file; the full 8-byte magic with
    // nothing after it counts as damaged instead.
    write("HSBGRID");
    EXPECT_EQ(s.load(path()), GridFileResult::NotAGridFile);
    // None of the failed loads changed the store.
    EXPECT_TRUE(s == CellStore());
}

TEST_F(GridFile, DamagedFilesAreRefusedAndChangeNothing)
{
    const QByteArray good = everything().serialize();
    // The payload starts at offset 16, and the last 4 bytes hold the CRC.
    const qsizetype payloadLength = good.size() - 20;

    auto flipped = [&good](qsizetype at) {
        QByteArray b = good;
        // XOR with 0x20 changes one bit of one byte.
        b[at] = char(b[at] ^ 0x20);
        return b;
    };
    QByteArray newer = good;
    // The version word is at offset 8 and the length word at offset 12.
    qToLittleEndian<quint32>(2, newer.data() + 8);
    QByteArray versionZero = good;
    qToLittleEndian<quint32>(0, versionZero.data() + 8);
    QByteArray longer = good;
    // 0xFFFFFFF0 claims far more payload than the file holds.
    qToLittleEndian<quint32>(0xFFFFFFF0u, longer.data() + 12);

    // Payloads with a correct CRC, so only the checks of the content stand
    // between them and the store.
    auto cells = [](std::initializer_list<std::tuple<int, int, const char *>> list) {
        // Fills the first section with a count and then row, column and text for each cell, and
        // leaves the other four sections empty.
        return [list](QDataStream &s) {
            s << quint32(list.size());
            for (const auto &[r, c, t] : list)
                s << qint32(r) << qint32(c) << QString::fromUtf8(t);
            emptySections(s, 4);
        };
    };
    auto merges = [](std::initializer_list<CellRange> list) {
        // Leaves the first four sections empty and writes the merges in the fifth as row, col,
        // rows, cols.
        return [list](QDataStream &s) {
            emptySections(s, 4);
            s << quint32(list.size());
            for (const CellRange &m : list)
                s << qint32(m.row) << qint32(m.col) << qint32(m.rows) << qint32(m.cols);
        };
    };
    auto runs = [](std::initializer_list<std::array<int, 3>> list) {
        // Writes the runs in the fourth section as row, first column and last column, then four
        // fixed words; the cells they cover read back with alignment 3.
        return [list](QDataStream &s) {
            emptySections(s, 3);
            s << quint32(list.size());
            for (const auto &[r, first, last] : list)
                s << qint32(r) << qint32(first) << qint32(last) << qint32(3) << qint32(0) << qint32(10)
                  << qint32(0);
            emptySections(s, 1);
        };
    };
    // Five empty sections, so only the size words can be at fault.
    auto none = [](QDataStream &s) { emptySections(s, 5); };

    // First come faults in the frame (size, CRC, length, version), then payloads with a correct
    // CRC. For example, 10000 x 10000 is 100,000,000 cells, (2,1) before (1,5) breaks
    // row-then-column order, and runs 1-3 and 3-4 share column 3.
    const struct {
        const char *name;
        QByteArray bytes;
        GridFileResult result;
    } cases[] = {
        {"magic only", "HSBGRID1", GridFileResult::Damaged},
        {"header only", good.left(16), GridFileResult::Damaged},
        {"cut by one byte", good.left(good.size() - 1), GridFileResult::Damaged},
        {"cut in half", good.left(good.size() / 2), GridFileResult::Damaged},
        {"one byte more", good + '\0', GridFileResult::Damaged},
        {"flipped payload byte", flipped(16 + payloadLength / 2), GridFileResult::Damaged},
        {"flipped first payload byte", flipped(16), GridFileResult::Damaged},
        {"flipped CRC byte", flipped(good.size() - 2), GridFileResult::Damaged},
        {"length beyond the file", longer, GridFileResult::Damaged},
        {"newer version", newer, GridFileResult::NewerVersion},
        {"version 0", versionZero, GridFileResult::Damaged},
        {"2^31 rows", fileWith(payload(qint64(1) << 31, 1, none)), GridFileResult::Damaged},
        {"2^31-1 rows", fileWith(payload((qint64(1) << 31) - 1, 1, none)), GridFileResult::Damaged},
        {"10000 x 10000", fileWith(payload(10000, 10000, none)), GridFileResult::Damaged},
        {"50,000,000 rows", fileWith(payload(50'000'000, 1, none)), GridFileResult::Damaged},
        {"one row past the bound", fileWith(payload(CellStore::kMaxRows + 1, 1, none)), GridFileResult::Damaged},
        {"0 x 2^31-1", fileWith(payload(0, (qint64(1) << 31) - 1, none)), GridFileResult::Damaged},
        {"one column past the bound", fileWith(payload(1, CellStore::kMaxColumns + 1, none)),
         GridFileResult::Damaged},
        {"negative columns", fileWith(payload(5, -1, none)), GridFileResult::Damaged},
        {"empty payload", fileWith(QByteArray()), GridFileResult::Damaged},
        {"sections missing", fileWith(payload(5, 5, [](QDataStream &) {})), GridFileResult::Damaged},
        {"trailing bytes", fileWith(payload(5, 5, [](QDataStream &s) { emptySections(s, 6); })),
         GridFileResult::Damaged},
        {"4 billion cells claimed", fileWith(payload(5, 5, [](QDataStream &s) { s << quint32(0xFFFFFFFF); })),
         GridFileResult::Damaged},
        {"cell below the last row", fileWith(payload(5, 5, cells({{6, 1, "x"}}))), GridFileResult::Damaged},
        {"cell in column 0", fileWith(payload(5, 5, cells({{1, 0, "x"}}))), GridFileResult::Damaged},
        {"cells out of order", fileWith(payload(5, 5, cells({{2, 1, "x"}, {1, 5, "y"}}))),
         GridFileResult::Damaged},
        {"same cell twice", fileWith(payload(5, 5, cells({{2, 1, "x"}, {2, 1, "y"}}))),
         GridFileResult::Damaged},
        {"merge outside", fileWith(payload(5, 5, merges({{4, 4, 2, 3}}))), GridFileResult::Damaged},
        {"single-cell merge", fileWith(payload(5, 5, merges({{1, 1, 1, 1}}))), GridFileResult::Damaged},
        {"overlapping merges", fileWith(payload(5, 5, merges({{1, 1, 2, 2}, {2, 2, 2, 2}}))),
         GridFileResult::Damaged},
        {"overlapping runs", fileWith(payload(5, 5, runs({{1, 1, 3}, {1, 3, 4}}))), GridFileResult::Damaged},
        {"runs out of order", fileWith(payload(5, 5, runs({{2, 1, 3}, {1, 1, 1}}))), GridFileResult::Damaged},
        {"run past the last column", fileWith(payload(5, 5, runs({{1, 2, 6}}))), GridFileResult::Damaged},
    };
    // Every load starts from a full store and must leave it unchanged when it fails.
    const CellStore before = everything();
    for (const auto &c : cases) {
        write(c.bytes);
        CellStore s = before;
        EXPECT_EQ(s.load(path()), c.result) << c.name;
        EXPECT_TRUE(s == before) << c.name;
    }

    // The hand-made payloads are right apart from the fault each was given.
    const struct {
        const char *name;
        QByteArray bytes;
    } sound[] = {
        {"cells", fileWith(payload(5, 5, cells({{1, 5, "x"}, {2, 1, "y"}})))},
        {"merges", fileWith(payload(5, 5, merges({{1, 1, 2, 2}, {3, 3, 2, 2}})))},
        {"runs", fileWith(payload(5, 5, runs({{1, 1, 2}, {1, 4, 5}, {3, 1, 5}})))},
        {"rows at their bound", fileWith(payload(CellStore::kMaxRows, 1, none))},
        {"columns at their bound", fileWith(payload(1, CellStore::kMaxColumns, none))},
    };
    for (const auto &c : sound) {
        CellStore s;
        EXPECT_EQ(s.deserialize(c.bytes), GridFileResult::Ok) << c.name;
    }
    // Runs {1,1,2}, {1,4,5} and {3,1,5} give alignment 3 to row 1, columns 1-2 and 4-5, and to row
    // 3, columns 1-5; (1,3) in the gap and row 2 read 0.
    CellStore s;
    ASSERT_EQ(s.deserialize(sound[2].bytes), GridFileResult::Ok);
    EXPECT_EQ(s.alignment(1, 2), 3);
    EXPECT_EQ(s.alignment(1, 3), 0);
    EXPECT_EQ(s.alignment(1, 4), 3);
    EXPECT_EQ(s.alignment(3, 5), 3);
    EXPECT_EQ(s.alignment(2, 1), 0);
}

TEST_F(GridFile, EveryTruncationIsRefused)
{
    CellStore small;
    small.setText(1, 1, "a");
    small.merge({2, 2, 2, 2});
    small.setAlignment({3, 1, 1, 2}, 7);
    const QByteArray good = small.serialize();
    // Every prefix from 0 bytes up to one byte short of the whole must fail, and either result is
    // accepted for any prefix.
    for (qsizetype n = 0; n < good.size(); ++n) {
        CellStore s;
        const GridFileResult r = s.deserialize(good.left(n));
        EXPECT_TRUE(r == GridFileResult::NotAGridFile || r == GridFileResult::Damaged) << n;
    }
}

TEST_F(GridFile, MutatedPayloadsWithAValidCrcNeverBreakTheStore)
{
    // Random bytes changed inside the payload and the CRC made right again:
    // only the checks of the content are left to catch them. Whatever loads
    // must be a sound store that writes and reads back the same.
    const QByteArray good = everything().serialize();
    // The payload lies between the 16 leading bytes and the 4-byte CRC.
    const QByteArray body = good.mid(16, good.size() - 20);
    QRandomGenerator gen(2024);
    int loaded = 0;
    for (int i = 0; i < 3000; ++i) {
        QByteArray p = body;
        // One to four random bytes change in each round; the generator is seeded, so the same 3000
        // mutations run every time.
        const int changes = 1 + int(gen.bounded(4));
        for (int k = 0; k < changes; ++k)
            p[qsizetype(gen.bounded(quint32(p.size())))] = char(gen.bounded(256));
        CellStore s;
        // fileWith computes the CRC again, so the frame is always valid.
        if (s.deserialize(fileWith(p)) != GridFileResult::Ok)
            continue;
        ++loaded;
        CellStore again;
        // A store that loaded must serialize to bytes that load again into an equal store.
        ASSERT_EQ(again.deserialize(s.serialize()), GridFileResult::Ok) << i;
        EXPECT_TRUE(again == s) << i;
    }
    EXPECT_GT(loaded, 0);  // some changes (in texts, widths) are harmless
}

TEST_F(GridFile, AppendRecordsAddsOneRowPerRecordAfterTheExistingRows)
{
    RecordStore store;
    const QString file = path("list.kbt");
    // Three fields: text of width 20, a 32-bit integer and a double.
    ASSERT_TRUE(store.create(file, {FieldDef{QStringLiteral("名"), FieldType::Text, 20},
                                    FieldDef{QStringLiteral("n"), FieldType::Int32, 0},
                                    FieldDef{QStringLiteral("金"), FieldType::Double, 0}}));
    ASSERT_TRUE(store.open(file, QStringLiteral("list")));

    CellStore grid;
    grid.setSize(1, 2);
    grid.setText(1, 1, QStringLiteral("heading"));
    grid.appendRecords(store);  // no records: nothing but the extra column
    EXPECT_EQ(grid.rowCount(), 1);
    // Even a store with no records widens the grid to its 3 fields.
    EXPECT_EQ(grid.columnCount(), 3);

    const struct {
        const char *name;
        int n;
        double amount;
    } records[] = {{"张三", 7, 1500.5}, {"", 0, 0.0}, {"李四", -3, 20000}};
    for (const auto &r : records) {
        ASSERT_TRUE(store.addBlank());
        ASSERT_TRUE(store.writeText(1, QString::fromUtf8(r.name)));
        ASSERT_TRUE(store.writeInt(2, r.n));
        ASSERT_TRUE(store.writeDouble(3, r.amount));
    }
    // With record 2 current, the grid still gets all three records, and the record number is still
    // 2 afterwards.
    ASSERT_TRUE(store.go(2));

    grid.appendRecords(store);
    EXPECT_EQ(store.recordNumber(), 2);
    ASSERT_EQ(grid.rowCount(), 4);
    EXPECT_EQ(grid.text(1, 1), "heading");
    EXPECT_EQ(grid.text(2, 1), QStringLiteral("张三"));
    EXPECT_EQ(grid.text(2, 2), "7");
    // Doubles print without trailing zeros: 1500.5 and 20000.
    EXPECT_EQ(grid.text(2, 3), "1500.5");
    // An empty text field gives an empty cell, while the integer 0 prints as "0".
    EXPECT_TRUE(grid.text(3, 1).isEmpty());
    EXPECT_EQ(grid.text(3, 2), "0");
    EXPECT_EQ(grid.text(4, 1), QStringLiteral("李四"));
    EXPECT_EQ(grid.text(4, 2), "-3");
    EXPECT_EQ(grid.text(4, 3), "20000");

    // From past the last record the store is left there again.
    ASSERT_TRUE(store.goLast());
    store.skip();
    ASSERT_TRUE(store.isAfterLast());
    grid.appendRecords(store);
    // All three records are added again, as rows 5 to 7, and the store is left past the last
    // record.
    EXPECT_EQ(grid.rowCount(), 7);
    EXPECT_TRUE(store.isAfterLast());
    EXPECT_EQ(grid.text(7, 1), QStringLiteral("李四"));
}
