// The main window's commands for finding loans (the year/month and interval
// queries, the field lookup, the notes search) and for the survey notes.
#pragma once

namespace hsb {

struct AppContext;
class LedgerHost;

void wireFindCommands(LedgerHost &w);

// The notes commands, as the menu runs them.
void writeNotesCommand(LedgerHost &w);
void readNotesCommand(LedgerHost &w);

// The entry form as a lookup mask, over the current store; on "查    呀"
// the list of the lookup is shown.
void openLookupForm(LedgerHost &w);

// Whether a query or lookup now selects among the records of the list shown
// last (the result store is the current store) rather than the ledger.
bool searchesWithinResults(const AppContext &ctx);

}  // namespace hsb
