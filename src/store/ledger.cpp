/*
 * Sets up the ledger and settings stores on a RecordStore and helps callers read the ledger's
 * current record. openLedger and openLedgerNormally first finish any file-pair switch a crash cut
 * short; openLedger also deciphers, in place, a whole-file-enciphered copy whose header is not
 * SQLite's. ensureLedgerCurrent takes the result of openLedgerNormally. When the ledger is missing
 * or has too few fields, it builds the rebuilt file with the current field list, copies loans
 * across, switches that pair into place and opens it again. Record 1 is treated as the header
 * record throughout.
 */
#include "store/ledger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/filecipher.h"
#include "core/fileswitch.h"
#include "core/keys.h"
#include "core/paths.h"
#include "store/storefiles.h"

namespace hsb {

namespace {

FieldDef text(const char *name, int len = 20) { return {QString::fromUtf8(name), FieldType::Text, len}; }
FieldDef typed(const char *name, FieldType t) { return {QString::fromUtf8(name), t, 0}; }

// Compares the first 16 bytes with SQLite's header, trailing NUL included; a file that cannot be
// opened, or is shorter than 16 bytes, counts as no store.
bool hasSqliteHeader(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return f.read(16) == QByteArray("SQLite format 3\0", 16);
}

// Deciphers an enciphered store file in place. Only a result that is a
// store is written back; anything else leaves the file as it was.
bool decipherInPlace(const QString &path, bool mainFile)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray raw = f.readAll();
    f.close();
    // A failed decipher, or a result without the SQLite header, returns false before anything is
    // written.
    const auto plain = decipherWhole(raw, fileKey());
    if (!plain || !plain->startsWith(QByteArray("SQLite format 3\0", 16)))
        return false;
    // Only the main file is written to "<path>.probe" and checked whole with isStoreFile, removing
    // the probe on every path; the companion gets only the header check.
    if (mainFile) {
        // Check the whole store before it replaces the file.
        const QString probe = path + QStringLiteral(".probe");
        if (!writeDurably(probe, *plain)) {
            removeEntry(probe);
            return false;
        }
        const bool ok = RecordStore::isStoreFile(probe);
        removeEntry(probe);
        if (!ok)
            return false;
    }
    return replaceWhole(path, *plain);
}

// Any StoreError not listed here becomes Failed.
LedgerOpen fromError(StoreError e)
{
    switch (e) {
    case StoreError::None: return LedgerOpen::Opened;
    case StoreError::NotFound: return LedgerOpen::NotFound;
    case StoreError::Locked: return LedgerOpen::Locked;
    case StoreError::NotAStore: return LedgerOpen::NotAStore;
    case StoreError::WrongPassword: return LedgerOpen::WrongPassword;
    default: return LedgerOpen::Failed;
    }
}

}  // namespace

// The order here fixes the field numbers in lf: 名 is field 1 and 提前还日 is field 46, equal to
// lf::Count. text() gives length 20 unless told otherwise, and typed() gives length 0. The static
// list is built once, on the first call.
const FieldList &ledgerFieldList()
{
    static const FieldList list = {
        text("名", 20), text("址", 40), typed("金", FieldType::Double), typed("借", FieldType::DateTime),
        typed("到", FieldType::DateTime), typed("时", FieldType::DateTime), typed("息", FieldType::Double),
        typed("止", FieldType::DateTime), typed("科", FieldType::Int64), text("类", 4),
        typed("jl", FieldType::Int32), typed("b", FieldType::Double), typed("备", FieldType::Memo),
        typed("x", FieldType::Double), text("备2", 60), typed("笔记", FieldType::Memo),
        typed("约", FieldType::DateTime), text("式"), typed("保", FieldType::DateTime), text("管"),
        typed("还时", FieldType::DateTime), typed("b2", FieldType::Double), typed("x2", FieldType::Double),
        typed("还息时", FieldType::DateTime), typed("展期", FieldType::DateTime), text("行"), text("种"),
        text("性"), text("产"), text("身号"), text("用途"), typed("本日本", FieldType::Double),
        typed("本日", FieldType::DateTime), typed("本日息", FieldType::Double), typed("本息日", FieldType::DateTime),
        text("电话"), typed("利率", FieldType::Float), text("旧类", 4), typed("相片1", FieldType::Bytes),
        typed("相片2", FieldType::Bytes), text("sjy"), text("按揭"), typed("原金", FieldType::Double),
        text("还款方式"), text("第几期"), text("提前还日"),
    };
    return list;
}

