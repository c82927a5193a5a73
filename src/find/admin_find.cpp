/*
 * Turns command-line options into a date or interval query over a record store and prints the
 * resulting ledger list. --year-month picks a kind by name and needs --year, plus --month when
 * that option is given; --interval picks a kind, needs --from and --to, and for kinds with a
 * second pair also --and-from and --and-to. Every bad or missing option writes one line to err and
 * yields nothing, so the first error stops the command. cmdListOrQuery chooses between this query
 * path and the plain list command.
 */
#include "find/admin_find.h"

#include <QRegularExpression>

#include "core/seams.h"
#include "find/listdef.h"
#include "find/queries.h"
#include "lists/admin_lists.h"

namespace hsb::admin {

namespace {

const QString kYearMonth = QStringLiteral("year-month");
const QString kInterval = QStringLiteral("interval");

// Refuses text that toInt cannot read or that lies outside lo..hi inclusive; for example, --month
// 13 fails against 1..12.
std::optional<int> wholeNumber(const Args &a, const QString &name, int lo, int hi, QTextStream &err)
{
    const QString text = a.option(name).trimmed();
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < lo || v > hi) {
        err << "--" << name << ": not a whole number from " << lo << " to " << hi << ": " << text << "\n";
        return std::nullopt;
    }
    return v;
}

// Presence is checked first; a date must be exactly eight digits that tryParseDate accepts and
// that is not the empty date, while other bounds go through readBound, with empty text refused
// before parsing.
std::optional<double> bound(const Args &a, const QString &name, bool date, QTextStream &err)
{
    const QString text = a.option(name).trimmed();
    if (!a.options.contains(name)) {
        err << "missing --" << name << "\n";
        return std::nullopt;
    }
    if (date) {
        static const QRegularExpression eight(QStringLiteral("^\\d{8}$"));
        DateTime d = kEmptyDate;
        if (!eight.match(text).hasMatch() || !tryParseDate(text, d) || isEmptyDate(d)) {
            err << "--" << name << ": not a date of eight digits (20080808): " << text << "\n";
            return std::nullopt;
        }
        return d;
    }
    const auto v = text.isEmpty() ? std::nullopt : readBound(text, false);
    if (!v)
        err << "--" << name << ": not a number: " << text << "\n";
    return v;
}

}  // namespace

bool wantsFindQuery(const Args &a)
{
    return a.options.contains(kYearMonth) || a.options.contains(kInterval);
}

std::optional<ListQuery> findQueryFromArgs(const Args &a, const RecordStore &source, QTextStream &err,
                                           int *queryKind)
{
    if (queryKind)
        *queryKind = 0;
    // Both options together are refused before either is looked at.
    if (a.options.contains(kYearMonth) && a.options.contains(kInterval)) {
        err << "--year-month and --interval exclude each other\n";
        return std::nullopt;
    }
    if (a.options.contains(kYearMonth)) {
        // Giving --month at all makes the kind lookup use its by-month form and makes the month
        // required.
        const bool byMonth = a.options.contains(QStringLiteral("month"));
        const YearMonthKind *kind = yearMonthKindByName(a.option(kYearMonth), byMonth);
        if (!kind) {
            err << "--year-month: unknown kind " << a.option(kYearMonth)
                << " (借款年月, 到期年月, 还款年月, 诉讼时效, 担保时效)\n";
            return std::nullopt;
        }
        if (!a.options.contains(QStringLiteral("year"))) {
            err << "missing --year\n";
            return std::nullopt;
        }
        const auto y = wholeNumber(a, QStringLiteral("year"), 0, 9999, err);
        if (!y)
            return std::nullopt;
        int m = 0;
        if (byMonth) {
            const auto mm = wholeNumber(a, QStringLiteral("month"), 1, 12, err);
            if (!mm)
                return std::nullopt;
            m = *mm;
        }
        // Only year-month queries report a kind code; interval queries leave it at 0.
        if (queryKind)
            *queryKind = kind->code;
        return yearMonthQuery(*kind, *y, m, source, false);
    }
    const IntervalKind *kind = intervalKindByName(a.option(kInterval));
    if (!kind) {
        err << "--interval: unknown kind " << a.option(kInterval)
            << " (借款余额, 借款日期, 借款期限, 到期日期, 余额日期, 诉讼时效)\n";
        return std::nullopt;
    }
    IntervalBounds b;
    // The first pair is read as dates or numbers according to the kind's dates flag; the second
    // pair is always read as numbers.
    const auto from = bound(a, QStringLiteral("from"), kind->dates, err);
    if (!from)
        return std::nullopt;
    const auto to = bound(a, QStringLiteral("to"), kind->dates, err);
    if (!to)
        return std::nullopt;
    b.a = *from;
    b.b = *to;
    if (hasSecondPair(*kind)) {
        const auto c = bound(a, QStringLiteral("and-from"), false, err);
        if (!c)
            return std::nullopt;
        const auto d = bound(a, QStringLiteral("and-to"), false, err);
        if (!d)
            return std::nullopt;
        b.c = *c;
        b.d = *d;
    } else if (a.options.contains(QStringLiteral("and-from")) || a.options.contains(QStringLiteral("and-to"))) {
        err << "--and-from and --and-to belong to 余额日期 only\n";
        return std::nullopt;
    }
    return intervalQuery(*kind, b, source, false);
}

std::optional<ListDef> findListDef(const Args &a, const RecordStore &ledger, QTextStream &err)
{
    // A positional list name cannot be combined with a query, since both would choose the list.
    if (!a.positional.isEmpty()) {
        err << "a list name and --year-month or --interval exclude each other\n";
        return std::nullopt;
    }
    int queryKind = 0;
    const auto q = findQueryFromArgs(a, ledger, err, &queryKind);
    if (!q)
        return std::nullopt;
    return listDefOf(*q, queryKind);
}

int cmdQueryList(const Args &a, QTextStream &out, QTextStream &err)
{
    const SystemClock clock;
    // The date and interval queries select by the ledger's own fields.
    return printLedgerList(a, out, err, clock, clock.nowValue(),
                           [&a](const RecordStore &ledger, QTextStream &e) { return findListDef(a, ledger, e); });
}

int cmdListOrQuery(const Args &a, QTextStream &out, QTextStream &err)
{
    // A non-empty --sort sends the request to the plain list command even when query options are
    // present.
    if (a.option(QStringLiteral("sort")).isEmpty() && wantsFindQuery(a))
        return cmdQueryList(a, out, err);
    return cmdList(a, out, err);
}

}  // namespace hsb::admin
