/*
 * Builds the three start-up reminder texts by walking the loan records in the store. Each public
 * list hands `collect` a lambda that turns one record into a line, or into an empty string to skip
 * it. `collect` skips record 1 and all deleted or unnamed records, joins the kept lines and puts
 * the store back on the record it was on. The lambdas share `head` and `balanceText` for the start
 * of a line, and compare dates with today in whole days through `daysFrom`.
 */
#include "mainwin/reminders.h"

#include <cmath>
#include <functional>

#include "core/numbers.h"
#include "store/ledger.h"

namespace hsb {

namespace {

// Whole days from `today` to the day of `t`.
long daysFrom(DateTime today, DateTime t)
{
    // Both dates go through datePart before diffDays, and lround turns the floating difference
    // into a long. The lists below read a positive result as `t` lying after today, for example 3
    // for a date three days ahead.
    return std::lround(diffDays(datePart(t), datePart(today)));
}

QString head(RecordStore &st)
{
    return st.readText(lf::Name) + QStringLiteral("  ") + st.readText(lf::Address);
}

QString balanceText(RecordStore &st)
{
    return QStringLiteral("  余额") + groupedMoneyText(st.readDouble(lf::Balance)) + QStringLiteral("元");
}

// One line for every loan (record 2 on, named, not marked deleted) for which
// `line` gives one; the current record is left where it was.
QString collect(RecordStore &st, const std::function<QString(RecordStore &)> &line)
{
    QStringList lines;
    // The walk moves the store's current record, so the starting position is saved here and
    // restored after the loop.
    const int back = st.recordNumber();
    const int count = st.recordCount();
    // Record 1 is not a loan: start-up reads the blacklist text from its notes, and the caption
    // date comes from it too. So the walk starts at 2, and it stops early if `go` fails.
    for (int r = 2; r <= count && st.go(r); ++r) {
        if (st.isDeleted() || st.readText(lf::Name).isEmpty())
            continue;
        const QString l = line(st);
        if (!l.isEmpty())
            lines << l;
    }
    // The store goes back only to a position that names an existing record; from 0 or past the end
    // it stays wherever the loop stopped.
    if (back >= 1 && back <= count)
        st.go(back);
    // Every line ends with a newline, the last one included. When nothing matches, the result is
    // an empty string, which callers can test with isEmpty.
    return lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

}  // namespace

QString dueSoonList(RecordStore &st, DateTime today)
{
    return collect(st, [today](RecordStore &s) -> QString {
        // Loans with a zero balance are never reminded as due.
        if (isZero(s.readDouble(lf::Balance)))
            return {};
        // An extension to a later date moves the day the loan falls due.
        const DateTime due = s.readDate(lf::DueDate);
        const DateTime ext = s.readDate(lf::Extension);
        // The extension is used when it is on or after the due date. For example, a loan due in 10
        // days with an extension to 40 days ahead gets an effective date 40 days ahead, and is
        // then left out below.
        const DateTime effective = atLeast(diffDays(ext, due), 0.0) ? ext : due;
        const long d = daysFrom(today, effective);
        // The window is inclusive: d from 0 (due today) up to kReminderDays (30). Loans already
        // overdue (d < 0) are not listed.
        if (d < 0 || d > kReminderDays)
            return {};
        return head(s) + balanceText(s) + QStringLiteral("  到期") + dateText(effective);
    });
}

QString surveyDueList(RecordStore &st, DateTime today)
{
    return collect(st, [today](RecordStore &s) -> QString {
        if (isZero(s.readDouble(lf::Balance)))
            return {};
        const DateTime granted = s.readDate(lf::LoanDate);
        const long d = daysFrom(today, granted);
        // The loan is kept when d is in -30..0, meaning it was granted today or up to 30 days
        // back, and its notes are blank. For example, a loan granted 12 days ago gives d = -12 and
        // is listed. Any non-blank note drops it.
        if (d > 0 || d < -kReminderDays || !s.readText(lf::Notes).trimmed().isEmpty())
            return {};
        return head(s) + balanceText(s) + QStringLiteral("  借款") + dateText(granted);
    });
}

QString followUpList(RecordStore &st, DateTime today)
{
    return collect(st, [today](RecordStore &s) -> QString {
        const DateTime at = s.readDate(lf::FollowUp);
        // An empty follow-up date is skipped. Any date today or earlier is listed, however long
        // ago. Unlike the other two lists, a zero balance does not exclude the loan.
        if (isEmptyDate(at) || daysFrom(today, at) > 0)
            return {};
        return head(s) + QStringLiteral("  约定") + dateText(at);
    });
}

}  // namespace hsb
