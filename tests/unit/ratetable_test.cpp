// Interest accrued across a rate table, the table file, and the admin
// tool's "rate-interest" command.
//
// Expected values are worked by hand with the single-precision steps the
// program takes: each stretch d x B x r / 30000 (r in single precision, e.g.
// 5.31 -> 5.30999994, 6.12 -> 6.11999989) is rounded to single precision,
// the stretches are added in single precision, and the sum is rounded to
// 2 decimals.

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/admin.h"
#include "interest/admin_interest.h"
#include "core/datetime.h"
#include "core/numbers.h"
#include "grid/cellstore.h"
#include "interest/ratetable.h"

using namespace hsb;

namespace {

// The office's table used throughout: 5.31 from 2008-01-01, 6.12 from 2008-07-01.
std::vector<RateRow> twoRows()
{
    return {{makeDate(2008, 1, 1), 5.31f}, {makeDate(2008, 7, 1), 6.12f}};
}

}  // namespace

TEST(RateTableInterest, WorkedCases)
{
    struct Case {
        const char *what;
        DayRule rule;
        double balance;
        float ownRate;
        DateTime settled, today;
        std::vector<RateRow> rows;
        float expected;
    } cases[] = {
        // Partial 2008-04-01 .. 06-30: days(03-31, 07-01) - 1 = 92 - 1 = 91 at 5.31 = 161.07;
        // current period 2008-07-01 .. 08-10: 41 days at 6.12 = 83.64; 244.71.
        {"between rows", DayRule::Collective, 10000, 4.5f, makeDate(2008, 3, 31), makeDate(2008, 8, 11), twoRows(),
         244.71f},
        // Today's time of day adds nothing.
        {"today late", DayRule::Collective, 10000, 4.5f, makeDate(2008, 3, 31),
         makeDateTime(2008, 8, 11, 23, 59, 59), twoRows(), 244.71f},
        // After the last row: the partial alone, 2008-07-06 .. 08-10, 37 - 1 = 36 days at 6.12 = 73.44.
        {"after last row", DayRule::Collective, 10000, 4.5f, makeDate(2008, 7, 5), makeDate(2008, 8, 11), twoRows(),
         73.44f},
        // Settled on the last row's date: 41 - 1 = 40 days at 6.12 = 81.60.
        {"on last row", DayRule::Collective, 10000, 4.5f, makeDate(2008, 7, 1), makeDate(2008, 8, 11), twoRows(),
         81.60f},
        // Settled on the first row's date: m = 1, 182 - 1 = 181 days at 5.31 = 320.37, + 83.64 = 404.01.
        {"on first row", DayRule::Collective, 10000, 4.5f, makeDate(2008, 1, 1), makeDate(2008, 8, 11), twoRows(),
         404.01f},
        // Before the first row: 2007-12-01 .. 12-31, 32 - 1 = 31 days at the loan's own 4.5 = 46.50;
        // full period 2008-01-01 .. 06-30, 182 days at 5.31 = 322.14; current 41 days at 6.12 = 83.64;
        // 452.28.
        {"before first row", DayRule::Collective, 10000, 4.5f, makeDate(2007, 11, 30), makeDate(2008, 8, 11),
         twoRows(), 452.28f},
        // Three rows, settled in the first: 91 days at 5.31 = 161.07; 07-01 .. 09-30, 92 days at 6.12
        // = 187.68; 10-01 .. 12-14, 75 days at 6.66 = 166.50; 515.25.
        {"three rows", DayRule::Collective, 10000, 4.5f, makeDate(2008, 3, 31), makeDate(2008, 12, 15),
         {{makeDate(2008, 1, 1), 5.31f}, {makeDate(2008, 7, 1), 6.12f}, {makeDate(2008, 10, 1), 6.66f}}, 515.25f},
        // One row, settled before it: 31 days at 4.5 = 46.50, + 2008-01-01 .. 08-10 (223 days) at 5.31
        // = 394.70999; 441.21.
        {"single row before", DayRule::Collective, 10000, 4.5f, makeDate(2007, 11, 30), makeDate(2008, 8, 11),
         {{makeDate(2008, 1, 1), 5.31f}}, 441.21f},
        // Individual, settled on a 31st: days(01-31, 03-01) = 60 + (1 - 31) = 30, no subtraction, at 6
        // = 60.00; 03-01 .. today 04-11: 30 + 10 = 40 days at 7.5 = 100.00; 160.00.
        {"individual 31st", DayRule::Individual, 10000, 4.5f, makeDate(2008, 1, 31), makeDate(2008, 4, 11),
         {{makeDate(2008, 1, 1), 6.0f}, {makeDate(2008, 3, 1), 7.5f}}, 160.00f},
        // The same loan under the collective rule: 30 - 1 = 29 days at 6 = 58.00; 41 days at 7.5
        // = 102.50; 160.50.
        {"collective 31st", DayRule::Collective, 10000, 4.5f, makeDate(2008, 1, 31), makeDate(2008, 4, 11),
         {{makeDate(2008, 1, 1), 6.0f}, {makeDate(2008, 3, 1), 7.5f}}, 160.50f},
        // Individual, settled on the 30th: 60 + (1 - 30) - 1 = 30 days, again 60.00 + 100.00.
        {"individual 30th", DayRule::Individual, 10000, 4.5f, makeDate(2008, 1, 30), makeDate(2008, 4, 11),
         {{makeDate(2008, 1, 1), 6.0f}, {makeDate(2008, 3, 1), 7.5f}}, 160.00f},
        // The first worked case by 30-day months: S on the 31st, 30 x 4 + (1 - 31) = 90 days at 5.31
        // = 159.30; 30 + 10 = 40 days at 6.12 = 81.60; 240.90.
        {"individual between rows", DayRule::Individual, 10000, 4.5f, makeDate(2008, 3, 31), makeDate(2008, 8, 11),
         twoRows(), 240.90f},
        // Single-precision sum: 1 day at 5.31 on 1000 = 0.177 and 7 days at 6.12 = 1.428 add up, in
        // single precision, to 1.60500002 -> 1.61 (in double they would be 1.60499997 -> 1.60).
        {"single precision sum", DayRule::Collective, 1000, 4.5f, makeDate(2008, 6, 29), makeDate(2008, 7, 8),
         twoRows(), 1.61f},
        {"empty table", DayRule::Collective, 10000, 4.5f, makeDate(2008, 3, 31), makeDate(2008, 8, 11), {}, 0.0f},
        // Settled up to today: nothing receivable, under either rule and at any time of day.
        {"settled today", DayRule::Collective, 10000, 4.5f, makeDate(2008, 8, 11),
         makeDateTime(2008, 8, 11, 15, 0, 0), twoRows(), 0.0f},
        {"settled today, individual", DayRule::Individual, 10000, 4.5f, makeDate(2008, 8, 11), makeDate(2008, 8, 11),
         twoRows(), 0.0f},
        // Settled to yesterday: today itself is not counted yet.
        {"settled yesterday", DayRule::Collective, 10000, 4.5f, makeDate(2008, 8, 10),
         makeDateTime(2008, 8, 11, 15, 0, 0), twoRows(), 0.0f},
        // Settled four days ahead (08-12 .. 08-15 taken in advance): -4 days at 6.12 = -8.16.
        {"settled ahead", DayRule::Collective, 10000, 4.5f, makeDate(2008, 8, 15),
         makeDateTime(2008, 8, 11, 15, 0, 0), twoRows(), -8.16f},
        {"settled ahead, individual 31st", DayRule::Individual, 10000, 4.5f, makeDate(2008, 8, 31),
         makeDate(2008, 8, 11), twoRows(), -40.80f},
        // A row dated after today is not in force: the first worked case again, 244.71.
        {"future row left out", DayRule::Collective, 10000, 4.5f, makeDate(2008, 3, 31), makeDate(2008, 8, 11),
         {{makeDate(2008, 1, 1), 5.31f}, {makeDate(2008, 7, 1), 6.12f}, {makeDate(2008, 9, 1), 7.0f}}, 244.71f},
        // A row dated today is in force, with an empty period: 244.71 still.
        {"row dated today", DayRule::Collective, 10000, 4.5f, makeDate(2008, 3, 31), makeDate(2008, 8, 11),
         {{makeDate(2008, 1, 1), 5.31f}, {makeDate(2008, 7, 1), 6.12f}, {makeDate(2008, 8, 11), 7.0f}}, 244.71f},
        // The whole table lies after today: the loan's own rate, 2008-07-06 .. 08-10, 36 days at 4.5 = 54.00.
        {"table starts after today", DayRule::Collective, 10000, 4.5f, makeDate(2008, 7, 5), makeDate(2008, 8, 11),
         {{makeDate(2009, 1, 1), 5.31f}}, 54.00f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(rateTableInterest(c.balance, c.ownRate, c.rule, c.settled, c.today, c.rows), c.expected);
    }
}

class RateTableFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        data = tmp.path() + QStringLiteral("/data");
        ASSERT_TRUE(QDir().mkpath(data));
    }
    // Rows of {column 1, column 2, column 3}.
    static bool writeTable(const QString &path, const std::vector<std::array<const char *, 3>> &rows)
    {
        CellStore grid;
        for (size_t i = 0; i < rows.size(); ++i)
            for (int c = 0; c < 3; ++c)
                grid.setText(int(i) + 1, c + 1, QString::fromUtf8(rows[i][c]));
        return grid.save(path);
    }
    float interest(const QString &sjy, const QString &nature = QStringLiteral("集体"))
    {
        return rateTableInterestForLoan(data, sjy, 10000, 4.5f, nature, makeDate(2008, 3, 31),
                                        makeDate(2008, 8, 11));
    }
    QTemporaryDir tmp;
    QString data;
};

