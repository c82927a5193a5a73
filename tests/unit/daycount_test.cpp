// Day-count rules, one segment of the interest calculator, the proposed
// start date, the running totals, and the admin tool's "interest" command.

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "app/admin.h"
#include "interest/admin_interest.h"
#include "core/datetime.h"
#include "core/numbers.h"
#include "interest/daycount.h"

using namespace hsb;

namespace {

SegmentInput boxes(const QString &principal, const QString &rate, int sy, int sm, int sd, int ey, int em, int ed)
{
    SegmentInput in;
    in.principal = principal;
    in.rate = rate;
    in.startYear = QString::number(sy);
    in.startMonth = QString::number(sm);
    in.startDay = QString::number(sd);
    in.endYear = QString::number(ey);
    in.endMonth = QString::number(em);
    in.endDay = QString::number(ed);
    return in;
}

QString formula(const QString &p, const QString &r, int n)
{
    return QStringLiteral("        本段利息计算算式\r\n") + p + QStringLiteral("(元) X ") + r
        + QStringLiteral("(月息) X ") + QString::number(n) + QStringLiteral("(天) ÷ 30 ÷ 1000");
}

}  // namespace

TEST(DayRule, FromNature)
{
    EXPECT_EQ(ruleForNature(QStringLiteral("集体")), DayRule::Collective);
    EXPECT_EQ(ruleForNature(QStringLiteral("个体")), DayRule::Individual);
    EXPECT_EQ(ruleForNature(QString()), DayRule::Individual);
    EXPECT_EQ(ruleForNature(QStringLiteral("集体 ")), DayRule::Individual);  // exact match only

    EXPECT_EQ(preselectedRule(QStringLiteral("个体")), DayRule::Individual);
    EXPECT_EQ(preselectedRule(QStringLiteral("集体")), DayRule::Collective);
    EXPECT_EQ(preselectedRule(QStringLiteral("企业")), std::nullopt);

    EXPECT_EQ(ruleExplanation(DayRule::Individual),
              QStringLiteral("个体贷款按每月30天数计算,不含止日!!!,即算头不算尾.特此说明."));
    EXPECT_EQ(ruleExplanation(DayRule::Collective),
              QStringLiteral("集体贷款按实际天数计算,即月大31天,月小30天,2月28天或29天,不含止日!!!,"
                             "即算头不算尾.特此说明."));
}

TEST(DayCount, Rules)
{
    // Collective: calendar days, start counted, end not.
    EXPECT_EQ(collectiveDays(makeDate(2008, 1, 1), makeDate(2008, 2, 1)), 31);
    EXPECT_EQ(collectiveDays(makeDate(2008, 2, 1), makeDate(2008, 3, 1)), 29);  // leap February
    EXPECT_EQ(collectiveDays(makeDate(2009, 2, 1), makeDate(2009, 3, 1)), 28);
    EXPECT_EQ(collectiveDays(makeDate(2008, 5, 5), makeDate(2008, 5, 5)), 0);
    // A time of day at the end never adds a day (10.99 days -> 10).
    EXPECT_EQ(collectiveDays(makeDate(2008, 5, 1), makeDateTime(2008, 5, 11, 23, 59, 0)), 10);
    // Individual: 360 a year, 30 a month, whatever the calendar.
    EXPECT_EQ(individualDays(2008, 1, 30, 2008, 2, 29), 29);    // 30 - 1
    EXPECT_EQ(individualDays(2007, 12, 15, 2009, 1, 10), 385);  // 720 - 330 - 5
    EXPECT_EQ(individualDays(2008, 1, 1, 2008, 1, 1), 0);
    // Each difference truncated: 0.9 year -> 0, 1.5 months -> 1.
    EXPECT_EQ(individualDays(2008, 1, 1, 2008.9, 2.5, 1), 30);
    EXPECT_EQ(ruleDays(DayRule::Individual, makeDate(2008, 1, 31), makeDate(2008, 3, 1)), 30);  // 60 - 30
    EXPECT_EQ(ruleDays(DayRule::Collective, makeDate(2008, 1, 31), makeDate(2008, 3, 1)), 30);  // 1 + 29
}

