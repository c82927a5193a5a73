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
// Values. Texts and memos are GB18030 bytes (BLOB); the byte order is the
// sort order. A record write refuses a text longer than its field (never a
// silent cut); only whole-store copies into narrower fields cut at a
// character boundary. 16- and
// 32-bit integers are clamped to their range. Floats are stored rounded to
// single precision. Date-times are REAL days. A column never written is
// NULL and reads as the default of its type (0, the empty date, "").
//
// Positions. The current record is cached (store_table.cpp): the column
// fields come from one cursor walking the records in order, memo and byte
// values from the companion on first read.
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
//
// The pieces: see store_internal.h. This file holds the record operations:
// reading and writing fields, adding (at the end or at a record number),
// moving, deleting and purging, and the field list.
#include "store/recordstore.h"

#include <algorithm>
#include <limits>

#include "core/gbtext.h"
#include "store/store_internal.h"

namespace hsb {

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

namespace {

// The SQL expression of field f of the record r: its column, or the
// companion's value of it.
std::string valueOfRecord(const RecordStore::Table &t, int f)
{
    if (t.isCompanionField(f))
        return "(SELECT v.value FROM edt.hsb_values AS v WHERE v.id = r.id AND v.field = " + std::to_string(f) + ")";
    return "r." + t.columnNames[size_t(f - 1)];
}

}  // namespace

bool RecordStore::scanFields(const std::vector<int> &fields,
                             const std::function<void(int, const std::vector<Value> &)> &row) const
{
    Table *t = d->cur();
    if (!t)
        return false;
    for (int f : fields) {
        if (!d->checkField(*t, f))
            return false;
        if (t->isCompanionField(f))
            return d->fail(StoreError::BadField, QStringLiteral("field %1 is kept in the companion").arg(f));
    }
    return scanFieldRange(fields, 1, std::numeric_limits<int>::max(), row);
}

bool RecordStore::scanFieldRange(const std::vector<int> &fields, int first, int last,
                                 const std::function<void(int, const std::vector<Value> &)> &row) const
{
    return scanRows(fields, first, last, true, row);
}

bool RecordStore::scanFieldsAsStored(const std::vector<int> &fields,
                                     const std::function<void(int, const std::vector<Value> &)> &row) const
{
    return scanRows(fields, 0, 0, false, row);
}

bool RecordStore::scanRows(const std::vector<int> &fields, int first, int last, bool inRecordOrder,
                           const std::function<void(int, const std::vector<Value> &)> &row) const
{
    Table *t = d->cur();
    if (!t)
        return false;
    std::string sql = "SELECT r.no";
    for (int f : fields) {
        if (!d->checkField(*t, f))
            return false;
        sql += ", " + valueOfRecord(*t, f);
    }
    // In store order: the table itself, never its record-number index.
    sql += inRecordOrder ? " FROM main.hsb_records AS r WHERE r.no BETWEEN ?1 AND ?2 ORDER BY r.no"
                         : " FROM main.hsb_records AS r NOT INDEXED";
    t->sync();
    t->ensureRead();
    sqlite3_stmt *s = t->statement(sql);
    if (!s)
        return d->failDb(*t, QStringLiteral("cannot read the records"));
    int rc;
    {
        StmtGuard g(s);
        if (inRecordOrder) {
            sqlite3_bind_int(s, 1, first);
            sqlite3_bind_int(s, 2, last);
        }
        std::vector<Value> values(fields.size());
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            for (size_t i = 0; i < fields.size(); ++i) {
                const FieldDef &f = t->fields[size_t(fields[i] - 1)];
                if (f.type == FieldType::Text && sqlite3_column_type(s, int(i) + 1) == SQLITE_BLOB) {
                    // Straight from the row into the same string as the row
                    // before, unless the caller kept that one.
                    const auto *p = static_cast<const char *>(sqlite3_column_blob(s, int(i) + 1));
                    values[i].type = FieldType::Text;
                    decodeGbInto(values[i].text, p, sqlite3_column_bytes(s, int(i) + 1));
                } else if (sqlite3_column_type(s, int(i) + 1) == SQLITE_NULL && t->isCompanionField(fields[i])) {
                    values[i] = defaultValue(f.type);
                } else {
                    values[i] = valueOf(f, cellFromStatement(s, int(i) + 1));
                }
            }
            row(sqlite3_column_int(s, 0), values);
        }
    }
    if (rc != SQLITE_DONE)
        return d->failDb(*t, QStringLiteral("cannot read the records"));
    return d->ok();
}

