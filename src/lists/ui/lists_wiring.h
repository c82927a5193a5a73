// The list, sort, report and summary commands of the main window's menus.
#pragma once

namespace hsb {

class MainWindow;
struct ListDef;

// Hands the main window its list commands (called from wireSubsystems).
void wireListsCommands(MainWindow &main);

// Runs one list command: the refresh its options ask for, the text view,
// the list file, the list window (modal), and what follows its closing.
// Other list commands (the date and interval queries) show their lists
// through this too.
void showList(MainWindow &main, const ListDef &def);

// The text reports and the ledger summary, shown in the main window's text
// area.
void showSettlementReport(MainWindow &main, int which);
void showRepaymentHistory(MainWindow &main);
void showJournal(MainWindow &main);
void showLedgerSummary(MainWindow &main);

}  // namespace hsb
