// The loan ledger (hszb.kbt + hszb.edt) and the settings file (daik.kbt):
// their field lists, the header record, opening, creation and upgrade.
#pragma once

#include <QString>

#include "core/datafiles.h"
#include "store/recordstore.h"

namespace hsb {

// Field numbers of a loan record.
namespace lf {
enum : int {
    Name = 1,            // 名
    Address = 2,         // 址 (in the header record: the password piece)
    Balance = 3,         // 金
    LoanDate = 4,        // 借
    DueDate = 5,         // 到
    TimeLimit = 6,       // 时
    InterestPaid = 7,    // 息
    SettledTo = 8,       // 止
    Account = 9,         // 科
    Class5 = 10,         // 类
    Forecast = 11,       // jl
    YearPrincipal = 12,  // b
    RepayMemo = 13,      // 备
    YearInterest = 14,   // x
    Remark = 15,         // 备2
    Notes = 16,          // 笔记 (in the header record: the blacklist)
    FollowUp = 17,       // 约
    Method = 18,         // 式
    Guarantee = 19,      // 保
    Manager = 20,        // 管
    RepaidAt = 21,       // 还时
    MonthPrincipal = 22, // b2
    MonthInterest = 23,  // x2
    InterestPaidAt = 24, // 还息时
    Extension = 25,      // 展期
    Industry = 26,       // 行
    Kind = 27,           // 种
    Nature = 28,         // 性
    Assets = 29,         // 产
    IdNumber = 30,       // 身号
    Purpose = 31,        // 用途
    DayPrincipal = 32,   // 本日本
    DayPrincipalAt = 33, // 本日
    DayInterest = 34,    // 本日息
    DayInterestAt = 35,  // 本息日 (in the header record: the last change)
    Phone = 36,          // 电话
    Rate = 37,           // 利率
    Class4 = 38,         // 旧类
    Photo1 = 39,         // 相片1
    Photo2 = 40,         // 相片2
    RateTable = 41,      // sjy
    Mortgage = 42,       // 按揭
    Original = 43,       // 原金
    RepayMethod = 44,    // 还款方式
    InstalmentPaid = 45, // 第几期
    EarlyRestart = 46,   // 提前还日
    Count = 46
};
}  // namespace lf

// Fields of the settings record.
namespace sf {
enum : int { Password = 1, UnitName = 2, AutoPrint = 3 };
}

const FieldList &ledgerFieldList();
const FieldList &settingsFieldList();


enum class LedgerOpen {
    Opened,
    NotFound,
    Locked,       // open in another program or window
    NotAStore,    // neither a store nor an enciphered store; left untouched
    WrongPassword,
    Failed,
};

// Opens DataDir/hszb.kbt as "hszb", undoing the whole-file cipher when the
// file (or its companion) holds an enciphered store. A file that deciphers
// to no store is left as it is and reported as NotAStore. An unprotected
// store is opened and given the ledger password.
LedgerOpen openLedger(RecordStore &store, const QString &dataDir);
// The normal open: exclusive, with the ledger password.
LedgerOpen openLedgerNormally(RecordStore &store, const QString &dataDir);

enum class LedgerReady { Ready, CreateFailed, Failed };
// Run after the normal open, given its result: when the ledger is missing or
// has fewer fields than the current list, builds hszb2 with the current fields, a
// blank header record and every loan of the old ledger (matched by field
// name), then puts it in place of hszb and opens it normally. The old file
// pair stays whole until the new one is complete. A ledger that exists but
// did not open (in use, damaged) is never rebuilt: Failed.
LedgerReady ensureLedgerCurrent(RecordStore &store, const QString &dataDir, LedgerOpen normalOpen);

// Finishes a replacement of the pair target by the pair tmp (x2.kbt/x2.edt)
// that a crash cut short: the store's own switch marker beside target, and
// the marker "<tmp>.commit" that earlier versions of this program wrote.
// Without a marker the target pair is never touched.
void recoverStorePair(const QString &tmpMain, const QString &targetMain);

// Creates the settings file (one blank record) when missing.
bool ensureSettingsFile(RecordStore &store, const QString &dataDir);

// Record 1 of the ledger is its header (password piece, blacklist, last
// change); the loans are the records from 2 on.
// A loan record is current: not the header, not before the first or after
// the last record.
bool loanIsCurrent(const RecordStore &st);
// A loan record with a borrower's name is current: what a command for one
// borrower (repayment, interest, notes, a document) needs.
bool namedLoanIsCurrent(const RecordStore &st);

// An instalment loan has "是" in `按揭`; any other text (empty, "否") is not.
inline const QString kInstalmentMark = QStringLiteral("是");
bool isInstalmentLoan(const QString &mortgage);
// The current record is an instalment loan.
bool isInstalmentLoan(const RecordStore &st);

// Stamps the last-change time (field 本息日 of the header record) and goes
// back to the record that was current.
bool stampLastChange(RecordStore &store, DateTime when);

}  // namespace hsb