bool RecordStore::sumShownNumbers(const std::vector<int> &fields, std::vector<double> &sums) const
{
    sums.assign(fields.size(), 0.0);
    Table *t = d->cur();
    if (!t)
        return false;
    if (fields.empty())
        return d->ok();
    std::string sql = "SELECT ";
    for (size_t i = 0; i < fields.size(); ++i) {
        const int f = fields[i];
        if (!d->checkField(*t, f))
            return false;
        const std::string type = std::to_string(int(t->fields[size_t(f - 1)].type));
        sql += (i ? ", " : "") + std::string("total(hsb_shown_number(") + valueOfRecord(*t, f) + ", " + type + "))";
    }
    sql += " FROM main.hsb_records AS r";
    t->sync();
    t->ensureRead();
    sqlite3_stmt *s = t->statement(sql);
    if (!s)
        return d->failDb(*t, QStringLiteral("cannot sum the records"));
    StmtGuard g(s);
    if (sqlite3_step(s) != SQLITE_ROW)
        return d->failDb(*t, QStringLiteral("cannot sum the records"));
    for (size_t i = 0; i < fields.size(); ++i)
        sums[i] = sqlite3_column_double(s, int(i));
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

bool store_detail::putCompanionValue(RecordStore::Table &t, qint64 id, int field, const Cell &c)
{
    // Made once: one value is written for each memo of every record added.
    static const std::string insertValue = "INSERT OR REPLACE INTO edt.hsb_values(id, field, value) VALUES(?1, ?2, ?3)";
    sqlite3_stmt *s = nullptr;
    if (c.kind == Cell::Blob && !c.b.isEmpty()) {
        s = t.statement(insertValue);
        if (!s)
            return false;
        bindCellInPlace(s, 3, c);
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

namespace {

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
    // A text longer than its field, or one GB18030 cannot carry, is refused,
    // never cut short quietly.
    std::vector<std::pair<int, Cell>> cells;
    for (size_t i = 0; i < values.size(); ++i) {
        if (!values[i])
            continue;
        bool fits = true;
        cells.emplace_back(int(i) + 1, cellFor(t->fields[i], *values[i], &fits));
        if (!fits)
            return d->fail(StoreError::BadField, QStringLiteral("field %1: a text longer than the field or that GB18030 cannot hold").arg(i + 1));
    }
    if (cells.empty())
        return d->ok();
    Transaction tx(*t);
    if (!tx.ok() || !putCells(*t, t->rowId, cells) || !tx.commit()) {
        d->failDb(*t, QStringLiteral("cannot write the record"));
        t->reload();
        return false;
    }
    cacheCells(*t, cells);
    for (const auto &fc : cells)
        t->fieldChanged(fc.first);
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
    t->recordMoved(RecordChange::Inserted, no);
    return d->ok();
}

namespace {

// The stored cells of a whole record (by field number - 1) from values in
// field order; false with the field's number when a text does not fit.
bool recordCells(const RecordStore::Table &t, const std::vector<std::optional<Value>> &values,
                 std::vector<Cell> *cells, size_t *badField)
{
    cells->assign(t.fields.size(), Cell());
    for (size_t i = 0; i < values.size(); ++i) {
        if (!values[i])
            continue;
        bool fits = true;
        (*cells)[i] = cellFor(t.fields[i], *values[i], &fits);
        if (!fits) {
            *badField = i + 1;
            return false;
        }
    }
    return true;
}

// Inserts the row of a whole record numbered `no` and its memo and byte
// values; the new row's id in *id.
bool insertRow(RecordStore::Table &t, int no, const std::vector<Cell> &cells, qint64 *id, bool *inserted)
{
    // The insert names the columns the record fills; a column it leaves out
    // is NULL (no column has another default), as an empty cell is. Rows
    // added one after another fill the same ones (an import): one
    // statement serves them all.
    thread_local std::vector<char> filled;
    filled.resize(t.columnFields.size());
    for (size_t k = 0; k < filled.size(); ++k)
        filled[k] = cells[size_t(t.columnFields[k] - 1)].kind != Cell::Null;
    if (!t.appendStmt || filled != t.appendFilled) {
        sqlite3_finalize(t.appendStmt);
        t.appendStmt = nullptr;
        std::string sql = "INSERT INTO main.hsb_records(no", params = "?1";
        int n = 1;
        for (size_t k = 0; k < filled.size(); ++k) {
            if (!filled[k])
                continue;
            sql += ", " + t.columnNames[size_t(t.columnFields[k] - 1)];
            params += ", ?" + std::to_string(++n);
        }
        sql += ") VALUES(" + params + ")";
        if (sqlite3_prepare_v3(t.db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &t.appendStmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(t.appendStmt);
            t.appendStmt = nullptr;
            return false;
        }
        t.appendFilled = filled;
    }
    sqlite3_stmt *s = t.appendStmt;
    {
        StmtGuard g(s);
        sqlite3_bind_int(s, 1, no);
        int param = 2;
        for (int f : t.columnFields) {
            const Cell &c = cells[size_t(f - 1)];
            if (c.kind != Cell::Null)
                bindCellInPlace(s, param++, c);
        }
        *inserted = sqlite3_step(s) == SQLITE_DONE;
        *id = sqlite3_last_insert_rowid(t.db);
    }
    bool ok = *inserted;
    for (size_t i = 0; ok && i < cells.size(); ++i)
        if (inCompanion(t.fields[i].type) && cells[i].kind == Cell::Blob && !cells[i].b.isEmpty())
            ok = putCompanionValue(t, *id, int(i) + 1, cells[i]);
    return ok;
}

// After a committed add: record `no` of `count` is current and holds cells.
void becomeCurrent(RecordStore::Table &t, int no, int count, qint64 id, std::vector<Cell> &&cells)
{
    t.count = count;
    t.pos = no;
    // As clearRow(), with every cell given at once.
    t.rowFromCursor = false;
    t.rowDeleted = false;
    t.cells = std::move(cells);
    std::fill(t.cellLoaded.begin(), t.cellLoaded.end(), 1);
    t.rowId = id;
    t.rowLoaded = true;
    std::fill(t.companionLoaded.begin(), t.companionLoaded.end(), 1);
    t.recordMoved(RecordStore::RecordChange::Inserted, no);
}

}  // namespace

bool RecordStore::insertRecord(int at, const std::vector<std::optional<Value>> &values)
{
    Table *t = d->cur();
    if (!t)
        return false;
    if (values.size() > t->fields.size())
        return d->fail(StoreError::BadField, QStringLiteral("more values than fields"));
    std::vector<Cell> cells;
    size_t bad = 0;
    if (!recordCells(*t, values, &cells, &bad))
        return d->fail(StoreError::BadField, QStringLiteral("field %1: a text longer than the field or that GB18030 cannot hold").arg(bad));
    t->sync();
    const int count = t->count;
    if (at < 1 || at > count + 1)
        return d->fail(StoreError::NoRecord, QStringLiteral("no record number %1 to insert at").arg(at));
    const int before = t->pos;
    Transaction tx(*t);
    bool ok = tx.ok();
    if (ok && at <= count) {
        // The later records move one on through negative numbers, so the
        // unique index never sees two records with one number: two
        // set-based statements, whatever the number of records moved.
        sqlite3_stmt *s = t->statement("UPDATE main.hsb_records SET no = -(no + 1) WHERE no >= ?1");
        ok = s != nullptr;
        if (ok) {
            StmtGuard g(s);
            sqlite3_bind_int(s, 1, at);
            ok = sqlite3_step(s) == SQLITE_DONE;
        }
        ok = ok && t->exec("UPDATE main.hsb_records SET no = -no WHERE no < 0");
    }
    qint64 id = 0;
    bool inserted = false;
    ok = ok && insertRow(*t, at, cells, &id, &inserted);
    if (!ok || !tx.commit()) {
        d->failDb(*t, QStringLiteral("cannot insert a record"));
        const StoreError e = d->error;
        const QString text = d->errorText;
        tx.rollback();
        t->pos = before;
        t->reload();
        return d->fail(e, text);
    }
    becomeCurrent(*t, at, count + 1, id, std::move(cells));
    return d->ok();
}

bool RecordStore::appendRecord(const std::vector<std::optional<Value>> &values)
{
    Table *t = d->cur();
    if (!t)
        return false;
    if (values.size() > t->fields.size())
        return d->fail(StoreError::BadField, QStringLiteral("more values than fields"));
    std::vector<Cell> cells;
    size_t bad = 0;
    if (!recordCells(*t, values, &cells, &bad))
        return d->fail(StoreError::BadField, QStringLiteral("field %1: a text longer than the field or that GB18030 cannot hold").arg(bad));
    t->sync();
    const int no = t->count + 1;
    // One statement for the record and one per memo or byte value; inside a
    // batch a failure removes what this call wrote instead of a savepoint.
    Transaction tx(*t, false);
    qint64 id = 0;
    bool inserted = false;
    const bool ok = tx.ok() && insertRow(*t, no, cells, &id, &inserted);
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
    becomeCurrent(*t, no, no, id, std::move(cells));
    return d->ok();
}

bool RecordStore::appendMemo(int field, const QStringList &texts)
{
    Table *t = d->curRecord();
    if (!t || !d->checkField(*t, field))
        return false;
    const FieldDef &f = t->fields[size_t(field - 1)];
    if (!fitsGb(texts.join(QString())))
        return d->fail(StoreError::BadField, QStringLiteral("field %1: a text longer than the field or that GB18030 cannot hold").arg(field));
    Cell cell;
    if (f.type == FieldType::Memo) {
        cell = Cell::ofBlob(t->companionCell(field).b + encodeGb(texts.join(QString())));
    } else if (f.type == FieldType::Text) {
        bool fits = true;
        cell = cellFor(f, Value::ofText(decodeGb(t->columnCell(field).b) + texts.join(QString())), &fits);
        if (!fits)
            return d->fail(StoreError::BadField, QStringLiteral("field %1: a text longer than the field").arg(field));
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
    t->fieldChanged(field);
    return d->ok();
}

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
    t->recordMarked();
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
    // The numbers removed, last first: the change log tells them so.
    std::vector<int> removed;
    bool listed = tx.ok();
    if (sqlite3_stmt *s = listed ? t->statement("SELECT no FROM main.hsb_records WHERE del <> 0 ORDER BY no DESC")
                                 : nullptr) {
        StmtGuard g(s);
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW && removed.size() <= Table::kChangeLogSize)
            removed.push_back(sqlite3_column_int(s, 0));
        listed = rc == SQLITE_ROW || rc == SQLITE_DONE;
    } else {
        listed = false;
    }
    // Renumbering goes through negative numbers so the unique index never
    // sees two records with one number.
    const bool ok = listed &&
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
    if (removed.size() > Table::kChangeLogSize / 2) {
        t->recordsChanged();
    } else {
        for (int no : removed)
            t->recordMoved(RecordChange::Removed, no);
    }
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
    t->recordsChanged();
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

}  // namespace hsb