const FieldList &settingsFieldList()
{
    static const FieldList list = {
        typed("密码", FieldType::Bytes),
        text("b", 30),
        typed("打印", FieldType::Int16),
    };
    return list;
}

void recoverStorePair(const QString &tmpMain, const QString &targetMain)
{
    // Earlier versions marked a replacement with "<tmp>.commit" (holding the
    // target's path, not needed to finish it).
    const QString legacy = tmpMain + QStringLiteral(".commit");
    if (fileswitch::readMarker(legacy))
        fileswitch::finish(legacy, {{RecordStore::companionPath(tmpMain), RecordStore::companionPath(targetMain)},
                                    {tmpMain, targetMain}});
    // Runs whether or not a legacy marker was found, after any legacy switch has been finished.
    storefiles::recoverPair(targetMain);
}

LedgerOpen openLedger(RecordStore &store, const QString &dataDir)
{
    const QString path = dataPath(dataDir, QString::fromLatin1(kLedgerFile));
    const QString edt = RecordStore::companionPath(path);
    // Recovery runs before the existence check, so a main file that only a cut-short switch left
    // missing is put back first.
    recoverStorePair(dataPath(dataDir, QString::fromLatin1(kRebuiltLedgerFile)), path);
    if (!QFile::exists(path))
        return LedgerOpen::NotFound;
    const QString alias = QString::fromLatin1(kLedgerAlias);
    // Deciphering is tried only on a file that is not password-protected. The question is asked
    // again below because deciphering may have rewritten the file.
    if (!RecordStore::isPasswordProtected(path)) {
        // An enciphered copy (from a backup) is deciphered in place; a plain
        // store is left as it is.
        if (!hasSqliteHeader(path) && !decipherInPlace(path, true))
            return LedgerOpen::NotAStore;
        // A missing companion is not an error here; only an existing one that lacks the header
        // must decipher.
        if (QFile::exists(edt) && !hasSqliteHeader(edt) && !decipherInPlace(edt, false))
            return LedgerOpen::NotAStore;
    }
    if (RecordStore::isPasswordProtected(path)) {
        // The third argument is false here but true in openLedgerNormally, so this open is not the
        // exclusive one.
        if (!store.open(path, alias, false, ledgerPassword()))
            return fromError(store.lastError());
        return LedgerOpen::Opened;
    }
    if (!store.open(path, alias, false, QString()))
        return fromError(store.lastError());
    if (!store.setPassword(ledgerPassword()))
        return LedgerOpen::Failed;
    return LedgerOpen::Opened;
}

LedgerOpen openLedgerNormally(RecordStore &store, const QString &dataDir)
{
    const QString path = dataPath(dataDir, QString::fromLatin1(kLedgerFile));
    recoverStorePair(dataPath(dataDir, QString::fromLatin1(kRebuiltLedgerFile)), path);
    if (!QFile::exists(path))
        return LedgerOpen::NotFound;
    if (!store.open(path, QString::fromLatin1(kLedgerAlias), true, ledgerPassword()))
        return fromError(store.lastError());
    return LedgerOpen::Opened;
}

