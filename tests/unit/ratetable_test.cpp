// Interest accrued across a rate table, stretch by stretch, the table file,
// and the admin tool's "rate-interest" and "statement" commands.
//
// Expected values are worked by hand with the single-precision steps the
// program takes: each stretch d x B x r / 30000 (r in single precision, e.g.
// 5.31 -> 5.30999994, 6.12 -> 6.11999989) is rounded to single precision,
// the stretches are added in single precision, and the sum is rounded to
// 2 decimals.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/admin.h"
#include "interest/admin_interest.h"
#include "core/datetime.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "grid/cellstore.h"
#include "interest/ratetable.h"
#include "store/ledger.h"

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

// The guard every name taken from a record or a file goes through.
TEST(PlainFileName, OnlyANameDirectlyInAFolder)
{
    const struct {
        const char *name;
        bool plain;
    } cases[] = {
        {"利率表1", true},   {"a.b", true},         {"..a", true},  {"", false},
        {".", false},        {"..", false},         {"a/b", false}, {"a\\b", false},
        {"/利率表1", false}, {"..\\利率表1", false}, {"sub/", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isPlainFileName(QString::fromUtf8(c.name)), c.plain) << c.name;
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

// --- the statement: the same interest stretch by stretch ---------------------

TEST(RateTableStatement, StretchesOfWorkedCasesAddUpToTheTableInterest)
{
    struct Stretch {
        DateTime from, to;
        int days;
        int row;
        double amount;  // rounded to the fen
    };
    const std::vector<RateRow> fourRows = {{makeDate(2008, 1, 1), 5.31f},
                                           {makeDate(2008, 4, 1), 6.0f},
                                           {makeDate(2008, 7, 1), 6.12f},
                                           {makeDate(2008, 10, 1), 6.66f}};
    const std::vector<RateRow> threeRows = {
        {makeDate(2008, 1, 1), 5.31f}, {makeDate(2008, 7, 1), 6.12f}, {makeDate(2008, 10, 1), 6.66f}};
    struct Case {
        const char *what;
        DayRule rule;
        double balance;
        DateTime settled, today;
        std::vector<RateRow> rows;
        std::vector<Stretch> stretches;
        float unrounded;
        double total;
    } cases[] = {
        // The two-row worked case: 91 days at 5.31 = 161.07, 41 days at 6.12 = 83.64.
        {"two rows, collective", DayRule::Collective, 10000, makeDate(2008, 3, 31), makeDate(2008, 8, 11), twoRows(),
         {{makeDate(2008, 4, 1), makeDate(2008, 7, 1), 91, 1, 161.07},
          {makeDate(2008, 7, 1), makeDate(2008, 8, 11), 41, 2, 83.64}},
         244.709991f, 244.71},
        // 91 at 5.31 = 161.07; 07-01 .. 09-30, 92 at 6.12 = 187.68; 10-01 .. 12-14, 75 at 6.66 = 166.50.
        {"three rows, collective", DayRule::Collective, 10000, makeDate(2008, 3, 31), makeDate(2008, 12, 15),
         threeRows,
         {{makeDate(2008, 4, 1), makeDate(2008, 7, 1), 91, 1, 161.07},
          {makeDate(2008, 7, 1), makeDate(2008, 10, 1), 92, 2, 187.68},
          {makeDate(2008, 10, 1), makeDate(2008, 12, 15), 75, 3, 166.50}},
         515.25f, 515.25},
        // Settled before the table, 30-day months, balance 20000: 2007-11-16 .. 12-30 is
        // 360 + 30 x (1 - 11) + (1 - 15) - 1 = 45 days at the loan's own 4.5 = 135.00; then three
        // quarters of 90 days at 5.31 = 318.60, 6.0 = 360.00, 6.12 = 367.20; 10-01 .. 11-19,
        // 30 + 19 = 49 days at 6.66 = 217.56. Sum 1398.35986 -> 1398.36.
        {"four rows, individual, before the table", DayRule::Individual, 20000, makeDate(2007, 11, 15),
         makeDate(2008, 11, 20), fourRows,
         {{makeDate(2007, 11, 16), makeDate(2008, 1, 1), 45, 0, 135.00},
          {makeDate(2008, 1, 1), makeDate(2008, 4, 1), 90, 1, 318.60},
          {makeDate(2008, 4, 1), makeDate(2008, 7, 1), 90, 2, 360.00},
          {makeDate(2008, 7, 1), makeDate(2008, 10, 1), 90, 3, 367.20},
          {makeDate(2008, 10, 1), makeDate(2008, 11, 20), 49, 4, 217.56}},
         1398.35986f, 1398.36},
        // Settled within row 2: 05-21 .. 06-30, 42 - 1 = 41 days at 6.0 = 164.00; 92 days at 6.12
        // = 375.36; 10-01 .. 11-19, 50 days at 6.66 = 222.00.
        {"four rows, collective, inside row 2", DayRule::Collective, 20000, makeDate(2008, 5, 20),
         makeDate(2008, 11, 20), fourRows,
         {{makeDate(2008, 5, 21), makeDate(2008, 7, 1), 41, 2, 164.00},
          {makeDate(2008, 7, 1), makeDate(2008, 10, 1), 92, 3, 375.36},
          {makeDate(2008, 10, 1), makeDate(2008, 11, 20), 50, 4, 222.00}},
         761.359985f, 761.36},
        // Individual, settled on a 31st: 60 + (1 - 31) = 30 days (no subtraction) at 6 = 60.00;
        // 03-01 .. 04-10, 30 + 10 = 40 days at 7.5 = 100.00.
        {"two rows, individual, settled on the 31st", DayRule::Individual, 10000, makeDate(2008, 1, 31),
         makeDate(2008, 4, 11), {{makeDate(2008, 1, 1), 6.0f}, {makeDate(2008, 3, 1), 7.5f}},
         {{makeDate(2008, 2, 1), makeDate(2008, 3, 1), 30, 1, 60.00},
          {makeDate(2008, 3, 1), makeDate(2008, 4, 11), 40, 2, 100.00}},
         160.0f, 160.00},
        // Rounding happens on the sum only: 0.177 + 1.428 = 1.60500002 in single precision -> 1.61.
        {"rounded once", DayRule::Collective, 1000, makeDate(2008, 6, 29), makeDate(2008, 7, 8), twoRows(),
         {{makeDate(2008, 6, 30), makeDate(2008, 7, 1), 1, 1, 0.18},
          {makeDate(2008, 7, 1), makeDate(2008, 7, 8), 7, 2, 1.43}},
         1.60500002f, 1.61},
        // Taken in advance: 08-12 .. 08-15 at 6.12, -4 days = -8.16.
        {"settled ahead", DayRule::Collective, 10000, makeDate(2008, 8, 15), makeDate(2008, 8, 11), twoRows(),
         {{makeDate(2008, 8, 12), makeDate(2008, 8, 16), -4, 2, -8.16}},
         -8.16f, -8.16},
        {"empty table", DayRule::Collective, 10000, makeDate(2008, 3, 31), makeDate(2008, 8, 11), {}, {}, 0.0f, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const RateStatement st = rateTableStatement(c.balance, 4.5f, c.rule, c.settled, c.today, c.rows);
        ASSERT_EQ(st.segments.size(), c.stretches.size());
        for (size_t i = 0; i < c.stretches.size(); ++i) {
            SCOPED_TRACE(i);
            const RateSegment &s = st.segments[i];
            const Stretch &e = c.stretches[i];
            EXPECT_EQ(s.from, e.from);
            EXPECT_EQ(s.to, e.to);
            EXPECT_EQ(s.days, e.days);
            EXPECT_EQ(s.row, e.row);
            EXPECT_EQ(s.rowDate, e.row ? c.rows[size_t(e.row - 1)].date : kEmptyDate);
            EXPECT_EQ(s.rate, e.row ? c.rows[size_t(e.row - 1)].rate : 4.5f);
            EXPECT_DOUBLE_EQ(roundTo(double(s.amount), 2), e.amount);
        }
        EXPECT_EQ(st.unrounded, c.unrounded);
        EXPECT_DOUBLE_EQ(st.total, c.total);
        // The program's figure, to the fen.
        EXPECT_DOUBLE_EQ(roundTo(double(rateTableInterest(c.balance, 4.5f, c.rule, c.settled, c.today, c.rows)), 2),
                         c.total);
    }
    // The formula as the calculator writes it, after its heading line.
    const RateStatement st = rateTableStatement(10000, 4.5f, DayRule::Collective, makeDate(2008, 3, 31),
                                                makeDate(2008, 8, 11), twoRows());
    EXPECT_EQ(st.segments[0].formula, QStringLiteral("10000(元) X 5.31(月息) X 91(天) ÷ 30 ÷ 1000"));
    SegmentInput in{"10000", "5.31", "2008", "4", "1", "2008", "7", "1"};
    EXPECT_TRUE(computeSegment(in, DayRule::Collective).formula.endsWith(st.segments[0].formula));
}

// hesuibu-admin rate-interest --segments and statement --record N.
class AdminStatement : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString outText, errText;

    int run(const QStringList &args)
    {
        outText.clear();
        errText.clear();
        QTextStream out(&outText), err(&errText);
        const int rc = admin::run(args + QStringList{QStringLiteral("--data-dir"), tmp.path()}, out, err);
        out.flush();
        err.flush();
        return rc;
    }
    QJsonObject json() const { return QJsonDocument::fromJson(outText.toUtf8()).object(); }
};

TEST_F(AdminStatement, RateInterestWithSegmentsListsEachStretch)
{
    ASSERT_EQ(run({"rate-interest", "--segments", "--rule", "collective", "--balance", "10000", "--rate", "4.5",
                   "--settled", "20080331", "--today", "20080811", "--rates", "20080101=5.31,20080701=6.12"}),
              0)
        << errText.toStdString();
    const QJsonObject o = json();
    EXPECT_DOUBLE_EQ(o["interest"].toDouble(), 244.71);
    EXPECT_DOUBLE_EQ(o["total"].toDouble(), 244.71);
    EXPECT_DOUBLE_EQ(o["unrounded"].toDouble(), 244.709991);
    EXPECT_TRUE(o["rounding"].toString().contains(QStringLiteral("only that sum is rounded")));
    const QJsonArray segs = o["segments"].toArray();
    ASSERT_EQ(segs.size(), 2);
    const QJsonObject first = segs[0].toObject();
    EXPECT_EQ(first["from"].toString(), QStringLiteral("2008年4月1日"));
    EXPECT_EQ(first["to"].toString(), QStringLiteral("2008年7月1日"));
    EXPECT_EQ(first["days"].toInt(), 91);
    EXPECT_EQ(first["row"].toInt(), 1);
    EXPECT_EQ(first["row_date"].toString(), QStringLiteral("2008年1月1日"));
    EXPECT_DOUBLE_EQ(first["rate"].toDouble(), 5.31);
    EXPECT_EQ(first["rule"].toString(), QStringLiteral("集体"));
    EXPECT_EQ(first["formula"].toString(), QStringLiteral("10000(元) X 5.31(月息) X 91(天) ÷ 30 ÷ 1000"));
    EXPECT_DOUBLE_EQ(first["amount"].toDouble(), 161.069992);

    // Without the flag: the figure alone, as before.
    ASSERT_EQ(run({"rate-interest", "--rule", "collective", "--balance", "10000", "--rate", "4.5", "--settled",
                   "20080331", "--today", "20080811", "--rates", "20080101=5.31,20080701=6.12"}),
              0);
    EXPECT_FALSE(json().contains(QStringLiteral("segments")));
}

TEST_F(AdminStatement, StatementOfALoanOfTheLedger)
{
    {
        RecordStore st;
        ASSERT_EQ(ensureLedgerCurrent(st, tmp.path(), LedgerOpen::NotFound), LedgerReady::Ready);
        ASSERT_TRUE(st.addBlank());
        st.writeText(lf::Name, QStringLiteral("张三"));
        st.writeInt(lf::Account, 1234567890123);
        st.writeDouble(lf::Balance, 20000);
        st.writeDouble(lf::Rate, 4.5);
        st.writeText(lf::Nature, QStringLiteral("个体"));
        st.writeDate(lf::SettledTo, makeDate(2007, 11, 15));
        st.writeText(lf::RateTable, QStringLiteral("利率表1"));
        st.closeAll();
        CellStore grid;
        const char *rows[][2] = {{"20080101", "5.31"}, {"20080401", "6"}, {"20080701", "6.12"}, {"20081001", "6.66"}};
        for (int r = 0; r < 4; ++r) {
            grid.setText(r + 1, 1, QString::fromLatin1(rows[r][0]));
            grid.setText(r + 1, 3, QString::fromLatin1(rows[r][1]));
        }
        ASSERT_TRUE(grid.save(tmp.path() + QStringLiteral("/利率表1")));
    }
    const QString ledger = tmp.path() + QStringLiteral("/hszb.kbt");
    const QDateTime before = QFileInfo(ledger).lastModified();

    // The four-row individual case: 135.00 + 318.60 + 360.00 + 367.20 + 217.56 = 1398.36.
    ASSERT_EQ(run({"statement", "--record", "2", "--today", "20081120"}), 0) << errText.toStdString();
    const QJsonObject o = json();
    EXPECT_EQ(o["name"].toString(), QStringLiteral("张三"));
    EXPECT_EQ(o["account"].toString(), QStringLiteral("1234567890123"));
    EXPECT_EQ(o["settled"].toString(), QStringLiteral("2007年11月15日"));
    EXPECT_TRUE(o["table_found"].toBool());
    EXPECT_DOUBLE_EQ(o["interest"].toDouble(), 1398.36);
    EXPECT_DOUBLE_EQ(o["total"].toDouble(), 1398.36);
    const QJsonArray segs = o["segments"].toArray();
    ASSERT_EQ(segs.size(), 5);
    EXPECT_EQ(segs[0].toObject()["row"].toInt(), 0);  // the loan's own rate before the table
    EXPECT_TRUE(segs[0].toObject()["row_date"].isNull());
    EXPECT_EQ(segs[0].toObject()["days"].toInt(), 45);
    EXPECT_EQ(segs[4].toObject()["rule"].toString(), QStringLiteral("个体"));
    EXPECT_EQ(QFileInfo(ledger).lastModified(), before);

    // Only loans: record 1 is the header; no record 3.
    for (const char *n : {"1", "3", "x"}) {
        EXPECT_EQ(run({"statement", "--record", n, "--today", "20081120"}), 1) << n;
        EXPECT_TRUE(outText.isEmpty());
        EXPECT_FALSE(errText.isEmpty());
    }
    EXPECT_EQ(run({"statement", "--record", "2", "--today", "soon"}), 1);
    EXPECT_EQ(run({"statement"}), 1);
}
