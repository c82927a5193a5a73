// The record store on SQLite.
//
// Files. A store is the pair main file + companion. Both are SQLite
// databases: the main file is the connection's "main" schema and the
// companion is attached as "edt". The main file holds
//   hsb_meta(key, value)      format, pair id, creation time, password verifier
//   hsb_fields(no, name, type, length)
//   hsb_records(id, no, del, f<k>...)
// where id is the stable row id, no the record number (1..count, contiguous,
// unique index), del the deletion mark and f<k> the column of field k for
// every field that is neither memo nor bytes. The companion holds
//   hsb_meta(key, value)      format, pair id
//   hsb_values(id, field, value)   memo and byte values by stable id
// Column names are generic; the field names live only in hsb_fields, and
// every value goes through a bound parameter.
//
// Both files carry the same random pair id; an open refuses a main file and
// a companion that do not belong together (NotAStore). create() and the
// operations that build a new store write it under temporary names and then
// switch the pair into place under a marker file (storefiles.h): a crash
// during the switch is finished by the next open, so the final names hold
// the old pair or the new one.
//
// Transactions. journal_mode=DELETE (rollback journal) and synchronous=FULL
// on both schemas: a transaction that changes both files commits through
// SQLite's super-journal, so after a crash both files roll back together.
// Every operation is one transaction, or a savepoint inside the caller's
// batch. An exclusive open keeps a read transaction between operations, so
// moving and reading take no file locks; a shared open reads statement by
// statement and checks PRAGMA data_version to pick up other writers.
//
// Values. Texts and memos are GB18030 bytes (BLOB), texts cut to the field
// length at a character boundary; the byte order is the sort order. 16- and
// 32-bit integers are clamped to their range. Floats are stored rounded to
// single precision. Date-times are REAL days. A column never written is
// NULL and reads as the default of its type (0, the empty date, "").
//
// Positions. The current record is cached: one SELECT by the unique record
// number loads all column fields, so reading fields costs no query; memo and
// byte values load from the companion on first read.
//   pos 1..count  a record is current;
//   pos 0         before the first record (a skip before record 1);
//   pos count+1   after the last record (a skip past the last);
//   empty store   pos 1 (= count+1): before-first and after-last both true.
//
// Locks. Each open takes flock() on its own descriptor of the main file:
// exclusive opens LOCK_EX, shared opens LOCK_SH, never waiting (Locked).
// Because closing any descriptor of a file drops the process's POSIX record
// locks on it (which SQLite relies on between processes), descriptors this
// code opens on a store file are closed only when no store of this process
// still has that file open; until then their close is deferred.
#include "store/recordstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

#include <fcntl.h>
#include <iconv.h>
#include <nettle/pbkdf2.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/gbtext.h"
#include "core/seams.h"
#include "store/storefiles.h"

namespace hsb {

namespace {

constexpr const char *kMainFormat = "hesuibu-store-1";
constexpr const char *kCompanionFormat = "hesuibu-store-companion-1";
constexpr int kPasswordIterations = 20000;
constexpr int kSaltBytes = 16;
constexpr int kVerifierBytes = 32;
constexpr int kBusyTimeoutMs = 3000;
constexpr int kDefaultTextLength = 20;

// Change stamps: every open and every committed change takes the next one.
std::atomic<quint64> &stampCounter()
{
    static std::atomic<quint64> c{0};
    return c;
}
quint64 nextStamp() { return ++stampCounter(); }

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

// ---------------------------------------------------------------------------
// Descriptors on store files (see "Locks" above).

using InodeKey = std::pair<dev_t, ino_t>;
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
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    *key = {st.st_dev, st.st_ino};
    return true;
}

// Opens a read-only descriptor; with `user` it counts as a store of this
// process having the file open until closeTracked(fd, true).
int openTracked(const QString &path, bool user)
{
    const int fd = ::open(nativePath(path).constData(), O_RDONLY | O_CLOEXEC);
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
        ::close(f);
}

bool hasSqliteHeader(int fd)
{
    static const char kHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                     'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
    char buf[16];
    return ::pread(fd, buf, sizeof buf, 0) == ssize_t(sizeof buf) &&
           std::memcmp(buf, kHeader, sizeof buf) == 0;
}

// Bytes 18 and 19 of the header: 1 for a rollback-journal database, 2 for
// a write-ahead-log one. Stores are never in WAL mode, and opening such a
// file would create files beside it, so it is no store.
bool hasRollbackHeader(int fd)
{
    unsigned char v[2];
    return ::pread(fd, v, 2, 18) == 2 && v[0] == 1 && v[1] == 1;
}

bool fileHasSqliteHeader(const QString &path)
{
    const int fd = openTracked(path, false);
    if (fd < 0)
        return false;
    const bool ok = hasSqliteHeader(fd);
    closeTracked(fd, false);
    return ok;
}

void removeFile(const QString &path)
{
    ::unlink(nativePath(path).constData());
}

QString journalOf(const QString &path)
{
    return path + QStringLiteral("-journal");
}

// ---------------------------------------------------------------------------
// GB18030 texts.

// The same conversion as toGb()/fromGb() (unconvertible bytes are skipped),
// with the converters kept open: opening one costs more than converting a
// field, and a walk over the ledger converts millions of them.
class GbConverter {
public:
    GbConverter(const char *to, const char *from) : cd_(iconv_open(to, from)) {}
    ~GbConverter()
    {
        if (valid())
            iconv_close(cd_);
    }
    GbConverter(const GbConverter &) = delete;
    GbConverter &operator=(const GbConverter &) = delete;
    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    QByteArray convert(const QByteArray &in)
    {
        QByteArray out;
        out.resize(in.size() * 4 + 16);
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char *src = const_cast<char *>(in.constData());
        size_t srcLeft = size_t(in.size());
        char *dst = out.data();
        size_t dstLeft = size_t(out.size());
        while (srcLeft > 0) {
            if (iconv(cd_, &src, &srcLeft, &dst, &dstLeft) != size_t(-1))
                break;
            if (errno != EILSEQ && errno != EINVAL)
                break;
            ++src;
            --srcLeft;
        }
        out.resize(out.size() - qsizetype(dstLeft));
        return out;
    }

private:
    iconv_t cd_;
};

QByteArray encodeGb(const QString &s)
{
    for (QChar c : s) {
        if (c.unicode() >= 0x80) {
            thread_local GbConverter conv("GB18030", "UTF-8");
            return conv.valid() ? conv.convert(s.toUtf8()) : toGb(s);
        }
    }
    return s.toLatin1();
}

QString decodeGb(const QByteArray &b)
{
    for (char c : b) {
        if (uchar(c) >= 0x80) {
            thread_local GbConverter conv("UTF-8", "GB18030");
            return conv.valid() ? QString::fromUtf8(conv.convert(b)) : fromGb(b);
        }
    }
    return QString::fromLatin1(b);
}

// The longest prefix of whole GB18030 characters within max bytes: a byte
// below 0x80 is one character; a lead byte followed by a digit starts a
// four-byte character; any other lead byte a two-byte one.
QByteArray cutGb(const QByteArray &b, int max)
{
    if (b.size() <= max)
        return b;
    const auto *p = reinterpret_cast<const uchar *>(b.constData());
    const int n = int(b.size());
    int i = 0;
    while (i < n) {
        int len = 1;
        if (p[i] >= 0x80)
            len = (i + 1 < n && p[i + 1] >= 0x30 && p[i + 1] <= 0x39) ? 4 : 2;
        if (i + len > max)
            break;
        i += len;
    }
    return b.left(i);
}

// ---------------------------------------------------------------------------
// Stored values.

bool inCompanion(FieldType t)
{
    return t == FieldType::Memo || t == FieldType::Bytes;
}

bool validType(int t)
{
    switch (FieldType(t)) {
    case FieldType::Int16:
    case FieldType::Int32:
    case FieldType::Int64:
    case FieldType::Float:
    case FieldType::Double:
    case FieldType::DateTime:
    case FieldType::Text:
    case FieldType::Bytes:
    case FieldType::Memo:
        return true;
    }
    return false;
}

const char *columnType(FieldType t)
{
    switch (t) {
    case FieldType::Int16:
    case FieldType::Int32:
    case FieldType::Int64:
        return "INTEGER";
    case FieldType::Float:
    case FieldType::Double:
    case FieldType::DateTime:
        return "REAL";
    default:
        return "BLOB";
    }
}

// One stored value as SQLite holds it.
struct Cell {
    enum Kind : unsigned char { Null, Int, Real, Blob };
    Kind kind = Null;
    qint64 i = 0;
    double d = 0.0;
    QByteArray b;

    static Cell ofInt(qint64 v) { Cell c; c.kind = Int; c.i = v; return c; }
    static Cell ofReal(double v) { Cell c; c.kind = Real; c.d = v; return c; }
    static Cell ofBlob(const QByteArray &v) { Cell c; c.kind = Blob; c.b = v; return c; }

