// The branch's view over several officers' ledgers: the ledger summary of
// each backup bundle, side by side, and their total.
//
// A bundle is checked and unpacked (stageBundle, the check a restore makes)
// into a private temporary folder and its ledger opened there read-only;
// nothing of any data folder is written. The live ledger is opened
// read-only as well; the subject table is grouped in memory, without the
// working copy the summary window sorts into the data folder.
//
// Amounts are carried in whole fen: each ledger's figures are rounded to
// the fen once, and the total column adds those fen, so it is the exact sum
// of the columns shown.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "lists/summary.h"

namespace hsb {

// One ledger's summary as one column of the view.
struct SummaryColumn {
    QString file;       // the bundle (empty for the live ledger)
    QString unitName;   // from the settings file that travels with the ledger
    DateTime date = kEmptyDate;  // the bundle's date
    QString name;       // the column's heading: unit name and date text
    LedgerSummary summary;       // amounts rounded to the fen
};

// The summary of the ledger hszb.kbt in `dataDir`, opened read-only with
// the ledger password. The unit name comes from the settings file beside it. Nothing when the ledger
// does not open (the reason in `problem`).
std::optional<SummaryColumn> summariseLedgerFolder(const QString &dataDir, DateTime now, QString *problem);

// Checks and unpacks the bundle file into a private temporary folder and
// summarises its ledger there. Nothing when the file cannot be read, is not
// whole or its ledger does not open (the reason in `problem`). The date is
// the one in the name the backup gives the bundle on the drive
// ("U盘备份" + date-time text + ".bf"), else the file's modification time.
std::optional<SummaryColumn> summariseBundle(const QString &file, DateTime now, QString *problem);

// The sum of the summaries: amounts added in fen, counts added, subject
// rows merged by subject.
LedgerSummary addSummaries(const std::vector<LedgerSummary> &parts);
// The summary with every amount rounded to the fen.
LedgerSummary roundedToFen(const LedgerSummary &s);

// The view as a table: headings ("项目", one per column, "合计") and one
// row per figure (label, then the values of each column and of the total,
// as number text). The subjects of all columns are listed, ascending.
struct SummaryTable {
    QStringList headings;
    std::vector<QStringList> rows;
};
SummaryTable consolidatedTable(const std::vector<SummaryColumn> &columns, const LedgerSummary &total);

}  // namespace hsb
