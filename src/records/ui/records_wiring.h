// The loan-record commands of the main window's menus and of its pop-up
// menu: new loan, insert in front of a borrower, modify one or many, delete,
// and the blacklist.
#pragma once

namespace hsb {

class LedgerHost;
struct EntryHost;

void wireRecordsCommands(LedgerHost &w);

// What the entry form needs of the host: its refresh, the village
// registration, the print grid and the record it comes back to.
EntryHost entryHostFor(LedgerHost &w);

}  // namespace hsb
