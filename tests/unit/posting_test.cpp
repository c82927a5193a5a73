// Repayment posting: the record changes in their order, the journal bytes,
// the history memo, the receipt and loan-voucher cells, refusals that change nothing, and the
// journal's pending line finished after a crash.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "collect/journal.h"
#include "collect/posting.h"
#include "core/gbtext.h"
#include "core/paths.h"
#include "grid/cellstore.h"
#include "store/ledger.h"

using namespace hsb;

namespace {

// Gives an empty array when the file cannot be opened, so a journal never written compares equal
// to empty.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One loan's starting values. The due date and time limit are both 2009-1-1.
struct Loan {
    QString name = QStringLiteral("王五");
    double balance = 10000;
    DateTime loanDate = makeDate(2008, 1, 1);
    DateTime due = makeDate(2009, 1, 1);
    // With now at 2008-8-11 10:30, this limit counts as due: InterestAndPrincipalTogether sees it
    // moved. A later limit stays put in ALaterTimeLimitStays.
    DateTime timeLimit = makeDate(2009, 1, 1);
    float rate = 5.1f;
    QString mortgage;
    QString instalment;
};

// Each test gets its own new ledger, and a journal file liushui.txt, in a temporary directory. The
// clock is fixed at 2008-8-11 10:30 unless a test moves it.
class Posting : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    RecordStore store;
    // Made in SetUp, after the ledger has been created in the directory.
    std::unique_ptr<Journal> journal;
    DateTime now = makeDateTime(2008, 8, 11, 10, 30, 0);

    void SetUp() override
    {
        ASSERT_EQ(ensureLedgerCurrent(store, tmp.path(), LedgerOpen::NotFound), LedgerReady::Ready);
        journal = std::make_unique<Journal>(dataPath(tmp.path(), QStringLiteral("liushui.txt")));
    }

    // Appends a record and leaves the store on it. The number returned is that new record.
    int addLoan(const Loan &l = Loan())
    {
        EXPECT_TRUE(store.addBlank());
        store.writeText(lf::Name, l.name);
        store.writeDouble(lf::Balance, l.balance);
        store.writeDate(lf::LoanDate, l.loanDate);
        store.writeDate(lf::DueDate, l.due);
        store.writeDate(lf::TimeLimit, l.timeLimit);
        store.writeDouble(lf::Rate, l.rate);
        store.writeText(lf::Mortgage, l.mortgage);
        store.writeText(lf::InstalmentPaid, l.instalment);
        return store.recordNumber();
    }

    // Moves to the record first, so the time limit read is this loan's. A test that changes now
    // gets the due check for the new time. The instalment date 2008年9月1日 is what InstalmentFields
    // expects to see written.
    PostingResult post(int rec, RepaymentEntry e, int op = repay::Principal)
    {
        store.go(rec);
        PostingRequest req;
        req.entry = e;
        req.operation = op;
        req.timeLimitDue = isTimeLimitDue(store.readDate(lf::TimeLimit), now);
        req.now = now;
        req.instalmentDate = QStringLiteral("2008年9月1日");
        return postRepayment(store, *journal, rec, req);
    }

    QByteArray journalBytes() const { return bytesOf(journal->path()); }
};

}  // namespace

