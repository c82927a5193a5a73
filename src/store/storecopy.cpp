#include "store/storecopy.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

#include "store/recordstore.h"

namespace hsb {

namespace {

constexpr int kBusyTimeoutMs = 3000;

bool isSqliteFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return f.read(16) == QByteArray("SQLite format 3\0", 16);
}

bool exec(sqlite3 *db, const char *sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Copies schema `schema` of the open connection `src` into a new file.
bool backupInto(sqlite3 *src, const char *schema, const QString &target)
{
    QFile::remove(target);
    sqlite3 *dest = nullptr;
    const QByteArray name = QFile::encodeName(target);
    if (sqlite3_open_v2(name.constData(), &dest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        sqlite3_close(dest);
        return false;
    }
    bool ok = false;
    if (sqlite3_backup *b = sqlite3_backup_init(dest, "main", src, schema)) {
        const int rc = sqlite3_backup_step(b, -1);
        ok = sqlite3_backup_finish(b) == SQLITE_OK && rc == SQLITE_DONE;
    }
    ok = sqlite3_close(dest) == SQLITE_OK && ok;
    return ok;
}

bool copyBytes(const QString &from, const QString &to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}

QString journalOf(const QString &file) { return file + QStringLiteral("-journal"); }

bool hasJournal(const QString &file)
{
    const QFileInfo j(journalOf(file));
    return j.exists() && j.size() > 0;
}

}  // namespace

bool hasUnfinishedWrite(const QString &source)
{
    return hasJournal(source) || hasJournal(RecordStore::companionPath(source));
}

QString recoverIntoCopy(const QString &source, const QString &dir)
{
    const QString sourceEdt = RecordStore::companionPath(source);
    const QString target = QDir(dir).filePath(QFileInfo(source).fileName());
    const QString targetEdt = RecordStore::companionPath(target);
    const QStringList copied{target, targetEdt, journalOf(target), journalOf(targetEdt)};
    auto fail = [&] {
        for (const QString &f : copied)
            QFile::remove(f);
        return QString();
    };
    const bool hasEdt = QFile::exists(sourceEdt);
    if (!copyBytes(source, target) || (hasEdt && !copyBytes(sourceEdt, targetEdt)))
        return fail();
    for (const QString &file : {source, sourceEdt})
        if (QFile::exists(journalOf(file))
            && !copyBytes(journalOf(file), QDir(dir).filePath(QFileInfo(journalOf(file)).fileName())))
            return fail();
    // Opening the copy for writing and reading both schemas rolls their
    // journals back. A journal that names a super-journal names it by its
    // path beside the source; the engine only reads that file, and leaves it
    // while the source's own journals still point at it.
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(target).constData(), &db, SQLITE_OPEN_READWRITE, nullptr)
        == SQLITE_OK;
    if (ok && hasEdt) {
        sqlite3_stmt *s = nullptr;
        const QByteArray edt = QFile::encodeName(targetEdt);
        ok = sqlite3_prepare_v2(db, "ATTACH DATABASE ?1 AS edt", -1, &s, nullptr) == SQLITE_OK
            && sqlite3_bind_text(s, 1, edt.constData(), int(edt.size()), SQLITE_TRANSIENT) == SQLITE_OK
            && sqlite3_step(s) == SQLITE_DONE;
        sqlite3_finalize(s);
    }
    ok = ok && exec(db, "BEGIN IMMEDIATE") && exec(db, "SELECT count(*) FROM main.sqlite_master")
        && (!hasEdt || exec(db, "SELECT count(*) FROM edt.sqlite_master")) && exec(db, "COMMIT");
    ok = sqlite3_close(db) == SQLITE_OK && ok;
    if (!ok || hasJournal(target) || hasJournal(targetEdt))
        return fail();
    return target;
}

bool copyCommittedStore(const QString &source, const QString &target)
{
    const QString sourceEdt = RecordStore::companionPath(source);
    const QString targetEdt = RecordStore::companionPath(target);
    const bool hasEdt = QFile::exists(sourceEdt);
    auto fail = [&] {
        QFile::remove(target);
        QFile::remove(targetEdt);
        return false;
    };
    if (!QFile::exists(source))
        return false;

    // Not a database (an enciphered store, say): no transaction can be in
    // flight in it; its bytes are the copy.
    if (!isSqliteFile(source) || (hasEdt && !isSqliteFile(sourceEdt))) {
        if (!copyBytes(source, target) || (hasEdt && !copyBytes(sourceEdt, targetEdt)))
            return fail();
        return true;
    }

    // Read-write, so that a journal left by an interrupted write is rolled
    // back before anything is read.
    sqlite3 *src = nullptr;
    const QByteArray name = QFile::encodeName(source);
    if (sqlite3_open_v2(name.constData(), &src, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(src);
        return fail();
    }
    sqlite3_busy_timeout(src, kBusyTimeoutMs);
    bool ok = true;
    if (hasEdt) {
        sqlite3_stmt *s = nullptr;
        const QByteArray edt = QFile::encodeName(sourceEdt);
        ok = sqlite3_prepare_v2(src, "ATTACH DATABASE ?1 AS edt", -1, &s, nullptr) == SQLITE_OK
            && sqlite3_bind_text(s, 1, edt.constData(), int(edt.size()), SQLITE_TRANSIENT) == SQLITE_OK
            && sqlite3_step(s) == SQLITE_DONE;
        sqlite3_finalize(s);
    }
    // One read transaction over both files: the copies are of the same
    // commit, so the pair stays a pair.
    ok = ok && exec(src, "BEGIN") && exec(src, "SELECT count(*) FROM main.sqlite_master")
        && (!hasEdt || exec(src, "SELECT count(*) FROM edt.sqlite_master"));
    ok = ok && backupInto(src, "main", target) && (!hasEdt || backupInto(src, "edt", targetEdt));
    exec(src, "COMMIT");
    sqlite3_close(src);
    return ok ? true : fail();
}

}  // namespace hsb
