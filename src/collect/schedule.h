// Instalment schedules: the month-by-month plan of an instalment loan under
// equal instalments (an annuity) or equal principal, each instalment dated
// the loan date plus k months, with the totals of the four money columns,
// and which instalments a paid-to date covers.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "core/datetime.h"

namespace hsb {

enum class RepayMethod { EqualInstalments = 1, EqualPrincipal = 2 };

inline const QString kEqualInstalmentsText = QStringLiteral("等额本息");
inline const QString kEqualPrincipalText = QStringLiteral("等额本金");

// "等额本息" or "等额本金"; nothing for any other text.
std::optional<RepayMethod> methodFromText(const QString &text);
QString methodText(RepayMethod m);

struct ScheduleRow {
    int k = 0;                  // 1..n
    DateTime date = kEmptyDate; // loan date + k months
    double outstanding = 0.0;   // principal outstanding before the instalment
    double payment = 0.0;
    double principal = 0.0;
    double interest = 0.0;
};

struct Schedule {
    std::vector<ScheduleRow> rows;
    // Unrounded sums of the columns.
    double outstanding = 0.0, payment = 0.0, principal = 0.0, interest = 0.0;
};

// The schedule of principal P at monthly rate `ratePerMille` (‰) over n
// months from `start`. Each instalment's interest is its outstanding
// principal times the rate, rounded to 2 decimals; the last instalment
// clears the balance. With a zero rate, equal instalments are the principal
// split evenly (no interest). n < 1 gives no rows.
Schedule computeSchedule(RepayMethod method, double P, double ratePerMille, int n, DateTime start);

// The paid-to date (`第几期` as a date) against the schedule: rows whose date
// is not after it are paid. Returns the number of paid rows.
int paidRows(const Schedule &s, DateTime paidTo);

// The grid texts of a schedule, n + 2 rows x 6 columns: the header row,
// one row per instalment numbered from 1 + offset, and the totals row.
std::vector<QStringList> scheduleTexts(const Schedule &s, int offset = 0);

}  // namespace hsb
