// Instalment schedules worked out by hand: both methods, month-end dates,
// paid rows, the zero rate, and the admin tool's schedule command.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "adminrun.h"
#include "collect/schedule.h"

using namespace hsb;
using test::AdminRun;
using test::runAdmin;

namespace {

// One expected row: the balance owed when the row falls due, then the payment and its split into
// principal and interest, each already rounded to the fen.
struct Expect {
    double outstanding, payment, principal, interest;
};

void expectRows(const Schedule &s, const std::vector<Expect> &rows)
{
    // The count is asserted first so the loop cannot index past either vector; a 1e-9 tolerance is
    // enough because every expected value is already a rounded figure.
    ASSERT_EQ(s.rows.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_NEAR(s.rows[i].outstanding, rows[i].outstanding, 1e-9) << "row " << i + 1;
        EXPECT_NEAR(s.rows[i].payment, rows[i].payment, 1e-9) << "row " << i + 1;
        EXPECT_NEAR(s.rows[i].principal, rows[i].principal, 1e-9) << "row " << i + 1;
        EXPECT_NEAR(s.rows[i].interest, rows[i].interest, 1e-9) << "row " << i + 1;
    }
}

}  // namespace

TEST(Schedule, EqualInstalments)
{
    // A = round(0.005 x 600 x 1.005^3 / (1.005^3 - 1), 2) = 202.00.
    const Schedule s = computeSchedule(RepayMethod::EqualInstalments, 600, 5, 3, makeDate(2008, 1, 15));
    // At 0.5% a month: 600 x 0.005 = 3 interest, leaving 199 principal; 401 x 0.005 = 2.005 rounds
    // to 2.01, leaving 199.99; the last row takes the whole remaining 201.01 plus 1.01 interest,
    // so its payment is 202.02 rather than 202.
    expectRows(s, {{600, 202, 199, 3}, {401, 202, 199.99, 2.01}, {201.01, 202.02, 201.01, 1.01}});
    // The outstanding total is the sum of the row balances, 600 + 401 + 201.01, not a balance at
    // any one date.
    EXPECT_NEAR(s.outstanding, 1202.01, 1e-9);
    EXPECT_NEAR(s.payment, 606.02, 1e-9);
    EXPECT_NEAR(s.principal, 600, 1e-9);
    EXPECT_NEAR(s.interest, 6.02, 1e-9);
    // Due dates fall on the loan date's day of the month, the first one month after the loan date.
    EXPECT_DOUBLE_EQ(s.rows[0].date, makeDate(2008, 2, 15));
    EXPECT_DOUBLE_EQ(s.rows[2].date, makeDate(2008, 4, 15));
}

TEST(Schedule, EqualPrincipal)
{
    const Schedule s = computeSchedule(RepayMethod::EqualPrincipal, 100, 5, 3, makeDate(2008, 1, 15));
    // Principal is 100 / 3 = 33.33 and the last row takes the remainder 33.34; interest is 0.5,
    // then 66.67 x 0.005 = 0.33335 rounded to 0.33, then 33.34 x 0.005 = 0.1667 rounded to 0.17.
    expectRows(s, {{100, 33.83, 33.33, 0.5}, {66.67, 33.66, 33.33, 0.33}, {33.34, 33.51, 33.34, 0.17}});
    // Five text rows come back: a heading, one per schedule row and a totals row; the 2 shifts the
    // period labels, so the first row is labelled period 3.
    const auto texts = scheduleTexts(s, 2);
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[0].join(QLatin1Char('|')), QStringLiteral("还贷期次|还贷日期|贷款本金|月还款额|月还本金|月还利息"));
    EXPECT_EQ(texts[1].join(QLatin1Char('|')), QStringLiteral("第3期|2008年2月15日|100|33.83|33.33|0.5"));
    EXPECT_EQ(texts[3].join(QLatin1Char('|')), QStringLiteral("第5期|2008年4月15日|33.34|33.51|33.34|0.17"));
    EXPECT_EQ(texts[4].join(QLatin1Char('|')), QStringLiteral("|累   计：|200.01|101|100|1"));
}

