// The admin tool's interest subcommands: one segment of the interest
// calculator, and the rate-table interest of a loan.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <optional>

#include "interest/admin_interest.h"
#include "core/numbers.h"
#include "core/keys.h"
#include "core/paths.h"
#include "core/seams.h"
#include "interest/daycount.h"
#include "interest/ratetable.h"
#include "interest/statement.h"
#include "store/ledger.h"
#include "store/recordstore.h"

namespace hsb::admin {

namespace {

// Accepts exactly "individual" or "collective", case-sensitive. Any other value is reported on
// err; a missing option also yields no rule.
std::optional<DayRule> ruleOption(const Args &a, QTextStream &err)
{
    const auto v = required(a, QStringLiteral("rule"), err);
    if (!v)
        return std::nullopt;
    if (*v == QLatin1String("individual"))
        return DayRule::Individual;
    if (*v == QLatin1String("collective"))
        return DayRule::Collective;
    err << "--rule must be individual or collective, not \"" << *v << "\"\n";
    return std::nullopt;
}

// Parses the trimmed text and rejects infinities and NaN as well as unparsable text. " 5.31 "
// gives 5.31, while "abc" or "inf" give nothing.
std::optional<double> numberValue(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// A required option holding a decimal number.
std::optional<double> numberOption(const Args &a, const QString &name, QTextStream &err)
{
    // A missing option and an unparsable value both yield nothing, but only the unparsable value
    // gets its message here.
    const auto v = required(a, name, err);
    if (!v)
        return std::nullopt;
    const auto n = numberValue(*v);
    if (!n)
        err << "--" << name << " is not a number: \"" << *v << "\"\n";
    return n;
}

// A date given as eight digits (20080808) or as date text.
std::optional<DateTime> dateValue(const QString &text)
{
    // parseDate reports failure with the empty date, which is turned into nullopt here.
    const DateTime t = parseDate(text);
    if (isEmptyDate(t))
        return std::nullopt;
    return t;
}

std::optional<DateTime> dateOption(const Args &a, const QString &name, QTextStream &err)
{
    const auto v = required(a, name, err);
    if (!v)
        return std::nullopt;
    const auto t = dateValue(*v);
    if (!t)
        err << "--" << name << " is not a date (20080808 or 2008年8月8日): \"" << *v << "\"\n";
    return t;
}

// "DATE=RATE,DATE=RATE,…" in table order; an empty text is an empty table.
std::optional<std::vector<RateRow>> rateRows(const QString &text, QTextStream &err)
{
    std::vector<RateRow> rows;
    // Text made only of whitespace counts as an empty table.
    if (text.trimmed().isEmpty())
        return rows;
    // Each item is split at its first '=', so "20080101=5.31" gives that date and rate 5.31. An
    // empty item, for example after a trailing comma, fails as not DATE=RATE. The first bad item
    // rejects the whole table, and no partial table is returned.
    const QStringList items = text.split(QLatin1Char(','));
    for (const QString &item : items) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        if (eq < 0) {
            err << "--rates: \"" << item << "\" is not DATE=RATE\n";
            return std::nullopt;
        }
        const auto date = dateValue(item.left(eq));
        if (!date) {
            err << "--rates: \"" << item.left(eq) << "\" is not a date\n";
            return std::nullopt;
        }
        const auto rate = numberValue(item.mid(eq + 1));
        if (!rate) {
            err << "--rates: \"" << item.mid(eq + 1) << "\" is not a rate\n";
            return std::nullopt;
        }
        // The rate is narrowed to single precision, the type RateRow and the rate-table
        // calculation use.
        rows.push_back({*date, float(*rate)});
    }
    return rows;
}

// A single-precision amount as the number its nine significant digits
// give (161.070007, not 161.07000732421875).
double floatValue(float v)
{
    // Goes through unroundedText's nine-digit text and back to double, so the JSON number has no
    // float noise.
    return unroundedText(v).toDouble();
}

// The stretches, the unrounded and the rounded total, and where the
// rounding happens.
void putStatement(QJsonObject &obj, const RateStatement &st)
{
    QJsonArray segments;
    for (const RateSegment &s : st.segments) {
        QJsonObject o;
        o.insert(QStringLiteral("from"), dateText(s.from));
        o.insert(QStringLiteral("to"), dateText(s.to));
        o.insert(QStringLiteral("days"), s.days);
        o.insert(QStringLiteral("row"), s.row);
        // row_date is JSON null when row is 0, that is when the stretch used no row from the
        // table.
        o.insert(QStringLiteral("row_date"), s.row ? QJsonValue(dateText(s.rowDate)) : QJsonValue());
        o.insert(QStringLiteral("rate"), floatText(s.rate).toDouble());  // as the table shows it
        o.insert(QStringLiteral("rule"), ruleName(st.rule));
        o.insert(QStringLiteral("formula"), s.formula);
        o.insert(QStringLiteral("amount"), floatValue(s.amount));
        segments.append(o);
    }
    obj.insert(QStringLiteral("segments"), segments);
    obj.insert(QStringLiteral("unrounded"), floatValue(st.unrounded));
    // The total was already rounded to 2 decimals by the statement, so it is written as it is.
    obj.insert(QStringLiteral("total"), st.total);
    obj.insert(QStringLiteral("rounding"),
               QStringLiteral("each segment's amount is kept unrounded in single precision; the segments are added "
                              "in single precision and only that sum is rounded to 2 decimals (half away from "
                              "zero): total"));
}

}  // namespace

// Options are checked in the order rule, principal, rate, from, to, and the first failure ends
// with exit code 1. The parsed principal and rate only serve as checks: the segment receives the
// raw option texts, so its formula repeats them as typed.
int cmdInterest(const Args &a, QTextStream &out, QTextStream &err)
{
    const auto rule = ruleOption(a, err);
    if (!rule)
        return 1;
    const auto principal = numberOption(a, QStringLiteral("principal"), err);
    if (!principal)
        return 1;
    const auto rate = numberOption(a, QStringLiteral("rate"), err);
    if (!rate)
        return 1;
    const auto from = dateOption(a, QStringLiteral("from"), err);
    if (!from)
        return 1;
    const auto to = dateOption(a, QStringLiteral("to"), err);
    if (!to)
        return 1;

    // The boxes of the calculator, filled as the user would type them.
    const DateParts s = splitDateTime(*from), e = splitDateTime(*to);
    SegmentInput in;
    in.principal = a.option(QStringLiteral("principal"));
    in.rate = a.option(QStringLiteral("rate"));
    in.startYear = QString::number(s.year);
    in.startMonth = QString::number(s.month);
    in.startDay = QString::number(s.day);
    in.endYear = QString::number(e.year);
    in.endMonth = QString::number(e.month);
    in.endDay = QString::number(e.day);

    const SegmentResult seg = computeSegment(in, *rule);
    // End before start gets the calculator's own message. Any other failed status, such as a
    // principal or rate the segment refuses, gets the generic message.
    if (seg.status == SegmentStatus::EndBeforeStart) {
        err << kEndBeforeStartMessage << '\n';
        return 1;
    }
    if (!seg.ok()) {
        err << "interest not computed\n";
        return 1;
    }

    QJsonObject obj;
    obj.insert(QStringLiteral("days"), seg.days);
    // Only the rounded interest is printed, not the unrounded value.
    obj.insert(QStringLiteral("interest"), seg.rounded);
    obj.insert(QStringLiteral("last_day"), dateText(seg.lastDay));
    obj.insert(QStringLiteral("formula"), seg.formula);
    printJson(out, obj);
    return 0;
}

int cmdRateInterest(const Args &a, QTextStream &out, QTextStream &err)
{
    const auto rule = ruleOption(a, err);
    if (!rule)
        return 1;
    const auto balance = numberOption(a, QStringLiteral("balance"), err);
    if (!balance)
        return 1;
    const auto rate = numberOption(a, QStringLiteral("rate"), err);
    if (!rate)
        return 1;
    const auto settled = dateOption(a, QStringLiteral("settled"), err);
    if (!settled)
        return 1;
    const auto today = dateOption(a, QStringLiteral("today"), err);
    if (!today)
        return 1;
    const auto ratesText = required(a, QStringLiteral("rates"), err);
    if (!ratesText)
        return 1;
    const auto rows = rateRows(*ratesText, err);
    if (!rows)
        return 1;

    // The balance stays in double precision and the loan's own rate is narrowed to single
    // precision, as the rate-table calculation expects.
    const RateStatement st = rateTableStatement(*balance, float(*rate), *rule, *settled, *today, *rows);
    QJsonObject obj;
    // The single-precision amount printed with its 2 decimals (244.71, not
    // 244.7100067138672).
    obj.insert(QStringLiteral("interest"), roundTo(double(float(st.total)), 2));
    // The segments are added only when the --segments option is present; its value is never read.
    if (a.options.contains(QStringLiteral("segments")))
        putStatement(obj, st);
    printJson(out, obj);
    return 0;
}

int cmdStatement(const Args &a, QTextStream &out, QTextStream &err)
{
    const auto recordText = required(a, QStringLiteral("record"), err);
    if (!recordText)
        return 1;
    bool isNumber = false;
    const int record = recordText->toInt(&isNumber);
    // The record must parse as a whole number, so "5x" fails, and no positional arguments are
    // allowed; either failure prints the usage line.
    if (!isNumber || !a.positional.isEmpty()) {
        err << "usage: hesuibu-admin statement --record N [--today DATE]\n";
        return 1;
    }
    // today defaults to the system clock. An invalid --today is an error; it does not fall back to
    // the clock.
    DateTime today = SystemClock().nowValue();
    if (a.options.contains(QStringLiteral("today"))) {
        const auto t = dateOption(a, QStringLiteral("today"), err);
        if (!t)
            return 1;
        today = *t;
    }

    // Read only: the ledger is neither changed nor locked beyond the read.
    RecordStore store;
    const QString ledger = dataPath(a.dataDir, QString::fromLatin1(kLedgerFile));
    if (!store.openReadOnly(ledger, QString::fromLatin1(kLedgerAlias), ledgerPassword())) {
        err << "cannot open the ledger " << ledger << ": " << store.lastErrorText() << "\n";
        return 1;
    }
    // Fails when the record cannot be reached or when it holds no current loan. The message gives
    // the store's record count as the highest record number.
    if (!store.go(record) || !loanIsCurrent(store)) {
        err << "no loan at record " << *recordText << " (loans are records 2 to " << store.recordCount() << ")\n";
        return 1;
    }
    const StatementLoan loan = statementLoanOfCurrent(store);
    // The store is closed once the loan's fields are copied out, so it is not held open while
    // loanStatement reads the rate table from dataDir.
    store.closeAll();
    const RateStatement st = loanStatement(loan, a.dataDir, today);

    QJsonObject obj;
    obj.insert(QStringLiteral("record"), loan.record);
    obj.insert(QStringLiteral("name"), loan.name);
    obj.insert(QStringLiteral("account"), intText(loan.account));
    obj.insert(QStringLiteral("balance"), loan.balance);
    obj.insert(QStringLiteral("settled"), dateText(loan.settled));
    obj.insert(QStringLiteral("rate"), floatText(loan.rate).toDouble());
    obj.insert(QStringLiteral("rate_table"), loan.rateTable);
    // Only reports whether rateTablePath finds the table; the interest is computed and printed
    // either way.
    obj.insert(QStringLiteral("table_found"), !rateTablePath(a.dataDir, loan.rateTable).isEmpty());
    obj.insert(QStringLiteral("today"), dateText(datePart(today)));
    // Narrowed to single precision and then rounded to 2 decimals, the same way rate-interest
    // prints it.
    obj.insert(QStringLiteral("interest"), roundTo(double(float(st.total)), 2));
    putStatement(obj, st);
    printJson(out, obj);
    return 0;
}

}  // namespace hsb::admin
