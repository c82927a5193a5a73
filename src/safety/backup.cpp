/*
 * Makes, checks and restores backup bundles of the data folder, and restores the ledger from a day
 * copy. A backup copies the ledger pair to a working copy, checks it whole and removes its
 * password. It then enciphers the copy with the file key as it packs it, together with the four
 * small files, into one bundle, which can be copied to a drive and read back. A check unpacks a
 * bundle into a folder and verifies the settings file and the ledger pair, which prepareLedgerPair
 * deciphers and protects again. A restore runs the same check in a FileSwap staging folder before
 * it commits the files, ledger pair last. LedgerPause closes the store around such work and
 * reopens it at the same record.
 */
#include "safety/backup.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <limits>

#include "core/filecipher.h"
#include "core/fileswitch.h"
#include "core/keys.h"
#include "core/paths.h"
#include "core/platform.h"
#include "safety/fileswap.h"
#include "store/ledger.h"
#include "store/recordstore.h"

namespace hsb {

namespace {

// These are the 16 bytes every SQLite database file starts with; a ledger file that begins with
// them is taken as a plain store, and any other as enciphered.
const QByteArray kSqliteHeader("SQLite format 3\0", 16);

void report(const Progress &p, int percent, const QString &stage)
{
    // The progress callback is optional; an empty one is skipped.
    if (p)
        p(percent, stage);
}

QString ledgerPath(const QString &dataDir) { return dataPath(dataDir, QString::fromLatin1(kLedgerFile)); }

// The ledgers of the oldest field list hold the first 38 fields of today's.
constexpr int kOldestLedgerFields = 38;

// The first of the first `count` fields of `list` the open store lacks (by
// name, as the upgrade of an older ledger matches them), or an empty text.
QString missingField(const RecordStore &store, const FieldList &list, int count)
{
    // Field numbers start at 1, so 0 means the name is absent; with a count of 38, only the first
    // 38 names of the list are required.
    for (int i = 0; i < count && i < int(list.size()); ++i)
        if (store.fieldNumber(list[size_t(i)].name) == 0)
            return list[size_t(i)].name;
    return QString();
}

}  // namespace

// ---- LedgerPause ----

LedgerPause::LedgerPause(RecordStore &store, const QString &dataDir) : store_(store), dataDir_(dataDir)
{
    const QString alias = QString::fromLatin1(kLedgerAlias);
    // Only the ledger alias is remembered, but closeAll closes every open table whether the ledger
    // was open or not.
    wasOpen_ = store_.isOpen(alias);
    if (wasOpen_) {
        store_.select(alias);
        record_ = store_.recordNumber();
    }
    store_.closeAll();
}

LedgerPause::~LedgerPause()
{
    reopen();
}

bool LedgerPause::reopen()
{
    const QString alias = QString::fromLatin1(kLedgerAlias);
    // A second call, including the one from the destructor, never reopens again; it only reports
    // whether the ledger is open now.
    if (done_)
        return store_.isOpen(alias);
    done_ = true;
    // A ledger that was closed before the pause stays closed, and reopen returns false.
    if (!wasOpen_)
        return false;
    if (openLedgerNormally(store_, dataDir_) != LedgerOpen::Opened)
        return false;
    // The saved record is gone to only if it still exists; for example, record 120 of a ledger now
    // holding 100 leaves the store where opening put it.
    if (record_ >= 1 && record_ <= store_.recordCount())
        store_.go(record_);
    return true;
}

// ---- the ledger pair ----

PreparedLedger prepareLedgerPair(const QString &mainFile)
{
    PreparedLedger r;
    const QString companion = RecordStore::companionPath(mainFile);
    // The main file and its companion are handled in turn; each is either already a store or is
    // deciphered in place, and the form becomes Enciphered if either one was.
    for (const QString &path : {mainFile, companion}) {
        QFile in(path);
        // A missing or zero-length file ends the preparation at once, with problem set and ok
        // still false.
        if (!in.open(QIODevice::ReadOnly) || in.size() == 0) {
            r.problem = QStringLiteral("%1 is missing or empty").arg(QFileInfo(path).fileName());
            return r;
        }
        if (in.peek(kSqliteHeader.size()) == kSqliteHeader)
            continue;
        // Deciphered a step at a time beside the file, then put in its place.
        const QString plainPath = path + QStringLiteral(".plain");
        QFile plain;
        bool ok = createFresh(plain, plainPath);
        ok = ok && decipherStream(in, in.size(), plain, fileKey());
        // closeDurably is called before && ok, so it always runs and closes the plain file even
        // after a failed decipher.
        ok = closeDurably(plain) && ok;
        in.close();
        // The deciphered output must itself start with the SQLite header before it replaces the
        // enciphered file.
        bool isStore = false;
        if (ok) {
            QFile back(plainPath);
            isStore = back.open(QIODevice::ReadOnly) && back.read(kSqliteHeader.size()) == kSqliteHeader;
        }
        if (!ok || !isStore) {
            removeEntry(plainPath);
            r.problem = QStringLiteral("%1 is neither a store nor enciphered with this program's key")
                            .arg(QFileInfo(path).fileName());
            return r;
        }
        if (!replaceFile(plainPath, path)) {
            removeEntry(plainPath);
            r.problem = QStringLiteral("cannot write %1").arg(path);
            return r;
        }
        r.form = LedgerForm::Enciphered;
    }
    RecordStore store;
    const QString alias = QStringLiteral("hszbcheck");
    // Whether the main file had a password is read before opening, because setPassword below may
    // give it one.
    const bool wasProtected = RecordStore::isPasswordProtected(mainFile);
    // The file is opened with the program's ledger password; a file protected with another
    // password is reported apart from other open failures.
    if (!store.open(mainFile, alias, true, ledgerPassword())) {
        r.problem = store.lastError() == StoreError::WrongPassword
                        ? QStringLiteral("the ledger is protected with another password")
                        : QStringLiteral("the ledger does not open: ") + store.lastErrorText();
        return r;
    }
    // From outside (a bundle, a day copy): the full check of both files
    // before anything relies on it.
    if (!store.checkWhole()) {
        r.problem = QStringLiteral("the ledger is damaged: ") + store.lastErrorText();
        store.closeAll();
        return r;
    }
    if (r.form != LedgerForm::Enciphered)
        r.form = wasProtected ? LedgerForm::Protected : LedgerForm::Plain;
    // An unprotected ledger gets the program's password, so every pair that passes leaves here
    // protected.
    if (!store.isProtected() && !store.setPassword(ledgerPassword())) {
        r.problem = QStringLiteral("cannot protect the ledger: ") + store.lastErrorText();
        store.closeAll();
        return r;
    }
    r.fields = store.fieldCount();
    r.records = store.recordCount();
    store.closeAll();
    // A store with no fields is refused even when it opened and checked whole.
    r.ok = r.fields > 0;
    if (!r.ok)
        r.problem = QStringLiteral("the ledger has no fields");
    return r;
}

// ---- backup ----

namespace {
// Called at named steps of a backup when set; empty otherwise.
std::function<void(const char *)> stepHook;
}  // namespace

void setBackupStepHook(std::function<void(const char *step)> hook)
{
    stepHook = std::move(hook);
}

void removeBackupWorkingCopy(const QString &dataDir)
{
    const QString copy = dataPath(dataDir, QString::fromLatin1(kWorkingCopy));
    const QString copyEdt = RecordStore::companionPath(copy);
    for (const QString &file : {copy, copyEdt})
        removeEntry(file + QStringLiteral("-journal"));
    // A super-journal of a two-file commit is named after the main file.
    const QStringList supers = QDir(dataDir).entryList({QFileInfo(copy).fileName() + QStringLiteral("-mj*")},
                                                       QDir::Files | QDir::System | QDir::Hidden);
    for (const QString &name : supers)
        removeEntry(dataPath(dataDir, name));
    removeEntry(copyEdt);
    removeEntry(copy);
}

bool writeBundleFile(const QString &dataDir, const QString &target, qint64 *size, QString *problem,
                     const Progress &progress, bool *ledgerDamaged)
{
    auto fail = [problem](const QString &why) {
        if (problem)
            *problem = why;
        return false;
    };
    // The four small files as they stand (a missing one is empty).
    std::array<QFile, kBundlePieces> files;
    std::array<BundleSource, kBundlePieces> pieces;
    // Indexes 0, 1, 4 and 5 are the small files; 2 and 3 are kept for the ledger pair, which is
    // filled in below.
    for (int i : {0, 1, 4, 5}) {
        const QString path = dataPath(dataDir, QString::fromUtf8(kBundleFiles[i]));
        if (!QFileInfo::exists(path))
            continue;
        files[size_t(i)].setFileName(path);
        if (!files[size_t(i)].open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read ") + path);
        // The files stay open in the array until writeBundle reads them through deviceReader, so
        // the array must outlive the write.
        pieces[size_t(i)] = BundleSource{files[size_t(i)].size(), deviceReader(files[size_t(i)])};
    }

    // The ledger pair: a copy (hszb1) loses its password; the ledger itself
    // keeps it. What an earlier run left of the copy goes first: a stale
    // journal beside it would be rolled into the fresh copy.
    const QString ledger = ledgerPath(dataDir);
    const QString copy = dataPath(dataDir, QString::fromLatin1(kWorkingCopy));
    const QString copyEdt = RecordStore::companionPath(copy);
    // cleanUp closes the copy's files before removing them; it runs before the copy is made and on
    // every exit after that, so no working copy outlives this call.
    auto cleanUp = [&] {
        files[2].close();
        files[3].close();
        removeBackupWorkingCopy(dataDir);
    };
    cleanUp();
    // With no ledger file, the bundle holds only the small files, and the ledger pieces stay
    // empty.
    if (QFileInfo::exists(ledger)) {
        report(progress, 5, QStringLiteral("正在复制资料库"));
        // The companion is copied only if it exists; without one, piece 3 stays empty.
        if (!QFile::copy(ledger, copy)
            || (QFileInfo::exists(RecordStore::companionPath(ledger))
                && !QFile::copy(RecordStore::companionPath(ledger), copyEdt))) {
            cleanUp();
            return fail(QStringLiteral("cannot copy the ledger"));
        }
        {
            RecordStore store;
            const QString alias = QStringLiteral("hszb1");
            // The copy is opened with the program's password; only a NotAStore error marks the
            // ledger as damaged, while other open failures do not.
            if (!store.open(copy, alias, true, ledgerPassword())) {
                const QString why = store.lastErrorText();
                const bool damaged = store.lastError() == StoreError::NotAStore;
                cleanUp();
                if (damaged && ledgerDamaged)
                    *ledgerDamaged = true;
                return fail(QStringLiteral("the ledger does not open: ") + why);
            }
            if (stepHook)
                stepHook("working copy open");
            // The bundle must restore: the copy it is made from passes the
            // full check, or no bundle is made.
            if (!store.checkWhole()) {
                store.closeAll();
                cleanUp();
                if (ledgerDamaged)
                    *ledgerDamaged = true;
                return fail(QStringLiteral("the ledger is damaged: it fails the full integrity check"));
            }
            // Only the copy loses its password; the ledger in the data folder keeps its own.
            if (store.isProtected() && !store.setPassword(QString())) {
                const QString why = store.lastErrorText();
                store.closeAll();
                cleanUp();
                return fail(QStringLiteral("cannot remove the password of the copy: ") + why);
            }
            store.closeAll();
        }
        // Enciphered with the file key as they are packed.
        for (int i : {2, 3}) {
            const QString path = i == 2 ? copy : copyEdt;
            if (!QFileInfo::exists(path))
                continue;
            files[size_t(i)].setFileName(path);
            if (!files[size_t(i)].open(QIODevice::ReadOnly)) {
                cleanUp();
                return fail(QStringLiteral("cannot read the copy of the ledger"));
            }
            const qint64 n = files[size_t(i)].size();
            // The limit is the largest 32-bit value less 16, that is 4294967279 bytes; a copy of
            // that size passes, and one byte more is refused.
            if (quint64(n) > std::numeric_limits<quint32>::max() - 16) {
                cleanUp();
                return fail(QStringLiteral("the ledger is too large to encipher"));
            }
            // Each ledger piece is enciphered while it is read during packing, so no enciphered
            // file is written to disk; its size is given up front as encipheredSize(n).
            pieces[size_t(i)] = BundleSource{encipheredSize(n), encipheringReader(files[size_t(i)], n, fileKey())};
        }
    }
    report(progress, 10, QStringLiteral("正在压缩"));
    QFile out;
    if (!createFresh(out, target)) {
        cleanUp();
        return fail(QStringLiteral("cannot write ") + target);
    }
    bool ok = writeBundle(out, pieces, [&progress](qint64 done, qint64 total) {
        // Packing moves progress from 10 to 55; halfway through, 45*done/total gives 22 by integer
        // division, so 32 is shown, and max with 1 keeps an empty total from dividing by zero.
        report(progress, 10 + int(45 * done / std::max<qint64>(1, total)), QStringLiteral("正在压缩"));
    });
    // The size is read before closeDurably closes the file.
    const qint64 written = out.size();
    ok = closeDurably(out) && ok;
    cleanUp();
    // A partial target is removed on failure, so a file is left at target only when packing and
    // the durable close both succeeded.
    if (!ok) {
        removeEntry(target);
        return fail(QStringLiteral("the files cannot be packed into ") + target);
    }
    if (size)
        *size = written;
    return true;
}

namespace {

// Whether the two files hold the same bytes, read a step at a time; the
// first is read past the page cache (it was just written to the drive).
bool sameBytes(const QString &a, const QString &b)
{
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || !fb.open(QIODevice::ReadOnly | QIODevice::Unbuffered)
        || fa.size() != fb.size())
        return false;
    // The first file's cached pages are dropped so its bytes come from the drive, not from what
    // the write left in memory.
    platform::dropCachedPages(fa.handle());
    constexpr qint64 kChunk = 1 << 20;
    QByteArray ba(kChunk, Qt::Uninitialized), bb(kChunk, Qt::Uninitialized);
    for (;;) {
        // Both files are read in 1 MiB steps; a failed read, a read of different length or
        // differing bytes gives false, and reaching the end of both at once gives true.
        const qint64 na = fa.read(ba.data(), kChunk), nb = fb.read(bb.data(), kChunk);
        if (na < 0 || na != nb || std::memcmp(ba.constData(), bb.constData(), size_t(na)) != 0)
            return false;
        if (na == 0)
            return true;
    }
}

// Copies the bundle file to `target` through a temporary name, flushes it to
// the drive, reads it back past the page cache and compares.
bool copyToDrive(const QString &bundle, const QString &target, const Progress &progress, QString *why)
{
    const QString part = target + QStringLiteral(".part");
    QFile in(bundle);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        *why = QStringLiteral("cannot read ") + bundle;
        return false;
    }
    // Created afresh, never through a link standing at the name.
    QFile f;
    // Writing goes to target.part, so the target name only ever holds a copy that read back equal.
    if (!createFresh(f, part)) {
        *why = QStringLiteral("cannot create ") + part;
        return false;
    }
    constexpr qint64 kChunk = 1 << 20;
    QByteArray chunk(kChunk, Qt::Uninitialized);
    const qint64 total = in.size();
    for (qint64 at = 0; at < total;) {
        // Each read is capped at what is left; for example, a 2.5 MiB bundle is copied in steps of
        // 1, 1 and 0.5 MiB.
        const qint64 n = in.read(chunk.data(), std::min(kChunk, total - at));
        if (n <= 0 || f.write(chunk.constData(), n) != n) {
            *why = n <= 0 ? QStringLiteral("cannot read ") + bundle : f.errorString();
            f.close();
            QFile::remove(part);
            return false;
        }
        at += n;
        // The copy moves progress from 60 to 90.
        report(progress, 60 + int(30 * at / std::max<qint64>(1, total)), QStringLiteral("正在写入移动存储设备"));
    }
    const bool written = closeDurably(f);
    report(progress, 92, QStringLiteral("正在核对备份"));
    // After the durable close, the .part file on the drive is compared with the local bundle; if
    // they differ, the part file is removed.
    if (!written || !sameBytes(part, bundle)) {
        *why = QStringLiteral("the copy on the drive does not read back equal");
        QFile::remove(part);
        return false;
    }
    if (!replaceFile(part, target)) {
        *why = QStringLiteral("cannot rename the copy on the drive");
        QFile::remove(part);
        return false;
    }
    return true;
}

}  // namespace