TEST(Schedule, MonthEndDatesFromTheLoanDateAndPaidRows)
{
    // Each date is a month count added to the loan date, not to the previous due date; chaining
    // would carry Feb 29 on to Mar 29 instead of Mar 31.
    const Schedule s = computeSchedule(RepayMethod::EqualPrincipal, 1200, 4, 4, makeDate(2008, 1, 31));
    const DateTime want[] = {makeDate(2008, 2, 29), makeDate(2008, 3, 31), makeDate(2008, 4, 30),
                             makeDate(2008, 5, 31)};
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(s.rows[size_t(i)].date, want[i]) << i;
    // paidRows counts the rows due on or before the given date, so the empty date counts none.
    EXPECT_EQ(paidRows(s, kEmptyDate), 0);
    EXPECT_EQ(paidRows(s, makeDate(2008, 4, 30)), 3);   // row 3's date: rows 1-3 paid
    EXPECT_EQ(paidRows(s, makeDate(2008, 4, 29)), 2);
    EXPECT_EQ(paidRows(s, makeDate(2008, 6, 1)), 4);    // all paid
}

TEST(Schedule, ZeroRateSplitsThePrincipalEvenly)
{
    // With no interest the payment is the principal share alone: 33.33 twice, then the remainder
    // 33.34.
    const Schedule s = computeSchedule(RepayMethod::EqualInstalments, 100, 0, 3, makeDate(2008, 1, 1));
    expectRows(s, {{100, 33.33, 33.33, 0}, {66.67, 33.33, 33.33, 0}, {33.34, 33.34, 33.34, 0}});
    // A term of zero months yields no rows.
    EXPECT_TRUE(computeSchedule(RepayMethod::EqualPrincipal, 100, 5, 0, makeDate(2008, 1, 1)).rows.empty());
}

TEST(Schedule, AdminCommand)
{
    // The same loan as EqualInstalments, but starting on Jan 31, so the first due date clamps to
    // Feb 29.
    AdminRun r = runAdmin({QStringLiteral("schedule"), QStringLiteral("--method"), QStringLiteral("等额本息"),
                        QStringLiteral("--principal"), QStringLiteral("600"), QStringLiteral("--rate"),
                        QStringLiteral("5"), QStringLiteral("--months"), QStringLiteral("3"),
                        QStringLiteral("--start"), QStringLiteral("20080131")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // This is checked on the raw output because the JSON parser would read 202.00 back as 202; the
    // tool writes the payment with two decimals.
    EXPECT_TRUE(r.out.contains(QStringLiteral("\"payment\":202.00,")));
    const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
    const QJsonArray rows = o.value(QStringLiteral("rows")).toArray();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].toObject().value(QStringLiteral("date")).toString(), QStringLiteral("2008年2月29日"));
    // k holds the period number, counted from 1.
    EXPECT_EQ(rows[2].toObject().value(QStringLiteral("k")).toInt(), 3);
    EXPECT_DOUBLE_EQ(rows[2].toObject().value(QStringLiteral("payment")).toDouble(), 202.02);
    EXPECT_DOUBLE_EQ(rows[1].toObject().value(QStringLiteral("principal")).toDouble(), 199.99);
    const QJsonObject t = o.value(QStringLiteral("totals")).toObject();
    EXPECT_DOUBLE_EQ(t.value(QStringLiteral("interest")).toDouble(), 6.02);
    EXPECT_DOUBLE_EQ(t.value(QStringLiteral("outstanding")).toDouble(), 1202.01);

    // Each bad case starts from this valid list, which lacks the command word, so indexOf finds
    // the option's position before schedule is prepended.
    const QStringList good = {QStringLiteral("--method"), QStringLiteral("等额本金"), QStringLiteral("--principal"),
                              QStringLiteral("100"), QStringLiteral("--rate"), QStringLiteral("5"),
                              QStringLiteral("--months"), QStringLiteral("3"), QStringLiteral("--start"),
                              QStringLiteral("20080101")};
    struct Bad {
        const char *option, *value;
    } bad[] = {{"--method", "按月"}, {"--months", "0"}, {"--months", "361"}, {"--months", "x"},
               {"--rate", "五"},     {"--principal", "1e"}, {"--start", "20081350"}, {"--start", "明天"}};
    for (const Bad &b : bad) {
        QStringList args = good;
        args[args.indexOf(QString::fromUtf8(b.option)) + 1] = QString::fromUtf8(b.value);
        args.prepend(QStringLiteral("schedule"));
        const AdminRun e = runAdmin(args);
        // A refusal must exit non-zero, write nothing to standard output and exactly one line to
        // standard error, whichever single value is bad.
        EXPECT_NE(e.code, 0) << b.option << " " << b.value;
        EXPECT_TRUE(e.out.isEmpty());
        EXPECT_EQ(e.err.count(QLatin1Char('\n')), 1) << e.err.toStdString();
    }
}