TEST(Segment, CollectiveMonth)
{
    // 2008-01-01 .. 2008-02-01: 31 days; 10000 x 5 x 31 / 30000 = 51.666… -> 51.67.
    const SegmentResult r = computeSegment(boxes("10000", "5", 2008, 1, 1, 2008, 2, 1), DayRule::Collective);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.days, 31);
    EXPECT_DOUBLE_EQ(r.interest, 1550000.0 / 30000.0);
    EXPECT_DOUBLE_EQ(r.rounded, 51.67);
    EXPECT_DOUBLE_EQ(r.principal, 10000.0);
    EXPECT_EQ(r.lastDay, makeDate(2008, 1, 31));
    EXPECT_EQ(r.formula, formula("10000", "5", 31));
    EXPECT_EQ(r.startDay, QStringLiteral("1"));
    EXPECT_EQ(r.endDay, QStringLiteral("1"));
}

TEST(Segment, IndividualRewritesThe31st)
{
    struct Case {
        int sy, sm, sd, ey, em, ed;
        const char *startDay, *endDay;  // the boxes after the rewrite
        int days;
        double rounded;
        DateTime lastDay;
    } cases[] = {
        // Start 31 -> 30: 30 x 1 + (29 - 30) = 29; 10000 x 5 x 29 / 30000 = 48.333… -> 48.33;
        // last day 2008-02-29 - 1.
        {2008, 1, 31, 2008, 2, 29, "30", "29", 29, 48.33, makeDate(2008, 2, 28)},
        // End 31 -> 30: 30 x 2 + (30 - 1) = 89; 148.333… -> 148.33; last day 2008-03-30 - 1.
        {2008, 1, 1, 2008, 3, 31, "1", "30", 89, 148.33, makeDate(2008, 3, 29)},
        // Both 31 -> 30: 30 x 2 = 60; exactly 100.
        {2008, 1, 31, 2008, 3, 31, "30", "30", 60, 100.00, makeDate(2008, 3, 29)},
        // Across a year: 360 x 1 + 30 x (2 - 12) + (15 - 15) = 60.
        {2007, 12, 15, 2008, 2, 15, "15", "15", 60, 100.00, makeDate(2008, 2, 14)},
        // A typed February 30 (a date clamped to the 29th) counts a full month: 30 days;
        // last day = 2008-02-29 - 1.
        {2008, 1, 30, 2008, 2, 30, "30", "30", 30, 50.00, makeDate(2008, 2, 28)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.days);
        const SegmentResult r =
            computeSegment(boxes("10000", "5", c.sy, c.sm, c.sd, c.ey, c.em, c.ed), DayRule::Individual);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r.startDay, QString::fromLatin1(c.startDay));
        EXPECT_EQ(r.endDay, QString::fromLatin1(c.endDay));
        EXPECT_EQ(r.days, c.days);
        EXPECT_DOUBLE_EQ(r.rounded, c.rounded);
        EXPECT_EQ(r.lastDay, c.lastDay);
        EXPECT_EQ(r.formula, formula("10000", "5", c.days));
    }
}

TEST(Segment, CollectiveKeepsThe31st)
{
    // 2008-01-31 .. 2008-03-31: 1 + 29 + 30 = 60 days; the boxes stay as typed.
    const SegmentResult r = computeSegment(boxes("10000", "5", 2008, 1, 31, 2008, 3, 31), DayRule::Collective);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.startDay, QStringLiteral("31"));
    EXPECT_EQ(r.endDay, QStringLiteral("31"));
    EXPECT_EQ(r.days, 60);
    EXPECT_EQ(r.lastDay, makeDate(2008, 3, 30));
}

TEST(Segment, StartEqualsEndIsZero)
{
    for (DayRule rule : {DayRule::Collective, DayRule::Individual}) {
        const SegmentResult r = computeSegment(boxes("10000", "5", 2008, 6, 15, 2008, 6, 15), rule);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r.days, 0);
        EXPECT_EQ(r.interest, 0.0);
        EXPECT_EQ(r.lastDay, makeDate(2008, 6, 14));
    }
}