TEST_F(Posting, InterestAndPrincipalTogether)
{
    const int rec = addLoan();
    // Starting totals: 100 interest paid, 50 this year's interest, 1000 this year's principal.
    store.writeDouble(lf::InterestPaid, 100);
    store.writeDouble(lf::YearInterest, 50);
    store.writeDouble(lf::YearPrincipal, 1000);
    // This month's interest key is current, the principal's is July's; the
    // day keys: interest today at 8:00, principal yesterday.
    store.writeDouble(lf::MonthInterest, 7);
    // The interest month stamp is 2008-8-2, the same month as now, so month interest adds up: 7 +
    // 20 = 27. The principal stamp is in July, so month principal starts again at 500.
    store.writeDate(lf::InterestPaidAt, makeDateTime(2008, 8, 2, 9, 0, 0));
    store.writeDouble(lf::MonthPrincipal, 30);
    store.writeDate(lf::RepaidAt, makeDate(2008, 7, 31));
    store.writeDouble(lf::DayInterest, 3);
    // The interest day stamp is today at 8:00, so 3 + 20 = 23. The principal day stamp is
    // yesterday, so 9 is replaced by 500.
    store.writeDate(lf::DayInterestAt, makeDateTime(2008, 8, 11, 8, 0, 0));
    store.writeDouble(lf::DayPrincipal, 9);
    store.writeDate(lf::DayPrincipalAt, makeDate(2008, 8, 10));

    // Entry fields in order: principal, interest, collection date, settled date.
    const PostingResult r = post(rec, {QStringLiteral("500"), QStringLiteral("20"), {}, QStringLiteral("20080810")});
    ASSERT_EQ(r.kind, PostingKind::Money);
    EXPECT_EQ(r.title, QStringLiteral("恭喜："));
    EXPECT_EQ(r.message, QStringLiteral("记账结束"));
    EXPECT_TRUE(r.journalWritten);
    store.go(rec);
    // Totals after the post: 10000 − 500 balance, 100 + 20 paid, 50 + 20 year interest, 1000 + 500
    // year principal.
    EXPECT_DOUBLE_EQ(store.readDouble(lf::Balance), 9500);
    EXPECT_DOUBLE_EQ(store.readDouble(lf::InterestPaid), 120);
    EXPECT_DOUBLE_EQ(store.readDouble(lf::YearInterest), 70);
    EXPECT_DOUBLE_EQ(store.readDouble(lf::YearPrincipal), 1500);
    EXPECT_DOUBLE_EQ(store.readDouble(lf::MonthInterest), 27);
    EXPECT_DOUBLE_EQ(store.readDouble(lf::MonthPrincipal), 500);
    EXPECT_DOUBLE_EQ(store.readDouble(lf::DayInterest), 23);
    EXPECT_DOUBLE_EQ(store.readDouble(lf::DayPrincipal), 500);
    EXPECT_DOUBLE_EQ(store.readDate(lf::RepaidAt), now);
    EXPECT_DOUBLE_EQ(store.readDate(lf::InterestPaidAt), now);
    EXPECT_DOUBLE_EQ(store.readDate(lf::SettledTo), makeDate(2008, 8, 10));
    // The time limit was due: two years from now, time of day kept.
    EXPECT_DOUBLE_EQ(store.readDate(lf::TimeLimit), makeDateTime(2010, 8, 11, 10, 30, 0));
    EXPECT_EQ(store.readText(lf::RepayMemo),
              QStringLiteral("原贷金额：10000元\r\n     2008年8月11日   还本：500元    付息：20元"));
    // The journal holds GB-encoded bytes. Each line starts with CRLF, and interest is written
    // before principal.
    EXPECT_EQ(journalBytes(), toGb(QStringLiteral("\r\n2008年8月11日王五还利息20元; 还本金500元")));
    // The header record carries the day-interest stamp and the pending journal text. The text is
    // empty once the line is written.
    store.go(1);
    EXPECT_DOUBLE_EQ(store.readDate(lf::DayInterestAt), now);
    EXPECT_TRUE(store.readText(lf::RepayMemo).isEmpty());  // nothing pending

    CellStore cells;
    // Receipt cells are addressed row, column from 1. The name appears twice, and (6,6) holds the
    // balance after posting.
    writeReceipt(cells, r.receipt);
    EXPECT_EQ(cells.rowCount(), 6);
    EXPECT_EQ(cells.text(1, 3), QStringLiteral("2008年8月11日"));
    EXPECT_EQ(cells.text(3, 2), QStringLiteral("王五"));
    EXPECT_EQ(cells.text(3, 6), QStringLiteral("王五"));
    EXPECT_EQ(cells.text(4, 2), QStringLiteral("500"));
    EXPECT_EQ(cells.text(4, 6), QStringLiteral("5.1"));
    EXPECT_EQ(cells.text(5, 2), QStringLiteral("2008年1月1日"));
    EXPECT_EQ(cells.text(5, 4), QStringLiteral("2009年1月1日"));
    EXPECT_EQ(cells.text(5, 6), QStringLiteral("20"));
    // The settled date is shown exactly as typed, not reformatted.
    EXPECT_EQ(cells.text(6, 2), QStringLiteral("20080810"));
    EXPECT_EQ(cells.text(6, 6), QStringLiteral("9500"));
}

