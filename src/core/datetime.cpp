/*
 * Converts between the ledger's real-number dates and calendar parts, text and Qt types. Every
 * conversion passes through a day count from one fixed civil origin: dayNumber turns a calendar
 * date into that count, civilFromDays turns it back, and adding or subtracting kEpoch moves
 * between that count and the ledger's zero at 1899-12-30. splitDays cuts a value into whole days
 * and a rounded second of the day. splitDateTime and datePart, and the text and month arithmetic
 * built on them, all go through it, so they agree on which day a value near midnight falls on.
 */
#include "core/datetime.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace hsb {

namespace {

// Days from 0001-01-01 (proleptic Gregorian) to the given date.
constexpr qint64 dayNumber(int y, int m, int d)
{
    // Shift so that the year starts in March; leap day falls last.
    qint64 yy = y - (m <= 2 ? 1 : 0);
    // Years are grouped into 400-year eras of 146097 days, one full Gregorian cycle. Subtracting
    // 399 for negative years makes the division round down instead of toward zero.
    qint64 era = (yy >= 0 ? yy : yy - 399) / 400;
    qint64 yoe = yy - era * 400;
    // mp counts months from March, so March is 0 and February is 11. For 2026-01-05, yy is 2025
    // and mp is 10.
    qint64 mp = (m + 9) % 12;
    qint64 doy = (153 * mp + 2) / 5 + d - 1;
    qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Only differences of these counts are used, so the origin drops out once kEpoch is
    // subtracted.
    return era * 146097 + doe;  // days since 0000-03-01
}

// A compile-time constant, so dates built in other files' static
// initialisers never see it unset.
constexpr qint64 kEpoch = dayNumber(1899, 12, 30);

// Inverse of dayNumber for a count from the same origin. The era, the year of the era and the
// March-based month are recovered in that order, and January and February are moved back into the
// following calendar year.
void civilFromDays(qint64 z, int &y, int &m, int &d)
{
    qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    qint64 doe = z - era * 146097;
    qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    qint64 yy = yoe + era * 400;
    qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    qint64 mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yy + (m <= 2 ? 1 : 0));
}

// Whole days and seconds of the day, the seconds rounded to the nearest one.
void splitDays(DateTime t, qint64 &days, int &secs)
{
    double fl = std::floor(t);
    days = qint64(fl);
    // Rounding the fraction can reach a whole day. For example, 1.9999999 gives s = 86400, which
    // becomes day 2 at second 0, so a value just before midnight reads as the next midnight and
    // never as 24:00:00.
    long long s = std::llround((t - fl) * 86400.0);
    if (s >= 86400) {
        ++days;
        s -= 86400;
    }
    secs = int(s);
}

}  // namespace

bool isLeapYear(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int y, int m)
{
    static const int len[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && isLeapYear(y))
        return 29;
    return len[std::clamp(m, 1, 12) - 1];
}

DateTime makeDate(int y, int m, int d)
{
    y = std::clamp(y, 100, 9999);
    m = std::clamp(m, 1, 12);
    d = std::clamp(d, 1, 31);
    // The day is cut to the month's length, so makeDate(2026, 2, 30) builds 2026-02-28.
    d = std::min(d, daysInMonth(y, m));
    return double(dayNumber(y, m, d) - kEpoch);
}

DateTime makeDateTime(int y, int m, int d, int h, int mi, int s)
{
    return makeDate(y, m, d) + (h * 3600.0 + mi * 60.0 + s) / 86400.0;
}

DateParts splitDateTime(DateTime t)
{
    DateParts p;
    qint64 days;
    int secs;
    splitDays(t, days, secs);
    // splitDays takes the floor, so a value before 1899-12-30 splits into a negative day and a
    // positive time of day.
    civilFromDays(days + kEpoch, p.year, p.month, p.day);
    p.hour = secs / 3600;
    p.minute = secs / 60 % 60;
    p.second = secs % 60;
    return p;
}

int yearOf(DateTime t) { return splitDateTime(t).year; }
int monthOf(DateTime t) { return splitDateTime(t).month; }
int dayOf(DateTime t) { return splitDateTime(t).day; }

DateTime datePart(DateTime t)
{
    qint64 days;
    int secs;
    splitDays(t, days, secs);
    return double(days);
}

QString dateText(DateTime t)
{
    DateParts p = splitDateTime(t);
    return QStringLiteral("%1年%2月%3日").arg(p.year).arg(p.month).arg(p.day);
}

QString dateTimeText(DateTime t)
{
    DateParts p = splitDateTime(t);
    QString s = QStringLiteral("%1年%2月%3日").arg(p.year).arg(p.month).arg(p.day);
    // Trailing zero parts are dropped but inner zeros stay: 08:00:30 reads "8时0分30秒".
    if (p.hour == 0 && p.minute == 0 && p.second == 0)
        return s;
    s += QString::number(p.hour) + QStringLiteral("时");
    if (p.minute == 0 && p.second == 0)
        return s;
    s += QString::number(p.minute) + QStringLiteral("分");
    if (p.second == 0)
        return s;
    return s + QString::number(p.second) + QStringLiteral("秒");
}

DateTime parseDate(const QString &text)
{
    DateTime t = kEmptyDate;
    tryParseDate(text, t);
    return t;
}