BackupOutcome writeBackup(const QString &dataDir, DateTime now, const QString &drive, const Progress &progress)
{
    BackupOutcome out;
    report(progress, 0, QStringLiteral("正在打包"));
    const QString local = dataPath(dataDir, QString::fromUtf8(kBundleName));
    // The bundle is written under a .new name and then replaces the local bundle; writeBundleFile
    // removes a failed .new, so a failed run keeps the earlier bundle.
    const QString tmp = local + QStringLiteral(".new");
    // writeBundleFile fills bundleSize, problem and ledgerDamaged directly in the outcome.
    if (!writeBundleFile(dataDir, tmp, &out.bundleSize, &out.problem, progress, &out.ledgerDamaged))
        return out;
    report(progress, 55, QStringLiteral("正在写入备份文件"));
    if (!replaceFile(tmp, local)) {
        QFile::remove(tmp);
        out.problem = QStringLiteral("cannot write ") + local;
        return out;
    }
    out.written = true;
    out.bundlePath = local;
    report(progress, 60, QStringLiteral("正在写入备份文件"));
    // Once the copy on the drive is confirmed, the local bundle is deleted and bundlePath cleared;
    // if the copy fails, moved stays false, problem holds the reason and the local bundle stays.
    if (!drive.isEmpty()) {
        // The drive file name carries dateTimeText(now), so backups made at different times sit
        // side by side.
        const QString target =
            QDir(drive).filePath(QStringLiteral("U盘备份") + dateTimeText(now) + QStringLiteral(".bf"));
        if (copyToDrive(local, target, progress, &out.problem)) {
            out.moved = true;
            out.drivePath = target;
            QFile::remove(local);
            out.bundlePath.clear();
        }
    }
    report(progress, 100, QStringLiteral("备份完毕"));
    return out;
}

