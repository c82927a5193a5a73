#include "interest/ratetable.h"

#include "core/gbtext.h"
#include "core/numbers.h"
#include "store/ledger.h"

namespace hsb {

RateStatement rateTableStatement(double balance, float ownRate, DayRule rule, DateTime settled, DateTime today,
                                 const std::vector<RateRow> &table)
{
    RateStatement st;
    st.rule = rule;
    st.balance = balance;
    st.ownRate = ownRate;
    st.settled = settled;
    st.today = today;
    if (table.empty())
        return st;
    // A row dated after today is not in force yet: it is left out, so no
    // period runs backwards from its date to today. Kept rows remember
    // their row number in the table.
    const DateTime day = datePart(today);
    struct Kept {
        RateRow row;
        int number;
    };
    std::vector<Kept> rows;
    for (size_t i = 0; i < table.size(); ++i)
        if (!less(day, datePart(table[i].date)))
            rows.push_back({table[i], int(i) + 1});
    const size_t n = rows.size();

    auto days = [rule](DateTime a, DateTime b) { return ruleDays(rule, a, b); };
    const QString balanceText = numberText(balance);
    // A stretch of d days at monthly rate r, rounded to double and then
    // held in single precision, added to the sum in single precision.
    auto stretch = [&](DateTime from, DateTime to, int d, const Kept *k) {
        RateSegment s;
        s.from = from;
        s.to = to;
        s.days = d;
        s.rate = k ? k->row.rate : ownRate;
        if (k) {
            s.row = k->number;
            s.rowDate = k->row.date;
        }
        s.amount = float(double(d) * balance * double(s.rate) / 30000.0);
        s.formula = segmentFormula(balanceText, floatText(s.rate), d);
        st.unrounded += s.amount;
        st.segments.push_back(s);
    };
    auto finish = [&] {
        st.total = roundTo(double(st.unrounded), 2);
        return st;
    };

    // Interest settled up to today or later: nothing is receivable. A date
    // after today stands for interest taken in advance; it shows as a
    // negative amount for the days after today that it covers.
    const DateTime s0 = datePart(settled);
    if (!less(s0, day)) {
        stretch(day + 1.0, s0 + 1.0, days(s0, day), n ? &rows.back() : nullptr);
        return finish();
    }

    // The first, partial period starts on the day after `settled`: one day
    // less than days(settled, end), except that under the individual rule
    // a 31st counts as the month's last day, already paid.
    const bool settledOn31st = rule == DayRule::Individual && dayOf(settled) == 31;
    auto partial = [&](DateTime end, const Kept *k) {
        stretch(s0 + 1.0, datePart(end), settledOn31st ? days(settled, end) : days(settled, end) - 1, k);
    };

    size_t firstFull = n;  // the full periods that follow the partial one
    if (n == 0) {
        partial(today, nullptr);  // the table starts after today
    } else if (less(settled, rows.front().row.date)) {
        partial(rows.front().row.date, nullptr);
        firstFull = 0;
    } else if (atLeast(settled, rows.back().row.date)) {
        partial(today, &rows.back());
    } else {
        size_t m = n - 1;
        while (m > 0 && !atLeast(settled, rows[m].row.date))
            --m;
        partial(rows[m + 1].row.date, &rows[m]);
        firstFull = m + 1;
    }
    // Full period j: from its own date to the next row's date, the last one
    // up to today.
    for (size_t j = firstFull; j < n; ++j) {
        const DateTime end = j + 1 < n ? rows[j + 1].row.date : today;
        stretch(datePart(rows[j].row.date), datePart(end), days(rows[j].row.date, end), &rows[j]);
    }
    return finish();
}

float rateTableInterest(double balance, float ownRate, DayRule rule, DateTime settled, DateTime today,
                        const std::vector<RateRow> &rows)
{
    return float(rateTableStatement(balance, ownRate, rule, settled, today, rows).total);
}

QString rateTableNameTooLong(const QString &fileName)
{
    return overLengthMessage(QStringLiteral("利率表名"), fileName, ledgerFieldList()[size_t(lf::RateTable - 1)].length);
}

}  // namespace hsb