// The voucher of a new loan, written over a grid that still holds a
// receipt: only the voucher's cells are left.
TEST(LoanVoucher, CellsByRowAndColumnAndNothingOfAnEarlierReceipt)
{
    CellStore cells;
    // A receipt of 6 rows is written first, to show that the voucher clears it.
    writeReceipt(cells, {QStringLiteral("2008年8月11日"), QStringLiteral("王五"), QStringLiteral("500"),
                         QStringLiteral("5.1"), {}, {}, QStringLiteral("20"), QStringLiteral("20080810"),
                         QStringLiteral("9500")});
    writeLoanVoucher(cells, {QStringLiteral("2026年12月13日"), QStringLiteral("张三"), QStringLiteral("养殖"),
                             QStringLiteral("30000"), QStringLiteral("6.6"), QStringLiteral("2027年12月13日")});
    // 5 rows, not the receipt's 6: nothing of the receipt is left.
    EXPECT_EQ(cells.rowCount(), 5);
    EXPECT_EQ(cells.columnCount(), 6);
    const QString expected[5][6] = {
        {{}, {}, QStringLiteral("2026年12月13日"), {}, {}, {}},
        {},
        {QStringLiteral("借款人"), QStringLiteral("张三"), {}, {}, QStringLiteral("借款用途"), QStringLiteral("养殖")},
        {QStringLiteral("借款金额"), QStringLiteral("30000"), {}, {}, QStringLiteral("利率"), QStringLiteral("6.6")},
        {QStringLiteral("到期日期"), QStringLiteral("2027年12月13日"), {}, {}, {}, {}},
    };
    // Every cell is checked, the empty ones included.
    for (int r = 1; r <= 5; ++r)
        for (int c = 1; c <= 6; ++c)
            EXPECT_EQ(cells.text(r, c), expected[r - 1][c - 1]) << r << "," << c;
    for (int c = 1; c <= 6; ++c)
        EXPECT_EQ(cells.columnWidth(c), kReceiptColumnWidth);
}

TEST_F(Posting, AmountsKeepTheirTypedTextAndLinesFollowEachOther)
{
    const int rec = addLoan();
    // Interest only: no principal part in the line; then principal only.
    ASSERT_EQ(post(rec, {{}, QStringLiteral("12.50"), {}, QStringLiteral("2008年8月1日")}).kind, PostingKind::Money);
    ASSERT_EQ(post(rec, {QStringLiteral("300.0"), {}, {}, {}}).kind, PostingKind::Money);
    EXPECT_EQ(journalBytes(), toGb(QStringLiteral("\r\n2008年8月11日王五还利息12.50元"
                                                  "\r\n2008年8月11日王五还本金300.0元")));
    store.go(rec);
    EXPECT_EQ(store.readText(lf::RepayMemo), QStringLiteral("原贷金额：10000元"
                                                            "\r\n     2008年8月11日   还本：元    付息：12.50元"
                                                            "\r\n     2008年8月11日   还本：300.0元    付息：元"));
    // Second interest the same day adds up; in a later month it restarts.
    ASSERT_EQ(post(rec, {{}, QStringLiteral("7.5"), {}, QStringLiteral("20080811")}).kind, PostingKind::Money);
    store.go(rec);
    EXPECT_DOUBLE_EQ(store.readDouble(lf::MonthInterest), 20);
    EXPECT_DOUBLE_EQ(store.readDouble(lf::DayInterest), 20);
    // Moving to September makes interest restart at 4 and month principal at 100. The balance is
    // 10000 − 300 − 100 = 9600.
    now = makeDateTime(2008, 9, 1, 9, 0, 0);
    ASSERT_EQ(post(rec, {QStringLiteral("100"), QStringLiteral("4"), {}, QStringLiteral("20080831")}).kind,
              PostingKind::Money);
    store.go(rec);
    EXPECT_DOUBLE_EQ(store.readDouble(lf::MonthInterest), 4);
    EXPECT_DOUBLE_EQ(store.readDouble(lf::DayInterest), 4);
    EXPECT_DOUBLE_EQ(store.readDouble(lf::MonthPrincipal), 100);
    EXPECT_DOUBLE_EQ(store.readDouble(lf::Balance), 9600);
}

TEST_F(Posting, CollectionOnlyMovesTheTimeLimitFromItsDate)
{
    const int rec = addLoan();
    // A collection date of 2008-8-8 gives a time limit two years later, 2010-8-8. A note dated
    // today is added. No memo line and no journal line are written.
    const PostingResult r = post(rec, {{}, {}, QStringLiteral("20080808"), {}}, repay::Collection);
    EXPECT_EQ(r.kind, PostingKind::Collection);
    EXPECT_EQ(r.message, QStringLiteral("时效已调整"));
    store.go(rec);
    EXPECT_DOUBLE_EQ(store.readDate(lf::TimeLimit), makeDate(2010, 8, 8));
    EXPECT_EQ(store.readText(lf::Notes), QStringLiteral("\r\n已催收。 2008年8月11日"));
    EXPECT_TRUE(store.readText(lf::RepayMemo).isEmpty());
    EXPECT_TRUE(journalBytes().isEmpty());
}

