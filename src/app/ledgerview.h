// What the main window shows of the ledger: the ledger itself, a list
// made from it, or a list searched within the records of a shown list,
// and the borrower it comes back to. The main window owns it; the commands
// read it to know whether they must bring the ledger back first, and the
// main window's refresh sets it back to the ledger at the current record.
#pragma once

namespace hsb {

enum class Showing { Ledger, List, WithinResults };

struct LedgerView {
    Showing showing = Showing::Ledger;
    // The record the main window shows after a refresh; 169 at start-up
    // (beyond a new ledger: no borrower is current).
    int currentRecord = 169;

    // A list was shown since the last refresh: another store may be
    // current and the ledger must be opened again before a ledger command.
    bool listShown() const { return showing != Showing::Ledger; }
};

}  // namespace hsb
