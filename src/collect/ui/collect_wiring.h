// The collecting commands of the main window: repayment posting, the
// interest calculator's hand-over, instalment schedules, collection notices
// and certificates, and printing the text view.
#pragma once

#include <QStringList>

#include "collect/notices.h"
#include "collect/ui/repaymentwindow.h"

class QPrinter;

namespace hsb {

class LedgerHost;

// Gives the main window's menu items of this subsystem their commands.
void wireCollectCommands(LedgerHost &mw);

// The commands, callable from other windows and tests.
namespace collect {
// The borrower shown, when there is one and the ledger (not a list) is
// shown; otherwise says so (or returns to the ledger) and gives 0.
int borrowerForCommand(LedgerHost &mw);
// Opens the repayment window modal for `record` with operation `op`; after
// a posting the main window returns to the ledger at that borrower.
void openRepayment(LedgerHost &mw, int op, int record, const RepaymentPrefill &prefill = {});
// "&H.归还本金": an instalment loan first asks whether this is an early
// repayment (the calculator) or the monthly instalment (the schedule).
void repayPrincipal(LedgerHost &mw);
// The interest calculator for the borrower shown, and what it hands over.
void openCalculator(LedgerHost &mw);
// "&0.按揭还款" (calculator = false) and "&$.按揭计算" (true).
void openMortgage(LedgerHost &mw, bool calculator);
// Notices and certificates in the main window's text view: "&1.一户" (the
// interest variant, `withInterest`, when the calculator ended asking for
// it), "&2.多户" and its "下 一 页" (paging through `run`, which the
// wiring keeps), "&K.还款证明". Each document carries the file name it
// offers when printed to a file ("催收通知书_张三_20261213").
void noticeOne(LedgerHost &mw, bool withInterest = false);
void noticeRun(LedgerHost &mw, NoticeRun &run);
void nextNoticePage(LedgerHost &mw, NoticeRun &run);
void certificate(LedgerHost &mw);
// "&O.打印开始": the text of the text view to the printer.
bool printText(LedgerHost &mw);
// The lines of a text drawn on the printer's pages; a copy of a notice or
// certificate is never cut across pages unless it is longer than a page.
bool paintText(QPrinter &printer, const QString &text);
// The text cut into its copies: each copy starts at the blank lines above
// a "催收通知书" or "还款证明" title line; text before the first title
// belongs to the first copy.
QList<QStringList> documentCopies(const QString &text);
}  // namespace collect

}  // namespace hsb