    double number() const { return kind == Int ? double(i) : kind == Real ? d : 0.0; }
    qint64 integer() const
    {
        if (kind == Int)
            return i;
        if (kind == Real && std::isfinite(d))
            return qint64(std::trunc(d));
        return 0;
    }
};

Cell cellFromStatement(sqlite3_stmt *s, int col)
{
    switch (sqlite3_column_type(s, col)) {
    case SQLITE_INTEGER:
        return Cell::ofInt(sqlite3_column_int64(s, col));
    case SQLITE_FLOAT:
        return Cell::ofReal(sqlite3_column_double(s, col));
    case SQLITE_BLOB:
    case SQLITE_TEXT: {
        const void *p = sqlite3_column_blob(s, col);
        const int n = sqlite3_column_bytes(s, col);
        return Cell::ofBlob(QByteArray(static_cast<const char *>(p), n));
    }
    default:
        return Cell();
    }
}

int bindCell(sqlite3_stmt *s, int idx, const Cell &c)
{
    switch (c.kind) {
    case Cell::Int:
        return sqlite3_bind_int64(s, idx, c.i);
    case Cell::Real:
        return sqlite3_bind_double(s, idx, c.d);
    case Cell::Blob:
        // A zero-length blob still needs a non-null pointer to stay a blob.
        return sqlite3_bind_blob(s, idx, c.b.isEmpty() ? "" : c.b.constData(), int(c.b.size()),
                                 SQLITE_TRANSIENT);
    case Cell::Null:
        break;
    }
    return sqlite3_bind_null(s, idx);
}

double finiteOrZero(double v)
{
    return std::isnan(v) ? 0.0 : v;
}

// The value as the field stores it.
Cell cellFor(const FieldDef &f, const Value &v)
{
    switch (f.type) {
    case FieldType::Int16:
        return Cell::ofInt(std::clamp<qint64>(v.toInt(), -32768, 32767));
    case FieldType::Int32:
        return Cell::ofInt(std::clamp<qint64>(v.toInt(), std::numeric_limits<qint32>::min(),
                                              std::numeric_limits<qint32>::max()));
    case FieldType::Int64:
        return Cell::ofInt(v.toInt());
    case FieldType::Float:
        return Cell::ofReal(double(float(finiteOrZero(v.toDouble()))));
    case FieldType::Double:
        return Cell::ofReal(finiteOrZero(v.toDouble()));
    case FieldType::DateTime:
        if (v.type == FieldType::Text || v.type == FieldType::Memo)
            return Cell::ofReal(parseDate(v.text));
        return Cell::ofReal(finiteOrZero(v.toDouble()));
    case FieldType::Text:
        return Cell::ofBlob(cutGb(encodeGb(v.toText()), f.length));
    case FieldType::Memo:
        return Cell::ofBlob(encodeGb(v.toText()));
    case FieldType::Bytes:
        return Cell::ofBlob(v.toBytes());
    }
    return Cell();
}

Value valueOf(const FieldDef &f, const Cell &c)
{
    switch (f.type) {
    case FieldType::Int16:
    case FieldType::Int32:
    case FieldType::Int64:
        return Value::ofInt(c.integer(), f.type);
    case FieldType::Float:
        return Value::ofFloat(float(c.number()));
    case FieldType::Double:
        return Value::ofDouble(c.number());
    case FieldType::DateTime:
        return Value::ofDate(c.number());
    case FieldType::Text:
        return Value::ofText(decodeGb(c.b));
    case FieldType::Memo:
        return Value::ofMemo(decodeGb(c.b));
    case FieldType::Bytes:
        return Value::ofBytes(c.b);
    }
    return Value();
}

Value defaultValue(FieldType t)
{
    Value v;
    v.type = t;
    return v;
}

// ---------------------------------------------------------------------------
// Passwords: a salted PBKDF2-HMAC-SHA256 verifier, never the text.

struct Protection {
    QByteArray salt;
    QByteArray verifier;
    int iterations = 0;
    bool isSet() const { return !verifier.isEmpty(); }
};

QByteArray derive(const QString &password, const QByteArray &salt, int iterations)
{
    const QByteArray key = password.toUtf8();
    QByteArray out(kVerifierBytes, '\0');
    pbkdf2_hmac_sha256(size_t(key.size()), reinterpret_cast<const uint8_t *>(key.constData()),
                       unsigned(iterations), size_t(salt.size()),
                       reinterpret_cast<const uint8_t *>(salt.constData()), size_t(out.size()),
                       reinterpret_cast<uint8_t *>(out.data()));
    return out;
}

QByteArray randomBytes(int n)
{
    QByteArray out(n, '\0');
    for (int i = 0; i < n; ++i)
        out[i] = char(QRandomGenerator::system()->generate() & 0xff);
    return out;
}

Protection protectionFor(const QString &password)
{
    Protection p;
    if (password.isEmpty())
        return p;
    p.salt = randomBytes(kSaltBytes);
    p.iterations = kPasswordIterations;
    p.verifier = derive(password, p.salt, p.iterations);
    return p;
}

// Only what this program writes: a stored iteration count is not trusted
// beyond it (a huge one would hang every open).
bool plausible(const Protection &p)
{
    return p.iterations == kPasswordIterations && p.salt.size() == kSaltBytes && p.verifier.size() == kVerifierBytes;
}

bool passwordMatches(const Protection &p, const QString &password)
{
    if (!p.isSet())
        return true;
    if (password.isEmpty() || !plausible(p))
        return false;
    const QByteArray v = derive(password, p.salt, p.iterations);
    unsigned char diff = v.size() == p.verifier.size() ? 0 : 1;
    for (int i = 0; i < v.size() && i < p.verifier.size(); ++i)
        diff |= uchar(v[i] ^ p.verifier[i]);
    return diff == 0;
}

// ---------------------------------------------------------------------------
// Small SQLite helpers.

bool execSql(sqlite3 *db, const char *sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

QString sqliteMessage(sqlite3 *db)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("no database");
}

// Resets a statement when it goes out of scope, so no read stays open.
struct StmtGuard {
    sqlite3_stmt *s;
    explicit StmtGuard(sqlite3_stmt *st) : s(st) {}
    ~StmtGuard()
    {
        if (s) {
            sqlite3_reset(s);
            sqlite3_clear_bindings(s);
        }
    }
    StmtGuard(const StmtGuard &) = delete;
    StmtGuard &operator=(const StmtGuard &) = delete;
};

bool configureConnection(sqlite3 *db)
{
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db, 1);
    return execSql(db,
                   "PRAGMA main.journal_mode=DELETE; PRAGMA edt.journal_mode=DELETE;"
                   "PRAGMA main.synchronous=FULL; PRAGMA edt.synchronous=FULL;"
                   "PRAGMA cache_size=-8192;");
}

// A reader changes nothing: no journal mode is set (that would write the
// header), and the connection refuses writes.
bool configureReader(sqlite3 *db)
{
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db, 1);
    return execSql(db, "PRAGMA query_only=1; PRAGMA cache_size=-8192;");
}

// The unique index that keeps record numbers apart is there.
bool hasUniqueNumberIndex(sqlite3 *db)
{
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT count(*) FROM pragma_index_list('hsb_records', 'main') AS l "
                           "WHERE l.\"unique\" = 1 AND (SELECT count(*) FROM pragma_index_info(l.name, 'main')) = 1 "
                           "AND (SELECT name FROM pragma_index_info(l.name, 'main')) = 'no'",
                           -1, &s, nullptr) != SQLITE_OK)
        return false;
    const bool ok = sqlite3_step(s) == SQLITE_ROW && sqlite3_column_int(s, 0) > 0;
    sqlite3_finalize(s);
    return ok;
}

bool attachCompanion(sqlite3 *db, const QString &companion)
{
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db, "ATTACH DATABASE ?1 AS edt", -1, &s, nullptr) != SQLITE_OK)
        return false;
    const QByteArray p = nativePath(companion);
    sqlite3_bind_text(s, 1, p.constData(), int(p.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(s);
    sqlite3_finalize(s);
    return rc == SQLITE_DONE;
}

bool readMeta(sqlite3 *db, const char *schema, QHash<QString, Cell> *out)
{
    const std::string sql = std::string("SELECT key, value FROM ") + schema + ".hsb_meta";
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
        return false;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        const QString key = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
        out->insert(key, cellFromStatement(s, 1));
    }
    sqlite3_finalize(s);
    return rc == SQLITE_DONE;
}

struct StoreInfo {
    QByteArray pair;
    DateTime created = 0.0;
    Protection protection;
    FieldList fields;
};

bool isFormat(const QHash<QString, Cell> &meta, const char *format)
{
    auto it = meta.find(QStringLiteral("format"));
    return it != meta.end() && it->kind == Cell::Blob && it->b == QByteArray(format);
}

Protection protectionOf(const QHash<QString, Cell> &meta)
{
    Protection p;
    p.salt = meta.value(QStringLiteral("salt")).b;
    p.verifier = meta.value(QStringLiteral("verifier")).b;
    p.iterations = int(meta.value(QStringLiteral("iterations")).integer());
    return p;
}

// Reads what identifies the main file as a store; false for anything else.
bool readStoreInfo(sqlite3 *db, StoreInfo *info, bool withFields)
{
    QHash<QString, Cell> meta;
    if (!readMeta(db, "main", &meta) || !isFormat(meta, kMainFormat))
        return false;
    info->pair = meta.value(QStringLiteral("pair")).b;
    info->created = meta.value(QStringLiteral("created")).number();
    info->protection = protectionOf(meta);
    if (!withFields)
        return true;
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT no, name, type, length FROM main.hsb_fields ORDER BY no", -1, &s,
                           nullptr) != SQLITE_OK)
        return false;
    int rc;
    bool ok = true;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        FieldDef f;
        const int no = sqlite3_column_int(s, 0);
        f.name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 1)));
        const int type = sqlite3_column_int(s, 2);
        f.length = sqlite3_column_int(s, 3);
        if (no != int(info->fields.size()) + 1 || !validType(type)) {
            ok = false;
            break;
        }
        f.type = FieldType(type);
        info->fields.push_back(f);
    }
    sqlite3_finalize(s);
    return ok && rc == SQLITE_DONE && !info->fields.empty();
}