TEST(Segment, EndBeforeStartRefused)
{
    const SegmentResult c = computeSegment(boxes("10000", "5", 2008, 2, 1, 2008, 1, 31), DayRule::Collective);
    EXPECT_EQ(c.status, SegmentStatus::EndBeforeStart);
    EXPECT_EQ(kEndBeforeStartMessage, QStringLiteral("结止日期填写可能有误,比起始日期还小!"));

    // The check runs on the dates as typed, before the 31st is rewritten:
    // 2008-01-31 .. 2008-01-30 is refused although 30 .. 30 would be 0 days,
    // and the start box keeps its "31".
    const SegmentResult i = computeSegment(boxes("10000", "5", 2008, 1, 31, 2008, 1, 30), DayRule::Individual);
    EXPECT_EQ(i.status, SegmentStatus::EndBeforeStart);
    EXPECT_EQ(i.startDay, QStringLiteral("31"));

    // Also refused with no rule chosen; a valid segment without a rule is
    // simply not computed.
    EXPECT_EQ(computeSegment(boxes("10000", "5", 2008, 2, 1, 2008, 1, 31), std::nullopt).status,
              SegmentStatus::EndBeforeStart);
    EXPECT_EQ(computeSegment(boxes("10000", "5", 2008, 1, 1, 2008, 2, 1), std::nullopt).status,
              SegmentStatus::NoRule);
}

TEST(Segment, DatesClampedForTheCheck)
{
    // Start typed 2008-02-31 is the date 2008-02-29 for the check, so the end
    // 2008-03-01 is not before it; the count then uses the typed numbers with
    // 31 -> 30: 30 x 1 + (1 - 30) = 1 day.
    const SegmentResult r = computeSegment(boxes("30000", "5", 2008, 2, 31, 2008, 3, 1), DayRule::Individual);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.startDay, QStringLiteral("30"));
    EXPECT_EQ(r.days, 1);
    EXPECT_DOUBLE_EQ(r.rounded, 5.00);  // 30000 x 5 x 1 / 30000
}

TEST(Segment, RateHeldInSinglePrecision)
{
    // 5.31 in single precision is 5.30999994…; 5000 x 5.30999994 x 3 / 30000
    // = 2.65499997… -> 2.65 (with the rate in double it would be 2.655 -> 2.66).
    const SegmentResult r = computeSegment(boxes("5000", "5.31", 2008, 1, 1, 2008, 1, 4), DayRule::Collective);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.days, 3);
    EXPECT_EQ(r.rate, 5.31f);
    EXPECT_DOUBLE_EQ(r.rounded, 2.65);
    EXPECT_EQ(r.formula, formula("5000", "5.31", 3));
}

TEST(Segment, TextsAsTypedAndNonNumbersRefused)
{
    // The formula shows the box texts as typed.
    const SegmentResult r =
        computeSegment(boxes("10000.00", "5.10", 2008, 1, 1, 2008, 2, 1), DayRule::Collective);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.formula, formula("10000.00", "5.10", 31));
    // A principal or rate that is no finite number is refused, never 0.
    const struct {
        const char *principal, *rate, *badBox;
    } refused[] = {{"10000", "abc", "月利率"}, {"10000", "inf", "月利率"}, {"nan", "5", "本金"},
                   {"-infinity", "5", "本金"}, {"1e999", "5", "本金"}};
    for (const auto &c : refused) {
        const SegmentResult bad = computeSegment(boxes(c.principal, c.rate, 2008, 1, 1, 2008, 2, 1), DayRule::Individual);
        EXPECT_EQ(bad.status, SegmentStatus::NotANumber) << c.principal << " " << c.rate;
        EXPECT_EQ(bad.badBox, QString::fromUtf8(c.badBox)) << c.principal << " " << c.rate;
    }
}

