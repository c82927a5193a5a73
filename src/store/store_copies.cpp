// Whole-store copies, appends and sorts.
//
// Owns: copyRecords, sort, copyStructure and append. A copy or a sort builds
// a new pair (store_pairs.cpp), attaches it to the source's connection and
// fills it with one INSERT .. SELECT per file, in the order wanted; record
// ids and deletion marks travel with the records, record numbers run from 1.
// A Condition is C++, so it is evaluated by one walk over the source first
// (the record current, as the caller expects), picking ids for the copy; a
// RecordFilter is the copy's own WHERE clause (copyWhere).
// Never changes the source; the current store and record stay as they were.
#include <algorithm>

#include "store/store_internal.h"

namespace hsb {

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
              const std::vector<qint64> *ids, const std::string &order, QString *why,
              const FilterSql *where = nullptr)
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
    } else if (where) {
        filter = " WHERE " + where->where;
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
        sqlite3_stmt *ins = nullptr;
        ok = sqlite3_prepare_v2(t.db, sql.c_str(), -1, &ins, nullptr) == SQLITE_OK;
        ok = ok && (!where || where->bind(ins));
        ok = ok && sqlite3_step(ins) == SQLITE_DONE;
        if (!ok && error.isEmpty())
            error = QStringLiteral("cannot copy the records: ") + sqliteMessage(t.db);
        sqlite3_finalize(ins);
    }
    if (ok && !fieldSet.empty()) {
        std::string sql = "INSERT INTO hsb_outedt.hsb_values(id, field, value) SELECT v.id, CASE v.field " +
                          sqlList(fieldMap, " ") + " END, v.value FROM edt.hsb_values AS v WHERE v.field IN (" +
                          sqlList(fieldSet) + ")";
        if (ids)
            sql += " AND v.id IN (SELECT id FROM temp.hsb_pick)";
        else if (where)  // the records copied: the filter is not run twice
            sql += " AND v.id IN (SELECT id FROM hsb_out.hsb_records)";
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

// The ORDER BY of a sort by `field`: texts and bytes by their (GB18030)
// bytes, empty dates first, numbers by value; ties in record order.
std::string sortOrder(const RecordStore::Table &t, int field)
{
    const FieldDef &f = t.fields[size_t(field - 1)];
    const std::string k = std::to_string(field);
    const std::string column = inCompanion(f.type)
                                   ? "(SELECT value FROM edt.hsb_values WHERE id = r.id AND field = " + k + ")"
                                   : "r." + t.columnNames[size_t(field - 1)];
    std::string order;
    switch (f.type) {
    case FieldType::Text:
    case FieldType::Memo:
    case FieldType::Bytes:
        order = "coalesce(" + column + ", x''), r.no";
        break;
    case FieldType::DateTime:
        // hsb_empty_date is registered on every connection when it opens.
        order = "1 - hsb_empty_date(" + column + "), CASE WHEN hsb_empty_date(" + column + ") THEN 0 ELSE coalesce(" +
                column + ", 0) END, r.no";
        break;
    default:
        order = "coalesce(" + column + ", 0), r.no";
        break;
    }
    return order;
}

// The named fields in the order they were named (unknown names and repeats
// skipped); every field when none is known.
std::vector<int> pickedFields(const RecordStore::Table &t, const QStringList &fieldNames)
{
    std::vector<int> picked;
    for (const QString &name : fieldNames) {
        const int f = t.numbers.value(name, 0);
        if (f > 0 && std::find(picked.begin(), picked.end(), f) == picked.end())
            picked.push_back(f);
    }
    if (picked.empty())
        for (size_t i = 0; i < t.fields.size(); ++i)
            picked.push_back(int(i) + 1);
    return picked;
}

// A copy keeps the source's protection, under another password when one is given.
Protection copyProtection(const RecordStore::Table &t, const QString &password)
{
    if (!t.protection.isSet())
        return Protection();
    return password.isEmpty() ? t.protection : protectionFor(password);
}

struct CopyOutcome {
    StoreError error = StoreError::None;
    QString why;
};

// Builds target from the picked fields of t (the records listed, or those
// the filter selects, or all) in the given order, and puts it in place.
// The current record of t stays where it was.
CopyOutcome buildCopy(RecordStore::Table &t, DateTime now, const QString &target, const std::vector<int> &picked,
                      const Protection &prot, const std::vector<qint64> *ids, const std::string &order,
                      const FilterSql *where)
{
    FieldList fields;
    for (int f : picked)
        fields.push_back(t.fields[size_t(f - 1)]);
    StoreBuilder b;
    if (!b.begin(target, fields, now, prot) || !b.release())
        return {b.error, b.errorText};
    const int savedPos = t.pos;
    QString why;
    const bool ok = fillFrom(t, b, picked, ids, order, &why, where);
    t.moveTo(savedPos);
    if (!ok)
        return {StoreError::Io, why};
    if (!b.finish())
        return {b.error, b.errorText};
    return {};
}

}  // namespace

bool RecordStore::copyRecords(const QString &target, const Condition &cond, const QStringList &fieldNames,
                              const QString &password)
{
    Table *t = d->cur();
    if (!t)
        return false;
    const std::vector<int> picked = pickedFields(*t, fieldNames);
    const Protection prot = copyProtection(*t, password);

    // A condition is C++: one walk picks the records, then the copy is set-based.
    std::vector<qint64> ids;
    if (cond && !walkRecords(*this, d->current, *t, cond, [&](int) {
            ids.push_back(t->rowId);
            return true;
        }))
        return d->failDb(*t, QStringLiteral("cannot read the records"));
    const CopyOutcome out = buildCopy(*t, d->now(), target, picked, prot, cond ? &ids : nullptr, "r.no", nullptr);
    return out.error == StoreError::None ? d->ok() : d->fail(out.error, out.why);
}

bool RecordStore::copyWhere(const QString &target, const RecordFilter &filter, const QStringList &fieldNames,
                            const QString &orderField, const QString &password)
{
    Table *t = d->cur();
    if (!t)
        return false;
    const std::vector<int> picked = pickedFields(*t, fieldNames);
    std::string order = "r.no";
    if (!orderField.isEmpty()) {
        const int field = t->numbers.value(orderField, 0);
        if (field == 0)
            return d->fail(StoreError::BadField, QStringLiteral("no field \"%1\"").arg(orderField));
        order = sortOrder(*t, field);
    }
    const Protection prot = copyProtection(*t, password);
    t->sync();
    const FilterSql where = compileFilter(*t, filter);
    const CopyOutcome out = buildCopy(*t, d->now(), target, picked, prot, nullptr, order, &where);
    return out.error == StoreError::None ? d->ok() : d->fail(out.error, out.why);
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
    t->recordsChanged();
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
    const std::string order = sortOrder(*t, field);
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

}  // namespace hsb