QString columnName(int field)
{
    return QStringLiteral("f%1").arg(field);
}

}  // namespace

// ---------------------------------------------------------------------------
// One open store.

struct RecordStore::Table {
    QString alias;
    QString file;
    sqlite3 *db = nullptr;
    int mainFd = -1;
    int companionFd = -1;
    bool exclusive = false;
    bool readOnly = false;
    bool reading = false;  // inside scanRecords: one read transaction
    bool readFailed = false;  // a step of a cursor ended in an error

    FieldList fields;
    QHash<QString, int> numbers;   // field name -> field number
    std::vector<int> columnFields; // field numbers with a column, in order
    std::vector<int> cursorColumn; // by field number - 1: column in the cursor row, -1 for companion fields
    DateTime created = 0.0;
    Protection protection;

    int count = 0;
    int pos = 1;
    bool rowLoaded = false;
    qint64 rowId = 0;
    bool rowDeleted = false;
    std::vector<Cell> cells;           // by field number - 1
    std::vector<char> cellLoaded;      // column cells taken from the cursor so far
    std::vector<char> companionLoaded; // memo and byte cells read so far
    bool rowFromCursor = false;        // unloaded column cells are still in the cursor
    qint64 dataVersion = -1;
    bool inBatch = false;
    quint64 stamp = nextStamp();  // changes with every change of the records

    // The record cursor walks the records in order; moving to the next
    // record steps it, any other move restarts it. It stays open between
    // operations only while no other connection can write (an exclusive
    // open or a batch); every write parks it first.
    sqlite3_stmt *cursor = nullptr;
    int cursorNo = 0;            // record the cursor stands on, 0 when reset
    int cursorRestarts = 0;
    // The companion cursor reads memo and byte values in id order beside a
    // walk; it restarts when the walk did.
    sqlite3_stmt *companionCursor = nullptr;
    qint64 companionNext = -1;   // id of the value row it stands on; -1 reset
    int companionRestarts = -1;  // cursorRestarts when it was positioned

    std::unordered_map<std::string, sqlite3_stmt *> statements;
    std::vector<std::string> columnNames; // by field number - 1
    std::string appendSql;                // inserts a whole record: no, then every column field

    Table() = default;
    Table(const Table &) = delete;
    Table &operator=(const Table &) = delete;
    ~Table()
    {
        sqlite3_finalize(cursor);
        sqlite3_finalize(companionCursor);
        for (auto &entry : statements)
            sqlite3_finalize(entry.second);
        statements.clear();
        if (db)
            sqlite3_close_v2(db);
        db = nullptr;
        if (mainFd >= 0)
            ::flock(mainFd, LOCK_UN);
        closeTracked(mainFd, true);
        closeTracked(companionFd, true);
    }

    // A cached, reset statement; nullptr when it does not prepare.
    sqlite3_stmt *statement(const std::string &sql)
    {
        auto it = statements.find(sql);
        if (it != statements.end()) {
            sqlite3_reset(it->second);
            sqlite3_clear_bindings(it->second);
            return it->second;
        }
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
            sqlite3_finalize(s);
            return nullptr;
        }
        statements.emplace(sql, s);
        return s;
    }

    bool exec(const std::string &sql)
    {
        sqlite3_stmt *s = statement(sql);
        if (!s)
            return false;
        StmtGuard g(s);
        const int rc = sqlite3_step(s);
        return rc == SQLITE_DONE || rc == SQLITE_ROW;
    }

    bool keepsCursor() const { return exclusive || inBatch || reading; }

    // Takes every cell of the current row out of the cursors and resets
    // them, so no statement stays open. Called before every write and at the
    // end of every read transaction.
    void park()
    {
        if (rowFromCursor) {
            for (int f : columnFields)
                columnCell(f);
            rowFromCursor = false;
        }
        if (cursor)
            sqlite3_reset(cursor);
        cursorNo = 0;
        ++cursorRestarts;
        if (companionCursor)
            sqlite3_reset(companionCursor);
        companionNext = -1;
    }

    // An exclusive open keeps a read transaction between operations, so
    // moving and reading take no file locks; nobody else can write the file
    // meanwhile. Write operations end it first; the next read reopens it.
    void ensureRead()
    {
        if (exclusive && !inBatch && sqlite3_get_autocommit(db))
            exec("BEGIN");
    }
    void endRead()
    {
        park();
        if (!inBatch && !sqlite3_get_autocommit(db))
            exec("COMMIT");
    }

    bool hasRecord() const { return pos >= 1 && pos <= count; }
    bool isCompanionField(int field) const { return inCompanion(fields[size_t(field - 1)].type); }

    void clearRow()
    {
        rowLoaded = false;
        rowFromCursor = false;
        rowId = 0;
        rowDeleted = false;
        for (auto &c : cells)
            c = Cell();
        std::fill(cellLoaded.begin(), cellLoaded.end(), 1);
        std::fill(companionLoaded.begin(), companionLoaded.end(), 0);
    }

    void prepareNames()
    {
        columnNames.clear();
        cursorColumn.assign(fields.size(), -1);
        for (size_t i = 0; i < fields.size(); ++i)
            columnNames.push_back(columnName(int(i) + 1).toStdString());
        std::string sql = "SELECT no, id, del";
        int col = 3;
        for (int f : columnFields) {
            sql += ", " + columnNames[size_t(f - 1)];
            cursorColumn[size_t(f - 1)] = col++;
        }
        sql += " FROM main.hsb_records WHERE no >= ?1 ORDER BY no";
        appendSql = "INSERT INTO main.hsb_records(no";
        std::string params = "?1";
        for (size_t k = 0; k < columnFields.size(); ++k) {
            appendSql += ", " + columnNames[size_t(columnFields[k] - 1)];
            params += ", ?" + std::to_string(k + 2);
        }
        appendSql += ") VALUES(" + params + ")";
        sqlite3_finalize(cursor);
        cursor = nullptr;
        sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &cursor, nullptr);
        sqlite3_finalize(companionCursor);
        companionCursor = nullptr;
        sqlite3_prepare_v3(db, "SELECT id, field, value FROM edt.hsb_values WHERE id >= ?1 ORDER BY id, field", -1,
                           SQLITE_PREPARE_PERSISTENT, &companionCursor, nullptr);
    }

    // Loads record `no` into the cache; false when it is not there.
    bool loadRow(int no)
    {
        clearRow();
        if (!cursor)
            return false;
        ensureRead();
        int rc;
        if (cursorNo > 0 && no == cursorNo + 1) {
            rc = sqlite3_step(cursor);
        } else {
            sqlite3_reset(cursor);
            ++cursorRestarts;
            sqlite3_bind_int(cursor, 1, no);
            rc = sqlite3_step(cursor);
        }
        if (rc != SQLITE_ROW || sqlite3_column_int(cursor, 0) != no) {
            if (rc != SQLITE_ROW && rc != SQLITE_DONE)
                readFailed = true;
            sqlite3_reset(cursor);
            cursorNo = 0;
            return false;
        }
        cursorNo = no;
        rowId = sqlite3_column_int64(cursor, 1);
        rowDeleted = sqlite3_column_int(cursor, 2) != 0;
        rowFromCursor = true;
        for (int f : columnFields)
            cellLoaded[size_t(f - 1)] = 0;
        rowLoaded = true;
        if (!keepsCursor())
            park();
        return true;
    }

    // A column cell of the current row, taken from the cursor on first use.
    const Cell &columnCell(int field)
    {
        Cell &c = cells[size_t(field - 1)];
        if (!cellLoaded[size_t(field - 1)]) {
            c = cellFromStatement(cursor, cursorColumn[size_t(field - 1)]);
            cellLoaded[size_t(field - 1)] = 1;
        }
        return c;
    }

    // Reads every memo and byte value of the current row.
    void loadCompanion()
    {
        if (!companionCursor)
            return;
        ensureRead();
        int rc = SQLITE_ROW;
        const bool follow = keepsCursor() && companionNext >= 0 && companionNext <= rowId &&
                            companionRestarts == cursorRestarts;
        if (!follow) {
            sqlite3_reset(companionCursor);
            sqlite3_bind_int64(companionCursor, 1, rowId);
            rc = sqlite3_step(companionCursor);
        }
        companionRestarts = cursorRestarts;
        while (rc == SQLITE_ROW && sqlite3_column_int64(companionCursor, 0) < rowId)
            rc = sqlite3_step(companionCursor);
        while (rc == SQLITE_ROW && sqlite3_column_int64(companionCursor, 0) == rowId) {
            const int field = sqlite3_column_int(companionCursor, 1);
            if (field >= 1 && field <= int(fields.size()) && isCompanionField(field))
                cells[size_t(field - 1)] = cellFromStatement(companionCursor, 2);
            rc = sqlite3_step(companionCursor);
        }
        for (size_t i = 0; i < fields.size(); ++i)
            if (inCompanion(fields[i].type))
                companionLoaded[i] = 1;
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            readFailed = true;
        if (rc == SQLITE_ROW && keepsCursor()) {
            companionNext = sqlite3_column_int64(companionCursor, 0);
        } else {
            sqlite3_reset(companionCursor);
            companionNext = -1;
        }
    }

    // The memo or byte value of the current record, read on first use.
    const Cell &companionCell(int field)
    {
        if (!companionLoaded[size_t(field - 1)] && rowLoaded)
            loadCompanion();
        return cells[size_t(field - 1)];
    }

    // Any cell of the current row.
    const Cell &cell(int field)
    {
        return isCompanionField(field) ? companionCell(field) : columnCell(field);
    }

    int queryCount()
    {
        ensureRead();
        sqlite3_stmt *s = statement("SELECT count(*) FROM main.hsb_records");
        if (!s)
            return 0;
        StmtGuard g(s);
        return sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : 0;
    }

    qint64 queryDataVersion()
    {
        sqlite3_stmt *s = statement("PRAGMA main.data_version");
        if (!s)
            return -1;
        StmtGuard g(s);
        return sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
    }

    // Re-reads the count and the current row from disk.
    void reload()
    {
        park();
        count = queryCount();
        if (count == 0)
            pos = 1;
        else
            pos = std::clamp(pos, 0, count + 1);
        if (hasRecord())
            loadRow(pos);
        else
            clearRow();
    }

    // Picks up changes another connection committed since we last looked.
    // Nobody else writes while this one is open exclusively or in a batch.
    void sync()
    {
        if (exclusive || inBatch)
            return;
        const qint64 v = queryDataVersion();
        if (v == dataVersion)
            return;
        dataVersion = v;
        stamp = nextStamp();
        reload();
    }

    // Moves to pos (within 0..count+1) and loads the row when it is a record.
    void moveTo(int p)
    {
        pos = count == 0 ? 1 : std::clamp(p, 0, count + 1);
        if (hasRecord())
            loadRow(pos);
        else
            clearRow();
    }
};

