// The loan-record commands of the main window's menus and of its pop-up
// menu: new loan, insert in front of a borrower, modify one or many, delete,
// and the blacklist.
#pragma once

namespace hsb {

class LedgerHost;

void wireRecordsCommands(LedgerHost &w);

}  // namespace hsb
