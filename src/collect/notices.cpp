/*
 * Builds collection notices and repayment certificates as fixed-layout text, with "\r\n" breaks
 * and space padding, from fields read off the ledger's current record. readNoticeFields takes one
 * record's fields and noticeText lays out one copy; singleNotice and NoticeRun each set it out
 * twice. NoticeRun walks the ledger twenty records a page, keeping the next record number and
 * whether records remain between calls to start and next.
 */
#include "collect/notices.h"

#include "core/numbers.h"
#include "store/ledger.h"

namespace hsb {

namespace {

const QString kBreak = QStringLiteral("\r\n");

QString breaks(int n)
{
    return kBreak.repeated(n);
}

}  // namespace

NoticeFields readNoticeFields(const RecordStore &ledger)
{
    NoticeFields f;
    f.name = ledger.readText(lf::Name);
    f.loanDate = ledger.readDate(lf::LoanDate);
    f.dueDate = ledger.readDate(lf::DueDate);
    f.settled = ledger.readDate(lf::SettledTo);
    f.balance = ledger.readDouble(lf::Balance);
    f.memo = ledger.readText(lf::RepayMemo);
    return f;
}

DateTime noticeDate(const NoticeFields &f)
{
    // A loan that was never settled has the empty date in 止, so the notice says interest is
    // settled to the loan date.
    return isEmptyDate(f.settled) ? f.loanDate : f.settled;
}

// The layout lives in the counts of breaks and leading spaces, so changing any count moves text on
// the page.
QString noticeText(const NoticeFields &f, const QString &unitName, DateTime today,
                   std::optional<double> interestTotal)
{
    QString t = breaks(8);
    t += QStringLiteral("                 催收通知书") + kBreak;
    t += QStringLiteral("                                 催字(     )号") + breaks(3);
    t += QStringLiteral("        ") + f.name + QStringLiteral("同志：") + kBreak;
    t += QStringLiteral("    您自") + dateText(f.loanDate) + QStringLiteral("在我单位借款一笔，合同号：") + kBreak;
    t += QStringLiteral("    已于") + dateText(f.dueDate) + QStringLiteral("到期, ") + QStringLiteral("尚欠本金")
        + moneyText(f.balance) + QStringLiteral("元.") + QStringLiteral("利息已") + kBreak;
    t += QStringLiteral("    结至") + dateText(noticeDate(f)) + QStringLiteral(".");
    // An amount appears only when a total is given; it is rounded to two decimals before
    // numberText formats it, and the sentence wraps at a different word in each case.
    if (interestTotal)
        t += QStringLiteral("请抓紧时间并准备") + numberText(roundTo(*interestTotal, 2)) + QStringLiteral("元利息")
            + kBreak + QStringLiteral("    前来办理还款手续。");
    else
        t += QStringLiteral("请抓紧时间前来办理还款手") + kBreak + QStringLiteral("    续。");
    t += kBreak + QStringLiteral("        我们期待着和您的再一次合作并欢迎您办理") + kBreak + QStringLiteral("    其它业务");
    t += breaks(5) + QStringLiteral("     送达：") + breaks(5);
    t += QString(32, QLatin1Char(' ')) + unitName + kBreak;
    t += QString(35, QLatin1Char(' ')) + dateText(today);
    return t;
}

QString singleNotice(const NoticeFields &f, const QString &unitName, DateTime today,
                     std::optional<double> interestTotal)
{
    const QString one = noticeText(f, unitName, today, interestTotal);
    // A leading space, then the copy twice; the pages of NoticeRun have no leading space.
    return QStringLiteral(" ") + one + one;
}

QString certificateText(const NoticeFields &f, DateTime today)
{
    QString t = QStringLiteral("\r\n\r\n\r\n                    还款证明");
    t += breaks(4);
    // The memo is inserted as it stands, so the repayment history runs into the certificate with
    // its own line breaks.
    t += QStringLiteral("       ") + f.name + QStringLiteral("同志：您在我单位借款") + f.memo + kBreak;
    t += QStringLiteral("    目前尚欠本金") + moneyText(f.balance) + QStringLiteral("元,利息结至")
        + dateText(noticeDate(f)) + breaks(2);
    t += QStringLiteral("       特此证明") + breaks(7);
    t += QString(29, QLatin1Char(' ')) + dateText(today);
    return t;
}

QString NoticeRun::pageFrom(RecordStore &ledger, int first, const QString &unitName, DateTime today)
{
    QString text;
    int r = first;
    // The loop stops after kPerPage records or past the last record, whichever comes first.
    // Example with 45 records from 2: page 0 takes 2–21, the next page 22–41, and 42–45 ends the
    // run.
    for (int taken = 0; taken < kPerPage && r <= ledger.recordCount(); ++taken, ++r) {
        // Every record is taken whatever its state; one with an empty name still gets a notice.
        ledger.go(r);
        const QString one = noticeText(readNoticeFields(ledger), unitName, today);
        text += one + one;
    }
    nextRecord_ = r;
    // When records remain, the ledger is left on the next record to print; otherwise it stays on
    // the last one read.
    active_ = r <= ledger.recordCount();
    if (r <= ledger.recordCount())
        ledger.go(r);
    return text;
}

QString NoticeRun::start(RecordStore &ledger, int startRecord, const QString &unitName, DateTime today)
{
    page_ = 0;
    int first = startRecord;
    // Record 1 is the header, so a start of 1, 0 or past the end begins at record 2. A chosen
    // record with an empty name moves the start on by one record only.
    if (first < 2 || first > ledger.recordCount())
        first = 2;  // no borrower chosen: from the first loan
    else if (ledger.go(first) && ledger.readText(lf::Name).isEmpty())
        ++first;
    return pageFrom(ledger, first, unitName, today);
}

QString NoticeRun::next(RecordStore &ledger, const QString &unitName, DateTime today)
{
    if (!active_)
        return QString();
    // Pages count from 0, and the count goes back to 0 when this page ends the run.
    ++page_;
    const QString text = pageFrom(ledger, nextRecord_, unitName, today);
    if (!active_)
        page_ = 0;
    return text;
}

}  // namespace hsb
