// What the pieces of the record store share; private to src/store.
//
// The store is one class over SQLite, kept in files by concern:
//   recordstore.cpp   the format and the rules every piece follows (read it
//                     first), and the record operations
//   store_cells.cpp   GB18030 texts and the value cells as SQLite holds them
//   store_sql.cpp     statements, metadata, passwords, transactions, batches
//   store_table.cpp   one open store and its current-record cache
//   store_pairs.cpp   file pairs, descriptors and locks, building new pairs,
//                     opening and probing
//   store_copies.cpp  whole-store copies, appends and sorts
//   store_filter.cpp  record filters as SQL and the functions they call
//   storefiles.cpp    the marker of a rebuilt pair's switch (core/fileswitch.h)
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <sqlite3.h>

#include "core/seams.h"
#include "store/recordstore.h"

namespace hsb {

class Clock;

namespace store_detail {

constexpr const char *kMainFormat = "hesuibu-store-1";
constexpr const char *kCompanionFormat = "hesuibu-store-companion-1";
constexpr int kPasswordIterations = 20000;
constexpr int kSaltBytes = 16;
constexpr int kVerifierBytes = 32;
constexpr int kBusyTimeoutMs = 3000;
constexpr int kDefaultTextLength = 20;

// --- value cells (store_cells.cpp) ---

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

QByteArray encodeGb(const QString &s);
// The GB18030 bytes of the text, made once; *fits when they read back as it.
QByteArray encodeGbChecked(const QString &text, bool *fits);

QString decodeGb(const QByteArray &b);
QString decodeGb(const char *bytes, qsizetype n);
// Decodes into `out`, reusing its buffer when no other string shares it.
void decodeGbInto(QString &out, const char *bytes, qsizetype n);

// The longest prefix of whole GB18030 characters within max bytes: a byte
// below 0x80 is one character; a lead byte followed by a digit starts a
// four-byte character; any other lead byte a two-byte one.
QByteArray cutGb(const QByteArray &b, int max);

bool inCompanion(FieldType t);

bool validType(int t);

const char *columnType(FieldType t);

Cell cellFromStatement(sqlite3_stmt *s, int col);

int bindCell(sqlite3_stmt *s, int idx, const Cell &c);
// As bindCell, without a copy of a blob: c must stay unchanged until the
// statement is reset or its bindings cleared.
int bindCellInPlace(sqlite3_stmt *s, int idx, const Cell &c);

double finiteOrZero(double v);

// The value as the field stores it.
Cell cellFor(const FieldDef &f, const Value &v);
// The same; for a text or memo field *fits becomes false when the text does
// not come back from GB18030 as it was (a character would be lost), and for
// a text field when it is longer than the field (it is never cut here).
Cell cellFor(const FieldDef &f, const Value &v, bool *fits);

Value valueOf(const FieldDef &f, const Cell &c);

Value defaultValue(FieldType t);

QString columnName(int field);

// --- SQL, metadata and passwords (store_sql.cpp) ---

struct Protection {
    QByteArray salt;
    QByteArray verifier;
    int iterations = 0;
    bool isSet() const { return !verifier.isEmpty(); }
};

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

struct StoreInfo {
    QByteArray pair;
    DateTime created = 0.0;
    Protection protection;
    FieldList fields;
};

// The next change stamp: every open and every committed change takes one.
quint64 nextStamp();

QByteArray derive(const QString &password, const QByteArray &salt, int iterations);

QByteArray randomBytes(int n);

Protection protectionFor(const QString &password);

// Only what this program writes: a stored iteration count is not trusted
// beyond it (a huge one would hang every open).
bool plausible(const Protection &p);

bool passwordMatches(const Protection &p, const QString &password);

bool execSql(sqlite3 *db, const char *sql);

QString sqliteMessage(sqlite3 *db);

bool configureConnection(sqlite3 *db);

// A reader changes nothing: no journal mode is set (that would write the
// header), and the connection refuses writes.
bool configureReader(sqlite3 *db);

// The unique index that keeps record numbers apart: its name (empty when
// the store has none), and whether it is there.
QByteArray numberIndexName(sqlite3 *db);
bool hasUniqueNumberIndex(sqlite3 *db);

bool attachCompanion(sqlite3 *db, const QString &companion);

bool readMeta(sqlite3 *db, const char *schema, QHash<QString, Cell> *out);

bool isFormat(const QHash<QString, Cell> &meta, const char *format);

Protection protectionOf(const QHash<QString, Cell> &meta);

// Reads what identifies the main file as a store; false for anything else.
bool readStoreInfo(sqlite3 *db, StoreInfo *info, bool withFields);

// Stores memo and byte values of record `id`; empty values have no row
// (recordstore.cpp).
bool putCompanionValue(RecordStore::Table &t, qint64 id, int field, const Cell &c);

// --- record filters as SQL (store_filter.cpp) ---

// The C++ test of a filter, called by hsb_test with the values of its fields.
struct FilterCall {
    RecordFilter::Test fn;
    FieldList fields;
};

// A filter's WHERE clause over one store (its records as "r", the
// companion attached as "edt") with the values it binds, ?1 up.
struct FilterSql {
    struct Bind {
        enum Kind { Real, Int, Blob, Pointer } kind = Real;
        double d = 0;
        qint64 i = 0;
        QByteArray b;
        const void *p = nullptr;
    };
    std::string where;
    std::vector<Bind> binds;
    std::vector<std::unique_ptr<FilterCall>> calls;  // what the pointers point to
    bool bind(sqlite3_stmt *s) const;
};

// The SQL functions filters use; registered once per connection.
bool registerFilterFunctions(sqlite3 *db);

// --- descriptors on store files (store_pairs.cpp) ---

QByteArray nativePath(const QString &path);

// Opens a read-only descriptor; with `user` it counts as a store of this
// process having the file open until closeTracked(fd, true).
int openTracked(const QString &path, bool user);

void closeTracked(int fd, bool user);

bool hasSqliteHeader(int fd);

// Bytes 18 and 19 of the header: 1 for a rollback-journal database, 2 for
// a write-ahead-log one. Stores are never in WAL mode, and opening such a
// file would create files beside it, so it is no store.
bool hasRollbackHeader(int fd);

// The file starts like a store: an SQLite header in rollback-journal mode.
bool fileHasSqliteHeader(const QString &path);

void removeFile(const QString &path);

QString journalOf(const QString &path);

}  // namespace store_detail

using namespace store_detail;

// --- one open store (store_table.cpp) ---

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
    // Finer stamps for readers of a few fields: recordsStamp moves when the
    // record set may have changed (added, removed, rolled back, changed
    // elsewhere), fieldStamps[k] when field k + 1 was written.
    quint64 recordsStamp = stamp;
    std::vector<quint64> fieldStamps;
    // What changed, for readers that patch what they read instead of
    // reading it all again: records written (with the field), added at a
    // number, removed. A change the log cannot tell (made elsewhere, a batch
    // rolled back, whole-store work, the log full) moves untoldStamp and
    // empties the log.
    struct Change {
        quint64 stamp;
        RecordStore::RecordChange::Kind kind;
        int record;
        int field;
    };
    static constexpr size_t kChangeLogSize = 4096;
    std::vector<Change> changeLog;
    quint64 untoldStamp = stamp;
    void recordsChanged()
    {
        recordsStamp = untoldStamp = nextStamp();
        changeLog.clear();
    }
    void logChange(quint64 at, RecordStore::RecordChange::Kind kind, int record, int field)
    {
        if (changeLog.size() >= kChangeLogSize) {
            changeLog.clear();
            untoldStamp = nextStamp();
            recordsStamp = std::max(recordsStamp, untoldStamp);
            return;
        }
        changeLog.push_back(Change{at, kind, record, field});
    }
    void fieldChanged(int field)
    {
        const quint64 at = nextStamp();
        fieldStamps[size_t(field - 1)] = at;
        logChange(at, RecordStore::RecordChange::Written, pos, field);
    }
    // A record added at `record` (the later ones moved on) or removed.
    void recordMoved(RecordStore::RecordChange::Kind kind, int record)
    {
        recordsStamp = nextStamp();
        logChange(recordsStamp, kind, record, 0);
    }
    // A deletion mark set: the record set may read differently, the values
    // did not change.
    void recordMarked() { recordsStamp = nextStamp(); }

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
    // The insert of the last record added (insertRow): it names only the
    // column fields that record filled (appendFilled, by index in
    // columnFields), the others being NULL; owned here, prepared again when
    // a record fills others.
    sqlite3_stmt *appendStmt = nullptr;
    std::vector<char> appendFilled;

