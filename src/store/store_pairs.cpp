// File pairs, descriptors and locks; building, opening and probing pairs.
//
// Owns: the pair of files (main + companion, each SQLite, with the same
// random pair id), the descriptors this process holds on them, and the
// building of new pairs under temporary names, switched into place under a
// marker (storefiles.h). Locks: each open takes an advisory lock on its own
// descriptor of the main file (exclusive, or shared for shared and
// read-only opens; core/platform.h), never waiting. Because closing any descriptor of a file drops the
// process's POSIX record locks on it (which SQLite relies on between
// processes), descriptors on a store file are closed only when no store of
// this process still has that file open. An open refuses a file that is no
// store, a WAL-mode file, a companion of another pair, broken record numbers
// or a missing unique index on them (NotAStore). A read-only open writes,
// creates and renames nothing.
#include <QFileInfo>

#include <cstring>
#include <map>
#include <mutex>

#include "core/platform.h"
#include "core/seams.h"
#include "store/store_internal.h"
#include "store/storefiles.h"

namespace hsb {

namespace store_detail {

namespace {

// Descriptors on store files (see "Locks" above).
using InodeKey = platform::FileIdentity;
struct InodeUse {
    int users = 0;
    std::vector<int> deferred;
};

std::mutex &inodeMutex()
{
    static std::mutex m;
    return m;
}

std::map<InodeKey, InodeUse> &inodeUses()
{
    static std::map<InodeKey, InodeUse> m;
    return m;
}

bool inodeOf(int fd, InodeKey *key)
{
    return platform::identityOf(fd, key);
}

}  // namespace

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

// Opens a read-only descriptor; with `user` it counts as a store of this
// process having the file open until closeTracked(fd, true).
int openTracked(const QString &path, bool user)
{
    const int fd = platform::openForReading(path);
    if (fd < 0)
        return -1;
    InodeKey key;
    std::lock_guard<std::mutex> lock(inodeMutex());
    if (inodeOf(fd, &key)) {
        auto &use = inodeUses()[key];
        if (user)
            ++use.users;
    }
    return fd;
}

void closeTracked(int fd, bool user)
{
    if (fd < 0)
        return;
    std::vector<int> toClose;
    {
        std::lock_guard<std::mutex> lock(inodeMutex());
        InodeKey key;
        auto it = inodeOf(fd, &key) ? inodeUses().find(key) : inodeUses().end();
        if (it == inodeUses().end()) {
            toClose.push_back(fd);
        } else {
            if (user && it->second.users > 0)
                --it->second.users;
            if (it->second.users > 0) {
                it->second.deferred.push_back(fd);
            } else {
                toClose = std::move(it->second.deferred);
                toClose.push_back(fd);
                inodeUses().erase(it);
            }
        }
    }
    for (int f : toClose)
        platform::closeDescriptor(f);
}

bool hasSqliteHeader(int fd)
{
    static const char kHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                     'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
    char buf[16];
    return platform::readAt(fd, buf, sizeof buf, 0) == qint64(sizeof buf) &&
           std::memcmp(buf, kHeader, sizeof buf) == 0;
}

// Bytes 18 and 19 of the header: 1 for a rollback-journal database, 2 for
// a write-ahead-log one. Stores are never in WAL mode, and opening such a
// file would create files beside it, so it is no store.
bool hasRollbackHeader(int fd)
{
    unsigned char v[2];
    return platform::readAt(fd, reinterpret_cast<char *>(v), 2, 18) == 2 && v[0] == 1 && v[1] == 1;
}

bool fileHasSqliteHeader(const QString &path)
{
    const int fd = openTracked(path, false);
    if (fd < 0)
        return false;
    const bool ok = hasSqliteHeader(fd) && hasRollbackHeader(fd);
    closeTracked(fd, false);
    return ok;
}

void removeFile(const QString &path)
{
    platform::removeFile(path);
}

QString journalOf(const QString &path)
{
    return path + QStringLiteral("-journal");
}

}  // namespace store_detail

bool StoreBuilder::begin(const QString &file, const FieldList &fields, DateTime created, const Protection &prot)
{
    file_ = file;
    companion_ = RecordStore::companionPath(file);
    fields_ = fields;
    if (file.isEmpty() || companion_ == file)
        return fail(StoreError::Io, QStringLiteral("unusable file name: %1").arg(file));
    if (!validFields())
        return false;
    storefiles::recoverPair(file);
    // Nobody may have the old pair open while it is replaced.
    if (QFileInfo::exists(file)) {
        lockFd_ = openTracked(file, false);
        if (lockFd_ < 0)
            return fail(StoreError::Io, QStringLiteral("cannot open %1: %2").arg(file, platform::lastErrorText()));
        if (!platform::tryLock(lockFd_, platform::Lock::Exclusive))
            return fail(StoreError::Locked, QStringLiteral("%1 is open elsewhere").arg(file));
    }
    const QString suffix = QStringLiteral(".~new%1").arg(platform::processId());
    tmpMain_ = file + suffix;
    tmpCompanion_ = companion_ + suffix;
    removeTemporaries();
    building_ = true;
    if (sqlite3_open_v2(nativePath(tmpMain_).constData(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
        return failDb(QStringLiteral("cannot create %1").arg(tmpMain_));
    // The new files are temporaries until the switch, which syncs them
    // before the marker lets anyone use them: no sync of their own till then.
    if (!attachCompanion(db_, tmpCompanion_) || !configureConnection(db_) ||
        !execSql(db_, "PRAGMA main.synchronous=OFF; PRAGMA edt.synchronous=OFF;") ||
        !execSql(db_, "BEGIN IMMEDIATE"))
        return failDb(QStringLiteral("cannot create %1").arg(tmpCompanion_));

    std::string records = "CREATE TABLE main.hsb_records(id INTEGER PRIMARY KEY, "
                          "no INTEGER NOT NULL UNIQUE, del INTEGER NOT NULL DEFAULT 0";
    std::string insert = "INSERT INTO main.hsb_records(id, no, del";
    std::string params = "?1, ?1, ?2";
    int param = 3;
    for (size_t i = 0; i < fields_.size(); ++i) {
        if (inCompanion(fields_[i].type))
            continue;
        const std::string col = columnName(int(i) + 1).toStdString();
        records += ", " + col + " " + columnType(fields_[i].type);
        insert += ", " + col;
        params += ", ?" + std::to_string(param++);
        columns_.push_back(int(i) + 1);
    }
    records += ")";
    insert += ") VALUES(" + params + ")";
    if (!execSql(db_, "CREATE TABLE main.hsb_meta(key TEXT PRIMARY KEY, value);"
                      "CREATE TABLE main.hsb_fields(no INTEGER PRIMARY KEY, name TEXT NOT NULL, "
                      "type INTEGER NOT NULL, length INTEGER NOT NULL);"
                      "CREATE TABLE edt.hsb_meta(key TEXT PRIMARY KEY, value);"
                      "CREATE TABLE edt.hsb_values(id INTEGER NOT NULL, field INTEGER NOT NULL, "
                      "value BLOB NOT NULL, PRIMARY KEY(id, field)) WITHOUT ROWID;") ||
        !execSql(db_, records.c_str()))
        return failDb(QStringLiteral("cannot create the tables"));

    const QByteArray pair = randomBytes(16);
    bool ok = putMeta("main", "format", Cell::ofBlob(kMainFormat)) &&
              putMeta("main", "pair", Cell::ofBlob(pair)) &&
              putMeta("main", "created", Cell::ofReal(created)) &&
              putMeta("edt", "format", Cell::ofBlob(kCompanionFormat)) &&
              putMeta("edt", "pair", Cell::ofBlob(pair));
    if (ok && prot.isSet())
        ok = putMeta("main", "salt", Cell::ofBlob(prot.salt)) &&
             putMeta("main", "verifier", Cell::ofBlob(prot.verifier)) &&
             putMeta("main", "iterations", Cell::ofInt(prot.iterations));
    if (!ok)
        return failDb(QStringLiteral("cannot write the store header"));

    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db_, "INSERT INTO main.hsb_fields(no, name, type, length) VALUES(?1, ?2, ?3, ?4)",
                           -1, &s, nullptr) != SQLITE_OK)
        return failDb(QStringLiteral("cannot write the field list"));
    for (size_t i = 0; i < fields_.size() && ok; ++i) {
        const QByteArray name = fields_[i].name.toUtf8();
        sqlite3_bind_int(s, 1, int(i) + 1);
        sqlite3_bind_text(s, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(s, 3, int(fields_[i].type));
        sqlite3_bind_int(s, 4, fields_[i].length);
        ok = sqlite3_step(s) == SQLITE_DONE;
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    if (!ok)
        return failDb(QStringLiteral("cannot write the field list"));
    if (sqlite3_prepare_v3(db_, insert.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &insertRow_, nullptr) !=
            SQLITE_OK ||
        sqlite3_prepare_v3(db_, "INSERT INTO edt.hsb_values(id, field, value) VALUES(?1, ?2, ?3)", -1,
                           SQLITE_PREPARE_PERSISTENT, &insertValue_, nullptr) != SQLITE_OK)
        return failDb(QStringLiteral("cannot prepare the record insert"));
    return true;
}

bool StoreBuilder::release()
{
    finalizeStatements();
    if (!execSql(db_, "COMMIT"))
        return failDb(QStringLiteral("cannot write %1").arg(tmpMain_));
    sqlite3_close_v2(db_);
    db_ = nullptr;
    return true;
}

bool StoreBuilder::addRecord(bool deleted, const std::vector<Cell> &cells)
{
    const int no = ++count_;
    sqlite3_bind_int(insertRow_, 1, no);
    sqlite3_bind_int(insertRow_, 2, deleted ? 1 : 0);
    int param = 3;
    for (int f : columns_)
        bindCell(insertRow_, param++, cells[size_t(f - 1)]);
    const int rc = sqlite3_step(insertRow_);
    sqlite3_reset(insertRow_);
    sqlite3_clear_bindings(insertRow_);
    if (rc != SQLITE_DONE)
        return failDb(QStringLiteral("cannot add a record"));
    for (size_t i = 0; i < fields_.size(); ++i) {
        if (!inCompanion(fields_[i].type) || cells[i].kind != Cell::Blob || cells[i].b.isEmpty())
            continue;
        sqlite3_bind_int(insertValue_, 1, no);
        sqlite3_bind_int(insertValue_, 2, int(i) + 1);
        bindCell(insertValue_, 3, cells[i]);
        const int vrc = sqlite3_step(insertValue_);
        sqlite3_reset(insertValue_);
        sqlite3_clear_bindings(insertValue_);
        if (vrc != SQLITE_DONE)
            return failDb(QStringLiteral("cannot add a record"));
    }
    return true;
}

bool StoreBuilder::finish()
{
    if (db_ && !release())
        return false;
    QString why;
    if (!storefiles::switchPair(tmpMain_, tmpCompanion_, file_, companion_, &why)) {
        // Once the marker is down the temporaries belong to the switch:
        // the next look at the pair finishes it.
        if (QFileInfo::exists(storefiles::markerPath(file_)))
            building_ = false;
        return fail(StoreError::Io, why);
    }
    building_ = false;
    releaseLock();
    return true;
}

void StoreBuilder::abandon()
{
    finalizeStatements();
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    if (building_)
        removeTemporaries();
    building_ = false;
    releaseLock();
}

bool StoreBuilder::validFields()
{
    if (fields_.empty())
        return fail(StoreError::BadField, QStringLiteral("a store needs at least one field"));
    QHash<QString, int> seen;
    for (auto &f : fields_) {
        if (f.name.isEmpty() || seen.contains(f.name) || !validType(int(f.type)))
            return fail(StoreError::BadField, QStringLiteral("bad field: \"%1\"").arg(f.name));
        seen.insert(f.name, 1);
        if (f.type == FieldType::Text && f.length <= 0)
            f.length = kDefaultTextLength;
        if (f.type != FieldType::Text)
            f.length = std::max(f.length, 0);
    }
    return true;
}

bool StoreBuilder::putMeta(const char *schema, const char *key, const Cell &value)
{
    const std::string sql = std::string("INSERT INTO ") + schema + ".hsb_meta(key, value) VALUES(?1, ?2)";
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
        return false;
    sqlite3_bind_text(s, 1, key, -1, SQLITE_STATIC);
    bindCell(s, 2, value);
    const bool ok = sqlite3_step(s) == SQLITE_DONE;
    sqlite3_finalize(s);
    return ok;
}

void StoreBuilder::removeTemporaries()
{
    for (const QString &p : {tmpMain_, tmpCompanion_}) {
        if (p.isEmpty())
            continue;
        removeFile(p);
        removeFile(journalOf(p));
    }
}

void StoreBuilder::finalizeStatements()
{
    sqlite3_finalize(insertRow_);
    sqlite3_finalize(insertValue_);
    insertRow_ = insertValue_ = nullptr;
}

void StoreBuilder::releaseLock()
{
    if (lockFd_ >= 0) {
        platform::unlock(lockFd_);
        closeTracked(lockFd_, false);
        lockFd_ = -1;
    }
}

bool StoreBuilder::fail(StoreError e, const QString &text)
{
    error = e;
    errorText = text;
    abandon();
    return false;
}

bool StoreBuilder::failDb(const QString &what)
{
    return fail(StoreError::Io, what + QStringLiteral(": ") + sqliteMessage(db_));
}

RecordStore::RecordStore(const Clock *clock) : d(std::make_unique<Impl>())
{
    d->clock = clock;
}

RecordStore::~RecordStore()
{
    closeAll();
}

QString RecordStore::companionPath(const QString &file)
{
    const int slash = int(file.lastIndexOf(QLatin1Char('/')));
    const int dot = int(file.lastIndexOf(QLatin1Char('.')));
    // A leading dot ("/x/.name") starts a name, not an extension.
    if (dot > slash + 1)
        return file.left(dot) + QStringLiteral(".edt");
    return file + QStringLiteral(".edt");
}

bool RecordStore::create(const QString &file, const FieldList &fields)
{
    StoreBuilder b;
    if (!b.begin(file, fields, d->now(), Protection()) || !b.finish())
        return d->fail(b.error, b.errorText);
    return d->ok();
}

namespace {

struct OpenFailure {
    StoreError error = StoreError::None;
    QString text;
};

bool openTable(RecordStore::Table &t, const QString &file, bool exclusive, bool readOnly, const QString &password,
               OpenFailure *why)
{
    auto fail = [why](StoreError e, const QString &text) {
        why->error = e;
        why->text = text;
        return false;
    };
    const QString companion = RecordStore::companionPath(file);
    if (!file.isEmpty() && !readOnly)
        storefiles::recoverPair(file);
    if (file.isEmpty() || !QFileInfo::exists(file))
        return fail(StoreError::NotFound, QStringLiteral("%1 does not exist").arg(file));
    if (companion == file || !QFileInfo(file).isFile())
        return fail(StoreError::NotAStore, QStringLiteral("%1 is not a store").arg(file));
    t.file = file;
    t.exclusive = exclusive;
    t.readOnly = readOnly;
    t.mainFd = openTracked(file, true);
    if (t.mainFd < 0)
        return fail(StoreError::Io, QStringLiteral("cannot open %1: %2").arg(file, platform::lastErrorText()));
    if (!hasSqliteHeader(t.mainFd) || !hasRollbackHeader(t.mainFd))
        return fail(StoreError::NotAStore, QStringLiteral("%1 is not a store").arg(file));
    t.companionFd = openTracked(companion, true);
    if (t.companionFd < 0 || !hasSqliteHeader(t.companionFd) || !hasRollbackHeader(t.companionFd))
        return fail(StoreError::NotAStore,
                    QStringLiteral("the companion %1 is missing or damaged").arg(companion));
    if (!platform::tryLock(t.mainFd, exclusive ? platform::Lock::Exclusive : platform::Lock::Shared))
        return fail(StoreError::Locked, QStringLiteral("%1 is open elsewhere").arg(file));

    if (sqlite3_open_v2(nativePath(file).constData(), &t.db,
                        (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
        return fail(StoreError::Io, QStringLiteral("cannot open %1: %2").arg(file, sqliteMessage(t.db)));
    sqlite3_busy_timeout(t.db, kBusyTimeoutMs);
    StoreInfo info;
    if (!readStoreInfo(t.db, &info, true)) {
        if ((sqlite3_errcode(t.db) & 0xff) == SQLITE_BUSY)
            return fail(StoreError::Locked, QStringLiteral("%1 is busy").arg(file));
        return fail(StoreError::NotAStore, QStringLiteral("%1 is not a store").arg(file));
    }
    QHash<QString, Cell> companionMeta;
    if (!attachCompanion(t.db, companion) || !readMeta(t.db, "edt", &companionMeta) ||
        !isFormat(companionMeta, kCompanionFormat) ||
        companionMeta.value(QStringLiteral("pair")).b != info.pair)
        return fail(StoreError::NotAStore,
                    QStringLiteral("%1 and %2 do not belong together").arg(file, companion));
    if (readOnly ? !configureReader(t.db) : !configureConnection(t.db))
        return fail(StoreError::Io, QStringLiteral("cannot set up %1: %2").arg(file, sqliteMessage(t.db)));
    if (info.protection.isSet() && !plausible(info.protection))
        return fail(StoreError::NotAStore, QStringLiteral("%1 is damaged: its password check is not one this program writes").arg(file));
    if (!passwordMatches(info.protection, password))
        return fail(StoreError::WrongPassword, QStringLiteral("%1 needs its password").arg(file));

    t.fields = info.fields;
    t.created = info.created;
    t.protection = info.protection;
    t.cells.assign(t.fields.size(), Cell());
    t.companionLoaded.assign(t.fields.size(), 0);
    t.cellLoaded.assign(t.fields.size(), 1);
    t.fieldStamps.assign(t.fields.size(), 0);
    for (size_t i = 0; i < t.fields.size(); ++i) {
        t.numbers.insert(t.fields[i].name, int(i) + 1);
        if (!inCompanion(t.fields[i].type))
            t.columnFields.push_back(int(i) + 1);
    }
    t.prepareNames();
    if (!t.cursor || !t.companionCursor)
        return fail(StoreError::NotAStore, QStringLiteral("%1 is damaged: %2").arg(file, sqliteMessage(t.db)));
    // Record numbers: a unique index on them, and 1..count without a gap.
    if (!hasUniqueNumberIndex(t.db))
        return fail(StoreError::NotAStore, QStringLiteral("%1 is damaged: its record numbers are not kept unique").arg(file));
    // Distinct numbers (the index), as many as rows, the least 1 and the
    // greatest the count: exactly 1..count. The engine counts the index's
    // pages without reading its entries and finds the two ends by search.
    sqlite3_stmt *s = t.statement("SELECT count(*), coalesce((SELECT min(no) FROM main.hsb_records), 1), "
                                  "coalesce((SELECT max(no) FROM main.hsb_records), 0) FROM main.hsb_records");
    if (!s)
        return fail(StoreError::NotAStore, QStringLiteral("%1 is damaged").arg(file));
    {
        StmtGuard g(s);
        if (sqlite3_step(s) != SQLITE_ROW)
            return fail(StoreError::NotAStore, QStringLiteral("%1 is damaged: %2").arg(file, sqliteMessage(t.db)));
        t.count = sqlite3_column_int(s, 0);
        const qint64 n = t.count;
        if (sqlite3_column_int64(s, 1) != 1 || sqlite3_column_int64(s, 2) != n)
            return fail(StoreError::NotAStore, QStringLiteral("%1 is damaged: broken record numbers").arg(file));
    }
    t.dataVersion = t.queryDataVersion();
    t.moveTo(1);
    return true;
}

// Reads the identity of a store file without taking it into use. A main file
// with a journal beside it is opened for writing, so that SQLite can roll
// back what a crash left unfinished before the file is judged.
bool probeStore(const QString &file, StoreInfo *info)
{
    if (!file.isEmpty())
        storefiles::recoverPair(file);
    if (!QFileInfo(file).isFile() || !fileHasSqliteHeader(file))
        return false;
    const int flags = QFileInfo::exists(journalOf(file)) ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(nativePath(file).constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr) ==
              SQLITE_OK;
    if (ok) {
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        ok = readStoreInfo(db, info, false);
    }
    sqlite3_close_v2(db);
    return ok;
}

}  // namespace

bool RecordStore::Impl::open(const QString &file, const QString &alias, bool exclusive, bool readOnly, const QString &password)
{
    const QString name = alias.isEmpty() ? QFileInfo(file).completeBaseName() : alias;
    if (find(name))
        return fail(StoreError::AliasInUse, QStringLiteral("alias %1 is in use").arg(name));
    auto t = std::make_unique<Table>();
    OpenFailure why;
    if (!openTable(*t, file, exclusive, readOnly, password, &why))
        return fail(why.error, why.text);
    t->alias = name;
    current = t.get();
    tables.push_back(std::move(t));
    return ok();
}

bool RecordStore::open(const QString &file, const QString &alias, bool exclusive, const QString &password)
{
    return d->open(file, alias, exclusive, false, password);
}

bool RecordStore::openReadOnly(const QString &file, const QString &alias, const QString &password)
{
    return d->open(file, alias, false, true, password);
}

namespace {

// The engine's own check of one schema: PRAGMA quick_check (pages, records,
// the order within each b-tree) or, in full, PRAGMA integrity_check (also
// every index entry against its row, and the unique constraints).
bool engineCheck(sqlite3 *db, const char *schema, bool full)
{
    const std::string sql = std::string("PRAGMA ") + schema + (full ? ".integrity_check(1)" : ".quick_check(1)");
    sqlite3_stmt *s = nullptr;
    const bool ok = sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW
        && QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(s, 0))) == "ok";
    sqlite3_finalize(s);
    return ok;
}

// The record-number index against the table, at the cost of one walk of the
// index and a count of the table's pages (the quick check reads them anyway):
// the index, read in its own order, holds exactly the numbers 1..n, and n is
// the number of rows the table holds. A row missing from the index, an entry
// too many, or entries out of order all show; an entry pointing at the wrong
// row is left to the full check.
bool numberIndexWhole(sqlite3 *db)
{
    QByteArray index = numberIndexName(db);
    if (index.isEmpty())
        return false;
    qint64 rows = -1;
    {
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM main.hsb_records NOT INDEXED", -1, &s, nullptr) == SQLITE_OK
            && sqlite3_step(s) == SQLITE_ROW)
            rows = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
    }
    if (rows < 0)
        return false;
    // The name comes from the file: quoted as an identifier, never as SQL.
    const std::string sql = "SELECT no FROM main.hsb_records INDEXED BY \""
        + index.replace("\"", "\"\"").toStdString() + "\" ORDER BY no";
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
        sqlite3_finalize(s);
        return false;
    }
    qint64 expected = 1;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        if (sqlite3_column_type(s, 0) != SQLITE_INTEGER || sqlite3_column_int64(s, 0) != expected)
            break;
        ++expected;
    }
    sqlite3_finalize(s);
    return rc == SQLITE_DONE && expected - 1 == rows;
}

}  // namespace

namespace {

// What the start-up check finds wrong with the pair on connection db (the
// companion attached as edt): the text of checkIntact's failure, empty when
// nothing is.
QString intactProblem(sqlite3 *db, const QString &file)
{
    for (const char *schema : {"main", "edt"})
        if (!engineCheck(db, schema, false))
            return QStringLiteral("%1 is damaged").arg(std::strcmp(schema, "main") == 0 ? file : RecordStore::companionPath(file));
    if (!numberIndexWhole(db))
        return QStringLiteral("%1 is damaged: its record-number index does not match its records").arg(file);
    return {};
}

}  // namespace

bool RecordStore::checkIntact()
{
    Table *t = d->cur();
    if (!t)
        return false;
    t->endRead();
    const QString problem = intactProblem(t->db, t->file);
    if (!problem.isEmpty())
        return d->fail(StoreError::NotAStore, problem);
    return d->ok();
}

std::function<QString()> RecordStore::intactCheckApart() const
{
    Table *t = d->cur();
    if (!t)
        return [] { return QStringLiteral("no store is open"); };
    const QString file = t->file;
    return [file] {
        sqlite3 *db = nullptr;
        QString problem;
        if (sqlite3_open_v2(nativePath(file).constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr)
                != SQLITE_OK
            || !attachCompanion(db, companionPath(file))) {
            problem = QStringLiteral("cannot open %1: %2").arg(file, sqliteMessage(db));
        } else {
            sqlite3_busy_timeout(db, kBusyTimeoutMs);
            problem = intactProblem(db, file);
        }
        sqlite3_close(db);
        return problem;
    };
}

bool RecordStore::checkWhole()
{
    Table *t = d->cur();
    if (!t)
        return false;
    t->endRead();
    for (const char *schema : {"main", "edt"}) {
        if (!engineCheck(t->db, schema, true)) {
            const QString file = std::strcmp(schema, "main") == 0 ? t->file : companionPath(t->file);
            return d->fail(StoreError::NotAStore, QStringLiteral("%1 is damaged: it fails the full integrity check").arg(file));
        }
    }
    return d->ok();
}

bool RecordStore::openReplacing(const QString &file, const QString &alias, bool exclusive,
                                const QString &password)
{
    if (d->current)
        close(d->current->alias);
    return open(file, alias, exclusive, password);
}

bool RecordStore::close(const QString &alias)
{
    Table *t = d->find(alias);
    if (!t)
        return d->fail(StoreError::NoCurrentStore, QStringLiteral("alias %1 is not open").arg(alias));
    // Closing rolls back an unfinished batch.
    d->remove(t);
    return d->ok();
}

void RecordStore::closeAll()
{
    d->batch = nullptr;
    d->current = nullptr;
    d->tables.clear();
}

bool RecordStore::select(const QString &alias)
{
    Table *t = d->find(alias);
    if (!t)
        return d->fail(StoreError::NoCurrentStore, QStringLiteral("alias %1 is not open").arg(alias));
    d->current = t;
    return d->ok();
}

QString RecordStore::currentAlias() const
{
    return d->current ? d->current->alias : QString();
}

QString RecordStore::currentFile() const
{
    return d->current ? d->current->file : QString();
}

bool RecordStore::isOpen(const QString &alias) const
{
    return d->find(alias) != nullptr;
}

bool RecordStore::isPasswordProtected(const QString &file)
{
    StoreInfo info;
    return probeStore(file, &info) && info.protection.isSet();
}

bool RecordStore::isStoreFile(const QString &file)
{
    StoreInfo info;
    return probeStore(file, &info);
}

}  // namespace hsb
