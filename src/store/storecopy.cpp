#include "store/storecopy.h"

#include <QByteArray>
#include <QFile>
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

}  // namespace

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