LedgerReady ensureLedgerCurrent(RecordStore &store, const QString &dataDir, LedgerOpen normalOpen)
{
    const QString alias = QString::fromLatin1(kLedgerAlias);
    const bool opened = normalOpen == LedgerOpen::Opened && store.isOpen(alias);
    // NotFound goes on to a rebuild with nothing to copy; any other failed open (Locked,
    // WrongPassword, …) returns Failed without touching a file.
    if (!opened && normalOpen != LedgerOpen::NotFound)
        return LedgerReady::Failed;
    if (opened) {
        store.select(alias);
        // For example, a ledger of 45 fields is rebuilt, while one of 46 or more is used as it
        // stands.
        if (store.fieldCount() >= lf::Count)
            return LedgerReady::Ready;
    }
    const QString path = dataPath(dataDir, QString::fromLatin1(kLedgerFile));
    const QString tmp = dataPath(dataDir, QString::fromLatin1(kRebuiltLedgerFile));
    const QString tmpAlias = QStringLiteral("hszb2");
    if (!store.create(tmp, ledgerFieldList()))
        return LedgerReady::CreateFailed;
    // The new file is opened with no password and then given the ledger password, as openLedger
    // does for an unprotected store.
    if (!store.open(tmp, tmpAlias, true, QString()) || !store.setPassword(ledgerPassword())) {
        store.close(tmpAlias);
        return LedgerReady::CreateFailed;
    }
    bool ok = true;
    // Only an empty rebuilt file is filled. The blank record comes first so it becomes the header
    // (record 1) and the copied loans start at record 2. The batch makes the blank and the copy
    // commit together.
    if (store.recordCount() == 0) {
        RecordStore::Batch batch(store);
        ok = batch.ok() && store.addBlank();
        if (ok && opened) {
            // The predicate accepts an old record only when the old store has a 名 field and that
            // field's text is not empty.
            ok = store.append(alias, [](RecordStore &old) {
                const int nameField = old.fieldNumber(QStringLiteral("名"));
                return nameField > 0 && !old.readText(nameField).isEmpty();
            });
        }
        ok = ok && batch.commit();
    }
    // Both aliases are closed before the files are switched, on failure too.
    store.close(tmpAlias);
    store.close(alias);
    if (!ok)
        return LedgerReady::Failed;
    QString why;
    if (!storefiles::switchPair(tmp, RecordStore::companionPath(tmp), path, RecordStore::companionPath(path), &why))
        return LedgerReady::Failed;
    // Ready only when the switched-in ledger also opens normally.
    return openLedgerNormally(store, dataDir) == LedgerOpen::Opened ? LedgerReady::Ready : LedgerReady::Failed;
}

bool ensureSettingsFile(RecordStore &store, const QString &dataDir)
{
    const QString path = dataPath(dataDir, QString::fromLatin1(kSettingsFile));
    const QString alias = QString::fromLatin1(kSettingsAlias);
    // An existing file is never recreated; create runs only when the file is missing.
    if (!QFile::exists(path) && !store.create(path, settingsFieldList()))
        return false;
    if (!store.open(path, alias, false, QString()))
        return false;
    // An empty store gets one blank record; a store that has records is left as it is.
    bool ok = store.recordCount() > 0 || store.addBlank();
    store.close(alias);
    return ok;
}

bool loanIsCurrent(const RecordStore &st)
{
    // Record 1 is the header, so position 1 gives false, and so does count+1, which isAfterLast
    // reports.
    return !st.isBeforeFirst() && !st.isAfterLast() && st.recordNumber() >= 2;
}

bool namedLoanIsCurrent(const RecordStore &st)
{
    return loanIsCurrent(st) && !st.readText(lf::Name).isEmpty();
}

bool isInstalmentLoan(const QString &mortgage)
{
    // An exact comparison: "否", an empty text or "是 " with a space are not instalment loans.
    return mortgage == kInstalmentMark;
}

bool isInstalmentLoan(const RecordStore &st)
{
    return isInstalmentLoan(st.readText(lf::Mortgage));
}

bool stampLastChange(RecordStore &store, DateTime when)
{
    const int back = store.recordNumber();
    if (!store.go(1))
        return false;
    const bool ok = store.writeDate(lf::DayInterestAt, when);
    // Goes back only to a real record; a saved position of 0 or count+1 leaves record 1 current.
    // The result reports the write alone.
    if (back >= 1 && back <= store.recordCount())
        store.go(back);
    return ok;
}

}  // namespace hsb