// ---- checking and restoring ----

BundleCheck stageBundle(QIODevice &bundle, const QString &dir, const Progress &progress)
{
    BundleCheck c;
    report(progress, 5, QStringLiteral("正在解压备份文件"));
    // Each piece is unpacked straight into its file as the bundle is read.
    std::array<QFile, kBundlePieces> files;
    std::array<QIODevice *, kBundlePieces> sinks;
    // Every piece gets a freshly created file in dir before any reading starts.
    for (int i = 0; i < kBundlePieces; ++i) {
        const QString path = QDir(dir).filePath(QString::fromUtf8(kBundleFiles[i]));
        if (!createFresh(files[size_t(i)], path)) {
            c.problem = QStringLiteral("cannot write ") + path;
            return c;
        }
        sinks[size_t(i)] = &files[size_t(i)];
    }
    const auto layout = readBundle(bundle, sinks, [&progress](qint64 done, qint64 total) {
        // With an unknown total, no progress is reported.
        if (total > 0)
            report(progress, 5 + int(35 * done / total), QStringLiteral("正在解压备份文件"));
    });
    bool written = true;
    // Every file is closed, even after a failed read, before the layout is judged.
    for (QFile &f : files)
        written = closeDurably(f) && written;
    // Sizes are copied into the check only when the bundle splits into its pieces.
    if (!layout) {
        c.problem = QStringLiteral("the file does not split into six packed pieces");
        return c;
    }
    c.packedSizes = layout->packedSizes;
    c.sizes = layout->sizes;
    if (!written) {
        c.problem = QStringLiteral("cannot write the files into ") + dir;
        return c;
    }
    {
        RecordStore settings;
        const QString daik = QDir(dir).filePath(QString::fromLatin1(kSettingsFile));
        // The settings file opens without a password and must pass the full check and hold every
        // field of the settings field list.
        if (!settings.open(daik, QStringLiteral("daikcheck"), true, QString())) {
            c.problem = QStringLiteral("the settings file does not open: ") + settings.lastErrorText();
            return c;
        }
        const bool whole = settings.checkWhole();
        // The error text is taken before the store is closed.
        const QString why = settings.lastErrorText();
        const QString missing = missingField(settings, settingsFieldList(), int(settingsFieldList().size()));
        settings.closeAll();
        if (!whole) {
            c.problem = QStringLiteral("the settings file is damaged: ") + why;
            return c;
        }
        if (!missing.isEmpty()) {
            c.problem = QStringLiteral("the settings file lacks the field \"%1\"").arg(missing);
            return c;
        }
    }
    report(progress, 45, QStringLiteral("正在解密资料库"));
    // prepareLedgerPair deciphers the staged pair in place, checks it whole and protects it; its
    // form, field count and record count go into the check even when it fails.
    const PreparedLedger ledger = prepareLedgerPair(QDir(dir).filePath(QString::fromLatin1(kLedgerFile)));
    c.ledgerForm = ledger.form;
    c.fields = ledger.fields;
    c.records = ledger.records;
    if (!ledger.ok) {
        c.problem = ledger.problem;
        return c;
    }
    {
        RecordStore store;
        const QString hszb = QDir(dir).filePath(QString::fromLatin1(kLedgerFile));
        if (!store.open(hszb, QStringLiteral("hszbcheck"), true, ledgerPassword())) {
            c.problem = QStringLiteral("the ledger does not open: ") + store.lastErrorText();
            return c;
        }
        // Only the first 38 fields, those of the oldest ledgers, must be present by name, so an
        // older ledger passes.
        const QString missing = missingField(store, ledgerFieldList(), kOldestLedgerFields);
        store.closeAll();
        if (!missing.isEmpty()) {
            c.problem = QStringLiteral("the ledger lacks the field \"%1\"").arg(missing);
            return c;
        }
    }
    c.usable = true;
    return c;
}