namespace {

// One operation's transaction: a savepoint inside a batch, else BEGIN
// IMMEDIATE .. COMMIT. Rolls back unless committed. An operation that
// undoes its own partial work passes savepoint=false and runs inside a batch
// without one.
class Transaction {
public:
    explicit Transaction(RecordStore::Table &t, bool savepoint = true) : t_(t), nested_(t.inBatch)
    {
        if (nested_ && !savepoint) {
            t_.park();
            ok_ = true;
            return;
        }
        if (nested_)
            t_.park();
        else
            t_.endRead();
        ok_ = t_.exec(nested_ ? "SAVEPOINT hsb_op" : "BEGIN IMMEDIATE");
        active_ = ok_;
    }
    ~Transaction() { rollback(); }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    bool ok() const { return ok_; }
    bool commit()
    {
        t_.stamp = nextStamp();
        if (!active_)
            return ok_ && nested_;
        if (!t_.exec(nested_ ? "RELEASE hsb_op" : "COMMIT")) {
            rollback();
            return false;
        }
        active_ = false;
        return true;
    }
    void rollback()
    {
        if (!active_)
            return;
        active_ = false;
        if (nested_) {
            t_.exec("ROLLBACK TO hsb_op");
            t_.exec("RELEASE hsb_op");
        } else {
            t_.exec("ROLLBACK");
        }
    }

private:
    RecordStore::Table &t_;
    bool nested_;
    bool ok_ = false;
    bool active_ = false;
};

// Writes a new store under temporary names and renames it into place.
class StoreBuilder {
public:
    StoreBuilder() = default;
    StoreBuilder(const StoreBuilder &) = delete;
    StoreBuilder &operator=(const StoreBuilder &) = delete;
    ~StoreBuilder() { abandon(); }

    StoreError error = StoreError::None;
    QString errorText;

    bool begin(const QString &file, const FieldList &fields, DateTime created, const Protection &prot)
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
                return fail(StoreError::Io, QStringLiteral("cannot open %1").arg(file));
            if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0)
                return fail(StoreError::Locked, QStringLiteral("%1 is open elsewhere").arg(file));
        }
        const QString suffix = QStringLiteral(".~new%1").arg(::getpid());
        tmpMain_ = file + suffix;
        tmpCompanion_ = companion_ + suffix;
        removeTemporaries();
        building_ = true;
        if (sqlite3_open_v2(nativePath(tmpMain_).constData(), &db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK)
            return failDb(QStringLiteral("cannot create %1").arg(tmpMain_));
        if (!attachCompanion(db_, tmpCompanion_) || !configureConnection(db_) ||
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

    const FieldList &fields() const { return fields_; }
    const QString &tmpMain() const { return tmpMain_; }
    const QString &tmpCompanion() const { return tmpCompanion_; }

    // Commits the empty new pair and closes it, so another connection can
    // fill it (attached) before finish().
    bool release()
    {
        finalizeStatements();
        if (!execSql(db_, "COMMIT"))
            return failDb(QStringLiteral("cannot write %1").arg(tmpMain_));
        sqlite3_close_v2(db_);
        db_ = nullptr;
        return true;
    }

    bool failWith(StoreError e, const QString &text) { return fail(e, text); }

    // Adds record number count+1. cells: by field number - 1 (all fields).
    bool addRecord(bool deleted, const std::vector<Cell> &cells)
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

    // Commits and puts the new pair in place of the old one.
    bool finish()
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

    void abandon()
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

private:
    bool validFields()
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

    bool putMeta(const char *schema, const char *key, const Cell &value)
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

    void removeTemporaries()
    {
        for (const QString &p : {tmpMain_, tmpCompanion_}) {
            if (p.isEmpty())
                continue;
            removeFile(p);
            removeFile(journalOf(p));
        }
    }

    void finalizeStatements()
    {
        sqlite3_finalize(insertRow_);
        sqlite3_finalize(insertValue_);
        insertRow_ = insertValue_ = nullptr;
    }

    void releaseLock()
    {
        if (lockFd_ >= 0) {
            ::flock(lockFd_, LOCK_UN);
            closeTracked(lockFd_, false);
            lockFd_ = -1;
        }
    }

    bool fail(StoreError e, const QString &text)
    {
        error = e;
        errorText = text;
        abandon();
        return false;
    }

    bool failDb(const QString &what)
    {
        return fail(StoreError::Io, what + QStringLiteral(": ") + sqliteMessage(db_));
    }

    QString file_, companion_, tmpMain_, tmpCompanion_;
    FieldList fields_;
    std::vector<int> columns_;
    sqlite3 *db_ = nullptr;
    sqlite3_stmt *insertRow_ = nullptr;
    sqlite3_stmt *insertValue_ = nullptr;
    int lockFd_ = -1;
    int count_ = 0;
    bool building_ = false;
};

}  // namespace

// ---------------------------------------------------------------------------

struct RecordStore::Impl {
    const Clock *clock = nullptr;
    std::vector<std::unique_ptr<Table>> tables;
    Table *current = nullptr;
    Table *batch = nullptr;
    mutable StoreError error = StoreError::None;
    mutable QString errorText;

    bool fail(StoreError e, const QString &text) const
    {
        error = e;
        errorText = text;
        return false;
    }
    bool ok() const
    {
        error = StoreError::None;
        errorText.clear();
        return true;
    }
    bool failDb(Table &t, const QString &what) const
    {
        return fail(StoreError::Io, what + QStringLiteral(": ") + sqliteMessage(t.db));
    }
    bool open(const QString &file, const QString &alias, bool exclusive, bool readOnly, const QString &password);

    DateTime now() const
    {
        if (clock)
            return clock->nowValue();
        return SystemClock().nowValue();
    }

    Table *find(const QString &alias) const
    {
        for (auto &t : tables)
            if (t->alias == alias)
                return t.get();
        return nullptr;
    }

    // The current store, or nullptr with NoCurrentStore.
    Table *cur() const
    {
        if (!current)
            fail(StoreError::NoCurrentStore, QStringLiteral("no store is current"));
        return current;
    }

    // The current store with a current record, synced with the disk.
    Table *curRecord() const
    {
        Table *t = cur();
        if (!t)
            return nullptr;
        t->sync();
        if (!t->hasRecord()) {
            fail(StoreError::NoRecord, QStringLiteral("no current record"));
            return nullptr;
        }
        return t;
    }

    bool checkField(const Table &t, int field) const
    {
        if (field < 1 || field > int(t.fields.size()))
            return fail(StoreError::BadField, QStringLiteral("no field %1").arg(field));
        return true;
    }

    void remove(Table *t)
    {
        if (batch == t)
            batch = nullptr;
        if (current == t)
            current = nullptr;
        tables.erase(std::remove_if(tables.begin(), tables.end(),
                                    [t](const std::unique_ptr<Table> &p) { return p.get() == t; }),
                     tables.end());
    }
};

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

