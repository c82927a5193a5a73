// hesuibu-admin schedule --method 等额本息|等额本金 --principal P --rate R
//                        --months N --start YYYYMMDD
// prints one JSON object: the rows of the schedule grid (date as its date
// text, money with two decimals) and the column totals.

#include <cmath>

#include "collect/admin_collect.h"
#include "collect/schedule.h"
#include "core/numbers.h"

namespace hsb::admin {

namespace {

// roundTo is applied before the fixed two-decimal format, so 1234.5 prints as "1234.50".
QString money(double v)
{
    return QString::number(roundTo(v, 2), 'f', 2);
}

// Wraps the text in double quotes and puts a backslash before each quote or backslash, so a"b
// becomes "a\"b".
QString quoted(const QString &s)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : s) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out + QLatin1Char('"');
}

// A number option that must be given, be a finite number and not negative.
std::optional<double> amount(const Args &a, const QString &name, QTextStream &err)
{
    // A missing option ends here with nullopt; any message about it comes from required.
    const auto v = required(a, name, err);
    if (!v)
        return std::nullopt;
    bool ok = false;
    // Surrounding spaces are dropped first, and isfinite turns away any infinity or NaN the
    // conversion returns.
    const double d = v->trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d)) {
        err << "--" << name << " is not a number: \"" << *v << "\"\n";
        return std::nullopt;
    }
    // Zero passes, so a zero principal or a zero rate is accepted.
    if (d < 0) {
        err << "--" << name << " must not be negative: \"" << *v << "\"\n";
        return std::nullopt;
    }
    return d;
}

}  // namespace

// The options are checked in a fixed order: method, principal, rate, months, start. The first
// failure returns 1 and writes nothing to out; only a full, valid set prints the JSON and returns
// 0.
int cmdSchedule(const Args &a, QTextStream &out, QTextStream &err)
{
    const auto methodName = required(a, QStringLiteral("method"), err);
    if (!methodName)
        return 1;
    const auto method = methodFromText(*methodName);
    if (!method) {
        err << "--method must be 等额本息 or 等额本金, not \"" << *methodName << "\"\n";
        return 1;
    }
    const auto principal = amount(a, QStringLiteral("principal"), err);
    if (!principal)
        return 1;
    const auto rate = amount(a, QStringLiteral("rate"), err);
    if (!rate)
        return 1;
    const auto monthsText = required(a, QStringLiteral("months"), err);
    if (!monthsText)
        return 1;
    bool ok = false;
    const int months = monthsText->trimmed().toInt(&ok);
    // Only whole numbers from 1 to 360 pass: "0", "361" and "12.5" (toInt fails) are all refused.
    if (!ok || months < 1 || months > 360) {
        err << "--months must be a whole number from 1 to 360, not \"" << *monthsText << "\"\n";
        return 1;
    }
    const auto startText = required(a, QStringLiteral("start"), err);
    if (!startText)
        return 1;
    DateTime start = kEmptyDate;
    // A start that parses to the empty date is refused too, because the schedule needs a real
    // first date.
    if (!tryParseDate(*startText, start) || isEmptyDate(start)) {
        err << "--start is not a date (20080808): \"" << *startText << "\"\n";
        return 1;
    }

    const Schedule s = computeSchedule(*method, *principal, *rate, months, start);
    QString json = QStringLiteral("{\"rows\":[");
    for (const ScheduleRow &row : s.rows) {
        // The comma goes before every row except row 1, which relies on k counting 1, 2, 3 in the
        // order of s.rows.
        if (row.k > 1)
            json += QLatin1Char(',');
        // The five text fields are filled by one multi-argument arg, so %2 to %6 are replaced in a
        // single pass and a % inside a value is never read as a placeholder.
        json += QStringLiteral("{\"k\":%1,\"date\":%2,\"outstanding\":%3,\"payment\":%4,\"principal\":%5,"
                               "\"interest\":%6}")
                    .arg(row.k)
                    .arg(quoted(dateText(row.date)), money(row.outstanding), money(row.payment),
                         money(row.principal), money(row.interest));
    }
    // The totals repeat the row fields without k and date, each formatted with two decimals.
    json += QStringLiteral("],\"totals\":{\"outstanding\":%1,\"payment\":%2,\"principal\":%3,\"interest\":%4}}")
                .arg(money(s.outstanding), money(s.payment), money(s.principal), money(s.interest));
    out << json << "\n";
    return 0;
}

}  // namespace hsb::admin
