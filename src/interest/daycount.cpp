/*
 * Implements the two day-count rules and the calculator's interest for one segment. computeSegment
 * reads the box texts, builds the two dates and checks that the end is not before the start. It
 * then counts days by the chosen rule and computes P * r * n / 30000, with r held in single
 * precision. InterestSession adds up the results of successive segments into a running total and
 * keeps the last principal and last day. proposedStartDate suggests the next start date from the
 * loan's dates.
 */
#include "interest/daycount.h"

#include <algorithm>
#include <cmath>

#include "core/numbers.h"
#include "store/ledger.h"

namespace hsb {

namespace {

// A whole number from a real value, toward zero, kept within int range.
int wholeNumber(double v)
{
    // The clamp to ±1e9 keeps very large typed values from overflowing int. Truncation goes toward
    // zero: 2.7 gives 2 and -2.7 gives -2.
    return int(truncToInt(std::clamp(v, -1e9, 1e9)));
}

// A date part typed in a box.
int boxNumber(const QString &text)
{
    return wholeNumber(readNumber(text));
}

DateTime boxDate(const QString &y, const QString &m, const QString &d)
{
    return makeDate(boxNumber(y), boxNumber(m), boxNumber(d));
}

// Only the exact text "31" is rewritten; " 31" or "031" stay as they are.
QString thirtyFirstToThirtieth(const QString &dayText)
{
    return dayText == QLatin1String("31") ? QStringLiteral("30") : dayText;
}

}  // namespace

DayRule ruleForNature(const QString &nature)
{
    // Only the exact text "集体" gives collective; empty or any other text gives individual, whereas
    // preselectedRule returns no rule for such text.
    return nature == QStringLiteral("集体") ? DayRule::Collective : DayRule::Individual;
}

std::optional<DayRule> preselectedRule(const QString &nature)
{
    if (nature == QStringLiteral("个体"))
        return DayRule::Individual;
    if (nature == QStringLiteral("集体"))
        return DayRule::Collective;
    return std::nullopt;
}

QString ruleExplanation(DayRule rule)
{
    return rule == DayRule::Collective ? kCollectiveRuleText : kIndividualRuleText;
}

QString ruleName(DayRule rule)
{
    return rule == DayRule::Collective ? QStringLiteral("集体") : QStringLiteral("个体");
}

QString segmentFormula(const QString &principalText, const QString &rateText, int days)
{
    return principalText + QStringLiteral("(元) X ") + rateText + QStringLiteral("(月息) X ") + QString::number(days)
        + QStringLiteral("(天) ÷ 30 ÷ 1000");
}

int collectiveDays(DateTime start, DateTime end)
{
    // floor before truncating means a time of day never adds a day: 30.6 days gives 30. For
    // negative spans floor rounds down, so -0.5 gives -1.
    return wholeNumber(std::floor(end - start));
}

int individualDays(double y1, double m1, double d1, double y2, double m2, double d2)
{
    // Example: 2008-01-15 to 2008-03-10 gives 360*0 + 30*2 + (10 - 15) = 55 days.
    return 360 * wholeNumber(y2 - y1) + 30 * wholeNumber(m2 - m1) + wholeNumber(d2 - d1);
}

int ruleDays(DayRule rule, DateTime start, DateTime end)
{
    if (rule == DayRule::Collective)
        return collectiveDays(start, end);
    const DateParts a = splitDateTime(start), b = splitDateTime(end);
    return individualDays(a.year, a.month, a.day, b.year, b.month, b.day);
}

SegmentResult computeSegment(const SegmentInput &in, std::optional<DayRule> rule)
{
    SegmentResult r;
    r.startDay = in.startDay;
    r.endDay = in.endDay;

    const DateTime start = boxDate(in.startYear, in.startMonth, in.startDay);
    const DateTime end = boxDate(in.endYear, in.endMonth, in.endDay);
    // This check uses the dates as typed, before the individual rule's 31-to-30 rewrite. A gap
    // smaller than kTolerance counts as the same day.
    if (diffDays(end, start) < -kTolerance) {
        r.status = SegmentStatus::EndBeforeStart;
        return r;
    }
    if (!rule) {
        r.status = SegmentStatus::NoRule;
        return r;
    }
    // A principal or rate that is no finite number ("abc", "inf") is
    // refused, never computed as 0.
    const auto principal = readTypedNumber(in.principal);
    const auto rate = readTypedNumber(in.rate);
    if (!principal || !rate) {
        r.status = SegmentStatus::NotANumber;
        // If the principal parsed, the bad box must be the rate; if both are bad, the principal
        // box is named.
        r.badBox = principal ? QStringLiteral("月利率") : QStringLiteral("本金");
        return r;
    }

    if (*rule == DayRule::Collective) {
        r.days = collectiveDays(start, end);
        // The end day is not counted, so the last day with interest is the day before it.
        r.lastDay = end - 1.0;
    } else {
        // Both day texts are rewritten, so 01-31 to 02-28 gives 30*1 + (28 - 30) = 28 days. The
        // parts come from readNumber on the texts, not from the built dates.
        r.endDay = thirtyFirstToThirtieth(in.endDay);
        r.startDay = thirtyFirstToThirtieth(in.startDay);
        r.days = individualDays(readNumber(in.startYear), readNumber(in.startMonth), readNumber(r.startDay),
                                readNumber(in.endYear), readNumber(in.endMonth), readNumber(r.endDay));
        r.lastDay = boxDate(in.endYear, in.endMonth, r.endDay) - 1.0;
    }

    r.principal = *principal;
    r.rate = float(*rate);
    // The 30000 comes from a 30-day month and a per mille rate. Example: 10000 at 5.31 for 31 days
    // gives 1646100 / 30000 = 54.87. The float rate carries a tiny error, which the rounding to 2
    // decimals absorbs.
    const double product = r.principal * double(r.rate) * double(r.days);
    r.interest = product / 30000.0;
    r.rounded = roundTo(r.interest, 2);
    // The formula repeats the principal and rate exactly as typed, next to the computed day count.
    r.formula = QStringLiteral("        本段利息计算算式\r\n") + segmentFormula(in.principal, in.rate, r.days);
    r.status = SegmentStatus::Ok;
    return r;
}

DateTime proposedStartDate(const QString &mortgage, const QString &instalmentText, DateTime settled,
                           std::optional<DayRule> rule)
{
    DateTime base = settled;
    // The instalment date is used only for an instalment loan whose instalment text is not empty;
    // otherwise the settled date is the base.
    if (isInstalmentLoan(mortgage) && !instalmentText.isEmpty())
        base = parseDate(instalmentText);
    base = datePart(base);
    // Under the individual rule a base of 2008-08-30 proposes 2008-09-01, because that rule treats
    // the 31st as the 30th, which is already paid. Under the collective rule, or with no rule, the
    // proposal is the day after the base.
    if (rule == DayRule::Individual) {
        const DateParts p = splitDateTime(base);
        static constexpr int kLongMonths[] = {1, 3, 5, 7, 8, 10, 12};
        if (p.day == 30 && std::find(std::begin(kLongMonths), std::end(kLongMonths), p.month) != std::end(kLongMonths))
            return base + 2.0;
    }
    return base + 1.0;
}

bool InterestSession::hasTotal() const
{
    return !isZero(total_);
}

void InterestSession::accumulate(const SegmentResult &segment)
{
    // A failed segment leaves the total, the principal and the last day untouched.
    if (!segment.ok())
        return;
    // The unrounded interest is added, so rounding a sum of segments does not add up the
    // per-segment rounding errors.
    total_ += segment.interest;
    principal_ = segment.principal;
    lastDay_ = segment.lastDay;
}

}  // namespace hsb
