// Times the record store against raw SQLite doing the same work on the same
// layout (a main file of column fields plus an attached companion of memo
// and byte values, rollback journals, synchronous=FULL) in the same run:
// adding records in one batch, a walk reading every field, a copy of all
// records, a copy of 3 fields with a condition, and a sorted copy. Each
// operation runs `rounds` times alternating raw and store; the best time of
// each is printed with the ratio store / raw.
//
//   store_bench [records] [rounds] [directory]     (default 100000 2 temp)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include <sqlite3.h>

#include "core/datetime.h"
#include "store/ledger.h"
#include "store/recordstore.h"

using namespace hsb;

namespace {

// The field list both sides use; the pool, the raw schema and every raw loop index it by field
// number minus one.
const FieldList &fields() { return ledgerFieldList(); }

// Memo and byte values live in the attached companion as rows of hsb_values, every other type as a
// column of hsb_records; every raw helper splits fields with this test.
bool inCompanion(FieldType t) { return t == FieldType::Memo || t == FieldType::Bytes; }

// The values of record r (1-based) of the test data: 1,000 distinct rows,
// made once, reused cyclically, so making values costs neither side.
using Row = std::vector<std::optional<Value>>;
// Each value depends on the row index r and the field number, so rows differ from each other and
// fields within a row differ too: integer field 4 of row 2 holds 2 × 1000003 + 4 = 2000010.
std::vector<Row> makePool()
{
    std::vector<Row> pool;
    const DateTime base = makeDate(2008, 1, 1);
    for (int r = 0; r < 1000; ++r) {
        Row row(fields().size());
        for (size_t i = 0; i < fields().size(); ++i) {
            const FieldDef &f = fields()[i];
            const int field = int(i) + 1;
            Value v;
            switch (f.type) {
            case FieldType::Int16:
            case FieldType::Int32:
            case FieldType::Int64: v = Value::ofInt(qint64(r) * 1000003 + field, f.type); break;
            // Float values cycle through 30 steps of 0.1 from 5.1, so row 29 gets 8.0 and row 30
            // starts again at 5.1.
            case FieldType::Float: v = Value::ofFloat(float(5.1 + (r % 30) * 0.1)); break;
            case FieldType::Double: v = Value::ofDouble(r * 1000.25 + field); break;
            // Dates stay within 5000 days after the base, whatever r is.
            case FieldType::DateTime: v = Value::ofDate(base + (r * 7 + field) % 5000); break;
            case FieldType::Text:
                // 7919 shares no factor with 1000, so field 1 takes each of its 1000 values once
                // but out of row order: row 1 gets 919, row 2 gets 838. Ordering by field 1
                // therefore reorders the records.
                if (field == 1)
                    v = Value::ofText(QStringLiteral("王小%1").arg((r * 7919) % 1000));
                else if (field % 3 == 0)
                    v = Value::ofText(QStringLiteral("T%1-%2").arg(field).arg(r));
                else
                    v = Value::ofText(QStringLiteral("城关镇东村%1组").arg(r % 97).left(f.length / 2));
                break;
            case FieldType::Memo: v = Value::ofMemo(QStringLiteral("2010年1月1日还本%1元\r\n").arg(r)); break;
            // Each byte value is 256 copies of one letter, cycling through a to z with the row.
            case FieldType::Bytes: v = Value::ofBytes(QByteArray(256, char('a' + r % 26))); break;
            }
            // Every field of every pooled row gets a value, so later code dereferences each
            // optional without a check.
            row[i] = v;
        }
        pool.push_back(std::move(row));
    }
    return pool;
}

// --- raw SQLite --------------------------------------------------------------

struct Raw {
    // The connection to the main file; the companion is attached to it as the schema edt, not
    // opened on its own.
    sqlite3 *db = nullptr;
    ~Raw() { close(); }
    // Calling it again after a close does nothing, since db is reset to null; batch add calls it
    // at the start of every round.
    void close()
    {
        if (db)
            sqlite3_close_v2(db);
        db = nullptr;
    }
    // Runs one or more semicolon-separated statements; on failure it prints SQLite's message and
    // the SQL, frees the message and returns false, so callers chain calls with &&.
    bool exec(const std::string &sql)
    {
        char *msg = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg) == SQLITE_OK)
            return true;
        std::fprintf(stderr, "raw: %s\n  in %s\n", msg ? msg : "?", sql.c_str());
        sqlite3_free(msg);
        return false;
    }
};

