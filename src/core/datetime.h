// Date-time values of the ledger: a real number of days counted from
// 1899-12-30 (the empty date); the fraction is the time of day.
#pragma once

#include <QDateTime>
#include <QString>

namespace hsb {

using DateTime = double;

constexpr DateTime kEmptyDate = 0.0;

struct DateParts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0;
};

// Builds a date, clamping the year to 100..9999, the month to 1..12 and the
// day to 1..31 and then to the last day of that month.
DateTime makeDate(int year, int month, int day);
DateTime makeDateTime(int year, int month, int day, int hour, int minute, int second);

DateParts splitDateTime(DateTime t);
int yearOf(DateTime t);
int monthOf(DateTime t);
int dayOf(DateTime t);
DateTime datePart(DateTime t);

bool isLeapYear(int year);
int daysInMonth(int year, int month);

// "2008年8月8日"; the empty date reads "1899年12月30日".
QString dateText(DateTime t);
// Date text followed by 时/分/秒 when the time of day is not midnight,
// trailing zero parts left off.
QString dateTimeText(DateTime t);

// A typed date, as every date box and every typed date of the program
// reads it: eight digits (20260105); year, month and day joined by one
// separator used throughout, "-", "." or "/" (2026-1-5, 2026.01.05,
// 2026/1/5); or date text (2026年1月5日, optionally with its time parts).
// The day must exist in its month. Anything else, and "100年1月1日", is
// the empty date.
DateTime parseDate(const QString &text);
// Like parseDate, but tells whether the text was a date at all (the empty
// text and "100年1月1日" count as dates: the empty date).
bool tryParseDate(const QString &text, DateTime &out);

// What a date box says when it is left, or Enter is pressed in it, holding
// text that is no date.
inline const QString kDateFormatMessage = QStringLiteral("日期请按20260105格式输入");

// True for the empty date and for 100-01-01, which also stands for "not set".
bool isEmptyDate(DateTime t);

// Adds months or years keeping the day (clamped to the end of the target
// month) and the time of day.
DateTime addMonths(DateTime t, int months);
DateTime addYears(DateTime t, int years);

// Exact, fractional difference a - b in days.
double diffDays(DateTime a, DateTime b);
// 12 * (year a - year b) + (month a - month b), days ignored.
int diffMonths(DateTime a, DateTime b);
int diffYears(DateTime a, DateTime b);

DateTime fromQDateTime(const QDateTime &dt);
DateTime fromQDate(const QDate &d);
QDateTime toQDateTime(DateTime t);
QDate toQDate(DateTime t);

}  // namespace hsb