bool tryParseDate(const QString &text, DateTime &out)
{
    // out is set to the empty date first, so it holds that value on every false return as well as
    // for blank text.
    out = kEmptyDate;
    const QString s = text.trimmed();
    if (s.isEmpty())
        return true;
    int y = 0, m = 0, d = 0, h = 0, mi = 0, sec = 0;
    static const QRegularExpression digits8(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
    // 2026-1-5, 2026.01.05, 2026/1/5: one separator throughout.
    static const QRegularExpression separated(QStringLiteral("^(\\d{4})([-./])(\\d{1,2})\\2(\\d{1,2})$"));
    static const QRegularExpression cn(QStringLiteral(
        "^(\\d{1,4})年(\\d{1,2})月(\\d{1,2})日(?:(\\d{1,2})时(?:(\\d{1,2})分(?:(\\d{1,2})秒)?)?)?$"));
    QRegularExpressionMatch ms;
    // The eight-digit test is done by hand and accepts only the ASCII digits 0 to 9.
    auto digitAt = [&s](int i) { return s.at(i).unicode() >= u'0' && s.at(i).unicode() <= u'9'; };
    bool eightDigits = s.size() == 8;
    for (int i = 0; eightDigits && i < 8; ++i)
        eightDigits = digitAt(i);
    if (eightDigits) {
        // 20260105, the form every import and most typing uses: read as it stands.
        auto number = [&s](int from, int n) {
            int v = 0;
            for (int i = from; i < from + n; ++i)
                v = v * 10 + (s.at(i).unicode() - u'0');
            return v;
        };
        y = number(0, 4);
        m = number(4, 2);
        d = number(6, 2);
    } else if (auto m8 = digits8.match(s); m8.hasMatch()) {
        y = m8.captured(1).toInt();
        m = m8.captured(2).toInt();
        d = m8.captured(3).toInt();
    } else if (ms = separated.match(s); ms.hasMatch()) {
        y = ms.captured(1).toInt();
        m = ms.captured(3).toInt();
        d = ms.captured(4).toInt();
    } else {
        auto mc = cn.match(s);
        if (!mc.hasMatch())
            return false;
        y = mc.captured(1).toInt();
        m = mc.captured(2).toInt();
        d = mc.captured(3).toInt();
        h = mc.captured(4).toInt();
        mi = mc.captured(5).toInt();
        sec = mc.captured(6).toInt();
    }
    // Bad values are refused here, not clamped. For example, 20260230 has day 30 > 28 and returns
    // false, where makeDate would have turned it into 2026-02-28.
    if (y < 100 || y > 9999 || m < 1 || m > 12 || d < 1 || d > daysInMonth(y, m) || h > 23 || mi > 59
        || sec > 59)
        return false;
    // "100年1月1日" passes the checks but leaves out as the empty date, matching isEmptyDate.
    if (!(y == 100 && m == 1 && d == 1))
        out = makeDateTime(y, m, d, h, mi, sec);
    return true;
}

bool isEmptyDate(DateTime t)
{
    const double dp = datePart(t);
    // Only the rounded day is compared, so any time of day on either of these dates still counts
    // as empty.
    return dp == 0.0 || dp == makeDate(100, 1, 1);
}

DateTime addMonths(DateTime t, int months)
{
    DateParts p = splitDateTime(t);
    int total = p.year * 12 + (p.month - 1) + months;
    // For a total of zero or more, plain division works. For example, 2026-01-31 plus one month
    // gives total 24313, year 2026 and month 2, and the day is then cut to 28.
    int y = total / 12, m = total % 12 + 1;
    if (total < 0) {
        // A negative total needs floored division: total -1 gives y = -1 and m = 12, and makeDate
        // then clamps the year to 100.
        y = (total - 11) / 12;
        m = total - y * 12 + 1;
    }
    // The time of day is taken from the floor of t, not from the rounded seconds.
    const double frac = t - std::floor(t);
    return makeDate(y, m, std::min(p.day, daysInMonth(std::clamp(y, 100, 9999), m))) + frac;
}

DateTime addYears(DateTime t, int years)
{
    return addMonths(t, 12 * years);
}

double diffDays(DateTime a, DateTime b) { return a - b; }

int diffMonths(DateTime a, DateTime b)
{
    DateParts pa = splitDateTime(a), pb = splitDateTime(b);
    // For example, 2026-03-01 against 2026-02-28 gives 1, while 2026-02-01 against 2026-02-28
    // gives 0.
    return 12 * (pa.year - pb.year) + (pa.month - pb.month);
}

int diffYears(DateTime a, DateTime b)
{
    // Only calendar years count: 2026-01-01 against 2025-12-31 gives 1.
    return yearOf(a) - yearOf(b);
}

DateTime fromQDate(const QDate &d)
{
    if (!d.isValid())
        return kEmptyDate;
    return makeDate(d.year(), d.month(), d.day());
}

DateTime fromQDateTime(const QDateTime &dt)
{
    if (!dt.isValid())
        return kEmptyDate;
    const QTime tm = dt.time();
    // Milliseconds are kept as part of the fraction; splitDateTime rounds them to the nearest
    // second later.
    return fromQDate(dt.date()) + (tm.msecsSinceStartOfDay() / 1000.0) / 86400.0;
}

QDate toQDate(DateTime t)
{
    DateParts p = splitDateTime(t);
    // The empty date gives the valid QDate 1899-12-30, not an invalid QDate.
    return QDate(p.year, p.month, p.day);
}

QDateTime toQDateTime(DateTime t)
{
    DateParts p = splitDateTime(t);
    return QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second));
}

}  // namespace hsb