TEST_F(Posting, ALaterTimeLimitStays)
{
    Loan l;
    // Three years past now, so it is not due and no posting moves it.
    l.timeLimit = makeDate(2011, 8, 11);  // three years ahead
    const int rec = addLoan(l);
    ASSERT_EQ(post(rec, {QStringLiteral("500"), {}, {}, {}}).kind, PostingKind::Money);
    store.go(rec);
    EXPECT_DOUBLE_EQ(store.readDate(lf::TimeLimit), makeDate(2011, 8, 11));
    // 29 February plus two years is 28 February.
    EXPECT_DOUBLE_EQ(addYears(makeDate(2008, 2, 29), 2), makeDate(2010, 2, 28));
}

TEST_F(Posting, WhatChangesNothing)
{
    const int rec = addLoan();
    store.go(rec);
    // Kept so the test can show that no case below moved the time limit.
    const DateTime limit = store.readDate(lf::TimeLimit);
    struct Case {
        const char *what;
        RepaymentEntry entry;
        PostingKind kind;
        const char *message;
    };
    // Each case gets one field wrong. "5OO" uses capital letters O. 10000.01 is just above the
    // 10000 balance. Day 40 does not exist. 2007-12-31 is a day before the loan date.
    const Case cases[] = {
        {"interest without a settled date", {{}, QStringLiteral("20"), {}, {}}, PostingKind::NeedSettledDate,
         "该户已付利息，请输入利息结止日期"},
        {"principal no number", {QStringLiteral("5OO"), {}, {}, {}}, PostingKind::Refused,
         "“还本”栏填写的不是数字,请重新填写"},
        {"negative interest", {{}, QStringLiteral("-3"), {}, QStringLiteral("20080810")}, PostingKind::Refused,
         "“结息”栏不能填写负数,请重新填写"},
        {"principal above the balance", {QStringLiteral("10000.01"), {}, {}, {}}, PostingKind::Refused,
         "还本金额10000.01元大于贷款余额10000元,请重新填写"},
        {"settled date no date", {{}, QStringLiteral("5"), {}, QStringLiteral("2008-8-40")}, PostingKind::Refused,
         "“利息结止日期”栏填写的不是日期,请按20080808格式填写"},
        {"collection before the loan", {{}, {}, QStringLiteral("20071231"), {}}, PostingKind::Refused,
         "“催收日或协议最后还款日期”栏的日期早于贷款日期,请重新填写"},
    };
    for (const Case &c : cases) {
        const PostingResult r = post(rec, c.entry);
        EXPECT_EQ(r.kind, c.kind) << c.what;
        EXPECT_EQ(r.message, QString::fromUtf8(c.message)) << c.what;
        // closes() is false for every one of these, unlike the empty entry in
        // SettledDateOnlyAndNothingAtAll.
        EXPECT_FALSE(r.closes()) << c.what;
    }
    store.go(rec);
    EXPECT_DOUBLE_EQ(store.readDouble(lf::Balance), 10000);
    EXPECT_DOUBLE_EQ(store.readDate(lf::TimeLimit), limit);
    EXPECT_TRUE(store.readText(lf::RepayMemo).isEmpty());
    EXPECT_TRUE(store.readText(lf::Notes).isEmpty());
    EXPECT_TRUE(journalBytes().isEmpty());
    store.go(1);
    // The header's day-interest stamp stays empty after refusals, but an empty entry still sets it
    // (see below).
    EXPECT_DOUBLE_EQ(store.readDate(lf::DayInterestAt), kEmptyDate);
}