    Table() = default;
    Table(const Table &) = delete;
    Table &operator=(const Table &) = delete;
    ~Table();

    // A cached, reset statement; nullptr when it does not prepare.
    sqlite3_stmt *statement(const std::string &sql);

    bool exec(const std::string &sql);

    bool keepsCursor() const { return exclusive || inBatch || reading; }

    // Takes every cell of the current row out of the cursors and resets
    // them, so no statement stays open. Called before every write and at the
    // end of every read transaction.
    void park();

    // An exclusive open keeps a read transaction between operations, so
    // moving and reading take no file locks; nobody else can write the file
    // meanwhile. Write operations end it first; the next read reopens it.
    void ensureRead();
    void endRead();

    bool hasRecord() const { return pos >= 1 && pos <= count; }
    bool isCompanionField(int field) const { return inCompanion(fields[size_t(field - 1)].type); }

    void clearRow();

    void prepareNames();

    // Loads record `no` into the cache; false when it is not there.
    bool loadRow(int no);

    // A column cell of the current row, taken from the cursor on first use.
    const Cell &columnCell(int field);

    // Reads every memo and byte value of the current row.
    void loadCompanion();

    // The memo or byte value of the current record, read on first use.
    const Cell &companionCell(int field);

    // Any cell of the current row.
    const Cell &cell(int field);

