/*
 * Carries out the administrator tool's command line: run shows the usage, parses the arguments
 * into Args, finds the command's function by name in a table, calls it and clears away working
 * stores after the commands that make them. cmdInit prepares the data folder in a fixed order: the
 * folder, then the settings file, then the ledger if no ledger file exists yet.
 */
#include "app/admin.h"

#include <QDir>
#include <QFile>
#include <optional>
#include <utility>

#include "collect/admin_collect.h"
#include "core/paths.h"
#include "find/admin_find.h"
#include "interest/admin_interest.h"
#include "safety/admin_backup.h"
#include "lists/admin_lists.h"
#include "lists/workingstores.h"
#include "safety/admin_safety.h"
#include "store/admin_store.h"
#include "store/ledger.h"

namespace hsb::admin {

namespace {

// Printed on request, after an argument error and for an unknown command.
const char *kUsage =
    "usage: hesuibu-admin COMMAND [--data-dir DIR] ...\n"
    "  init                          create the settings file and the ledger where missing\n"
    "  dump FILE                     print a record-store file as JSON\n"
    "  import CSV                    append loans to the ledger from a UTF-8 CSV file\n"
    "  pack IN OUT | unpack IN OUT   the packed-block format\n"
    "  encipher IN OUT [--key K] | decipher IN OUT [--key K]   the whole-file cipher\n"
    "  backup [--to DIR]             write the backup bundle to the removable drive (or DIR), read back\n"
    "  verify BUNDLE                 say whether a bundle is whole and would restore (exit 1 if not)\n"
    "  restore BUNDLE                restore a bundle into the data folder (the program must be closed)\n"
    "  interest --rule individual|collective --principal P --rate R --from DATE --to DATE\n"
    "  rate-interest --rule individual|collective --balance B --rate R0 --settled DATE --today DATE\n"
    "                --rates DATE=RATE,... [--segments]   with --segments, each segment and the totals\n"
    "  statement --record N [--today DATE]   the rate-table interest of loan N, segment by segment\n"
    "  schedule --method 等额本息|等额本金 --principal P --rate R --months N --start YYYYMMDD\n"
    "  list NAME [--xls FILE] [--pdf FILE] | list --sort K [...]   a list as the list window shows it, as JSON;\n"
    "                                --pdf also prints it to a PDF file as the print preview lays it out\n"
    "  list --year-month KIND --year Y [--month M] | list --interval KIND --from A --to B\n"
    "       [--and-from C --and-to D]   the date and interval queries over the ledger, as JSON\n"
    "  summary [BUNDLE...] [--xls FILE] [--today DATE]   the ledger summary as JSON: of the live ledger, or of\n"
    "       each backup bundle (checked, opened read-only in a private temporary folder) with their total\n";

// Every command and the function that carries it out.
const std::pair<const char *, Command> kCommands[] = {
    {"init", cmdInit},
    {"dump", cmdDump},
    {"import", cmdImport},
    {"pack", cmdBytes},
    {"unpack", cmdBytes},
    {"encipher", cmdBytes},
    {"decipher", cmdBytes},
    {"backup", cmdBackup},
    {"verify", cmdVerify},
    {"restore", cmdRestore},
    {"interest", cmdInterest},
    {"rate-interest", cmdRateInterest},
    {"statement", cmdStatement},
    {"schedule", cmdSchedule},
    {"list", cmdListOrQuery},
    {"summary", cmdSummary},
};

}  // namespace

int run(const QStringList &argv, QTextStream &out, QTextStream &err)
{
    // A help flag anywhere in argv, or help as the command, prints the usage to out and returns 0;
    // an empty argv prints it to err and returns 1.
    if (argv.isEmpty() || argv.contains(QLatin1String("--help")) || argv.contains(QLatin1String("-h"))
        || argv.first() == QLatin1String("help")) {
        (argv.isEmpty() ? err : out) << kUsage;
        return argv.isEmpty() ? 1 : 0;
    }
    Args a;
    QString error;
    // A parse error prints the parser's message and the usage and returns 1 before any command
    // runs.
    if (!parseArgs(argv, a, error)) {
        err << error << "\n" << kUsage;
        return 1;
    }
    // Names are compared exactly and the first match runs, so pack, unpack, encipher and decipher
    // can all share cmdBytes; the command's code is returned as it is.
    for (const auto &[name, command] : kCommands) {
        if (a.command != QLatin1String(name))
            continue;
        // Lists, sorts and the summary make working stores in the data
        // folder: they go when the command ends.
        const bool makesWorkingStores = a.command == QLatin1String("list") || a.command == QLatin1String("summary");
        // The sweep object is made before the command runs and swept after it, whatever code the
        // command returns.
        std::optional<WorkingStoreSweep> sweep;
        if (makesWorkingStores)
            sweep.emplace(a.dataDir);
        const int rc = command(a, out, err);
        if (sweep)
            sweep->sweep();
        return rc;
    }
    err << "unknown command: " << a.command << "\n" << kUsage;
    return 1;
}

int cmdInit(const Args &a, QTextStream &out, QTextStream &err)
{
    // Each step returns 1 at its first failure, with a message naming what could not be made.
    if (!makeDataDir(a.dataDir)) {
        err << "cannot create the data folder " << a.dataDir << "\n";
        return 1;
    }
    RecordStore store;
    // The settings file is ensured even when the ledger already exists, so init creates a missing
    // settings file beside an existing ledger.
    if (!ensureSettingsFile(store, a.dataDir)) {
        err << "cannot create the settings file: " << store.lastErrorText() << "\n";
        return 1;
    }
    const QString ledger = dataPath(a.dataDir, QString::fromLatin1(kLedgerFile));
    // An existing ledger is left untouched and counts as success.
    if (QFile::exists(ledger)) {
        out << "ledger exists: " << ledger << "\n";
        return 0;
    }
    // NotFound is passed because the check above found no ledger file; any result other than Ready
    // is a failure.
    if (ensureLedgerCurrent(store, a.dataDir, LedgerOpen::NotFound) != LedgerReady::Ready) {
        err << "cannot create the ledger: " << store.lastErrorText() << "\n";
        return 1;
    }
    store.closeAll();
    out << "created " << ledger << "\n";
    return 0;
}

}  // namespace hsb::admin