BundleCheck stageBundle(const QByteArray &bundle, const QString &dir, const Progress &progress)
{
    // QBuffer needs a non-const pointer, but it is opened read-only, so the array is not changed.
    QBuffer in(const_cast<QByteArray *>(&bundle));
    in.open(QIODevice::ReadOnly);
    return stageBundle(in, dir, progress);
}

BundleCheck checkBundle(QIODevice &bundle)
{
    // QTemporaryDir removes the folder and everything staged into it when tmp goes out of scope,
    // so a check leaves no files behind.
    QTemporaryDir tmp;
    if (!tmp.isValid()) {
        BundleCheck c;
        c.problem = QStringLiteral("no temporary folder");
        return c;
    }
    return stageBundle(bundle, tmp.path());
}

BundleCheck checkBundle(const QByteArray &bundle)
{
    QBuffer in(const_cast<QByteArray *>(&bundle));
    in.open(QIODevice::ReadOnly);
    return checkBundle(in);
}

BundleCheck restoreBundle(const QString &dataDir, const QByteArray &bundle, const Progress &progress)
{
    QBuffer in(const_cast<QByteArray *>(&bundle));
    in.open(QIODevice::ReadOnly);
    return restoreBundle(dataDir, in, progress);
}

BundleCheck restoreBundle(const QString &dataDir, QIODevice &bundle, const Progress &progress)
{
    // The bundle is unpacked and checked in FileSwap's staging folder; commit runs only after the
    // check has found the bundle usable.
    FileSwap swap(dataDir);
    if (!swap.ready()) {
        BundleCheck c;
        c.problem = QStringLiteral("cannot make the staging folder");
        return c;
    }
    BundleCheck c = stageBundle(bundle, FileSwap::stagingDir(dataDir), progress);
    if (!c.usable)
        return c;
    report(progress, 70, QStringLiteral("正在恢复资料"));
    // The ledger pair last.
    auto name = [](const char *n) { return QString::fromLatin1(n); };
    if (!swap.commit({name(kSettingsCompanion), name(kSettingsFile), name(kGroupIni), name(kLayoutIni),
                      name(kLedgerCompanion), name(kLedgerFile)})) {
        // A failed commit turns a usable check into an unusable one, so callers see the problem.
        c.usable = false;
        c.problem = QStringLiteral("the files could not be put in place");
        return c;
    }
    report(progress, 100, QStringLiteral("恢复完毕"));
    return c;
}

