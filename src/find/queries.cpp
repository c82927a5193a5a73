/*
 * Defines the year/month and interval finding queries: tables of kinds, lookup of a kind by code
 * or admin name, readers for typed bounds, the matching predicates, and builders that turn a kind
 * and its values into a ListQuery. Each builder resolves its fields once against the source store
 * and falls back to a condition and filter matching nothing when a field is missing. It also pairs
 * the in-memory condition with a RecordFilter doing the same test in the copying statement.
 */
#include "find/queries.h"

#include <cmath>

#include "core/numbers.h"

namespace hsb {

namespace {

// Year and month entries come in pairs that share a field, an extra column and an admin name. Only
// the repayment and guarantee kinds are ledger-only, and only they add their field as an extra
// column.
const YearMonthKind kYearMonthKinds[] = {
    {ymk::LoanYear, "请输入贷款发生年份(四位)", false, "借", false, ExtraColumn::None, "借款年月"},
    {ymk::LoanMonth, "请输入贷款发生年份和月份", true, "借", false, ExtraColumn::None, "借款年月"},
    {ymk::DueYear, "请输入贷款到期年份(四位)", false, "到", false, ExtraColumn::None, "到期年月"},
    {ymk::DueMonth, "请输入贷款到期年份和月份", true, "到", false, ExtraColumn::None, "到期年月"},
    {ymk::RepayYear, "请输入还款年份(四位)", false, "备", true, ExtraColumn::RepaymentMemo, "还款年月"},
    {ymk::RepayMonth, "请输还款日期(年四位月两位)", true, "备", true, ExtraColumn::RepaymentMemo, "还款年月"},
    {ymk::LimitYear, "请输入欲查时效年份(四位)", false, "时", false, ExtraColumn::None, "诉讼时效"},
    {ymk::LimitMonth, "请输入欲查时效年份和月份", true, "时", false, ExtraColumn::None, "诉讼时效"},
    {ymk::GuaranteeYear, "请输入欲查时效年份", false, "保", true, ExtraColumn::GuaranteeDate, "担保时效"},
    {ymk::GuaranteeMonth, "请输入欲查时效年份和月份", true, "保", true, ExtraColumn::GuaranteeDate, "担保时效"},
};

// Only the balance-and-date kind has a second prompt, so only it reads a second, amount pair. The
// balance and term kinds read numbers; the rest read dates.
const IntervalKind kIntervalKinds[] = {
    {ivk::Balance, "请输入欲查贷款金额区间数", nullptr, false, "起", "止(含)", "借款余额"},
    {ivk::LoanDate, "请输入欲查借款日期区间", nullptr, true, "起", "止(含)", "借款日期"},
    {ivk::Term, "请输入欲查贷款期限天数区间", nullptr, false, "下限天数", "上限天数(含)", "借款期限"},
    {ivk::DueDate, "请输入欲查到期(展期)日期区间", nullptr, true, "起", "止(含)", "到期日期"},
    {ivk::BalanceAndDate, "请输入欲查借款日期区间", "并且请输入欲查贷款金额区间数", true, "起", "止(含)",
     "余额日期"},
    {ivk::TimeLimit, "请输入欲查贷款时效日期区间", nullptr, true, "起", "止(含)", "诉讼时效"},
};

QString u8(const char *s) { return QString::fromUtf8(s); }

}  // namespace

// ---- year/month ----

const YearMonthKind *yearMonthKind(int code)
{
    for (const auto &k : kYearMonthKinds)
        if (k.code == code)
            return &k;
    return nullptr;
}

const YearMonthKind *yearMonthKindByName(const QString &name, bool byMonth)
{
    // Year and month entries share an admin name, so byMonth picks between them.
    for (const auto &k : kYearMonthKinds)
        if (k.byMonth == byMonth && u8(k.adminName) == name)
            return &k;
    return nullptr;
}

int yearMonthNumber(const QString &text)
{
    // NaN, or a magnitude of 1e15 or more, gives 0.
    const double v = readNumber(text);
    if (!(std::fabs(v) < 1e15))
        return 0;
    // The truncated value is cut to its low 16 bits and read as signed: 2024 stays 2024, and 40000
    // becomes -25536.
    return int(static_cast<qint16>(static_cast<quint16>(truncToInt(v) & 0xFFFF)));
}

bool dateInYearMonth(DateTime date, int year, int month, bool byMonth)
{
    // An unwritten date never falls in any year.
    if (isEmptyDate(date))
        return false;
    const DateParts p = splitDateTime(date);
    return p.year == year && (!byMonth || p.month == month);
}

bool memoMentionsYearMonth(const QString &memo, int year, int month, bool byMonth)
{
    // Example: year 2023 and month 3 need "2023年" in the memo and, by month, "3月" anywhere in it,
    // not necessarily next to the year.
    if (!memo.contains(QString::number(year) + QStringLiteral("年")))
        return false;
    return !byMonth || memo.contains(QString::number(month) + QStringLiteral("月"));
}

ListQuery yearMonthQuery(const YearMonthKind &kind, int year, int month, const RecordStore &source,
                         bool withinResults)
{
    ListQuery q;
    // Set before the field check, so a query that matches nothing still shows its column.
    if (kind.extraColumn != ExtraColumn::None) {
        q.extraField = u8(kind.field);
        q.extraColumn = kind.extraColumn;
    }
    const int f = fieldIn(source, u8(kind.field));
    // Within results, the ledger-only kinds give a query matching nothing, and so does any store
    // lacking the field.
    if ((withinResults && kind.ledgerOnly) || f == 0) {
        q.condition = noRecord();
        q.filter = RecordFilter::none();
        return q;
    }
    const bool byMonth = kind.byMonth;
    const RecordFilter::Names names = fieldNamesOf(u8(kind.field));
    if (kind.extraColumn == ExtraColumn::RepaymentMemo) {
        q.condition = [f, year, month, byMonth](RecordStore &s) {
            return memoMentionsYearMonth(s.readText(f), year, month, byMonth);
        };
        // A search of the history text: a test over that memo alone.
        q.filter = RecordFilter::test({names}, [year, month, byMonth](const std::vector<Value> &v) {
            return memoMentionsYearMonth(v[0].text, year, month, byMonth);
        });
    } else {
        q.condition = [f, year, month, byMonth](RecordStore &s) {
            return dateInYearMonth(s.readDate(f), year, month, byMonth);
        };
        q.filter = RecordFilter::dateInYearMonth(names, year, month, byMonth);
    }
    return q;
}

// ---- intervals ----

const IntervalKind *intervalKind(int code)
{
    for (const auto &k : kIntervalKinds)
        if (k.code == code)
            return &k;
    return nullptr;
}

const IntervalKind *intervalKindByName(const QString &name)
{
    for (const auto &k : kIntervalKinds)
        if (u8(k.adminName) == name)
            return &k;
    return nullptr;
}

bool hasSecondPair(const IntervalKind &kind) { return kind.secondPrompt != nullptr; }

// The text is trimmed first. On failure the message goes to error only when error is given, and
// nullopt tells the caller to stop.
std::optional<double> readBound(const QString &text, bool date, QString *error)
{
    const QString t = text.trimmed();
    if (date) {
        DateTime d = kEmptyDate;
        if (tryParseDate(t, d))
            return d;
        if (error)
            *error = kDateFormatHint;
        return std::nullopt;
    }
    if (const auto v = readTypedNumber(t))
        return *v;
    if (error)
        *error = kNumberFormatMessage;
    return std::nullopt;
}

std::optional<IntervalBounds> readBounds(const IntervalKind &kind, const QString &a, const QString &b,
                                         const QString &c, const QString &d, QString *error)
{
    IntervalBounds out;
    // The first unreadable bound stops reading and leaves its message in error. For a kind without
    // a second pair, c and d keep the IntervalBounds defaults.
    const auto ra = readBound(a, kind.dates, error);
    if (!ra)
        return std::nullopt;
    const auto rb = readBound(b, kind.dates, error);
    if (!rb)
        return std::nullopt;
    out.a = *ra;
    out.b = *rb;
    if (hasSecondPair(kind)) {
        const auto rc = readBound(c, false, error);
        if (!rc)
            return std::nullopt;
        const auto rd = readBound(d, false, error);
        if (!rd)
            return std::nullopt;
        out.c = *rc;
        out.d = *rd;
    }
    return out;
}

bool numberInInterval(double v, double lo, double hi)
{
    // Example with lo 100 and hi 200: 100 is out and 200 is in, because a zero difference is not
    // above kTolerance; 250 is out.
    return v - lo > kTolerance && !(v - hi > kTolerance);
}

bool dateInInterval(DateTime v, DateTime lo, DateTime hi)
{
    return !isEmptyDate(v) && diffDays(v, lo) > kTolerance && !(diffDays(v, hi) > kTolerance);
}

std::optional<double> loanTermDays(DateTime loanDate, DateTime dueDate)
{
    if (isEmptyDate(loanDate) || isEmptyDate(dueDate))
        return std::nullopt;
    // A loan due thirty days after its loan date gives 30. If either date is unwritten there is no
    // term, so such records never match a term interval.
    return diffDays(dueDate, loanDate);
}

ListQuery intervalQuery(const IntervalKind &kind, const IntervalBounds &bounds, const RecordStore &source,
                        bool withinResults)
{
    ListQuery q;
    const double a = bounds.a, b = bounds.b, c = bounds.c, d = bounds.d;
    // The filter names let RecordFilter find the field under its short or long name in whatever
    // store it runs over.
    auto names = [](const char *name) { return fieldNamesOf(u8(name)); };
    // Writes both the condition and the filter into q through the captured reference.
    auto dateField = [&](const char *name) {
        const int f = fieldIn(source, u8(name));
        if (!f) {
            q.condition = noRecord();
            q.filter = RecordFilter::none();
            return;
        }
        q.condition = [f, a, b](RecordStore &s) { return dateInInterval(s.readDate(f), a, b); };
        q.filter = RecordFilter::dateInInterval(names(name), a, b);
    };
    switch (kind.code) {
    case ivk::Balance: {
        const int f = fieldIn(source, QStringLiteral("金"));
        q.condition = f ? RecordStore::Condition([f, a, b](RecordStore &s) {
            return numberInInterval(s.readDouble(f), a, b);
        })
                        : noRecord();
        q.filter = f ? RecordFilter::numberInInterval(names("金"), a, b) : RecordFilter::none();
        break;
    }
    case ivk::LoanDate:
        dateField("借");
        break;
    case ivk::BalanceAndDate: {
        const int fa = fieldIn(source, QStringLiteral("金"));
        const int fd = fieldIn(source, QStringLiteral("借"));
        // Here a and b bound the loan date and c and d bound the amount, since readBounds reads
        // the first pair as dates and the second as numbers.
        q.condition = fa && fd ? RecordStore::Condition([fa, fd, a, b, c, d](RecordStore &s) {
            return numberInInterval(s.readDouble(fa), c, d) && dateInInterval(s.readDate(fd), a, b);
        })
                               : noRecord();
        q.filter = fa && fd ? RecordFilter::numberInInterval(names("金"), c, d)
                                  && RecordFilter::dateInInterval(names("借"), a, b)
                            : RecordFilter::none();
        break;
    }
    case ivk::DueDate:
        // Within results, the list's due date field is searched. Over the ledger, the extension
        // date is searched instead, it is added as the extra column, and the list is shown under
        // kind 0.
        if (withinResults) {
            q.notice = kWithinResultsDueNotice;
            dateField("到");
        } else {
            q.notice = kExtensionNotice;
            dateField("展期");
            q.extraField = QStringLiteral("展期");
            q.extraColumn = ExtraColumn::ExtensionDate;
            q.queryKind = 0;
        }
        break;
    case ivk::Term: {
        const int fl = fieldIn(source, QStringLiteral("借"));
        const int fd = fieldIn(source, QStringLiteral("到"));
        // The bounds are day counts, read as numbers because this kind's dates flag is false.
        q.condition = fl && fd ? RecordStore::Condition([fl, fd, a, b](RecordStore &s) {
            const auto t = loanTermDays(s.readDate(fl), s.readDate(fd));
            return t && numberInInterval(*t, a, b);
        })
                               : noRecord();
        q.filter = fl && fd ? RecordFilter::daysInInterval(names("借"), names("到"), a, b) : RecordFilter::none();
        break;
    }
    case ivk::TimeLimit:
        dateField("时");
        break;
    default:
        // A code outside the handled kinds gives a query matching nothing.
        q.condition = noRecord();
        q.filter = RecordFilter::none();
        break;
    }
    return q;
}

}  // namespace hsb
