// The admin tool's list command: builds a list as its menu command does and
// prints what the list window shows as JSON, optionally writing the
// spreadsheet export too; and the summary command over the live ledger or
// over several bundles.
#pragma once

#include <functional>
#include <optional>

#include "core/admincommand.h"
#include "core/datetime.h"
#include "lists/standardlists.h"

namespace hsb {
class CellStore;
class Clock;
}

namespace hsb::admin {

// hesuibu-admin list NAME [--sort K] [--xls FILE] [--pdf FILE]
int cmdList(const Args &a, QTextStream &out, QTextStream &err);
// The list `listOf` gives over the open ledger (nothing: it has said why on
// err), built as the list command builds it and printed as JSON, with the
// command's --xls and --pdf. The list is built at `now`; the ledger opens
// with `clock`. Commands that select by the ledger's own fields (the finding
// queries) make their list here.
using LedgerListDef = std::function<std::optional<ListDef>(const RecordStore &ledger, QTextStream &err)>;
int printLedgerList(const Args &a, QTextStream &out, QTextStream &err, const Clock &clock, DateTime now,
                    const LedgerListDef &listOf);
// A list's table as the list command prints it: the compact JSON object
// {"headings":[…],"rows":[[…],…],"totals":[…]} (heading row, record rows,
// totals row), written a row at a time.
void writeListJson(QTextStream &out, const CellStore &cells);

// hesuibu-admin summary [BUNDLE…] [--xls FILE] [--today DATE]: the ledger
// summary of the live ledger, or of each bundle side by side with their
// total.
int cmdSummary(const Args &a, QTextStream &out, QTextStream &err);
// Writes a list's cells to a PDF file as the list window prints them, with
// the unit name, the list's name and the day on its title line. Printing
// needs QtGui, which this floor does not link: the admin program installs
// the writer; without one --pdf is refused.
using ListPdfWriter = std::function<bool(const CellStore &cells, const QString &unitName,
                                         const QString &listTitle, DateTime today, const QString &file)>;
ListPdfWriter &listPdfWriter();

}  // namespace hsb::admin
