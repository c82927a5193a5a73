/*
 * Implements the admin tool's backup, verify and restore commands on top of the backup module.
 * Each command checks its arguments first and returns 1 with a usage line when they are wrong.
 * Backup and restore then require the instance lock of the data folder, so the program cannot have
 * the folder open while files change. Verify and restore print the bundle check as JSON built by
 * describe, and their exit code follows whether the bundle is usable.
 */
#include "safety/admin_backup.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

#include "core/instancelock.h"
#include "core/seams.h"
#include "safety/backup.h"
#include "safety/drivefinder.h"
#include "safety/lastbackup.h"
#include "safety/fileswap.h"
#include "store/ledger.h"
#include "store/recordstore.h"

namespace hsb::admin {

namespace {

const char *formName(LedgerForm f)
{
    switch (f) {
    case LedgerForm::Plain: return "plain";
    case LedgerForm::Protected: return "protected";
    case LedgerForm::Enciphered: return "enciphered";
    }
    // Reached only for a value outside the three forms; the JSON then shows an empty ledger form.
    return "";
}

QJsonObject describe(const QString &file, const BundleCheck &c)
{
    QJsonObject o{{QStringLiteral("file"), file}, {QStringLiteral("whole"), c.usable}};
    // Piece sizes are listed when the bundle is usable or its first piece has a nonzero packed
    // size, so a bundle that fails a later check still reports its layout.
    if (c.usable || c.packedSizes[0] > 0) {
        QJsonArray pieces;
        for (int i = 0; i < kBundlePieces; ++i)
            pieces.append(QJsonObject{{QStringLiteral("file"), QString::fromUtf8(kBundleFiles[i])},
                                      {QStringLiteral("packed"), double(c.packedSizes[size_t(i)])},
                                      {QStringLiteral("size"), double(c.sizes[size_t(i)])}});
        o.insert(QStringLiteral("pieces"), pieces);
    }
    if (c.usable) {
        o.insert(QStringLiteral("ledger"), QString::fromLatin1(formName(c.ledgerForm)));
        o.insert(QStringLiteral("fields"), c.fields);
        // The record count includes the header record, so loans is one less; for example, 101
        // records give 100 loans.
        o.insert(QStringLiteral("loans"), c.records - 1);
    } else {
        o.insert(QStringLiteral("problem"), c.problem);
    }
    return o;
}

// The data folder may not be in use by the program while files change.
bool holdDataFolder(const Args &a, InstanceLock &lock, QTextStream &err)
{
    // The caller's InstanceLock already holds the folder or has failed to; this only reports a
    // failure, naming the folder.
    if (lock.acquired())
        return true;
    err << "the program has the data folder " << a.dataDir << " open; close it first\n";
    return false;
}

}  // namespace

int cmdBackup(const Args &a, QTextStream &out, QTextStream &err)
{
    if (!a.positional.isEmpty()) {
        err << "usage: hesuibu-admin backup [--to DIR]\n";
        return 1;
    }
    InstanceLock lock(a.dataDir);
    if (!holdDataFolder(a, lock, err))
        return 1;
    // Whatever an interrupted swap or an earlier backup left in the data folder is dealt with
    // before the ledger is opened.
    recoverFileSwap(a.dataDir);
    removeBackupWorkingCopy(a.dataDir);
    {
        // The ledger must be whole before it is copied.
        RecordStore store;
        // The store is opened and closed in its own scope, so it holds no handle when writeBackup
        // copies the files.
        if (openLedgerNormally(store, a.dataDir) != LedgerOpen::Opened) {
            err << "the ledger does not open: " << store.lastErrorText() << "\n";
            return 1;
        }
        store.closeAll();
    }
    QString drive = a.option(QStringLiteral("to"));
    // An explicit --to must be an existing folder; without --to the last removable drive found is
    // used, and with none the bundle stays in the data folder.
    if (a.options.contains(QStringLiteral("to")) && !QFileInfo(drive).isDir()) {
        err << "--to " << drive << " is not a folder\n";
        return 1;
    }
    if (drive.isEmpty()) {
        const QStringList drives = SystemDriveFinder().removableDrives();
        if (!drives.isEmpty())
            drive = drives.last();
    }
    const BackupOutcome o = writeBackup(a.dataDir, SystemClock().nowValue(), drive);
    // ledgerDamaged separates a ledger that is not a store or fails the full check from other
    // failures.
    if (!o.written) {
        if (o.ledgerDamaged)
            err << "no bundle was written: " << o.problem << "\n";
        else
            err << "backup failed: " << o.problem << "\n";
        return 1;
    }
    // With no drive, a written local bundle counts as success and the command exits 0.
    if (drive.isEmpty()) {
        out << "no removable drive found; the bundle is " << o.bundlePath << "\n";
        return 0;
    }
    // A failed copy to the drive exits 1, but the local bundle stays and its path is printed.
    if (!o.moved) {
        err << "could not copy the bundle to " << drive << ": " << o.problem << "; it stays in " << o.bundlePath
            << "\n";
        return 1;
    }
    // Only a backup that reached a drive is noted as the day's backup.
    noteBackup(a.dataDir, SystemClock().now().date());  // the program does not ask for one today
    out << "backed up to " << o.drivePath << " (read back and compared, " << o.bundleSize << " bytes)\n";
    return 0;
}

int cmdVerify(const Args &a, QTextStream &out, QTextStream &err)
{
    if (a.positional.size() != 1) {
        err << "usage: hesuibu-admin verify BUNDLE\n";
        return 1;
    }
    QFile bundle;
    if (!openInputFile(a.positional[0], bundle, err))
        return 1;
    const BundleCheck c = checkBundle(bundle);
    printJson(out, describe(a.positional[0], c));
    return c.usable ? 0 : 1;
}

int cmdRestore(const Args &a, QTextStream &out, QTextStream &err)
{
    if (a.positional.size() != 1) {
        err << "usage: hesuibu-admin restore BUNDLE\n";
        return 1;
    }
    QFile bundle;
    if (!openInputFile(a.positional[0], bundle, err))
        return 1;
    // The data folder is created if it is absent, so a restore can fill an empty place.
    if (!QDir().mkpath(a.dataDir)) {
        err << "cannot create the data folder " << a.dataDir << "\n";
        return 1;
    }
    InstanceLock lock(a.dataDir);
    if (!holdDataFolder(a, lock, err))
        return 1;
    const BundleCheck c = restoreBundle(a.dataDir, bundle);
    printJson(out, describe(a.positional[0], c));
    if (!c.usable) {
        err << "not restored: " << c.problem << "; the data folder is unchanged\n";
        return 1;
    }
    return 0;
}

}  // namespace hsb::admin