    int queryCount();

    qint64 queryDataVersion();

    // Re-reads the count and the current row from disk.
    void reload();

    // Picks up changes another connection committed since we last looked.
    // Nobody else writes while this one is open exclusively or in a batch.
    void sync();

    // Moves to pos (within 0..count+1) and loads the row when it is a record.
    void moveTo(int p);
};


namespace store_detail {
FilterSql compileFilter(const RecordStore::Table &t, const RecordFilter &filter);
}

// --- transactions (inline; batches in store_sql.cpp) ---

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

// --- building a new pair (store_pairs.cpp) ---

// Writes a new store under temporary names and renames it into place.
class StoreBuilder {
public:
    StoreBuilder() = default;
    StoreBuilder(const StoreBuilder &) = delete;
    StoreBuilder &operator=(const StoreBuilder &) = delete;
    ~StoreBuilder() { abandon(); }

    StoreError error = StoreError::None;
    QString errorText;

    bool begin(const QString &file, const FieldList &fields, DateTime created, const Protection &prot);

    const FieldList &fields() const { return fields_; }
    const QString &tmpMain() const { return tmpMain_; }
    const QString &tmpCompanion() const { return tmpCompanion_; }

    // Commits the empty new pair and closes it, so another connection can
    // fill it (attached) before finish().
    bool release();

    bool failWith(StoreError e, const QString &text) { return fail(e, text); }

    // Adds record number count+1. cells: by field number - 1 (all fields).
    bool addRecord(bool deleted, const std::vector<Cell> &cells);

    // Commits and puts the new pair in place of the old one.
    bool finish();

    void abandon();

private:
    bool validFields();

    bool putMeta(const char *schema, const char *key, const Cell &value);

    void removeTemporaries();

    void finalizeStatements();

    void releaseLock();

    bool fail(StoreError e, const QString &text);

    bool failDb(const QString &what);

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


// --- the store's state (recordstore.cpp) ---

struct RecordStore::Impl {
    const Clock *clock = nullptr;
    std::vector<std::unique_ptr<Table>> tables;
    Table *current = nullptr;
    Table *batch = nullptr;
    quint64 batchSerial = 0;  // counts the batches begun (RecordStore::Batch)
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

}  // namespace hsb
