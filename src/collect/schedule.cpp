/*
 * Builds instalment schedules under equal instalments or equal principal, maps each method to and
 * from its text, counts the rows a paid-to date covers, and turns a schedule into grid texts.
 * computeSchedule fills each row through the shared rowBefore helper, which reads the running
 * principal repaid, then sums the columns once all rows exist. scheduleTexts prints those rows and
 * totals.
 */
#include "collect/schedule.h"

#include <cmath>

#include "core/numbers.h"

namespace hsb {

std::optional<RepayMethod> methodFromText(const QString &text)
{
    if (text == kEqualInstalmentsText)
        return RepayMethod::EqualInstalments;
    if (text == kEqualPrincipalText)
        return RepayMethod::EqualPrincipal;
    return std::nullopt;
}

QString methodText(RepayMethod m)
{
    return m == RepayMethod::EqualInstalments ? kEqualInstalmentsText : kEqualPrincipalText;
}

Schedule computeSchedule(RepayMethod method, double P, double ratePerMille, int n, DateTime start)
{
    Schedule s;
    // Returning here leaves the rows empty and the totals zero, and keeps P / n from dividing by
    // zero.
    if (n < 1)
        return s;
    const double r = ratePerMille / 1000.0;
    s.rows.reserve(size_t(n));
    // The principal repaid before the current instalment. It adds the unrounded Q or C, so only
    // each row's outstanding is rounded.
    double S = 0.0;
    // Instalment k's number, date, outstanding principal and interest, the
    // same under both methods.
    auto rowBefore = [&](int k) {
        ScheduleRow row;
        row.k = k;
        row.date = addMonths(start, k);
        row.outstanding = roundTo(P - S, 2);
        row.interest = roundTo(row.outstanding * r, 2);
        return row;
    };
    if (method == RepayMethod::EqualInstalments) {
        double A = 0.0;
        if (isZero(r)) {
            A = roundTo(P / n, 2);  // no interest: the principal in equal parts
        } else {
            const double f = std::pow(1.0 + r, n);
            // Worked example: P 1200 at 10‰ over 12 months gives r 0.01 and f ≈ 1.126825, so A =
            // 12 × 1.126825 / 0.126825 ≈ 106.62.
            A = roundTo(r * P * f / (f - 1.0), 2);
        }
        for (int k = 1; k <= n; ++k) {
            ScheduleRow row = rowBefore(k);
            const double Q = A - row.interest;
            S += Q;
            // The last row pays whatever is still outstanding, which absorbs the drift from
            // rounding A and each row's interest.
            if (k < n) {
                row.payment = A;
                row.principal = Q;
            } else {
                row.principal = row.outstanding;
                row.payment = row.outstanding + row.interest;
            }
            s.rows.push_back(row);
        }
    } else {
        const double C = roundTo(P / n, 2);
        for (int k = 1; k <= n; ++k) {
            ScheduleRow row = rowBefore(k);
            row.principal = k < n ? C : row.outstanding;
            row.payment = roundTo(row.principal + row.interest, 2);
            S += C;
            s.rows.push_back(row);
        }
    }
    for (const ScheduleRow &row : s.rows) {
        s.outstanding += row.outstanding;
        s.payment += row.payment;
        s.principal += row.principal;
        s.interest += row.interest;
    }
    return s;
}

int paidRows(const Schedule &s, DateTime paidTo)
{
    int paid = 0;
    for (const ScheduleRow &row : s.rows) {
        // The loop stops at the first row dated after paidTo, so only a leading run of rows
        // counts. Time of day is ignored.
        if (datePart(row.date) > datePart(paidTo))
            break;
        ++paid;
    }
    return paid;
}

std::vector<QStringList> scheduleTexts(const Schedule &s, int offset)
{
    std::vector<QStringList> out;
    out.reserve(s.rows.size() + 2);
    out.push_back({QStringLiteral("还贷期次"), QStringLiteral("还贷日期"), QStringLiteral("贷款本金"),
                   QStringLiteral("月还款额"), QStringLiteral("月还本金"), QStringLiteral("月还利息")});
    for (const ScheduleRow &row : s.rows)
        out.push_back({QStringLiteral("第") + QString::number(row.k + offset) + QStringLiteral("期"),
                       dateText(row.date), numberText(row.outstanding), numberText(row.payment),
                       numberText(row.principal), numberText(row.interest)});
    out.push_back({QString(), QStringLiteral("累   计："), numberText(s.outstanding), numberText(s.payment),
                   numberText(s.principal), numberText(s.interest)});
    return out;
}

}  // namespace hsb
