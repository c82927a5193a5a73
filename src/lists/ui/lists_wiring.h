// The list, sort, report and summary commands of the main window's menus.
#pragma once

namespace hsb {

class LedgerHost;
struct ListDef;

// Hands the main window its list commands (called from wireSubsystems).
void wireListsCommands(LedgerHost &main);

// Runs one list command: the refresh its options ask for, the text view,
// the list file, the list window (modal), and what follows its closing.
// Other list commands (the date and interval queries) show their lists
// through this too.
void showList(LedgerHost &main, const ListDef &def);

// The text reports and the ledger summary, shown in the main window's text
// area.
void showSettlementReport(LedgerHost &main, int which);
void showRepaymentHistory(LedgerHost &main);
void showJournal(LedgerHost &main);
void showLedgerSummary(LedgerHost &main);

}  // namespace hsb