TEST_F(RateTableFile, ReadsRowsUpToTheFirstEmptyDateOrRate)
{
    const QString path = data + QStringLiteral("/利率表1");
    ASSERT_TRUE(writeTable(path, {{"20080101", "", "5.31"},
                                  {"2008年7月1日", "调整", "6.12"},
                                  {"20081001", "x", ""},  // ends the table
                                  {"20090101", "", "7.00"}}));
    const std::vector<RateRow> rows = readRateTable(path);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].date, makeDate(2008, 1, 1));
    EXPECT_EQ(rows[0].rate, 5.31f);
    EXPECT_EQ(rows[1].date, makeDate(2008, 7, 1));
    EXPECT_EQ(rows[1].rate, 6.12f);

    // The worked case through the file: 244.71 collective; 240.90 by 30-day months.
    EXPECT_EQ(interest(QStringLiteral("利率表1")), 244.71f);
    EXPECT_EQ(interest(QStringLiteral("利率表1"), QStringLiteral("个体")), 240.90f);
    EXPECT_EQ(interest(QStringLiteral("利率表1"), QString()), 240.90f);  // not "集体": individual
}

TEST_F(RateTableFile, UnreadableRateCountsAsZeroButDoesNotEndTheTable)
{
    // Row 1's rate "abc" reads as 0: the partial 91 days cost nothing; 41 days at 6.12 = 83.64.
    ASSERT_TRUE(writeTable(data + QStringLiteral("/利率表2"), {{"20080101", "", "abc"}, {"20080701", "", "6.12"}}));
    EXPECT_EQ(interest(QStringLiteral("利率表2")), 83.64f);
}

