// The table editor's arithmetic: the column sum, adding a column of the
// table to merge, and sizes in tenths of a millimetre.
#include <gtest/gtest.h>

#include <QStringList>

#include "tableeditor/tableedit.h"

using namespace hsb;

namespace {

// A store of `rows` rows whose column 2 holds `texts` from row 1 on.
CellStore columnOf(int rows, const QStringList &texts)
{
    CellStore s;
    s.setSize(rows, 3);
    for (int i = 0; i < texts.size(); ++i)
        s.setText(i + 1, 2, texts[i]);
    return s;
}

QStringList column(const CellStore &s, int col)
{
    QStringList out;
    for (int r = 1; r <= s.rowCount(); ++r)
        out << s.text(r, col);
    return out;
}

}  // namespace

TEST(ColumnSum, AddsEveryRowButTheLastIntoTheLast)
{
    struct Case {
        const char *what;
        int rows;
        QStringList texts;
        QString sum;
    } cases[] = {
        {"1, 2 and 3 in a 4-row table", 4, {"1", "2", "3"}, "6"},
        {"what stood in the last row is replaced", 4, {"1", "2", "3", "99"}, "6"},
        {"heading and words count 0", 5, {"金额", "1.5", "abc", "-0.5"}, "1"},
        {"blanks around a number are allowed", 3, {" 7 ", "8"}, "15"},
        {"no binary tail in the text", 3, {"0.1", "0.2"}, "0.3"},
        {"cents of a large amount", 3, {"12345678.9", "0.01"}, "12345678.91"},
        {"an empty column sums to 0", 3, {}, "0"},
    };
    for (const Case &c : cases) {
        CellStore s = columnOf(c.rows, c.texts);
        s.setText(1, 1, QStringLiteral("left alone"));
        EXPECT_TRUE(sumColumn(s, 2)) << c.what;
        EXPECT_EQ(s.text(c.rows, 2), c.sum) << c.what;
        EXPECT_EQ(s.text(1, 1), QStringLiteral("left alone")) << c.what;
        EXPECT_EQ(s.text(c.rows, 3), QString()) << c.what;
    }
}

TEST(ColumnSum, RefusedOutsideTheTableOrWithoutRowsToAdd)
{
    CellStore s = columnOf(4, {"1", "2", "3"});
    const CellStore before = s;
    EXPECT_FALSE(sumColumn(s, 0));
    EXPECT_FALSE(sumColumn(s, 4));
    // A one-row table has nothing above its last row; its only cell stays.
    CellStore one = columnOf(1, {"5"});
    EXPECT_FALSE(sumColumn(one, 2));
    EXPECT_EQ(one.text(1, 2), QStringLiteral("5"));
    EXPECT_TRUE(s == before);
}

TEST(MergeColumn, AddsTheOtherTablesCellsBelowTheHeading)
{
    CellStore into = columnOf(5, {"金额", "10", "", "abc", "1.25"});
    into.setText(3, 3, QStringLiteral("other column"));
    const CellStore from = columnOf(4, {"子表", "5", "2.5", "1"});  // one row shorter

    ASSERT_TRUE(mergeColumn(into, from, 2));
    EXPECT_EQ(column(into, 2), (QStringList{"金额", "15", "2.5", "1", "1.25"}));
    // Twice adds twice.
    ASSERT_TRUE(mergeColumn(into, from, 2));
    EXPECT_EQ(column(into, 2), (QStringList{"金额", "20", "5", "2", "1.25"}));
    EXPECT_EQ(into.text(3, 3), QStringLiteral("other column"));
    EXPECT_EQ(column(from, 2), (QStringList{"子表", "5", "2.5", "1"}));

    const CellStore before = into;
    EXPECT_FALSE(mergeColumn(into, from, 0));
    EXPECT_FALSE(mergeColumn(into, from, 4));
    EXPECT_TRUE(into == before);
}

TEST(TableSizes, TenthsOfAMillimetreToPixels)
{
    // 96 px to the inch, 254 tenths of a millimetre to the inch.
    struct Case {
        int tenths, pixels;
    } cases[] = {{254, 96}, {100, 38}, {508, 192}, {1, 1}, {0, 0}, {-5, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(pixelsFromTenthsMm(c.tenths), c.pixels) << c.tenths;
}
