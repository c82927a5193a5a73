#include "core/numbers.h"

#include <cmath>
#include <cstdio>

namespace hsb {

double roundTo(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    const double mag = std::fabs(value) * scale + 1e-12;
    const double r = std::floor(mag + 0.5) / scale;
    return value < 0 ? -r : r;
}

long long truncToInt(double value)
{
    return static_cast<long long>(std::trunc(value));
}

namespace {

QString general(double value, int digits)
{
    if (std::isnan(value) || std::isinf(value))
        return QStringLiteral("0");
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<long long>(value));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*g", digits, value);
    QString s = QString::fromLatin1(buf);
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
}

}  // namespace

QString numberText(double value)
{
    return general(value, 13);
}

QString floatText(float value)
{
    // Rounded to 6 significant digits first, so 10000.5 shows "10000.5"
    // and 12345.67 shows "12345.7".
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6g", double(value));
    QString s = QString::fromLatin1(buf);
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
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

double readNumber(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || std::isnan(v) || std::isinf(v))
        return 0.0;
    return v;
}

}  // namespace hsb
