// Statements, metadata, passwords, transactions and batches.
//
// Owns: the SQLite settings of every connection (rollback journals and
// synchronous=FULL on both files for a writer; a reader sets nothing and
// refuses writes), the store header (hsb_meta, hsb_fields), the password
// verifier (salted PBKDF2-HMAC-SHA256, never the text; only the iteration
// count this program writes is trusted), the change stamps, and the caller's
// batch: one transaction holding many operations, rolled back when its store
// closes (RecordStore::Batch, rolled back too when it goes out of scope
// uncommitted; numbered, so an object never touches a later batch); the
// change stamps and the log of what changed since a stamp.
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cmath>

#include <nettle/pbkdf2.h>

#include "core/datetime.h"
#include "core/numbers.h"
#include "store/store_internal.h"

namespace hsb {

namespace store_detail {

// Change stamps: every open and every committed change takes the next one.
std::atomic<quint64> &stampCounter()
{
    static std::atomic<quint64> c{0};
    return c;
}

quint64 nextStamp() { return ++stampCounter(); }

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

bool execSql(sqlite3 *db, const char *sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

QString sqliteMessage(sqlite3 *db)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("no database");
}

namespace {

// hsb_empty_date(x): 1 when x is a date never set (see isEmptyDate). Sorts
// use it to put empty dates first.
void emptyDateFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const double v = sqlite3_value_type(argv[0]) == SQLITE_NULL ? 0.0 : sqlite3_value_double(argv[0]);
    sqlite3_result_int(ctx, isEmptyDate(v) ? 1 : 0);
}

// hsb_shown_number(value, field type): the number a value shows as text.
void shownNumber(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    FieldDef f;
    f.type = FieldType(sqlite3_value_int(argv[1]));
    Cell c;
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_INTEGER: c = Cell::ofInt(sqlite3_value_int64(argv[0])); break;
    case SQLITE_FLOAT: c = Cell::ofReal(sqlite3_value_double(argv[0])); break;
    case SQLITE_BLOB:
    case SQLITE_TEXT:
        c = Cell::ofBlob(QByteArray(static_cast<const char *>(sqlite3_value_blob(argv[0])),
                                    sqlite3_value_bytes(argv[0])));
        break;
    default: break;
    }
    const Value v = c.kind == Cell::Null ? defaultValue(f.type) : valueOf(f, c);
    double n;
    if (v.type == FieldType::Int16 || v.type == FieldType::Int32 || v.type == FieldType::Int64)
        n = double(v.i);
    else if (v.type == FieldType::Double && std::isfinite(v.d) && std::fabs(v.d) < 1e11)
        n = isZero(v.d) ? 0.0 : roundTo(v.d, 2);  // what the money text reads back as
    else
        n = readNumber(v.toText());
    sqlite3_result_double(ctx, n);
}

// Registered once per connection, right after it opens: a function cannot be
// replaced while statements of the connection are active.
bool registerFunctions(sqlite3 *db)
{
    return sqlite3_create_function(db, "hsb_empty_date", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   emptyDateFunction, nullptr, nullptr) == SQLITE_OK
        && sqlite3_create_function(db, "hsb_shown_number", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   shownNumber, nullptr, nullptr) == SQLITE_OK
        && registerFilterFunctions(db);
}

}  // namespace

bool configureConnection(sqlite3 *db)
{
    if (!registerFunctions(db))
        return false;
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
    if (!registerFunctions(db))
        return false;
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db, 1);
    return execSql(db, "PRAGMA query_only=1; PRAGMA cache_size=-8192;");
}

// The name of the unique index that keeps record numbers apart; empty when
// the store has none.
QByteArray numberIndexName(sqlite3 *db)
{
    QByteArray name;
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT l.name FROM pragma_index_list('hsb_records', 'main') AS l "
                           "WHERE l.\"unique\" = 1 AND (SELECT count(*) FROM pragma_index_info(l.name, 'main')) = 1 "
                           "AND (SELECT name FROM pragma_index_info(l.name, 'main')) = 'no'",
                           -1, &s, nullptr) == SQLITE_OK
        && sqlite3_step(s) == SQLITE_ROW)
        name = reinterpret_cast<const char *>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    return name;
}

// The unique index that keeps record numbers apart is there.
bool hasUniqueNumberIndex(sqlite3 *db)
{
    return !numberIndexName(db).isEmpty();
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

}  // namespace store_detail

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
    ++d->batchSerial;
    return d->ok();
}

RecordStore::Batch::Batch(RecordStore &store) : store_(store)
{
    if (store_.beginBatch())
        serial_ = store_.d->batchSerial;
}

RecordStore::Batch::~Batch()
{
    rollback();
}

bool RecordStore::Batch::ok() const
{
    return serial_ != 0 && store_.d->batch && store_.d->batchSerial == serial_;
}

bool RecordStore::Batch::commit()
{
    if (!ok())
        return store_.d->fail(StoreError::Io, QStringLiteral("no batch is open"));
    serial_ = 0;
    return store_.commitBatch();
}

void RecordStore::Batch::rollback()
{
    if (ok())
        store_.rollbackBatch();
    serial_ = 0;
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
        t->recordsChanged();  // what the batch did is gone again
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
    t->recordsChanged();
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

quint64 RecordStore::changeStamp(const std::vector<int> &fields) const
{
    Table *t = d->current;
    if (!t)
        return 0;
    t->sync();
    quint64 s = t->recordsStamp;
    for (int f : fields)
        if (f >= 1 && f <= int(t->fieldStamps.size()))
            s = std::max(s, t->fieldStamps[size_t(f - 1)]);
    return s;
}

bool RecordStore::changesSince(quint64 since, const std::vector<int> &fields,
                               std::vector<RecordChange> *changes) const
{
    changes->clear();
    Table *t = d->current;
    if (!t)
        return false;
    t->sync();
    if (since < t->untoldStamp)
        return false;
    for (const Table::Change &c : t->changeLog) {
        if (c.stamp <= since)
            continue;
        if (c.kind == RecordChange::Written && std::find(fields.begin(), fields.end(), c.field) == fields.end())
            continue;
        changes->push_back(RecordChange{c.kind, c.record});
    }
    return true;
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