TEST_F(RateTableFile, NothingToFollowGivesZero)
{
    // Row 1 without a rate: an empty table.
    ASSERT_TRUE(writeTable(data + QStringLiteral("/利率表3"), {{"20080101", "", ""}, {"20080701", "", "6.12"}}));
    EXPECT_TRUE(readRateTable(data + QStringLiteral("/利率表3")).empty());
    EXPECT_EQ(interest(QStringLiteral("利率表3")), 0.0f);
    // Row 1 without a date.
    ASSERT_TRUE(writeTable(data + QStringLiteral("/利率表4"), {{"", "", "5.31"}, {"20080701", "", "6.12"}}));
    EXPECT_EQ(interest(QStringLiteral("利率表4")), 0.0f);

    EXPECT_EQ(interest(QString()), 0.0f);                     // no table named
    EXPECT_EQ(interest(QStringLiteral("利率表9")), 0.0f);     // no such file
    EXPECT_TRUE(readRateTable(data + QStringLiteral("/利率表9")).empty());

    QFile junk(data + QStringLiteral("/利率表5"));  // not a grid file
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("20080101,,5.31\n");
    junk.close();
    EXPECT_EQ(interest(QStringLiteral("利率表5")), 0.0f);
}

TEST_F(RateTableFile, NameMustStayInTheDataFolder)
{
    // A real table next to the data folder and in a subfolder: a name that
    // is a path never reaches them.
    ASSERT_TRUE(writeTable(tmp.path() + QStringLiteral("/利率表1"), {{"20080101", "", "5.31"}}));
    ASSERT_TRUE(QDir(data).mkdir(QStringLiteral("sub")));
    ASSERT_TRUE(writeTable(data + QStringLiteral("/sub/利率表1"), {{"20080101", "", "5.31"}}));
    EXPECT_EQ(interest(QStringLiteral("../利率表1")), 0.0f);
    EXPECT_EQ(interest(QStringLiteral("..\\利率表1")), 0.0f);
    EXPECT_EQ(interest(QStringLiteral("sub/利率表1")), 0.0f);
    EXPECT_EQ(interest(tmp.path() + QStringLiteral("/利率表1")), 0.0f);
    EXPECT_EQ(interest(QStringLiteral("..")), 0.0f);
    EXPECT_EQ(interest(QStringLiteral(".")), 0.0f);
}

