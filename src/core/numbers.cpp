#include "core/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QByteArray>

namespace hsb {

double roundTo(double value, int decimals)
{
    static constexpr double kScales[] = {1.0, 10.0, 100.0, 1000.0, 10000.0, 100000.0, 1000000.0};
    const double scale = decimals >= 0 && decimals <= 6 ? kScales[decimals] : std::pow(10.0, decimals);
    const double mag = std::fabs(value) * scale + 1e-12;
    const double r = std::floor(mag + 0.5) / scale;
    return value < 0 ? -r : r;
}

long long truncToInt(double value)
{
    return static_cast<long long>(std::trunc(value));
}

namespace {

// `value` with at most `digits` significant digits, written out as a plain
// decimal (never in exponent form), without trailing zeros.
QString plain(double value, int digits)
{
    if (std::isnan(value) || std::isinf(value) || value == 0.0)
        return QStringLiteral("0");
    // The digits and the decimal exponent of the rounded value: "d.ddde+XX".
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", digits - 1, std::fabs(value));
    const char *e = std::strchr(buf, 'e');
    const int exponent = std::atoi(e + 1);
    QByteArray mantissa;
    for (const char *c = buf; c != e; ++c)
        if (*c != '.')
            mantissa += *c;
    while (mantissa.size() > 1 && mantissa.endsWith('0'))
        mantissa.chop(1);
    QByteArray out;
    if (exponent < 0) {
        out = "0." + QByteArray(-exponent - 1, '0') + mantissa;
    } else if (exponent + 1 >= mantissa.size()) {
        out = mantissa + QByteArray(exponent + 1 - mantissa.size(), '0');
    } else {
        out = mantissa.left(exponent + 1) + '.' + mantissa.mid(exponent + 1);
    }
    if (value < 0)
        out.prepend('-');
    return QString::fromLatin1(out);
}

}  // namespace

QString numberText(double value)
{
    if (std::isnan(value) || std::isinf(value))
        return QStringLiteral("0");
    if (value == std::trunc(value)) {
        // Whole numbers in full, however large.
        const QString s = QString::number(value, 'f', 0);
        return s == QLatin1String("-0") ? QStringLiteral("0") : s;
    }
    return plain(value, 13);
}

QString floatText(float value)
{
    // Rounded to 6 significant digits first, so 10000.5 shows "10000.5",
    // 12345.67 shows "12345.7" and 1234567 shows "1234570".
    return plain(double(value), 6);
}

QString intText(long long value)
{
    return QString::number(value);
}

QString groupedNumberText(double value)
{
    QString s = numberText(value);
    if (s.contains(QLatin1Char('e')))
        return s;
    int start = s.startsWith(QLatin1Char('-')) ? 1 : 0;
    int dot = s.indexOf(QLatin1Char('.'));
    int end = dot < 0 ? s.size() : dot;
    for (int i = end - 3; i > start; i -= 3)
        s.insert(i, QLatin1Char(','));
    return s;
}

QString moneyText(double value)
{
    if (isZero(value))
        return QStringLiteral("0");
    const double r = roundTo(value, 2);
    if (!(std::fabs(r) < 1e11))
        return numberText(r);
    // Below 1e11 a value to the fen has at most 13 digits, so its shortest
    // text is the fen count with the point put in: written straight out,
    // as numberText would write it, without going through printf.
    const long long fen = std::llround(std::fabs(r) * 100.0);
    char buf[32];
    char *end = buf + sizeof buf, *p = end;
    long long whole = fen / 100;
    const int cents = int(fen % 100);
    if (cents != 0) {
        if (cents % 10 != 0)
            *--p = char('0' + cents % 10);
        *--p = char('0' + cents / 10);
        *--p = '.';
    }
    do {
        *--p = char('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    if (r < 0 && fen != 0)
        *--p = '-';
    return QString::fromLatin1(p, end - p);
}

QString groupedMoneyText(double value)
{
    return groupedNumberText(isZero(value) ? 0.0 : roundTo(value, 2));
}

QString fenText(double value)
{
    return QString::number(isZero(value) ? 0.0 : roundTo(value, 2), 'f', 2);
}

double readNumber(const QString &text)
{
    return readTypedNumber(text).value_or(0.0);
}

std::optional<double> readTypedNumber(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0.0;
    // Plain decimal numbers (every amount of an import) are read straight;
    // anything else goes the general way.
    if (t.size() < 64) {
        char buf[64];
        qsizetype n = 0;
        bool plainChars = true;
        for (const QChar ch : t) {
            const char16_t u = ch.unicode();
            plainChars = (u >= u'0' && u <= u'9') || u == u'.' || u == u'-' || u == u'e' || u == u'E' || u == u'+';
            if (!plainChars)
                break;
            buf[n++] = char(u);
        }
        const char *first = buf;
        if (plainChars && n > 1 && buf[0] == '+' && buf[1] != '-' && buf[1] != '+')
            ++first;
        double fast = 0;
        if (plainChars) {
            const auto [end, ec] = std::from_chars(first, buf + n, fast);
            if (ec == std::errc() && end == buf + n && std::isfinite(fast))
                return fast;
        }
    }
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

}  // namespace hsb