// --- files -----------------------------------------------------------------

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
        return fail(StoreError::Io, QStringLiteral("cannot open %1: %2")
                                        .arg(file, QString::fromLocal8Bit(std::strerror(errno))));
    if (!hasSqliteHeader(t.mainFd) || !hasRollbackHeader(t.mainFd))
        return fail(StoreError::NotAStore, QStringLiteral("%1 is not a store").arg(file));
    t.companionFd = openTracked(companion, true);
    if (t.companionFd < 0 || !hasSqliteHeader(t.companionFd) || !hasRollbackHeader(t.companionFd))
        return fail(StoreError::NotAStore,
                    QStringLiteral("the companion %1 is missing or damaged").arg(companion));
    if (::flock(t.mainFd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0)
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
    sqlite3_stmt *s = t.statement("SELECT count(*), coalesce(min(no), 1), coalesce(max(no), 0), coalesce(sum(no), 0) "
                                  "FROM main.hsb_records");
    if (!s)
        return fail(StoreError::NotAStore, QStringLiteral("%1 is damaged").arg(file));
    {
        StmtGuard g(s);
        if (sqlite3_step(s) != SQLITE_ROW)
            return fail(StoreError::NotAStore, QStringLiteral("%1 is damaged: %2").arg(file, sqliteMessage(t.db)));
        t.count = sqlite3_column_int(s, 0);
        const qint64 n = t.count;
        if (sqlite3_column_int(s, 1) != 1 || sqlite3_column_int64(s, 2) != n ||
            sqlite3_column_int64(s, 3) != n * (n + 1) / 2)
            return fail(StoreError::NotAStore, QStringLiteral("%1 is damaged: broken record numbers").arg(file));
    }
    t.dataVersion = t.queryDataVersion();
    t.moveTo(1);
    return true;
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

bool RecordStore::checkIntact()
{
    Table *t = d->cur();
    if (!t)
        return false;
    t->endRead();
    for (const char *schema : {"main", "edt"}) {
        const std::string sql = std::string("PRAGMA ") + schema + ".quick_check(1)";
        sqlite3_stmt *s = nullptr;
        bool ok = sqlite3_prepare_v2(t->db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK &&
                  sqlite3_step(s) == SQLITE_ROW &&
                  QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(s, 0))) == "ok";
        sqlite3_finalize(s);
        if (!ok) {
            const QString file = std::strcmp(schema, "main") == 0 ? t->file : companionPath(t->file);
            return d->fail(StoreError::NotAStore, QStringLiteral("%1 is damaged").arg(file));
        }
    }
    return d->ok();
}

bool RecordStore::scanRecords(const std::function<bool(int, bool, const std::vector<Value> &)> &row)
{
    Table *t = d->cur();
    if (!t)
        return false;
    if (t->inBatch)
        return d->fail(StoreError::Io, QStringLiteral("cannot scan a store inside its batch"));
    const int savedPos = t->pos;
    t->endRead();
    if (!t->exec("BEGIN"))
        return d->failDb(*t, QStringLiteral("cannot read the records"));
    t->reading = true;
    t->readFailed = false;
    const int n = t->queryCount();
    std::vector<Value> values(t->fields.size());
    bool ok = true, stopped = false;
    for (int no = 1; no <= n && ok && !stopped; ++no) {
        ok = t->loadRow(no);
        for (size_t i = 0; ok && i < values.size(); ++i)
            values[i] = valueOf(t->fields[i], t->cell(int(i) + 1));
        ok = ok && !t->readFailed;
        stopped = ok && !row(no, t->rowDeleted, values);
    }
    const QString error = sqliteMessage(t->db);
    t->park();
    t->exec("COMMIT");
    t->reading = false;
    t->count = t->queryCount();
    t->moveTo(savedPos);
    if (!ok)
        return d->fail(StoreError::NotAStore, QStringLiteral("%1 is damaged: %2").arg(t->file, error));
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

// --- the current record ------------------------------------------------------

bool RecordStore::scanFields(const std::vector<int> &fields,
                             const std::function<void(int, const std::vector<Value> &)> &row) const
{
    Table *t = d->cur();
    if (!t)
        return false;
    std::string sql = "SELECT no";
    for (int f : fields) {
        if (!d->checkField(*t, f))
            return false;
        if (t->isCompanionField(f))
            return d->fail(StoreError::BadField, QStringLiteral("field %1 is kept in the companion").arg(f));
        sql += ", " + t->columnNames[size_t(f - 1)];
    }
    sql += " FROM main.hsb_records ORDER BY no";
    t->sync();
    t->ensureRead();
    sqlite3_stmt *s = t->statement(sql);
    if (!s)
        return d->failDb(*t, QStringLiteral("cannot read the records"));
    StmtGuard g(s);
    std::vector<Value> values(fields.size());
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        for (size_t i = 0; i < fields.size(); ++i)
            values[i] = valueOf(t->fields[size_t(fields[i] - 1)], cellFromStatement(s, int(i) + 1));
        row(sqlite3_column_int(s, 0), values);
    }
    if (rc != SQLITE_DONE)
        return d->failDb(*t, QStringLiteral("cannot read the records"));
    return d->ok();
}

Value RecordStore::read(int field) const
{
    Table *t = d->cur();
    if (!t)
        return Value();
    if (!d->checkField(*t, field))
        return Value();
    const FieldDef &f = t->fields[size_t(field - 1)];
    if (!t->hasRecord() || !t->rowLoaded) {
        d->fail(StoreError::NoRecord, QStringLiteral("no current record"));
        return defaultValue(f.type);
    }
    d->ok();
    return valueOf(f, t->cell(field));
}

QString RecordStore::readText(int field) const
{
    return read(field).toText();
}

double RecordStore::readDouble(int field) const
{
    return read(field).toDouble();
}

qint64 RecordStore::readInt(int field) const
{
    return read(field).toInt();
}

DateTime RecordStore::readDate(int field) const
{
    const Value v = read(field);
    if (v.type == FieldType::Text || v.type == FieldType::Memo)
        return parseDate(v.text);
    return v.toDouble();
}

QByteArray RecordStore::readBytes(int field) const
{
    return read(field).toBytes();
}

bool RecordStore::write(int field, const Value &value)
{
    Table *t = d->cur();
    if (!t || !d->checkField(*t, field))
        return false;
    std::vector<std::optional<Value>> values(static_cast<size_t>(field));
    values[size_t(field - 1)] = value;
    return modify(values);
}

bool RecordStore::writeText(int field, const QString &v)
{
    return write(field, Value::ofText(v));
}

bool RecordStore::writeDouble(int field, double v)
{
    return write(field, Value::ofDouble(v));
}

bool RecordStore::writeInt(int field, qint64 v)
{
    return write(field, Value::ofInt(v));
}

bool RecordStore::writeDate(int field, DateTime v)
{
    return write(field, Value::ofDate(v));
}

bool RecordStore::writeBytes(int field, const QByteArray &v)
{
    return write(field, Value::ofBytes(v));
}

namespace {

// Stores memo and byte values of record `id`; empty values have no row.
bool putCompanionValue(RecordStore::Table &t, qint64 id, int field, const Cell &c)
{
    sqlite3_stmt *s = nullptr;
    if (c.kind == Cell::Blob && !c.b.isEmpty()) {
        s = t.statement("INSERT OR REPLACE INTO edt.hsb_values(id, field, value) VALUES(?1, ?2, ?3)");
        if (!s)
            return false;
        bindCell(s, 3, c);
    } else {
        s = t.statement("DELETE FROM edt.hsb_values WHERE id = ?1 AND field = ?2");
        if (!s)
            return false;
    }
    StmtGuard g(s);
    sqlite3_bind_int64(s, 1, id);
    sqlite3_bind_int(s, 2, field);
    return sqlite3_step(s) == SQLITE_DONE;
}

// Writes the given cells (field number, stored value) to record `id`.
bool putCells(RecordStore::Table &t, qint64 id, const std::vector<std::pair<int, Cell>> &cells)
{
    std::string sql;
    for (const auto &fc : cells) {
        if (t.isCompanionField(fc.first))
            continue;
        sql += sql.empty() ? "UPDATE main.hsb_records SET " : ", ";
        sql += t.columnNames[size_t(fc.first - 1)] + " = ?" + std::to_string(fc.first + 1);
    }
    if (!sql.empty()) {
        sql += " WHERE id = ?1";
        sqlite3_stmt *s = t.statement(sql);
        if (!s)
            return false;
        StmtGuard g(s);
        sqlite3_bind_int64(s, 1, id);
        for (const auto &fc : cells)
            if (!t.isCompanionField(fc.first))
                bindCell(s, fc.first + 1, fc.second);
        if (sqlite3_step(s) != SQLITE_DONE)
            return false;
    }
    for (const auto &fc : cells)
        if (t.isCompanionField(fc.first) && !putCompanionValue(t, id, fc.first, fc.second))
            return false;
    return true;
}

// After a committed write: the cache holds what the record now holds.
void cacheCells(RecordStore::Table &t, const std::vector<std::pair<int, Cell>> &cells)
{
    for (const auto &fc : cells) {
        t.cells[size_t(fc.first - 1)] = fc.second;
        t.cellLoaded[size_t(fc.first - 1)] = 1;
        if (t.isCompanionField(fc.first))
            t.companionLoaded[size_t(fc.first - 1)] = 1;
    }
}

}  // namespace

bool RecordStore::modify(const std::vector<std::optional<Value>> &values)
{
    Table *t = d->curRecord();
    if (!t)
        return false;
    if (values.size() > t->fields.size())
        return d->fail(StoreError::BadField, QStringLiteral("more values than fields"));
    std::vector<std::pair<int, Cell>> cells;
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i])
            cells.emplace_back(int(i) + 1, cellFor(t->fields[i], *values[i]));
    if (cells.empty())
        return d->ok();
    Transaction tx(*t);
    if (!tx.ok() || !putCells(*t, t->rowId, cells) || !tx.commit()) {
        d->failDb(*t, QStringLiteral("cannot write the record"));
        t->reload();
        return false;
    }
    cacheCells(*t, cells);
    return d->ok();
}