// The admin tool's "rate-interest" command, run in-process.
class AdminRateInterest : public ::testing::Test {
protected:
    int run(const QMap<QString, QString> &opts)
    {
        admin::Args a;
        a.command = QStringLiteral("rate-interest");
        a.options = opts;
        outText.clear();
        errText.clear();
        QTextStream out(&outText), err(&errText);
        const int rc = admin::cmdRateInterest(a, out, err);
        out.flush();
        err.flush();
        return rc;
    }
    double interest() const
    {
        QJsonParseError e;
        const QJsonDocument d = QJsonDocument::fromJson(outText.toUtf8(), &e);
        EXPECT_EQ(e.error, QJsonParseError::NoError) << outText.toStdString();
        EXPECT_TRUE(d.object().value(QStringLiteral("interest")).isDouble());
        return d.object().value(QStringLiteral("interest")).toDouble();
    }
    static QMap<QString, QString> worked()
    {
        return {{"rule", "collective"},    {"balance", "10000"},       {"rate", "4.5"},
                {"settled", "20080331"}, {"today", "2008年8月11日"}, {"rates", "20080101=5.31,20080701=6.12"}};
    }
    QString outText, errText;
};

TEST_F(AdminRateInterest, WorkedCases)
{
    ASSERT_EQ(run(worked()), 0) << errText.toStdString();
    EXPECT_DOUBLE_EQ(interest(), 244.71);
    EXPECT_TRUE(outText.contains(QStringLiteral("244.71")));  // printed with its 2 decimals

    // Settled before the table: 46.50 + 322.14 + 83.64 = 452.28.
    auto o = worked();
    o["settled"] = QStringLiteral("20071130");
    ASSERT_EQ(run(o), 0);
    EXPECT_DOUBLE_EQ(interest(), 452.28);

    // Individual, settled on the 31st: 30 days at 6 + 40 days at 7.5 = 160.
    o = worked();
    o["rule"] = QStringLiteral("individual");
    o["settled"] = QStringLiteral("20080131");
    o["today"] = QStringLiteral("20080411");
    o["rates"] = QStringLiteral("20080101=6,2008年3月1日=7.5");
    ASSERT_EQ(run(o), 0);
    EXPECT_DOUBLE_EQ(interest(), 160.0);

    // No rows: 0.
    o = worked();
    o["rates"] = QString();
    ASSERT_EQ(run(o), 0);
    EXPECT_EQ(interest(), 0.0);
}

TEST_F(AdminRateInterest, BadOptions)
{
    for (const char *name : {"rule", "balance", "rate", "settled", "today", "rates"}) {
        auto o = worked();
        o.remove(QString::fromLatin1(name));
        EXPECT_EQ(run(o), 1) << name;
        EXPECT_TRUE(errText.contains(QString::fromLatin1(name))) << errText.toStdString();
        EXPECT_TRUE(outText.isEmpty());
    }
    const std::pair<const char *, const char *> bad[] = {
        {"rule", "both"},
        {"balance", "lots"},
        {"rate", ""},
        {"settled", "20080231"},
        {"today", "now"},
        {"rates", "20080101"},              // no rate
        {"rates", "20080101=5.31,"},        // empty item
        {"rates", "2008-13-01=5.31"},       // not a date
        {"rates", "20080101=five"},         // not a rate
    };
    for (const auto &[name, value] : bad) {
        auto o = worked();
        o[QString::fromLatin1(name)] = QString::fromUtf8(value);
        EXPECT_EQ(run(o), 1) << name << "=" << value;
        EXPECT_FALSE(errText.isEmpty());
        EXPECT_TRUE(outText.isEmpty());
    }
}