// Column names are f plus a 1-based number: 3 becomes f3.
std::string col(int field) { return "f" + std::to_string(field); }

// Main columns are named by position in picked, not by field number, and a companion type gets no
// column but still uses up a position: for picked {2, 7, 4} with 7 a memo field the columns are f1
// and f3. Text is stored as BLOB, the integer types as INTEGER, Float, Double and DateTime as
// REAL; the companion table keys each value by record id and field.
std::string schemaSql(const std::string &mainSchema, const std::string &edtSchema, const std::vector<int> &picked)
{
    std::string s = "CREATE TABLE " + mainSchema +
                    ".hsb_records(id INTEGER PRIMARY KEY, no INTEGER NOT NULL UNIQUE, del INTEGER NOT NULL DEFAULT 0";
    for (size_t k = 0; k < picked.size(); ++k) {
        const FieldType t = fields()[size_t(picked[k] - 1)].type;
        if (inCompanion(t))
            continue;
        s += ", " + col(int(k) + 1) + " " +
             (t == FieldType::Text ? "BLOB" : (t == FieldType::Int16 || t == FieldType::Int32 || t == FieldType::Int64) ? "INTEGER" : "REAL");
    }
    s += "); CREATE TABLE " + edtSchema +
         ".hsb_values(id INTEGER NOT NULL, field INTEGER NOT NULL, value BLOB NOT NULL, PRIMARY KEY(id, field)) WITHOUT ROWID;";
    return s;
}

// A schema built from this list names each column by its field number; rawCopy relies on that when
// it reads the source column col(picked[k]).
std::vector<int> allFields()
{
    std::vector<int> v;
    for (size_t i = 0; i < fields().size(); ++i)
        v.push_back(int(i) + 1);
    return v;
}

// Earlier main and companion files are deleted first, so every batch add starts from empty files.
// cache_size=-8192 asks for about 8 MiB of page cache, since a negative value counts KiB.
bool rawOpen(Raw &r, const QString &main)
{
    QFile::remove(main);
    QFile::remove(RecordStore::companionPath(main));
    if (sqlite3_open(QFile::encodeName(main).constData(), &r.db) != SQLITE_OK)
        return false;
    return r.exec("ATTACH DATABASE '" + QFile::encodeName(RecordStore::companionPath(main)).toStdString() + "' AS edt") &&
           r.exec("PRAGMA main.journal_mode=DELETE; PRAGMA edt.journal_mode=DELETE; PRAGMA main.synchronous=FULL;"
                  "PRAGMA edt.synchronous=FULL; PRAGMA cache_size=-8192;") &&
           r.exec(schemaSql("main", "edt", allFields()));
}

