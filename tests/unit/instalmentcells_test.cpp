// The instalment grid's cells: outside the table, ranges cut to it, and the
// schedule file reading back what was saved.
#include <gtest/gtest.h>

#include <QDataStream>
#include <QFile>
#include <QTemporaryDir>

#include "grid/instalmentcells.h"

using namespace hsb;

TEST(InstalmentCells, OutsideTheTableAndRanges)
{
    InstalmentCells c;
    c.setSize(3, 2);
    // The table is 3 rows by 2 columns, so row 3 and column -1 both lie outside it. Writes there
    // must be ignored, and reads outside it give empty text rather than failing.
    c.setCell(3, 0, kCellKindText, QStringLiteral("x"));
    c.setCell(0, -1, kCellKindText, QStringLiteral("x"));
    EXPECT_TRUE(c.text(3, 0).isEmpty());
    EXPECT_TRUE(c.text(-1, 0).isEmpty());
    c.setBackground({1, 0, 9, 9}, kPaidRowColour);  // cut to rows 1-2, columns 0-1
    EXPECT_EQ(c.background(2, 1), kPaidRowColour);
    // Row 0 lies outside the clipped range, so it keeps kNoColour.
    EXPECT_EQ(c.background(0, 0), kNoColour);
    c.setColumnValue(5, kMoneyColumnValue);  // no such column
    // A column value set outside the table is dropped, and reading that column back gives 0.
    EXPECT_EQ(c.columnValue(5), 0);
    c.setCell(0, 1, kCellKindText, QStringLiteral("月还款额"));
    c.setSize(2, 2);  // shrinking keeps what fits
    EXPECT_EQ(c.text(0, 1), QStringLiteral("月还款额"));
    EXPECT_EQ(c.rowCount(), 2);
    // reset leaves an empty 0 by 0 table, not the 2 by 2 of the last setSize.
    c.reset();
    EXPECT_EQ(c.rowCount(), 0);
    EXPECT_EQ(c.columnCount(), 0);
}

TEST(InstalmentCells, FileRoundTripAndDamage)
{
    QTemporaryDir tmp;
    InstalmentCells c;
    // The table has 4 rows and 6 columns. The header row gets a style, rows 1 to 3 of columns 1 to
    // 5 are right-aligned, the totals row gets a background, and column 2 gets a value. The round
    // trip below thus covers each kind of setting at once.
    c.setSize(4, 6);
    c.setCell(0, 0, kCellKindText, QStringLiteral("还贷期次"));
    c.setCell(1, 2, kCellKindText, QStringLiteral("600"));
    c.setStyle({0, 0, 0, 5}, kHeaderRowStyle);
    c.setAlignment({1, 1, 3, 5}, kAlignRight);
    c.setBackground({3, 0, 3, 5}, kTotalsRowColour);
    c.setColumnValue(2, kMoneyColumnValue);
    const QString path = tmp.filePath(QStringLiteral("a.sgd"));
    ASSERT_TRUE(c.save(path));
    InstalmentCells back;
    ASSERT_TRUE(back.load(path));
    // One == comparison covers size, cells, styles, alignment, backgrounds and column values
    // together.
    EXPECT_TRUE(back == c);

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    // XOR with 0x55 flips bits of the byte at the middle of the saved file, so its content no
    // longer matches what save wrote.
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x55);
    f.seek(0);
    f.write(bytes);
    f.close();
    InstalmentCells damaged;
    // The target is given a 1 by 1 size first, so a refused load can be seen to leave the existing
    // table as it was.
    damaged.setSize(1, 1);
    EXPECT_FALSE(damaged.load(path));
    EXPECT_EQ(damaged.rowCount(), 1);  // unchanged
    // A path that does not exist is also refused.
    EXPECT_FALSE(damaged.load(tmp.filePath(QStringLiteral("missing.sgd"))));
}

// Schedule files with a sound checksum that declare a size: refused before
// anything is sized unless the size is within the bounds and the bytes
// that follow can hold it.
TEST(InstalmentCells, DeclaredSizesAreCheckedBeforeAnythingIsMade)
{
    // Builds a file with a right checksum so that only the declared size can make it fail. The
    // header text and a qint32 1 come first, then the payload as one byte array, then qChecksum of
    // that payload. The payload holds rows and cols, two qint32 per column (at most 64 written),
    // then cellsWritten cells of five values each.
    auto fileOf = [](qint32 rows, qint32 cols, int cellsWritten) {
        QByteArray payload;
        {
            QDataStream p(&payload, QIODevice::WriteOnly);
            p.setVersion(QDataStream::Qt_6_0);
            p << rows << cols;
            // The cap of 64 keeps the 2^31-1 column case from writing billions of entries. The
            // file stays tiny while it still declares the huge size.
            for (int c = 0; c < cols && c < 64; ++c)
                p << qint32(0) << qint32(0);
            for (int i = 0; i < cellsWritten; ++i)
                p << QString() << qint32(1) << qint32(-1) << qint32(0) << qint32(0);
        }
        QByteArray out("HSBSGD1");
        QDataStream s(&out, QIODevice::Append);
        s.setVersion(QDataStream::Qt_6_0);
        s << qint32(1) << payload << quint16(qChecksum(payload));
        return out;
    };
    const struct {
        const char *name;
        qint32 rows, cols;
        int cellsWritten;
        bool loads;
    } cases[] = {
        {"0 x 2^31-1 (25 bytes of file)", 0, 2147483647, 0, false},
        {"0 x 2^27", 0, 1 << 27, 0, false},
        {"50,000,000 x 1", 50'000'000, 1, 0, false},
        {"rows past the bound", 1025, 6, 1025 * 6, false},
        {"columns past the bound", 1, 65, 65, false},
        {"more cells declared than written", 362, 6, 361 * 6, false},
        {"a 360-month schedule", 362, 6, 362 * 6, true},
        {"at the bounds", 1024, 64, 1024 * 64, true},
    };
    // Each case starts from a fresh 1 by 1 table, so a refused file must leave the size at 1 by 1,
    // and an accepted one takes the declared size.
    for (const auto &c : cases) {
        InstalmentCells cells;
        cells.setSize(1, 1);
        EXPECT_EQ(cells.deserialize(fileOf(c.rows, c.cols, c.cellsWritten)), c.loads) << c.name;
        EXPECT_EQ(cells.rowCount(), c.loads ? c.rows : 1) << c.name;
        EXPECT_EQ(cells.columnCount(), c.loads ? c.cols : 1) << c.name;
    }
}