TEST(ProposedStart, Table)
{
    const QString yes = QStringLiteral("是"), no = QStringLiteral("否");
    struct Case {
        QString mortgage, instalment;
        DateTime settled;
        std::optional<DayRule> rule;
        DateTime expected;
    } cases[] = {
        // Individual: the 30th of a 31-day month skips the 31st.
        {no, {}, makeDate(2008, 3, 30), DayRule::Individual, makeDate(2008, 4, 1)},
        {no, {}, makeDate(2008, 12, 30), DayRule::Individual, makeDate(2009, 1, 1)},
        {no, {}, makeDate(2008, 4, 30), DayRule::Individual, makeDate(2008, 5, 1)},
        {no, {}, makeDate(2008, 3, 29), DayRule::Individual, makeDate(2008, 3, 30)},
        {no, {}, makeDate(2008, 3, 31), DayRule::Individual, makeDate(2008, 4, 1)},
        // Collective or no rule: just the next day.
        {no, {}, makeDate(2008, 3, 30), DayRule::Collective, makeDate(2008, 3, 31)},
        {no, {}, makeDate(2008, 3, 30), std::nullopt, makeDate(2008, 3, 31)},
        // The time of day of 止 does not matter.
        {no, {}, makeDateTime(2008, 3, 30, 15, 0, 0), DayRule::Individual, makeDate(2008, 4, 1)},
        // Instalment loan: the base is the date in 第几期 (May has 31 days).
        {yes, QStringLiteral("2008年5月30日"), makeDate(2008, 1, 10), DayRule::Individual, makeDate(2008, 6, 1)},
        {yes, QStringLiteral("20080612"), makeDate(2008, 1, 10), DayRule::Collective, makeDate(2008, 6, 13)},
        // ... but only for an instalment loan with 第几期 filled in.
        {yes, QString(), makeDate(2008, 1, 10), DayRule::Collective, makeDate(2008, 1, 11)},
        {no, QStringLiteral("2008年5月30日"), makeDate(2008, 1, 10), DayRule::Individual, makeDate(2008, 1, 11)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(dateText(c.settled).toStdString() + " " + c.instalment.toStdString());
        EXPECT_EQ(dateText(proposedStartDate(c.mortgage, c.instalment, c.settled, c.rule)), dateText(c.expected));
    }
}

TEST(InterestSessionTest, SegmentsAccumulateUnroundedAndPrincipalChangeRestarts)
{
    InterestSession s;
    s.principalTextChanged();  // the window opens and fills the principal box
    EXPECT_FALSE(s.hasTotal());

    // 2008-01-01 .. 02-01 (31 days) and 02-01 .. 03-03 (29 + 2 = 31 days),
    // each 51.666…; the total is the unrounded sum 103.333… -> 103.33 (the
    // rounded segments would add up to 103.34).
    const SegmentResult a = computeSegment(boxes("10000", "5", 2008, 1, 1, 2008, 2, 1), DayRule::Collective);
    const SegmentResult b = computeSegment(boxes("10000", "5", 2008, 2, 1, 2008, 3, 3), DayRule::Collective);
    ASSERT_EQ(b.days, 31);
    s.accumulate(a);
    s.accumulate(b);
    EXPECT_TRUE(s.hasTotal());
    EXPECT_DOUBLE_EQ(s.total(), 2 * 1550000.0 / 30000.0);
    EXPECT_DOUBLE_EQ(roundTo(s.total(), 2), 103.33);
    EXPECT_EQ(s.lastDay(), makeDate(2008, 3, 2));
    EXPECT_DOUBLE_EQ(s.principal(), 10000.0);

    // A refused segment changes nothing.
    s.accumulate(computeSegment(boxes("999", "5", 2008, 3, 3, 2008, 3, 1), DayRule::Collective));
    EXPECT_DOUBLE_EQ(s.total(), 2 * 1550000.0 / 30000.0);
    EXPECT_DOUBLE_EQ(s.principal(), 10000.0);

    // Editing the principal restarts the total at the next segment:
    // 6000 x 5 x 29 / 30000 = 29 (03-03 .. 04-01 is 29 days).
    s.principalTextChanged();
    EXPECT_FALSE(s.hasTotal());
    s.accumulate(computeSegment(boxes("6000", "5", 2008, 3, 3, 2008, 4, 1), DayRule::Collective));
    EXPECT_DOUBLE_EQ(s.total(), 29.0);
    EXPECT_DOUBLE_EQ(s.principal(), 6000.0);
    EXPECT_EQ(s.lastDay(), makeDate(2008, 3, 31));

    s.clearForPosting();
    EXPECT_FALSE(s.hasTotal());
    EXPECT_EQ(s.principal(), 0.0);
}

// The admin tool's "interest" command, run in-process.
class AdminInterest : public ::testing::Test {
protected:
    int run(std::initializer_list<std::pair<const char *, QString>> opts)
    {
        admin::Args a;
        a.command = QStringLiteral("interest");
        for (const auto &[k, v] : opts)
            a.options.insert(QString::fromLatin1(k), v);
        outText.clear();
        errText.clear();
        QTextStream out(&outText), err(&errText);
        const int rc = admin::cmdInterest(a, out, err);
        out.flush();
        err.flush();
        return rc;
    }
    QJsonObject json() const
    {
        EXPECT_TRUE(outText.endsWith(QLatin1Char('\n')));
        EXPECT_EQ(outText.count(QLatin1Char('\n')), 1);
        QJsonParseError e;
        const QJsonDocument d = QJsonDocument::fromJson(outText.toUtf8(), &e);
        EXPECT_EQ(e.error, QJsonParseError::NoError) << outText.toStdString();
        return d.object();
    }
    QString outText, errText;
};

TEST_F(AdminInterest, Collective)
{
    ASSERT_EQ(run({{"rule", "collective"}, {"principal", "10000"}, {"rate", "5"}, {"from", "20080101"},
                   {"to", "2008年2月1日"}}),
              0)
        << errText.toStdString();
    const QJsonObject o = json();
    EXPECT_EQ(o.value("days").toInt(), 31);
    EXPECT_DOUBLE_EQ(o.value("interest").toDouble(), 51.67);
    EXPECT_EQ(o.value("last_day").toString(), QStringLiteral("2008年1月31日"));
    EXPECT_EQ(o.value("formula").toString(), formula("10000", "5", 31));
    EXPECT_TRUE(outText.contains(QStringLiteral("\\r\\n")));  // escaped in the JSON line
    EXPECT_TRUE(outText.contains(QStringLiteral("51.67")));
}

TEST_F(AdminInterest, IndividualRewritesThe31stAndKeepsTexts)
{
    // 2008-01-31 .. 2008-02-29 individual: 29 days, 48.33, last day 2008-02-28;
    // the formula shows the principal text as given.
    ASSERT_EQ(run({{"rule", "individual"}, {"principal", "10000.00"}, {"rate", "5.0"}, {"from", "20080131"},
                   {"to", "20080229"}}),
              0)
        << errText.toStdString();
    const QJsonObject o = json();
    EXPECT_EQ(o.value("days").toInt(), 29);
    EXPECT_DOUBLE_EQ(o.value("interest").toDouble(), 48.33);
    EXPECT_EQ(o.value("last_day").toString(), QStringLiteral("2008年2月28日"));
    EXPECT_EQ(o.value("formula").toString(), formula("10000.00", "5.0", 29));
}

TEST_F(AdminInterest, Errors)
{
    // End before start: the calculator's message.
    EXPECT_EQ(run({{"rule", "collective"}, {"principal", "10000"}, {"rate", "5"}, {"from", "20080201"},
                   {"to", "20080131"}}),
              1);
    EXPECT_TRUE(errText.contains(QStringLiteral("结止日期填写可能有误,比起始日期还小!")));
    EXPECT_TRUE(outText.isEmpty());

    const std::pair<const char *, QString> good[] = {{"rule", "collective"}, {"principal", "10000"},
                                                     {"rate", "5"},          {"from", "20080101"},
                                                     {"to", "20080201"}};
    // Each option missing in turn, then each made unreadable.
    for (size_t skip = 0; skip < std::size(good); ++skip) {
        admin::Args a;
        for (size_t i = 0; i < std::size(good); ++i)
            if (i != skip)
                a.options.insert(QString::fromLatin1(good[i].first), good[i].second);
        QString o, e;
        QTextStream out(&o), err(&e);
        EXPECT_EQ(admin::cmdInterest(a, out, err), 1) << good[skip].first;
        err.flush();
        EXPECT_TRUE(e.contains(QString::fromLatin1(good[skip].first))) << e.toStdString();
    }
    EXPECT_EQ(run({{"rule", "monthly"}, {"principal", "10000"}, {"rate", "5"}, {"from", "20080101"},
                   {"to", "20080201"}}),
              1);
    EXPECT_EQ(run({{"rule", "collective"}, {"principal", "ten"}, {"rate", "5"}, {"from", "20080101"},
                   {"to", "20080201"}}),
              1);
    EXPECT_EQ(run({{"rule", "collective"}, {"principal", "10000"}, {"rate", "5"}, {"from", "20080230"},
                   {"to", "20080301"}}),
              1);
    EXPECT_EQ(run({{"rule", "collective"}, {"principal", "10000"}, {"rate", "5"}, {"from", "20080101"},
                   {"to", "tomorrow"}}),
              1);
    EXPECT_FALSE(errText.isEmpty());
    EXPECT_TRUE(outText.isEmpty());
}