TEST_F(Posting, SettledDateOnlyAndNothingAtAll)
{
    const int rec = addLoan();
    // A settled date alone only writes SettledTo. No memo line and no journal line follow.
    PostingResult r = post(rec, {{}, {}, {}, QStringLiteral("2008年6月30日")});
    EXPECT_EQ(r.kind, PostingKind::SettledOnly);
    EXPECT_EQ(r.message, QStringLiteral("已记录"));
    store.go(rec);
    EXPECT_DOUBLE_EQ(store.readDate(lf::SettledTo), makeDate(2008, 6, 30));
    EXPECT_TRUE(store.readText(lf::RepayMemo).isEmpty());
    // An empty entry gives Nothing and closes(). The header day stamp is set to now all the same.
    r = post(rec, {});
    EXPECT_EQ(r.kind, PostingKind::Nothing);
    EXPECT_EQ(r.title, QStringLiteral("抱歉："));
    EXPECT_EQ(r.message, QStringLiteral("不好意思，我什么也没做"));
    EXPECT_TRUE(r.closes());
    EXPECT_TRUE(journalBytes().isEmpty());
    store.go(1);
    EXPECT_DOUBLE_EQ(store.readDate(lf::DayInterestAt), now);  // the stamp runs anyway
}

TEST_F(Posting, InstalmentFields)
{
    Loan l;
    l.mortgage = QStringLiteral("是");
    l.instalment = QStringLiteral("2008年8月1日");
    const int rec = addLoan(l);
    // Boxes emptied before "确定": no money, no instalment marked paid.
    ASSERT_EQ(post(rec, {}, repay::FromSchedule).kind, PostingKind::Nothing);
    store.go(rec);
    EXPECT_EQ(store.readText(lf::InstalmentPaid), QStringLiteral("2008年8月1日"));
    // An instalment repaid from the schedule advances 第几期 only.
    ASSERT_EQ(post(rec, {QStringLiteral("800"), QStringLiteral("50"), {}, QStringLiteral("2008年9月1日")},
                   repay::FromSchedule)
                  .kind,
              PostingKind::Money);
    store.go(rec);
    EXPECT_EQ(store.readText(lf::InstalmentPaid), QStringLiteral("2008年9月1日"));
    EXPECT_TRUE(store.readText(lf::EarlyRestart).isEmpty());
    EXPECT_DOUBLE_EQ(store.readDouble(lf::Original), 0);
    // Any other posting restarts the schedule from there with the balance.
    ASSERT_EQ(post(rec, {QStringLiteral("1200"), {}, {}, {}}, repay::Principal).kind, PostingKind::Money);
    store.go(rec);
    EXPECT_DOUBLE_EQ(store.readDouble(lf::Original), 8000);
    EXPECT_EQ(store.readText(lf::EarlyRestart), QStringLiteral("2008年9月1日"));
}

TEST_F(Posting, PendingLineIsWrittenOnceAfterACrash)
{
    const int rec = addLoan();
    // before holds exactly one journal line, "…还本金1元".
    ASSERT_EQ(post(rec, {QStringLiteral("1"), {}, {}, {}}).kind, PostingKind::Money);
    const QByteArray before = journalBytes();
    const QString line = QStringLiteral("\r\n2008年8月11日王五还本金2元");
    // Sets up the state a crash would leave: the journal is cut to before plus what was already
    // written, and the header memo holds the pending text with the offset where the line begins.
    // The store then moves back to the loan, to check that finishPending returns to it.
    auto leavePending = [&](const QByteArray &alreadyWritten) {
        QFile f(journal->path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(before + alreadyWritten);
        f.close();
        store.go(1);
        ASSERT_TRUE(store.writeText(lf::RepayMemo, Journal::pendingText(before.size(), line)));
        store.go(rec);
    };
    const QByteArray whole = toGb(line);
    // Three states are tried: nothing written, 7 bytes written, the whole line written. Each must
    // end with exactly one copy of the line.
    for (const QByteArray &written : {QByteArray(), whole.left(7), whole}) {
        leavePending(written);
        ASSERT_TRUE(journal->finishPending(store));
        EXPECT_EQ(journalBytes(), before + whole) << written.size();
        EXPECT_EQ(store.recordNumber(), rec);
        // A second call finds nothing pending and adds nothing.
        ASSERT_TRUE(journal->finishPending(store));  // nothing left to do
        EXPECT_EQ(journalBytes(), before + whole);
    }
    // A line like the one before it is still written: the length tells.
    leavePending(QByteArray());
    // The pending line is the same text as the one before it. Only the offset, before.size(),
    // shows it is not yet written, so it is added, giving before + before.
    QFile f(journal->path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(before);
    f.close();
    store.go(1);
    store.writeText(lf::RepayMemo, Journal::pendingText(before.size(), QString::fromUtf8(
                                                                           "\r\n2008年8月11日王五还本金1元")));
    ASSERT_TRUE(journal->finishPending(store));
    EXPECT_EQ(journalBytes(), before + before);
}
