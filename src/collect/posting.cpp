/*
 * Checks and posts a repayment or collection entry against one loan record, and fills the receipt
 * and loan-voucher grids. postRepayment first finishes any journal line left pending. It then
 * validates the amounts and dates, gathers every field change into a vector indexed by field
 * number, and picks the kind of posting from which boxes were filled. The record change, the stamp
 * on the header record and the pending journal line are written in one store batch, and the line
 * is appended to the journal file only after the commit.
 */
#include "collect/posting.h"

#include <cmath>
#include <optional>
#include <vector>

#include "collect/journal.h"
#include "core/numbers.h"
#include "grid/cellstore.h"
#include "store/ledger.h"

namespace hsb {

namespace {


// Both year and month are compared, so March of one year never adds to March of another.
bool sameMonth(DateTime a, DateTime b) { return yearOf(a) == yearOf(b) && monthOf(a) == monthOf(b); }
bool sameDay(DateTime a, DateTime b) { return datePart(a) == datePart(b); }

// A refusal carries the message and the name of the box at fault; every refusal comes back before
// the batch opens, so nothing has been written.
PostingResult refused(const QString &message, const QString &box)
{
    PostingResult r;
    r.kind = PostingKind::Refused;
    r.title = QStringLiteral("警告：");
    r.message = message;
    r.box = box;
    return r;
}

// An amount box: empty, or a number that is not negative.
std::optional<QString> checkAmount(const QString &text, const QString &box)
{
    // An empty box means no entry, not an error.
    if (text.isEmpty())
        return std::nullopt;
    const auto v = readTypedNumber(text);
    if (!v)
        return QStringLiteral("“") + box + QStringLiteral("”栏填写的不是数字,请重新填写");
    if (*v < 0)
        return QStringLiteral("“") + box + QStringLiteral("”栏不能填写负数,请重新填写");
    return std::nullopt;
}

// A date box: empty, or a date not before the loan date.
std::optional<QString> checkDate(const QString &text, const QString &box, DateTime loanDate, DateTime &out)
{
    out = kEmptyDate;
    if (text.isEmpty())
        return std::nullopt;
    // A text that parses to the empty date counts as no date.
    if (!tryParseDate(text, out) || isEmptyDate(out))
        return QStringLiteral("“") + box + QStringLiteral("”栏填写的不是日期,请按20080808格式填写");
    // Only day parts are compared, so a date on the loan day passes whatever its time; with no
    // loan date there is no lower bound.
    if (!isEmptyDate(loanDate) && datePart(out) < datePart(loanDate))
        return QStringLiteral("“") + box + QStringLiteral("”栏的日期早于贷款日期,请重新填写");
    return std::nullopt;
}

}  // namespace

bool isTimeLimitDue(DateTime timeLimit, DateTime now)
{
    // Applies the same test as step 2 of postRepayment, here to the current moment instead of a
    // collection date.
    return diffDays(now, timeLimit) + 730 >= 0;
}

void writeReceipt(CellStore &cells, const Receipt &r)
{
    // Clearing and resizing first means nothing from an earlier receipt stays in the grid.
    cells.clear();
    cells.setSize(6, 6);
    // Wide enough for a date text such as 2026年12月13日 on paper.
    cells.setColumnWidth(1, 6, kReceiptColumnWidth);
    cells.setText(1, 3, r.date);
    cells.setText(2, 3, QStringLiteral("还 款 凭 证"));
    // Four rows of six cells go into grid rows 3 to 6, columns 1 to 6; the empty entries blank the
    // cells they fall on.
    const QString rows[][6] = {
        {QStringLiteral("借款人"), r.name, {}, {}, QStringLiteral("还款人"), r.name},
        {QStringLiteral("还款金额"), r.principal, {}, {}, QStringLiteral("利率"), r.rate},
        {QStringLiteral("借款日期"), r.loanDate, QStringLiteral("到期日期"), r.dueDate, QStringLiteral("利息金额"),
         r.interest},
        {QStringLiteral("利息结止"), r.settled, {}, {}, QStringLiteral("尚欠本金"), r.balance},
    };
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 6; ++c)
            cells.setText(3 + i, c + 1, rows[i][c]);
}

void writeLoanVoucher(CellStore &cells, const LoanVoucher &v)
{
    cells.clear();
    cells.setSize(5, 6);
    cells.setText(3, 1, QStringLiteral("借款人"));
    cells.setText(3, 2, v.name);
    cells.setText(3, 5, QStringLiteral("借款用途"));
    cells.setText(3, 6, v.purpose);
    cells.setText(1, 3, v.date);
    cells.setText(4, 1, QStringLiteral("借款金额"));
    cells.setText(4, 2, v.amount);
    cells.setText(4, 5, QStringLiteral("利率"));
    cells.setText(4, 6, v.rate);
    cells.setText(5, 1, QStringLiteral("到期日期"));
    cells.setText(5, 2, v.dueDate);
    cells.setColumnWidth(1, 6, kReceiptColumnWidth);  // the dates print whole
}

