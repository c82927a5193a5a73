// Backups to a removable drive and their restore, restore to the state of a
// past day, and the ledger pair in the form the data folder keeps it.
//
// The live ledger keeps its password throughout a backup: the bundle's
// unprotected copy is made from a copy of the ledger pair. A restore checks
// the whole bundle (or day copy) in a staging folder before anything of the
// data folder changes, and then puts the files in place in one step (see
// fileswap.h), the ledger pair last.
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <functional>
#include <optional>

#include "core/datetime.h"
#include "safety/bundle.h"

namespace hsb {

class RecordStore;

// Reports how far a long operation is: percent 0..100 and what it is doing.
using Progress = std::function<void(int percent, const QString &stage)>;

// Closes every store for the life of the object and then opens the ledger
// again the normal way, at the record that was current (or record 1).
class LedgerPause {
public:
    LedgerPause(RecordStore &store, const QString &dataDir);
    ~LedgerPause();
    LedgerPause(const LedgerPause &) = delete;
    LedgerPause &operator=(const LedgerPause &) = delete;
    // Opens the ledger now (instead of at the end); true when it is open.
    bool reopen();

private:
    RecordStore &store_;
    QString dataDir_;
    int record_ = 1;
    bool wasOpen_ = false;
    bool done_ = false;
};

// ---- the ledger pair ----

enum class LedgerForm { Plain, Protected, Enciphered };

struct PreparedLedger {
    bool ok = false;
    LedgerForm form = LedgerForm::Plain;
    int fields = 0;
    int records = 0;  // the header record included
    QString problem;
};
// Brings the closed store pair `mainFile` (+ companion) into the form the
// data folder keeps: enciphered files are deciphered with the file key, and
// the store ends protected with the ledger password. Fails (leaving the
// files in any state) when the pair is no store, is protected with another
// password, or fails the engine's full integrity check (both files).
PreparedLedger prepareLedgerPair(const QString &mainFile);

// ---- backup ----

struct BackupOutcome {
    bool written = false;   // the bundle exists (in the data folder or on the drive)
    QString bundlePath;     // DataDir/U盘备份.bf while it is there
    QString drivePath;      // the bundle on the drive, once moved and read back
    bool moved = false;
    QString problem;        // why nothing was written, or why the move failed
    bool ledgerDamaged = false;  // nothing was written: the ledger fails its check
    qint64 bundleSize = 0;  // bytes written
};

// Removes the working copy, its companion and any journal an interrupted
// run left beside them. Run before each backup and at start: the
// unprotected copy never outlives the run that made it.
void removeBackupWorkingCopy(const QString &dataDir);
// For crash tests: called at the named steps of a backup ("working copy
// open": the copy of the ledger is made and open).
void setBackupStepHook(std::function<void(const char *step)> hook);

// Writes the bundle of the data folder's six files at `target` (a new file,
// flushed to disk), a step at a time: the ledger pair with its password
// removed (in a working copy) and enciphered with the file key. The stores
// must be closed. Missing files are empty. A ledger whose copy fails the
// full integrity check gives no bundle, with *ledgerDamaged set.
bool writeBundleFile(const QString &dataDir, const QString &target, qint64 *size, QString *problem,
                     const Progress &progress = {}, bool *ledgerDamaged = nullptr);

// Writes DataDir/U盘备份.bf (writeBundleFile); with a drive, copies it to the drive's root as
// "U盘备份" + date-time text + ".bf", reads it back, and only when it
// compares equal removes the copy in the data folder. The stores must be
// closed (see LedgerPause).
BackupOutcome writeBackup(const QString &dataDir, DateTime now, const QString &drive,
                          const Progress &progress = {});

// ---- checking and restoring a bundle ----

struct BundleCheck {
    bool usable = false;
    QString problem;
    std::array<qsizetype, kBundlePieces> packedSizes{};
    std::array<qsizetype, kBundlePieces> sizes{};
    LedgerForm ledgerForm = LedgerForm::Plain;
    int fields = 0;
    int records = 0;  // the header record included
};
// Splits the bundle, writes its six files into `dir` under their data-folder
// names and prepares the ledger pair there (prepareLedgerPair). A bundle is
// outside input: the settings pair must open, pass the full integrity check
// and hold the settings fields; the ledger must hold the 38 fields of the
// oldest field list.
// The bundle is read from where the device stands to its end, a step at a
// time; each piece is unpacked straight into its file.
BundleCheck stageBundle(QIODevice &bundle, const QString &dir, const Progress &progress = {});
BundleCheck stageBundle(const QByteArray &bundle, const QString &dir, const Progress &progress = {});
// The same into a temporary folder that is removed again.
BundleCheck checkBundle(QIODevice &bundle);
BundleCheck checkBundle(const QByteArray &bundle);

// Checks the bundle and, when it is usable, puts its files in place of
// daik.kbt, daik.edt, pz.ini, peizi.ini, hszb.edt and hszb.kbt. The stores
// must be closed. Nothing changes when the bundle is unusable.
BundleCheck restoreBundle(const QString &dataDir, QIODevice &bundle, const Progress &progress = {});
BundleCheck restoreBundle(const QString &dataDir, const QByteArray &bundle, const Progress &progress = {});

// ---- restore to a date ----

enum class DateRestore {
    Restored,
    NoLedgerCopy,     // no copy of hszb.kbt for the text (or the text is no date text)
    NoCompanionCopy,  // no copy of hszb.edt
    Unusable,         // the copies are no ledger
    Failed,           // the files could not be put in place
};
struct DateRestoreOutcome {
    DateRestore result = DateRestore::Failed;
    int fields = 0;
};
// The folder a typed text names: the text must be a date text exactly as
// the day-copy folders are named (2014年5月20日); anything else names none.
bool isDayFolderName(const QString &text);
// Puts the day copy named by `text` (DataDir/T, else DataDir/M/T) back: the
// ledger pair and, when a copy exists, the journal. The settings file stays,
// so the restored ledger's header takes the password piece of the ledger it
// replaces (today's password). The stores must be closed.
DateRestoreOutcome restoreToDate(const QString &dataDir, const QString &text);

}  // namespace hsb
