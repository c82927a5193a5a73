// The instalment grid's cells: outside the table, ranges cut to it, and the
// schedule file reading back what was saved.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "grid/instalmentcells.h"

using namespace hsb;

TEST(InstalmentCells, OutsideTheTableAndRanges)
{
    InstalmentCells c;
    c.setSize(3, 2);
    c.setCell(3, 0, kCellKindText, QStringLiteral("x"));
    c.setCell(0, -1, kCellKindText, QStringLiteral("x"));
    EXPECT_TRUE(c.text(3, 0).isEmpty());
    EXPECT_TRUE(c.text(-1, 0).isEmpty());
    c.setBackground({1, 0, 9, 9}, kPaidRowColour);  // cut to rows 1-2, columns 0-1
    EXPECT_EQ(c.background(2, 1), kPaidRowColour);
    EXPECT_EQ(c.background(0, 0), kNoColour);
    c.setColumnValue(5, kMoneyColumnValue);  // no such column
    EXPECT_EQ(c.columnValue(5), 0);
    c.setCell(0, 1, kCellKindText, QStringLiteral("月还款额"));
    c.setSize(2, 2);  // shrinking keeps what fits
    EXPECT_EQ(c.text(0, 1), QStringLiteral("月还款额"));
    EXPECT_EQ(c.rowCount(), 2);
    c.reset();
    EXPECT_EQ(c.rowCount(), 0);
    EXPECT_EQ(c.columnCount(), 0);
}

TEST(InstalmentCells, FileRoundTripAndDamage)
{
    QTemporaryDir tmp;
    InstalmentCells c;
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
    EXPECT_TRUE(back == c);

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x55);
    f.seek(0);
    f.write(bytes);
    f.close();
    InstalmentCells damaged;
    damaged.setSize(1, 1);
    EXPECT_FALSE(damaged.load(path));
    EXPECT_EQ(damaged.rowCount(), 1);  // unchanged
    EXPECT_FALSE(damaged.load(tmp.filePath(QStringLiteral("missing.sgd"))));
}
