// The year/month queries and the interval queries: their kinds with their
// codes (the menu items pass them to the query windows), the prompts and captions
// the windows show, the reading of the typed bounds, and the conditions the
// list is built with (each both as C++ and as the record filter the copy
// runs as SQL; the list tests hold the two to the same records).
//
// Rules every date condition keeps: a date never written (the empty date)
// matches no year, month or interval, so the header record and loans
// lacking a date are never selected by a date. Interval bounds are
// exclusive below and inclusive above (A < v <= B), with the 1e-7 tolerance
// of all comparisons.
#pragma once

#include <QString>
#include <optional>

#include "core/datetime.h"
#include "find/listquery.h"

namespace hsb {

// ---- year/month queries ----

namespace ymk {
enum : int {
    LoanYear = 123,
    LoanMonth = 456,
    DueYear = 234,
    DueMonth = 345,
    RepayYear = 6407,
    RepayMonth = 6409,
    LimitYear = 567,
    LimitMonth = 678,
    GuaranteeYear = 1178,
    GuaranteeMonth = 1278,
};
}

struct YearMonthKind {
    int code;
    const char *prompt;      // UTF-8
    bool byMonth;            // the month box and its label "月" are used
    const char *field;       // the ledger field searched: a date, or 备 for the repayment kinds
    bool ledgerOnly;         // copies nothing within a shown list
    ExtraColumn extraColumn;   // and extraField = field when not None
    const char *adminName;   // the kind's name in the admin tool (借款年月 ...)
};

// The kind of a code; nullptr for a code that is no year/month kind.
const YearMonthKind *yearMonthKind(int code);
// The kind by its admin name and the month flag; nullptr when unknown.
const YearMonthKind *yearMonthKindByName(const QString &name, bool byMonth);

// A number typed in the year or month box, as the 16-bit integer the query
// uses: empty or non-numeric text reads 0, a fraction is cut off.
int yearMonthNumber(const QString &text);

// The date tests: the year (and month) of the date equal Y (and M); never
// for the empty date.
bool dateInYearMonth(DateTime date, int year, int month, bool byMonth);
// The repayment-history test: the memo contains the text of Y followed by
// "年" (and that of M followed by "月"), anywhere in the memo.
bool memoMentionsYearMonth(const QString &memo, int year, int month, bool byMonth);

// The list query for a kind over `source` (the store the records are copied
// from). Within a shown list the ledger-only kinds copy nothing.
ListQuery yearMonthQuery(const YearMonthKind &kind, int year, int month, const RecordStore &source,
                         bool withinResults);

// ---- interval queries ----

namespace ivk {
enum : int { Balance = 88, LoanDate = 99, Term = 1999, DueDate = 199, BalanceAndDate = 66, TimeLimit = 1799 };
}

struct IntervalKind {
    int code;
    const char *prompt;        // UTF-8
    const char *secondPrompt;  // shown over boxes 3 and 4; nullptr when they are hidden
    bool dates;                // boxes 1 and 2 take dates (boxes 3 and 4 always take amounts)
    const char *fromLabel;     // beside box 1
    const char *toLabel;       // beside box 2
    const char *adminName;
};

const IntervalKind *intervalKind(int code);
const IntervalKind *intervalKindByName(const QString &name);
bool hasSecondPair(const IntervalKind &kind);

// The typed bounds: A and B of boxes 1 and 2, C and D of boxes 3 and 4 (the
// amounts of kind 66).
struct IntervalBounds {
    double a = 0, b = 0, c = 0, d = 0;
};

inline const QString kDateFormatHint = QStringLiteral("日期格式请按20080808");
inline const QString kNumberFormatMessage = QStringLiteral("请输入数字");
inline const QString kExtensionNotice = QStringLiteral("本次查找以展期日为准,特此说明");
inline const QString kWithinResultsDueNotice =
    QStringLiteral("本次连续查找以原始到期日为准,不包括展期日特此说明");

// One typed bound. An empty box reads 0 or the empty date; a date is eight
// digits or date text. Text that is neither gives nothing and `error` the
// message to show.
std::optional<double> readBound(const QString &text, bool date, QString *error = nullptr);
// All bounds of a kind from the box texts (c and d only for kind 66).
std::optional<IntervalBounds> readBounds(const IntervalKind &kind, const QString &a, const QString &b,
                                         const QString &c, const QString &d, QString *error = nullptr);

// lo < v <= hi for amounts and day counts.
bool numberInInterval(double v, double lo, double hi);
// lo < v <= hi for dates in days; never for the empty date.
bool dateInInterval(DateTime v, DateTime lo, DateTime hi);
// The loan term in days, from the loan date to the due date; nothing when
// either date is empty.
std::optional<double> loanTermDays(DateTime loanDate, DateTime dueDate);

ListQuery intervalQuery(const IntervalKind &kind, const IntervalBounds &bounds, const RecordStore &source,
                        bool withinResults);

}  // namespace hsb
