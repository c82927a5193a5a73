#include "interest/ratetable.h"

#include "core/gbtext.h"
#include "core/numbers.h"
#include "store/ledger.h"

namespace hsb {

float rateTableInterest(double balance, float ownRate, DayRule rule, DateTime settled, DateTime today,
                        const std::vector<RateRow> &table)
{
    if (table.empty())
        return 0.0f;
    // A row dated after today is not in force yet: it is left out, so no
    // period runs backwards from its date to today.
    const DateTime day = datePart(today);
    std::vector<RateRow> rows;
    for (const RateRow &r : table)
        if (!less(day, datePart(r.date)))
            rows.push_back(r);
    const size_t n = rows.size();

    auto days = [rule](DateTime a, DateTime b) { return ruleDays(rule, a, b); };
    // A stretch of d days at monthly rate r, rounded to double and then
    // held in single precision.
    auto stretch = [balance](int d, float r) -> float {
        const double v = double(d) * balance * double(r) / 30000.0;
        return float(v);
    };
    // Interest settled up to today or later: nothing is receivable. A date
    // after today stands for interest taken in advance; it shows as a
    // negative amount for the days after today that it covers.
    if (!less(datePart(settled), day))
        return float(roundTo(double(stretch(days(datePart(settled), day), n ? rows.back().rate : ownRate)), 2));

    // The first, partial period starts on the day after `settled`: one day
    // less than days(settled, end), except that under the individual rule
    // a 31st counts as the month's last day, already paid.
    const bool settledOn31st = rule == DayRule::Individual && dayOf(settled) == 31;
    auto partialDays = [&](DateTime end) { return settledOn31st ? days(settled, end) : days(settled, end) - 1; };
    // Full period j (0-based): from its own date to the next row's date,
    // the last one up to today.
    auto period = [&](size_t j) {
        const DateTime end = j + 1 < n ? rows[j + 1].date : today;
        return stretch(days(rows[j].date, end), rows[j].rate);
    };

    float sum = 0.0f;
    size_t firstFull = n;  // the full periods summed after the partial one
    if (n == 0) {
        sum = stretch(partialDays(today), ownRate);  // the table starts after today
    } else if (less(settled, rows.front().date)) {
        sum = stretch(partialDays(rows.front().date), ownRate);
        firstFull = 0;
    } else if (atLeast(settled, rows.back().date)) {
        sum = stretch(partialDays(today), rows.back().rate);
    } else {
        size_t m = n - 1;
        while (m > 0 && !atLeast(settled, rows[m].date))
            --m;
        sum = stretch(partialDays(rows[m + 1].date), rows[m].rate);
        firstFull = m + 1;
    }
    for (size_t j = firstFull; j < n; ++j)
        sum += period(j);
    return float(roundTo(double(sum), 2));
}

QString rateTableNameTooLong(const QString &fileName)
{
    return overLengthMessage(QStringLiteral("利率表名"), fileName, ledgerFieldList()[size_t(lf::RateTable - 1)].length);
}

}  // namespace hsb