bool RecordStore::addBlank()
{
    Table *t = d->cur();
    if (!t)
        return false;
    t->sync();
    const int no = t->count + 1;
    Transaction tx(*t);
    sqlite3_stmt *s = tx.ok() ? t->statement("INSERT INTO main.hsb_records(no) VALUES(?1)") : nullptr;
    bool ok = s != nullptr;
    if (ok) {
        StmtGuard g(s);
        sqlite3_bind_int(s, 1, no);
        ok = sqlite3_step(s) == SQLITE_DONE;
    }
    const qint64 id = sqlite3_last_insert_rowid(t->db);
    if (!ok || !tx.commit()) {
        d->failDb(*t, QStringLiteral("cannot add a record"));
        t->reload();
        return false;
    }
    t->count = no;
    t->pos = no;
    t->clearRow();
    t->rowId = id;
    t->rowLoaded = true;
    std::fill(t->companionLoaded.begin(), t->companionLoaded.end(), 1);
    return d->ok();
}

bool RecordStore::appendRecord(const std::vector<std::optional<Value>> &values)
{
    Table *t = d->cur();
    if (!t)
        return false;
    if (values.size() > t->fields.size())
        return d->fail(StoreError::BadField, QStringLiteral("more values than fields"));
    t->sync();
    const int no = t->count + 1;
    std::vector<Cell> cells(t->fields.size());
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i])
            cells[i] = cellFor(t->fields[i], *values[i]);
    // One statement for the record and one per memo or byte value; inside a
    // batch a failure removes what this call wrote instead of a savepoint.
    Transaction tx(*t, false);
    bool ok = tx.ok();
    sqlite3_stmt *s = ok ? t->statement(t->appendSql) : nullptr;
    qint64 id = 0;
    bool inserted = false;
    if (s) {
        StmtGuard g(s);
        sqlite3_bind_int(s, 1, no);
        int param = 2;
        for (int f : t->columnFields)
            bindCell(s, param++, cells[size_t(f - 1)]);
        inserted = sqlite3_step(s) == SQLITE_DONE;
        id = sqlite3_last_insert_rowid(t->db);
    }
    ok = inserted;
    for (size_t i = 0; ok && i < cells.size(); ++i)
        if (inCompanion(t->fields[i].type) && cells[i].kind == Cell::Blob && !cells[i].b.isEmpty())
            ok = putCompanionValue(*t, id, int(i) + 1, cells[i]);
    if (!ok || !tx.commit()) {
        d->failDb(*t, QStringLiteral("cannot add a record"));
        if (inserted && t->inBatch) {
            if (sqlite3_stmt *del = t->statement("DELETE FROM edt.hsb_values WHERE id = ?1")) {
                StmtGuard g(del);
                sqlite3_bind_int64(del, 1, id);
                sqlite3_step(del);
            }
            if (sqlite3_stmt *del = t->statement("DELETE FROM main.hsb_records WHERE id = ?1")) {
                StmtGuard g(del);
                sqlite3_bind_int64(del, 1, id);
                sqlite3_step(del);
            }
        }
        const StoreError e = d->error;
        const QString text = d->errorText;
        t->reload();
        return d->fail(e, text);
    }
    t->count = no;
    t->pos = no;
    t->clearRow();
    t->cells = std::move(cells);
    t->rowId = id;
    t->rowLoaded = true;
    std::fill(t->companionLoaded.begin(), t->companionLoaded.end(), 1);
    return d->ok();
}

bool RecordStore::appendMemo(int field, const QStringList &texts)
{
    Table *t = d->curRecord();
    if (!t || !d->checkField(*t, field))
        return false;
    const FieldDef &f = t->fields[size_t(field - 1)];
    Cell cell;
    if (f.type == FieldType::Memo) {
        cell = Cell::ofBlob(t->companionCell(field).b + encodeGb(texts.join(QString())));
    } else if (f.type == FieldType::Text) {
        cell = cellFor(f, Value::ofText(decodeGb(t->columnCell(field).b) + texts.join(QString())));
    } else {
        return d->fail(StoreError::BadField, QStringLiteral("field %1 holds no text").arg(field));
    }
    const std::vector<std::pair<int, Cell>> cells{{field, cell}};
    Transaction tx(*t);
    if (!tx.ok() || !putCells(*t, t->rowId, cells) || !tx.commit()) {
        d->failDb(*t, QStringLiteral("cannot write the memo"));
        t->reload();
        return false;
    }
    cacheCells(*t, cells);
    return d->ok();
}

// --- moving ------------------------------------------------------------------

bool RecordStore::go(int n)
{
    Table *t = d->cur();
    if (!t)
        return false;
    t->sync();
    if (n < 1 || n > t->count)
        return d->fail(StoreError::NoRecord, QStringLiteral("no record %1").arg(n));
    t->moveTo(n);
    if (!t->rowLoaded)
        return d->failDb(*t, QStringLiteral("cannot read record %1").arg(n));
    return d->ok();
}

bool RecordStore::skip(int n)
{
    Table *t = d->cur();
    if (!t)
        return false;
    t->sync();
    const qint64 target = qint64(t->pos) + n;
    t->moveTo(int(std::clamp<qint64>(target, 0, qint64(t->count) + 1)));
    if (!t->hasRecord())
        return d->fail(StoreError::NoRecord, QStringLiteral("moved off the records"));
    if (!t->rowLoaded)
        return d->failDb(*t, QStringLiteral("cannot read record %1").arg(t->pos));
    return d->ok();
}

bool RecordStore::goFirst()
{
    Table *t = d->cur();
    if (!t)
        return false;
    t->sync();
    if (t->count == 0) {
        t->moveTo(1);
        return d->fail(StoreError::NoRecord, QStringLiteral("the store is empty"));
    }
    return go(1);
}

bool RecordStore::goLast()
{
    Table *t = d->cur();
    if (!t)
        return false;
    t->sync();
    if (t->count == 0) {
        t->moveTo(1);
        return d->fail(StoreError::NoRecord, QStringLiteral("the store is empty"));
    }
    return go(t->count);
}

bool RecordStore::isBeforeFirst() const
{
    const Table *t = d->current;
    return !t || t->count == 0 || t->pos < 1;
}

bool RecordStore::isAfterLast() const
{
    const Table *t = d->current;
    return !t || t->count == 0 || t->pos > t->count;
}

int RecordStore::recordNumber() const
{
    return d->current ? d->current->pos : 0;
}

int RecordStore::recordCount() const
{
    Table *t = d->current;
    if (!t)
        return 0;
    t->sync();
    return t->count;
}

// --- deleting ------------------------------------------------------------------

bool RecordStore::deleteRecord()
{
    Table *t = d->curRecord();
    if (!t)
        return false;
    Transaction tx(*t);
    sqlite3_stmt *s = tx.ok() ? t->statement("UPDATE main.hsb_records SET del = 1 WHERE id = ?1") : nullptr;
    bool ok = s != nullptr;
    if (ok) {
        StmtGuard g(s);
        sqlite3_bind_int64(s, 1, t->rowId);
        ok = sqlite3_step(s) == SQLITE_DONE;
    }
    if (!ok || !tx.commit()) {
        d->failDb(*t, QStringLiteral("cannot delete the record"));
        t->reload();
        return false;
    }
    t->rowDeleted = true;
    return d->ok();
}

bool RecordStore::isDeleted() const
{
    const Table *t = d->current;
    return t && t->hasRecord() && t->rowLoaded && t->rowDeleted;
}

bool RecordStore::purge()
{
    Table *t = d->cur();
    if (!t)
        return false;
    t->sync();
    // Nothing marked: nothing to write, and the file stays as it is.
    {
        t->ensureRead();
        sqlite3_stmt *s = t->statement("SELECT EXISTS(SELECT 1 FROM main.hsb_records WHERE del <> 0)");
        if (!s)
            return d->failDb(*t, QStringLiteral("cannot purge"));
        StmtGuard g(s);
        const int rc = sqlite3_step(s);
        if (rc != SQLITE_ROW)
            return d->failDb(*t, QStringLiteral("cannot purge"));
        if (sqlite3_column_int(s, 0) == 0) {
            t->endRead();
            t->moveTo(1);
            return d->ok();
        }
    }
    Transaction tx(*t);
    // Renumbering goes through negative numbers so the unique index never
    // sees two records with one number.
    const bool ok = tx.ok() &&
                    t->exec("DELETE FROM edt.hsb_values WHERE id IN "
                            "(SELECT id FROM main.hsb_records WHERE del <> 0)") &&
                    t->exec("DELETE FROM main.hsb_records WHERE del <> 0") &&
                    t->exec("UPDATE main.hsb_records SET no = -no") &&
                    t->exec("UPDATE main.hsb_records AS rec SET no = r.n FROM "
                            "(SELECT id, row_number() OVER (ORDER BY no DESC) AS n FROM main.hsb_records) AS r "
                            "WHERE rec.id = r.id") &&
                    tx.commit();
    if (!ok) {
        d->failDb(*t, QStringLiteral("cannot purge"));
        t->reload();
        return false;
    }
    t->count = t->queryCount();
    t->moveTo(1);
    return d->ok();
}

// --- whole-store operations ----------------------------------------------------------

namespace {

}  // namespace