// ---- restore to a date ----

namespace {

// Writes the password piece of the ledger `from` (closed; empty when it does
// not open, which any password matches) into the header record of the
// prepared ledger `to`.
bool carryPasswordPiece(const QString &from, const QString &to)
{
    QString piece;
    {
        RecordStore live;
        // The password piece is read from the Address field of record 1, the header record.
        if (live.openReadOnly(from, QStringLiteral("hszbnow"), ledgerPassword()) && live.go(1))
            piece = live.readText(lf::Address);
        live.closeAll();
    }
    RecordStore restored;
    if (!restored.open(to, QStringLiteral("hszbday"), true, ledgerPassword()))
        return false;
    // An empty restored ledger needs nothing; otherwise the piece is written only when it differs,
    // so a day copy that already holds today's piece is not written.
    const bool ok = restored.recordCount() == 0
        || (restored.go(1) && (restored.readText(lf::Address) == piece || restored.writeText(lf::Address, piece)));
    restored.closeAll();
    return ok;
}

}  // namespace

bool isDayFolderName(const QString &text)
{
    // A name counts only when it parses as a date and writing that date back gives the same text,
    // so other spellings of the same day are refused.
    DateTime d = kEmptyDate;
    if (!tryParseDate(text, d) || isEmptyDate(d))
        return false;
    return dateText(d) == text;
}