// DateTime is bound as the double in v.d, like Float and Double; text and memo as UTF-8 in a blob.
// SQLITE_TRANSIENT makes SQLite copy the bytes at once, which the text case needs because b is
// destroyed at the break.
void bindValue(sqlite3_stmt *s, int idx, const FieldDef &f, const Value &v)
{
    switch (f.type) {
    case FieldType::Int16:
    case FieldType::Int32:
    case FieldType::Int64: sqlite3_bind_int64(s, idx, v.i); break;
    case FieldType::Float:
    case FieldType::Double:
    case FieldType::DateTime: sqlite3_bind_double(s, idx, v.d); break;
    case FieldType::Text:
    case FieldType::Memo: {
        const QByteArray b = v.text.toUtf8();
        sqlite3_bind_blob(s, idx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        break;
    }
    case FieldType::Bytes: sqlite3_bind_blob(s, idx, v.bytes.constData(), int(v.bytes.size()), SQLITE_TRANSIENT); break;
    }
}

// Adds records 1..records in one immediate transaction, taking values cyclically from the pool:
// record 1001 reuses row 0. One statement takes the column fields, the other one companion value
// per memo or byte field.
bool rawAdd(Raw &r, const std::vector<Row> &pool, int records)
{
    // id and no both take parameter 1, so each record's id equals its number, which rawWalk's
    // merge depends on; the column parameters start at 2.
    std::string ins = "INSERT INTO main.hsb_records(id, no, del", params = "?1, ?1, 0";
    int p = 2;
    for (size_t i = 0; i < fields().size(); ++i)
        if (!inCompanion(fields()[i].type)) {
            ins += ", " + col(int(i) + 1);
            params += ", ?" + std::to_string(p++);
        }
    ins += ") VALUES(" + params + ")";
    sqlite3_stmt *row = nullptr, *val = nullptr;
    sqlite3_prepare_v2(r.db, ins.c_str(), -1, &row, nullptr);
    sqlite3_prepare_v2(r.db, "INSERT INTO edt.hsb_values(id, field, value) VALUES(?1, ?2, ?3)", -1, &val, nullptr);
    bool ok = r.exec("BEGIN IMMEDIATE");
    // The loop stops at the first failed step, and COMMIT is sent only when every insert
    // succeeded.
    for (int n = 1; ok && n <= records; ++n) {
        const Row &values = pool[size_t(n - 1) % pool.size()];
        sqlite3_bind_int(row, 1, n);
        int idx = 2;
        for (size_t i = 0; i < fields().size(); ++i)
            if (!inCompanion(fields()[i].type))
                bindValue(row, idx++, fields()[i], *values[i]);
        ok = sqlite3_step(row) == SQLITE_DONE;
        // Reset lets the same statement run for the next record; its bindings are overwritten
        // before the next step.
        sqlite3_reset(row);
        for (size_t i = 0; ok && i < fields().size(); ++i) {
            if (!inCompanion(fields()[i].type))
                continue;
            sqlite3_bind_int(val, 1, n);
            sqlite3_bind_int(val, 2, int(i) + 1);
            bindValue(val, 3, fields()[i], *values[i]);
            ok = sqlite3_step(val) == SQLITE_DONE;
            sqlite3_reset(val);
        }
    }
    sqlite3_finalize(row);
    sqlite3_finalize(val);
    return ok && r.exec("COMMIT");
}

// Reads every field of every record into values, as a program would.
bool rawWalk(Raw &r, double *checksum)
{
    std::string sel = "SELECT id, no, del";
    for (size_t i = 0; i < fields().size(); ++i)
        if (!inCompanion(fields()[i].type))
            sel += ", " + col(int(i) + 1);
    // Reading in no order is also id order here, because rawAdd gave every record an id equal to
    // its no; the companion cursor walks in id order too.
    sel += " FROM main.hsb_records ORDER BY no";
    sqlite3_stmt *s = nullptr, *c = nullptr;
    // One read transaction covers both cursors, so the main and companion reads see the same
    // state.
    sqlite3_prepare_v2(r.db, "BEGIN", -1, &c, nullptr);
    sqlite3_step(c);
    sqlite3_finalize(c);
    sqlite3_prepare_v2(r.db, sel.c_str(), -1, &s, nullptr);
    sqlite3_prepare_v2(r.db, "SELECT id, field, value FROM edt.hsb_values ORDER BY id, field", -1, &c, nullptr);
    // crc holds the companion cursor's last step result; its first row is fetched before the loop
    // so the merge can look at it.
    int crc = sqlite3_step(c);
    std::vector<Value> values(fields().size());
    while (sqlite3_step(s) == SQLITE_ROW) {
        const qint64 id = sqlite3_column_int64(s, 0);
        // Column 3 is the first field column, after id, no and del.
        int k = 3;
        for (size_t i = 0; i < fields().size(); ++i) {
            const FieldDef &f = fields()[i];
            Value &v = values[i];
            v.type = f.type;
            // Companion fields are emptied for each record, so a record without a stored value
            // does not keep the previous record's text or bytes.
            if (inCompanion(f.type)) {
                v.text.clear();
                v.bytes.clear();
                continue;
            }
            switch (f.type) {
            case FieldType::Int16:
            case FieldType::Int32:
            case FieldType::Int64: v.i = sqlite3_column_int64(s, k); break;
            case FieldType::Text:
                v.text = QString::fromUtf8(static_cast<const char *>(sqlite3_column_blob(s, k)), sqlite3_column_bytes(s, k));
                break;
            default: v.d = sqlite3_column_double(s, k); break;
            }
            ++k;
        }
        // Merge join: companion rows are consumed while their id is at most the current record's;
        // rows of a lower id are passed over, rows of this id fill the field they name, and the
        // cursor stops on the first row of a later record.
        while (crc == SQLITE_ROW && sqlite3_column_int64(c, 0) <= id) {
            if (sqlite3_column_int64(c, 0) == id) {
                const int f = sqlite3_column_int(c, 1);
                const QByteArray b(static_cast<const char *>(sqlite3_column_blob(c, 2)), sqlite3_column_bytes(c, 2));
                if (fields()[size_t(f - 1)].type == FieldType::Memo)
                    values[size_t(f - 1)].text = QString::fromUtf8(b);
                else
                    values[size_t(f - 1)].bytes = b;
            }
            crc = sqlite3_step(c);
        }
        // The checksum sums every numeric member plus text and byte lengths, the same formula as
        // the store walk, so the two printed totals can be compared.
        for (const Value &v : values)
            *checksum += v.d + double(v.i) + double(v.text.size() + v.bytes.size());
    }
    sqlite3_finalize(s);
    sqlite3_finalize(c);
    return r.exec("COMMIT");
}

// INSERT .. SELECT into a new pair attached as out/outedt.
bool rawCopy(Raw &r, const QString &target, const std::vector<int> &picked, const std::string &where,
             const std::string &order)
{
    QFile::remove(target);
    QFile::remove(RecordStore::companionPath(target));
    if (!r.exec("ATTACH DATABASE '" + QFile::encodeName(target).toStdString() + "' AS out") ||
        !r.exec("ATTACH DATABASE '" + QFile::encodeName(RecordStore::companionPath(target)).toStdString() + "' AS outedt") ||
        !r.exec("PRAGMA out.journal_mode=DELETE; PRAGMA outedt.journal_mode=DELETE; PRAGMA out.synchronous=FULL;"
                "PRAGMA outedt.synchronous=FULL;") ||
        !r.exec(schemaSql("out", "outedt", picked)))
        return false;
    // The copy keeps each record's id but renumbers no from 1 in the given order through
    // row_number(), so a copy made with a condition has numbers without gaps.
    std::string ins = "INSERT INTO out.hsb_records(id, no, del", sel = "SELECT id, row_number() OVER (ORDER BY " + order + "), del";
    // The CASE maps a source companion field number to its position in picked, and fields not
    // picked give NULL and are filtered out. With memo field 12 picked third it reads CASE field
    // WHEN 12 THEN 3 END.
    std::string comp = "CASE field";
    for (size_t k = 0; k < picked.size(); ++k) {
        if (inCompanion(fields()[size_t(picked[k] - 1)].type)) {
            comp += " WHEN " + std::to_string(picked[k]) + " THEN " + std::to_string(k + 1);
            continue;
        }
        ins += ", " + col(int(k) + 1);
        // Source columns are named by field number, target columns by position in picked.
        sel += ", " + col(picked[k]);
    }
    comp += " END";
    ins += ") " + sel + " FROM main.hsb_records" + where + " ORDER BY " + order;
    bool ok = r.exec("BEGIN IMMEDIATE") && r.exec(ins);
    // With no companion field picked the CASE has no WHEN branch, so the companion insert is
    // skipped.
    if (ok && comp != "CASE field END")
        ok = r.exec("INSERT INTO outedt.hsb_values(id, field, value) SELECT id, " + comp +
                    ", value FROM edt.hsb_values WHERE id IN (SELECT id FROM out.hsb_records) AND (" + comp + ") IS NOT NULL");
    ok = ok && r.exec("COMMIT");
    // Both attachments are dropped even when the copy failed, so the next round can attach the
    // same names; the result is false if any step failed.
    return r.exec("DETACH out") && r.exec("DETACH outedt") && ok;
}

// The best time is the smallest; with no rounds the list is empty and 0 is reported.
double bestOf(std::vector<double> &v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Arguments are positional: record count, rounds, folder. Without a folder the files go in a
    // temporary folder removed when tmp goes out of scope at the end of main.
    const int records = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 2;
    QTemporaryDir tmp;
    const QString dir = argc > 3 ? QString::fromLocal8Bit(argv[3]) : tmp.path();
    const QString storeFile = dir + QStringLiteral("/bench.kbt"), rawFile = dir + QStringLiteral("/raw.kbt");
    const QString copy = dir + QStringLiteral("/copy.kbt"), rawCopyFile = dir + QStringLiteral("/rawcopy.kbt");
    const std::vector<Row> pool = makePool();
    const int n = int(fields().size());
    const QString pw = QStringLiteral("1234567");
    const QStringList three{QStringLiteral("科"), QStringLiteral("名"), QStringLiteral("金")};
    const std::vector<int> threeNos{lf::Account, lf::Name, lf::Balance};
    const double limit = 500000;

    struct Op {
        const char *name;
        std::function<bool()> raw, store;
        std::vector<double> rawTimes, storeTimes;
    };
    RecordStore store;
    Raw raw;
    double rawSum = 0, storeSum = 0;
    std::vector<Op> ops;
    // Batch add comes first in each round because it recreates both files; the later operations
    // read what it wrote.
    ops.push_back({"batch add", [&] {
                       raw.close();
                       return rawOpen(raw, rawFile) && rawAdd(raw, pool, records);
                   },
                   [&] {
                       // The store is likewise closed, created afresh, opened, given a password
                       // and filled inside one batch.
                       store.closeAll();
                       if (!store.create(storeFile, fields()) || !store.open(storeFile, QStringLiteral("bench"), true) ||
                           !store.setPassword(pw) || !store.beginBatch())
                           return false;
                       for (int r = 1; r <= records; ++r)
                           if (!store.appendRecord(pool[size_t(r - 1) % pool.size()]))
                               return false;
                       return store.commitBatch();
                   }, {}, {}});
    // Both sums are reset on each run, so the printed checksums are those of the last round.
    ops.push_back({"walk reading every field", [&] { rawSum = 0; return rawWalk(raw, &rawSum); },
                   [&] {
                       storeSum = 0;
                       for (store.goFirst(); !store.isAfterLast(); store.skip())
                           for (int f = 1; f <= n; ++f) {
                               const Value v = store.read(f);
                               storeSum += v.d + double(v.i) + double(v.text.size() + v.bytes.size());
                           }
                       return true;
                   }, {}, {}});
    ops.push_back({"copy of all records", [&] { return rawCopy(raw, rawCopyFile, allFields(), "", "no"); },
                   [&] { return store.copyRecords(copy, {}, {}); }, {}, {}});
    ops.push_back({"copy of 3 fields, condition",
                   [&] { return rawCopy(raw, rawCopyFile, threeNos, " WHERE f3 > " + std::to_string(limit), "no"); },
                   [&] {
                       // The store keeps records whose Balance reads above limit and picks fields
                       // by name; the raw side tests column f3 against the same limit and picks
                       // fields by number.
                       return store.copyRecords(copy, [&](RecordStore &s) { return s.readDouble(lf::Balance) > limit; },
                                                three);
                   }, {}, {}});
    // Raw orders by field 1, taking NULL as an empty blob and breaking ties by no; the store sorts
    // by the field named in the call.
    ops.push_back({"sorted copy by 名", [&] { return rawCopy(raw, rawCopyFile, allFields(), "", "coalesce(f1, x''), no"); },
                   [&] { return store.sort(copy, QStringLiteral("名")); }, {}, {}});

    QElapsedTimer t;
    // In each round every operation runs raw first, then store; the first failure prints that
    // side's error and ends with exit code 1.
    for (int round = 0; round < rounds; ++round) {
        for (Op &op : ops) {
            t.start();
            if (!op.raw()) {
                std::fprintf(stderr, "raw %s failed: %s\n", op.name, raw.db ? sqlite3_errmsg(raw.db) : "");
                return 1;
            }
            op.rawTimes.push_back(double(t.nsecsElapsed()) / 1e9);
            t.start();
            if (!op.store()) {
                std::fprintf(stderr, "store %s failed: %s\n", op.name, qPrintable(store.lastErrorText()));
                return 1;
            }
            op.storeTimes.push_back(double(t.nsecsElapsed()) / 1e9);
        }
    }
    std::printf("%d records x %d fields, best of %d rounds\n", records, n, rounds);
    std::printf("%-30s %10s %10s %8s\n", "operation", "raw s", "store s", "ratio");
    for (Op &op : ops) {
        const double r = bestOf(op.rawTimes), s = bestOf(op.storeTimes);
        // The ratio is store time over raw time, so 2.00x means the store took twice as long; 0 is
        // printed when the raw best is 0.
        std::printf("%-30s %10.3f %10.3f %7.2fx\n", op.name, r, s, r > 0 ? s / r : 0.0);
    }
    std::printf("walk checksums: raw %.0f, store %.0f\n", rawSum, storeSum);
    return 0;
}