// Visits the records of `t` in record order with `t` current and the record
// current, calling visit(no) for those meeting the condition. Afterwards the
// current store and its position are what they were.
template <typename Visit>
static bool walkRecords(RecordStore &rs, RecordStore::Table *&current, RecordStore::Table &t,
                        const RecordStore::Condition &cond, Visit visit)
{
    RecordStore::Table *savedCurrent = current;
    const int savedPos = t.pos;
    t.sync();
    const int n = t.count;
    bool ok = true;
    for (int no = 1; no <= n && ok; ++no) {
        current = &t;
        t.moveTo(no);
        if (!t.rowLoaded) {
            ok = false;
            break;
        }
        if (cond) {
            const bool take = cond(rs);
            current = &t;
            if (!take)
                continue;
            if (t.pos != no)
                t.moveTo(no);
        }
        ok = visit(no);
    }
    current = savedCurrent;
    t.moveTo(savedPos);
    return ok;
}

namespace {

// 1 when a stored date-time counts as the empty date, else 0.
void emptyDateFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const double v = sqlite3_value_type(argv[0]) == SQLITE_NULL ? 0.0 : sqlite3_value_double(argv[0]);
    sqlite3_result_int(ctx, isEmptyDate(v) ? 1 : 0);
}

std::string sqlList(const std::vector<std::string> &items, const char *sep = ", ")
{
    std::string out;
    for (const auto &x : items) {
        if (!out.empty())
            out += sep;
        out += x;
    }
    return out;
}

// Fills the builder's new (released) pair from the store t with one INSERT ..
// SELECT per file, run on t's connection with the new pair attached: the
// records whose ids are listed (all when ids is null) in the given order,
// target field k taking t's field picked[k - 1]. Record numbers run from 1
// in that order; record ids and deletion marks are kept.
bool fillFrom(RecordStore::Table &t, StoreBuilder &b, const std::vector<int> &picked,
              const std::vector<qint64> *ids, const std::string &order, QString *why)
{
    auto failed = [&](const char *what) {
        *why = QString::fromUtf8(what) + QStringLiteral(": ") + sqliteMessage(t.db);
        return false;
    };
    if (t.inBatch) {
        *why = QStringLiteral("cannot copy a store inside its batch");
        return false;
    }
    t.endRead();
    sqlite3_stmt *att = nullptr;
    if (sqlite3_prepare_v2(t.db, "ATTACH DATABASE ?1 AS hsb_out", -1, &att, nullptr) != SQLITE_OK)
        return failed("cannot attach the copy");
    const QByteArray outMain = nativePath(b.tmpMain()), outEdt = nativePath(b.tmpCompanion());
    sqlite3_bind_text(att, 1, outMain.constData(), int(outMain.size()), SQLITE_TRANSIENT);
    bool attached = sqlite3_step(att) == SQLITE_DONE;
    sqlite3_reset(att);
    sqlite3_finalize(att);
    if (!attached)
        return failed("cannot attach the copy");
    sqlite3_stmt *att2 = nullptr;
    bool attached2 = sqlite3_prepare_v2(t.db, "ATTACH DATABASE ?1 AS hsb_outedt", -1, &att2, nullptr) == SQLITE_OK;
    if (attached2) {
        sqlite3_bind_text(att2, 1, outEdt.constData(), int(outEdt.size()), SQLITE_TRANSIENT);
        attached2 = sqlite3_step(att2) == SQLITE_DONE;
    }
    sqlite3_finalize(att2);
    bool ok = attached2;
    QString error;
    if (!ok)
        error = QStringLiteral("cannot attach the copy: ") + sqliteMessage(t.db);
    // The new files are temporaries until the switch, which syncs them.
    ok = ok && execSql(t.db, "PRAGMA hsb_out.journal_mode=OFF; PRAGMA hsb_outedt.journal_mode=OFF;"
                             "PRAGMA hsb_out.synchronous=OFF; PRAGMA hsb_outedt.synchronous=OFF;");
    ok = ok && execSql(t.db, "BEGIN");
    bool begun = ok;
    std::string filter;
    if (ok && ids) {
        ok = execSql(t.db, "CREATE TEMP TABLE IF NOT EXISTS hsb_pick(id INTEGER PRIMARY KEY);"
                           "DELETE FROM temp.hsb_pick;");
        sqlite3_stmt *ins = nullptr;
        ok = ok && sqlite3_prepare_v2(t.db, "INSERT INTO temp.hsb_pick(id) VALUES(?1)", -1, &ins, nullptr) == SQLITE_OK;
        for (size_t i = 0; ok && i < ids->size(); ++i) {
            sqlite3_bind_int64(ins, 1, (*ids)[i]);
            ok = sqlite3_step(ins) == SQLITE_DONE;
            sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
        filter = " WHERE r.id IN (SELECT id FROM temp.hsb_pick)";
    }
    std::vector<std::string> targetCols{"id", "no", "del"};
    std::vector<std::string> sourceCols{"r.id", "row_number() OVER (ORDER BY " + order + ")", "r.del"};
    std::vector<std::string> fieldMap, fieldSet;
    for (size_t k = 0; k < picked.size(); ++k) {
        const int f = picked[k];
        if (t.isCompanionField(f)) {
            fieldMap.push_back("WHEN " + std::to_string(f) + " THEN " + std::to_string(k + 1));
            fieldSet.push_back(std::to_string(f));
        } else {
            targetCols.push_back(columnName(int(k) + 1).toStdString());
            sourceCols.push_back("r." + t.columnNames[size_t(f - 1)]);
        }
    }
    if (ok) {
        const std::string sql = "INSERT INTO hsb_out.hsb_records(" + sqlList(targetCols) + ") SELECT " +
                                sqlList(sourceCols) + " FROM main.hsb_records AS r" + filter + " ORDER BY " + order;
        ok = execSql(t.db, sql.c_str());
    }
    if (ok && !fieldSet.empty()) {
        std::string sql = "INSERT INTO hsb_outedt.hsb_values(id, field, value) SELECT v.id, CASE v.field " +
                          sqlList(fieldMap, " ") + " END, v.value FROM edt.hsb_values AS v WHERE v.field IN (" +
                          sqlList(fieldSet) + ")";
        if (ids)
            sql += " AND v.id IN (SELECT id FROM temp.hsb_pick)";
        ok = execSql(t.db, sql.c_str());
    }
    if (!ok && error.isEmpty())
        error = QStringLiteral("cannot copy the records: ") + sqliteMessage(t.db);
    if (begun)
        ok = execSql(t.db, ok ? "COMMIT" : "ROLLBACK") && ok;
    if (ids)
        execSql(t.db, "DELETE FROM temp.hsb_pick");
    if (attached2)
        execSql(t.db, "DETACH DATABASE hsb_outedt");
    execSql(t.db, "DETACH DATABASE hsb_out");
    if (!ok)
        *why = error.isEmpty() ? QStringLiteral("cannot copy the records: ") + sqliteMessage(t.db) : error;
    return ok;
}

}  // namespace

bool RecordStore::copyRecords(const QString &target, const Condition &cond, const QStringList &fieldNames,
                              const QString &password)
{
    Table *t = d->cur();
    if (!t)
        return false;
    // The named fields in the order they were named; unknown names and
    // repeats are skipped.
    std::vector<int> picked;
    for (const QString &name : fieldNames) {
        const int f = t->numbers.value(name, 0);
        if (f > 0 && std::find(picked.begin(), picked.end(), f) == picked.end())
            picked.push_back(f);
    }
    if (picked.empty())
        for (size_t i = 0; i < t->fields.size(); ++i)
            picked.push_back(int(i) + 1);
    FieldList fields;
    for (int f : picked)
        fields.push_back(t->fields[size_t(f - 1)]);
    Protection prot;
    if (t->protection.isSet())
        prot = password.isEmpty() ? t->protection : protectionFor(password);

    // A condition is C++: one walk picks the records, then the copy is set-based.
    std::vector<qint64> ids;
    if (cond && !walkRecords(*this, d->current, *t, cond, [&](int) {
            ids.push_back(t->rowId);
            return true;
        }))
        return d->failDb(*t, QStringLiteral("cannot read the records"));
    StoreBuilder b;
    if (!b.begin(target, fields, d->now(), prot) || !b.release())
        return d->fail(b.error, b.errorText);
    const int savedPos = t->pos;
    QString why;
    const bool ok = fillFrom(*t, b, picked, cond ? &ids : nullptr, "r.no", &why);
    t->moveTo(savedPos);
    if (!ok)
        return d->fail(StoreError::Io, why);
    if (!b.finish())
        return d->fail(b.error, b.errorText);
    return d->ok();
}