DateRestoreOutcome restoreToDate(const QString &dataDir, const QString &text)
{
    DateRestoreOutcome out;
    if (!isDayFolderName(text)) {
        out.result = DateRestore::NoLedgerCopy;
        return out;
    }
    // A day copy is looked for directly under the data folder and then under the folder named by
    // its month number; the direct one wins for the ledger and its companion.
    const QString month = QString::number(monthOf(parseDate(text)));
    const QDir data(dataDir);
    const QString direct = data.filePath(text);
    const QString filed = data.filePath(month + QLatin1Char('/') + text);
    auto source = [&](const char *name) {
        const QString n = QString::fromLatin1(name);
        const QString a = direct + QLatin1Char('/') + n;
        if (QFileInfo(a).isFile())
            return a;
        const QString b = filed + QLatin1Char('/') + n;
        return QFileInfo(b).isFile() ? b : QString();
    };
    // The ledger and its companion are each looked up on their own, so they may come from
    // different folders.
    const QString kbt = source(kLedgerFile);
    if (kbt.isEmpty()) {
        out.result = DateRestore::NoLedgerCopy;
        return out;
    }
    const QString edt = source(kLedgerCompanion);
    if (edt.isEmpty()) {
        out.result = DateRestore::NoCompanionCopy;
        return out;
    }
    // The journal: the copy in the month folder wins over the direct one.
    const QString kbtName = QString::fromLatin1(kLedgerFile);
    const QString edtName = QString::fromLatin1(kLedgerCompanion);
    const QString journalName = QString::fromLatin1(kJournalFile);
    QString journal;
    for (const QString &dir : {direct, filed})
        if (QFileInfo(dir + QLatin1Char('/') + journalName).isFile())
            journal = dir + QLatin1Char('/') + journalName;

    FileSwap swap(dataDir);
    // The ledger pair and any journal are copied into the staging folder first; if any step fails,
    // out is returned with its default result.
    if (!swap.ready() || !swap.stageCopy(kbtName, kbt)
        || !swap.stageCopy(edtName, edt)
        || (!journal.isEmpty() && !swap.stageCopy(journalName, journal)))
        return out;
    // The staged copy is deciphered if need be, checked whole and protected before anything else
    // uses it.
    const PreparedLedger ledger = prepareLedgerPair(swap.stagedPath(kbtName));
    if (!ledger.ok) {
        out.result = DateRestore::Unusable;
        return out;
    }
    // The settings file stays as it is, with today's password: the header of
    // the restored ledger takes today's password piece, so the next login
    // works with the password the officer uses now.
    if (!carryPasswordPiece(ledgerPath(dataDir), swap.stagedPath(kbtName)))
        return out;
    // The journal is committed first and the ledger file last, the same ledger-pair-last order a
    // restore from a bundle uses.
    QStringList order;
    if (!journal.isEmpty())
        order << journalName;
    order << edtName << kbtName;
    if (!swap.commit(order))
        return out;
    out.result = DateRestore::Restored;
    // With success, only the field count of the restored ledger is reported.
    out.fields = ledger.fields;
    return out;
}

}  // namespace hsb