PostingResult postRepayment(RecordStore &ledger, const Journal &journal, int record, const PostingRequest &req)
{
    PostingResult res;
    const RepaymentEntry &e = req.entry;
    // A box counts as given whenever its text is not empty; which boxes are given decides the kind
    // of posting further down.
    const bool givenP = !e.principal.isEmpty();
    const bool givenI = !e.interest.isEmpty();
    const bool givenC = !e.collection.isEmpty();
    const bool givenT = !e.settled.isEmpty();

    // This is checked before the ledger is touched: interest paid needs the date it is settled to.
    if (!givenT && givenI) {
        res.kind = PostingKind::NeedSettledDate;
        res.message = kNeedSettledDateMessage;
        return res;
    }
    // A line an earlier run could not finish goes first: the slot holds one.
    if (!journal.finishPending(ledger) || !ledger.go(record) || !loanIsCurrent(ledger)) {
        // finishPending moves to record 1 and back, so the record is chosen again after it, and it
        // must still be a current loan.
        res.message = QStringLiteral("记账失败: ") + ledger.lastErrorText();
        return res;
    }

    const double balance = ledger.readDouble(lf::Balance);
    const DateTime loanDate = ledger.readDate(lf::LoanDate);
    if (auto m = checkAmount(e.principal, kPrincipalBox))
        return refused(*m, kPrincipalBox);
    if (auto m = checkAmount(e.interest, kInterestBox))
        return refused(*m, kInterestBox);
    const double P = readNumber(e.principal);
    const double I = readNumber(e.interest);
    // More principal than the balance is refused, and the message repeats the amount exactly as
    // typed.
    if (greater(P, balance))
        return refused(QStringLiteral("还本金额") + e.principal + QStringLiteral("元大于贷款余额")
                       + moneyText(balance) + QStringLiteral("元,请重新填写"),
                       kPrincipalBox);
    DateTime C = kEmptyDate, T = kEmptyDate;
    if (auto m = checkDate(e.collection, kCollectionBox, loanDate, C))
        return refused(*m, kCollectionBox);
    if (auto m = checkDate(e.settled, kSettledBox, loanDate, T))
        return refused(*m, kSettledBox);

    const DateTime now = req.now;
    const QString today = dateText(now);
    const QString name = ledger.readText(lf::Name);
    // set puts a value in slot field − 1; a slot left empty carries no new value for its field.
    std::vector<std::optional<Value>> v(lf::Count);
    auto set = [&](int field, Value val) { v[size_t(field - 1)] = std::move(val); };

    // 1. The new interest-settled date.
    if (givenT)
        set(lf::SettledTo, Value::ofDate(T));
    // 2. A collection date moves a near time limit to two years after it.
    DateTime timeLimit = ledger.readDate(lf::TimeLimit);
    // The time limit is read here, before steps 3 and 4. When req.timeLimitDue holds they set it
    // again to now plus two years, and the later set wins.
    if (givenC && diffDays(C, timeLimit) + 730 >= 0) {
        timeLimit = addYears(C, 2);
        set(lf::TimeLimit, Value::ofDate(timeLimit));
    }
    QString memo = ledger.readText(lf::RepayMemo);
    const QString memoBefore = memo;
    // The memo is opened only once, so the first money posting on a loan starts it with the
    // balance held before that posting.
    auto openMemo = [&] {
        if (memo.isEmpty())
            memo = QStringLiteral("原贷金额：") + moneyText(balance) + QStringLiteral("元");
    };
    // What a payment of interest and a payment of principal share: the year
    // total, the time limit when it is due, and the month and day figures,
    // each restarting when its date key is not this month or today.
    auto addToFigures = [&](double amount, int yearField, int monthField, int monthAtField, int dayField,
                            int dayAtField) {
        set(yearField, Value::ofDouble(ledger.readDouble(yearField) + amount));
        if (req.timeLimitDue)
            set(lf::TimeLimit, Value::ofDate(addYears(now, 2)));
        // Example: a month total of 500 keyed to an earlier day of this month plus a payment of
        // 200 gives 700; if keyed to last month it gives 200. The day figure works the same way
        // per day.
        const DateTime monthAt = ledger.readDate(monthAtField);
        set(monthField,
            Value::ofDouble(sameMonth(monthAt, now) ? amount + ledger.readDouble(monthField) : amount));
        set(monthAtField, Value::ofDate(now));
        const DateTime dayAt = ledger.readDate(dayAtField);
        set(dayField, Value::ofDouble(sameDay(dayAt, now) ? amount + ledger.readDouble(dayField) : amount));
        set(dayAtField, Value::ofDate(now));
    };
    // 3. Interest.
    if (givenI) {
        openMemo();
        set(lf::InterestPaid, Value::ofDouble(ledger.readDouble(lf::InterestPaid) + I));
        addToFigures(I, lf::YearInterest, lf::MonthInterest, lf::InterestPaidAt, lf::DayInterest, lf::DayInterestAt);
    }
    // 4. Principal.
    double balanceAfter = balance;
    if (givenP) {
        openMemo();
        // With both interest and principal given, each feeds its own figures, but the memo gets
        // one line and the journal one line.
        balanceAfter = balance - P;
        set(lf::Balance, Value::ofDouble(balanceAfter));
        addToFigures(P, lf::YearPrincipal, lf::MonthPrincipal, lf::RepaidAt, lf::DayPrincipal, lf::DayPrincipalAt);
    }
    const bool money = givenP || givenI;
    // 5./6. The history memo, or the collection note.
    if (money) {
        // The amounts go in as typed, so an empty box leaves "元" with nothing before it.
        memo += QStringLiteral("\r\n     ") + today + QStringLiteral("   还本：") + e.principal
            + QStringLiteral("元    付息：") + e.interest + QStringLiteral("元");
        res.kind = PostingKind::Money;
        res.title = kCongratsTitle;
        res.message = kPostedMessage;
        // Only a money posting has a journal line; every other kind leaves it empty, so no pending
        // slot is written for it.
        res.journalLine = journalLine(today, name, e.principal, e.interest);
    } else if (givenC) {
        set(lf::Notes,
            Value::ofMemo(ledger.readText(lf::Notes) + QStringLiteral("\r\n已催收。 ") + today));
        res.kind = PostingKind::Collection;
        res.title = kCongratsTitle;
        res.message = kTimeLimitMovedMessage;
    } else if (givenT) {
        res.kind = PostingKind::SettledOnly;
        res.message = kRecordedMessage;
    } else {
        res.kind = PostingKind::Nothing;
        res.title = kSorryTitle;
        res.message = kNothingDoneMessage;
    }
    // The memo is written only when it changed, so collection and settled-only postings leave it
    // out of the change.
    if (memo != memoBefore)
        set(lf::RepayMemo, Value::ofMemo(memo));
    // 10. Instalment loans: a repaid instalment advances 第几期; any other
    // posting restarts the schedule from the last paid instalment with the
    // balance left.
    if (isInstalmentLoan(ledger)) {
        // A schedule posting with money records that instalment's date as paid, and one without
        // money changes neither field. Any other operation makes the balance after posting the new
        // Original and restarts from the last paid instalment.
        if (req.operation == repay::FromSchedule) {
            if (money)
                set(lf::InstalmentPaid, Value::ofText(req.instalmentDate));
        } else {
            set(lf::Original, Value::ofDouble(balanceAfter));
            set(lf::EarlyRestart, Value::ofText(ledger.readText(lf::InstalmentPaid)));
        }
    }

    // The receipt shows the amounts and the settled date as typed, with the balance after posting;
    // the rate passes through float before floatText.
    res.receipt = Receipt{today,
                          name,
                          e.principal,
                          floatText(float(ledger.readDouble(lf::Rate))),
                          dateText(loanDate),
                          dateText(ledger.readDate(lf::DueDate)),
                          e.interest,
                          e.settled,
                          moneyText(balanceAfter)};
    res.balanceAfter = balanceAfter;

    // One transaction: the record, the last-change stamp (11.) and the
    // journal line waiting in the pending slot.
    const qint64 offset = journal.size();
    // The journal length was read before the batch opened; finishPending later checks the file
    // against that offset.
    RecordStore::Batch batch(ledger);
    // Every failure rolls back the whole batch and returns a fresh result holding only the store's
    // error text, so the receipt and kind built above are dropped.
    auto fail = [&] {
        batch.rollback();
        ledger.go(record);
        PostingResult f;
        f.message = QStringLiteral("记账失败: ") + ledger.lastErrorText();
        return f;
    };
    if (!batch.ok())
        return fail();
    if (!ledger.go(record) || !ledger.modify(v))
        return fail();
    // Record 1 is the header: the current moment goes into its DayInterestAt field, and its
    // RepayMemo field is the pending slot.
    if (!ledger.go(1) || !ledger.writeDate(lf::DayInterestAt, now))
        return fail();
    if (!res.journalLine.isEmpty()
        && !ledger.writeText(lf::RepayMemo, Journal::pendingText(offset, res.journalLine)))
        return fail();
    // A failed commit is rolled back as well, so neither the record nor the slot changes and no
    // line reaches the file.
    if (!batch.commit())
        return fail();
    // The posting is in the ledger; now the file, then the slot is emptied.
    res.journalWritten = res.journalLine.isEmpty() || journal.finishPending(ledger);
    // If journalWritten is false, the line stays in the slot for the next posting or start-up, and
    // the posting itself stands.
    ledger.go(record);
    return res;
}

}  // namespace hsb