bool RecordStore::append(const QString &sourceAlias, const Condition &cond)
{
    Table *t = d->cur();
    if (!t)
        return false;
    Table *src = d->find(sourceAlias);
    if (!src)
        return d->fail(StoreError::NoCurrentStore, QStringLiteral("alias %1 is not open").arg(sourceAlias));
    // target field -> source field, by name
    std::vector<std::pair<int, int>> map;
    for (size_t i = 0; i < t->fields.size(); ++i) {
        const int from = src->numbers.value(t->fields[i].name, 0);
        if (from > 0)
            map.emplace_back(int(i) + 1, from);
    }
    t->sync();
    std::string sql = "INSERT INTO main.hsb_records(no";
    std::string params = "?1";
    for (const auto &m : map) {
        if (t->isCompanionField(m.first))
            continue;
        sql += ", " + t->columnNames[size_t(m.first - 1)];
        params += ", ?" + std::to_string(m.first + 1);
    }
    sql += ") VALUES(" + params + ")";

    Transaction tx(*t);
    if (!tx.ok()) {
        d->failDb(*t, QStringLiteral("cannot write %1").arg(t->file));
        return false;
    }
    int next = t->count;
    const int sourceCount = src == t ? t->count : -1;
    std::vector<std::pair<int, Cell>> cells;
    bool ok = walkRecords(*this, d->current, *src, cond, [&](int no) {
        if (sourceCount >= 0 && no > sourceCount)
            return true;
        cells.clear();
        for (const auto &m : map) {
            const FieldDef &sf = src->fields[size_t(m.second - 1)];
            const Cell &sc = src->cell(m.second);
            const FieldDef &tf = t->fields[size_t(m.first - 1)];
            if (sc.kind == Cell::Null)
                cells.emplace_back(m.first, Cell());
            else if (sf.type == tf.type && (tf.type != FieldType::Text || tf.length >= sf.length))
                cells.emplace_back(m.first, sc);
            else
                cells.emplace_back(m.first, cellFor(tf, valueOf(sf, sc)));
        }
        sqlite3_stmt *s = t->statement(sql);
        if (!s)
            return false;
        StmtGuard g(s);
        sqlite3_bind_int(s, 1, ++next);
        for (const auto &c : cells)
            if (!t->isCompanionField(c.first))
                bindCell(s, c.first + 1, c.second);
        if (sqlite3_step(s) != SQLITE_DONE)
            return false;
        const qint64 id = sqlite3_last_insert_rowid(t->db);
        for (const auto &c : cells)
            if (t->isCompanionField(c.first) && !putCompanionValue(*t, id, c.first, c.second))
                return false;
        return true;
    });
    ok = ok && tx.commit();
    if (!ok) {
        d->failDb(*t, QStringLiteral("cannot append to %1").arg(t->file));
        t->reload();
        return false;
    }
    t->count = next;
    t->moveTo(next > 0 ? next : 1);
    return d->ok();
}

bool RecordStore::copyStructure(const QString &target)
{
    Table *t = d->cur();
    if (!t)
        return false;
    StoreBuilder b;
    if (!b.begin(target, t->fields, d->now(), t->protection) || !b.finish())
        return d->fail(b.error, b.errorText);
    return d->ok();
}

bool RecordStore::sort(const QString &target, const QString &fieldName, const Condition &cond)
{
    Table *t = d->cur();
    if (!t)
        return false;
    const int field = t->numbers.value(fieldName, 0);
    if (field == 0)
        return d->fail(StoreError::BadField, QStringLiteral("no field \"%1\"").arg(fieldName));
    const FieldDef &f = t->fields[size_t(field - 1)];
    // The key as SQL: texts and bytes by their bytes, empty dates first,
    // numbers by value; ties in record order.
    const std::string k = std::to_string(field);
    const std::string column = inCompanion(f.type)
                                   ? "(SELECT value FROM edt.hsb_values WHERE id = r.id AND field = " + k + ")"
                                   : "r." + t->columnNames[size_t(field - 1)];
    std::string order;
    switch (f.type) {
    case FieldType::Text:
    case FieldType::Memo:
    case FieldType::Bytes:
        order = "coalesce(" + column + ", x''), r.no";
        break;
    case FieldType::DateTime:
        if (sqlite3_create_function(t->db, "hsb_empty_date", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                    emptyDateFunction, nullptr, nullptr) != SQLITE_OK)
            return d->failDb(*t, QStringLiteral("cannot sort"));
        order = "1 - hsb_empty_date(" + column + "), CASE WHEN hsb_empty_date(" + column + ") THEN 0 ELSE coalesce(" +
                column + ", 0) END, r.no";
        break;
    default:
        order = "coalesce(" + column + ", 0), r.no";
        break;
    }
    std::vector<qint64> ids;
    if (cond && !walkRecords(*this, d->current, *t, cond, [&](int) {
            ids.push_back(t->rowId);
            return true;
        }))
        return d->failDb(*t, QStringLiteral("cannot read the records"));
    std::vector<int> all;
    for (size_t i = 0; i < t->fields.size(); ++i)
        all.push_back(int(i) + 1);
    StoreBuilder b;
    if (!b.begin(target, t->fields, d->now(), t->protection) || !b.release())
        return d->fail(b.error, b.errorText);
    const int savedPos = t->pos;
    QString why;
    const bool ok = fillFrom(*t, b, all, cond ? &ids : nullptr, order, &why);
    t->moveTo(savedPos);
    if (!ok)
        return d->fail(StoreError::Io, why);
    if (!b.finish())
        return d->fail(b.error, b.errorText);
    return d->ok();
}

bool RecordStore::renameField(const QString &oldName, const QString &newName)
{
    Table *t = d->cur();
    if (!t)
        return false;
    const int field = t->numbers.value(oldName, 0);
    if (field == 0)
        return d->fail(StoreError::BadField, QStringLiteral("no field \"%1\"").arg(oldName));
    if (newName.isEmpty() || (newName != oldName && t->numbers.contains(newName)))
        return d->fail(StoreError::BadField, QStringLiteral("cannot name a field \"%1\"").arg(newName));
    Transaction tx(*t);
    sqlite3_stmt *s = tx.ok() ? t->statement("UPDATE main.hsb_fields SET name = ?2 WHERE no = ?1") : nullptr;
    bool ok = s != nullptr;
    if (ok) {
        StmtGuard g(s);
        const QByteArray name = newName.toUtf8();
        sqlite3_bind_int(s, 1, field);
        sqlite3_bind_text(s, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        ok = sqlite3_step(s) == SQLITE_DONE;
    }
    if (!ok || !tx.commit())
        return d->failDb(*t, QStringLiteral("cannot rename the field"));
    t->numbers.remove(oldName);
    t->numbers.insert(newName, field);
    t->fields[size_t(field - 1)].name = newName;
    return d->ok();
}

int RecordStore::fieldCount() const
{
    return d->current ? int(d->current->fields.size()) : 0;
}

FieldList RecordStore::fields() const
{
    return d->current ? d->current->fields : FieldList();
}

int RecordStore::fieldNumber(const QString &name) const
{
    return d->current ? d->current->numbers.value(name, 0) : 0;
}

DateTime RecordStore::creationTime() const
{
    return d->current ? d->current->created : kEmptyDate;
}

bool RecordStore::setPassword(const QString &password)
{
    Table *t = d->cur();
    if (!t)
        return false;
    const Protection prot = protectionFor(password);
    Transaction tx(*t);
    bool ok = tx.ok() && t->exec("DELETE FROM main.hsb_meta WHERE key IN ('salt', 'verifier', 'iterations')");
    if (ok && prot.isSet()) {
        const std::pair<const char *, Cell> rows[] = {{"salt", Cell::ofBlob(prot.salt)},
                                                      {"verifier", Cell::ofBlob(prot.verifier)},
                                                      {"iterations", Cell::ofInt(prot.iterations)}};
        for (const auto &r : rows) {
            sqlite3_stmt *s = t->statement("INSERT INTO main.hsb_meta(key, value) VALUES(?1, ?2)");
            if (!s) {
                ok = false;
                break;
            }
            StmtGuard g(s);
            sqlite3_bind_text(s, 1, r.first, -1, SQLITE_STATIC);
            bindCell(s, 2, r.second);
            if (sqlite3_step(s) != SQLITE_DONE) {
                ok = false;
                break;
            }
        }
    }
    if (!ok || !tx.commit())
        return d->failDb(*t, QStringLiteral("cannot set the password"));
    t->protection = prot;
    return d->ok();
}

bool RecordStore::isProtected() const
{
    return d->current && d->current->protection.isSet();
}

namespace {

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

// --- batches ------------------------------------------------------------------

bool RecordStore::beginBatch()
{
    Table *t = d->cur();
    if (!t)
        return false;
    if (d->batch)
        return d->fail(StoreError::Io, QStringLiteral("a batch is already open"));
    t->sync();
    t->endRead();
    if (!t->exec("BEGIN IMMEDIATE"))
        return d->failDb(*t, QStringLiteral("cannot begin a batch"));
    t->inBatch = true;
    d->batch = t;
    return d->ok();
}

bool RecordStore::commitBatch()
{
    Table *t = d->batch;
    if (!t)
        return d->fail(StoreError::Io, QStringLiteral("no batch is open"));
    t->park();
    t->stamp = nextStamp();
    const bool ok = t->exec("COMMIT");
    if (!ok) {
        d->failDb(*t, QStringLiteral("cannot commit the batch"));
        t->exec("ROLLBACK");
    }
    t->inBatch = false;
    d->batch = nullptr;
    if (!ok) {
        t->reload();
        return false;
    }
    t->dataVersion = t->queryDataVersion();
    return d->ok();
}

void RecordStore::rollbackBatch()
{
    Table *t = d->batch;
    if (!t)
        return;
    t->park();
    t->stamp = nextStamp();
    t->exec("ROLLBACK");
    t->inBatch = false;
    d->batch = nullptr;
    t->reload();
}

quint64 RecordStore::changeStamp() const
{
    Table *t = d->current;
    if (!t)
        return 0;
    t->sync();
    return t->stamp;
}

StoreError RecordStore::lastError() const
{
    return d->error;
}

QString RecordStore::lastErrorText() const
{
    return d->errorText;
}

}  // namespace hsb
