// Posting what the officer collected or did to one loan record: a principal
// repayment, an interest settlement, a new interest-settled date, a
// collection visit. One posting is one store transaction over the loan
// record and the header record (last-change stamp and the journal's pending
// line, see journal.h); the journal line is appended after the commit.
//
// The order of the changes: 止, 时 from the collection date, interest,
// principal, the history memo, the journal line, the instalment fields, the
// last-change stamp. Amounts are added as typed numbers, without rounding.
#pragma once

#include <QString>

#include "core/datetime.h"

namespace hsb {

class CellStore;
class Journal;
class RecordStore;

// Operation codes of the repayment window.
namespace repay {
enum : int {
    Collection = 77,       // "&T.通知催收"
    Interest = 88,         // "&J.结付利息", "归还利息"
    Principal = 99,        // "&H.归还本金", "归还本金"
    FromCalculator = 9991, // "开始还款记帐" of the interest calculator
    FromSchedule = 9291,   // "还款" of the instalment schedule
};
}

inline const QString kNoBorrowerMessage = QStringLiteral("您还未选中还款客户");
inline const QString kNeedSettledDateMessage = QStringLiteral("该户已付利息，请输入利息结止日期");
// Column width of the receipt and the loan voucher in the print grid (at
// 96 dots per inch): a date text, a name or an amount prints whole.
inline constexpr int kReceiptColumnWidth = 120;

// The captions of the repayment window's four boxes.
inline const QString kPrincipalBox = QStringLiteral("还本");
inline const QString kInterestBox = QStringLiteral("结息");
inline const QString kCollectionBox = QStringLiteral("催收日或协议最后还款日期");
inline const QString kSettledBox = QStringLiteral("利息结止日期");
inline const QString kCongratsTitle = QStringLiteral("恭喜：");
inline const QString kPostedMessage = QStringLiteral("记账结束");
inline const QString kTimeLimitMovedMessage = QStringLiteral("时效已调整");
inline const QString kRecordedMessage = QStringLiteral("已记录");
inline const QString kSorryTitle = QStringLiteral("抱歉：");
inline const QString kNothingDoneMessage = QStringLiteral("不好意思，我什么也没做");

// The four boxes of the repayment window, as typed.
struct RepaymentEntry {
    QString principal;   // "还本"
    QString interest;    // "结息"
    QString collection;  // "催收日或协议最后还款日期"
    QString settled;     // "利息结止日期"
};

// True when the time limit lies no more than 730 days after now: money
// posted then moves it to now + 2 years.
bool isTimeLimitDue(DateTime timeLimit, DateTime now);

// The receipt printed through the main window's print grid.
struct Receipt {
    QString date, name, principal, rate, loanDate, dueDate, interest, settled, balance;
};
// Writes the receipt into a table of 6 rows x 6 columns (cleared first).
void writeReceipt(CellStore &cells, const Receipt &r);

// The voucher printed through the same grid when a new loan is added with
// automatic printing: texts as they stand in the new record.
struct LoanVoucher {
    QString date, name, purpose, amount, rate, dueDate;
};
// Writes the voucher into a table of 5 rows x 6 columns, cleared first (the
// grid may still hold an earlier receipt): row 1 the date, row 3 the
// borrower and the purpose, row 4 the amount and the rate, row 5 the due
// date.
void writeLoanVoucher(CellStore &cells, const LoanVoucher &v);

struct PostingRequest {
    RepaymentEntry entry;
    int operation = 0;         // one of repay::
    bool timeLimitDue = false; // isTimeLimitDue() when the window opened
    DateTime now = kEmptyDate;
    QString instalmentDate;    // FromSchedule: the date text of the instalment repaid
};

enum class PostingKind {
    Money,            // principal and/or interest posted: "记账结束"
    Collection,       // a collection date only: "时效已调整"
    SettledOnly,      // only a new settled date: "已记录"
    Nothing,          // "不好意思，我什么也没做"
    NeedSettledDate,  // interest without a settled date: nothing changed
    Refused,          // an amount or date the posting cannot take: nothing changed
    Failed,           // the store refused: nothing changed
};

struct PostingResult {
    PostingKind kind = PostingKind::Failed;
    QString title;    // of the message box
    QString message;  // what the window shows
    QString box;      // the caption of the box a refusal names, else empty
    QString journalLine;  // empty when no money moved
    bool journalWritten = false;
    Receipt receipt;
    double balanceAfter = 0.0;
    // Whether the window closes (all but NeedSettledDate, Refused, Failed).
    bool closes() const
    {
        return kind == PostingKind::Money || kind == PostingKind::Collection || kind == PostingKind::SettledOnly
            || kind == PostingKind::Nothing;
    }
};

// Posts the entry to loan record `record` of the ledger (the current store).
// Any line left pending by an earlier crash is written to the journal first.
// The ledger's current record is `record` afterwards.
PostingResult postRepayment(RecordStore &ledger, const Journal &journal, int record, const PostingRequest &req);

}  // namespace hsb
