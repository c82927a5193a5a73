// Times an interval query over a ledger of 100,000 loans: the condition of
// the balance-and-loan-date kind evaluated on a walk of the record store,
// and the list copy the program builds with it, against the raw engine
// doing the same selection (SELECT with bound values) and the same copy
// (INSERT ... SELECT into a fresh database) on the same file, alternating.
// Then the two list copies as the program makes them, each against the raw
// engine's INSERT ... SELECT ... WHERE into the same layout (record id,
// numbered rows, deletion mark, the 20 list columns) on the same data: the
// interval query and the default list (every loan with a name), both with
// the condition in C++ (the copy walks the store first) and as SQL.
//
//   find_bench [loans] [rounds]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <sqlite3.h>
#include <string>

#include "core/datetime.h"
#include "core/numbers.h"
#include "find/queries.h"
#include "store/ledger.h"

using namespace hsb;

namespace {

// Returns the seconds since the last start or restart and restarts t. Successive calls therefore
// time successive steps.
double seconds(QElapsedTimer &t)
{
    const double s = double(t.nsecsElapsed()) / 1e9;
    t.restart();
    return s;
}

// These names are looked up as ledger fields. Their order sets the column order of every list copy
// here.
const char *kListFields[] = {"科", "名", "金", "借", "到", "时", "止", "类", "式", "旧类",
                             "用途", "管", "b", "x", "行", "种", "性", "产", "址", "按揭"};

// The ledger: a blank header record and `loans` loans spread over 2000 to
// 2019 with balances from 0 to 99,990.
bool buildLedger(RecordStore &st, const QString &file, int loans)
{
    // The third argument of open is passed as true.
    if (!st.create(file, ledgerFieldList()) || !st.open(file, QStringLiteral("hszb"), true))
        return false;
    // The vector is reused for every loan, and each loan sets the same fields, so no value carries
    // over between loans.
    std::vector<std::optional<Value>> v(size_t(lf::Count));
    // This first addBlank is the blank header, record 1. Each loan is then a further blank record
    // filled by modify.
    bool ok = st.beginBatch() && st.addBlank();
    const DateTime base = makeDate(2000, 1, 1);
    for (int r = 1; ok && r <= loans; ++r) {
        auto set = [&](int f, Value x) { v[size_t(f - 1)] = x; };
        // A loan's date is day (r*37) % 7300 after 2000-01-01. Record 1 falls on day 37, and
        // record 200 on day 7400 % 7300 = 100. Its balance is (r % 10000)*10, so record 12345 has
        // 23450.
        const DateTime granted = base + (r * 37) % 7300;
        set(lf::Name, Value::ofText(QString::fromUtf8("王小%1").arg(r)));
        set(lf::Address, Value::ofText(QString::fromUtf8("城关镇东村%1组").arg(r % 97)));
        set(lf::Balance, Value::ofDouble((r % 10000) * 10.0));
        set(lf::LoanDate, Value::ofDate(granted));
        set(lf::DueDate, Value::ofDate(addYears(granted, 1)));
        set(lf::Extension, Value::ofDate(addYears(granted, 1)));
        set(lf::TimeLimit, Value::ofDate(addYears(granted, 3)));
        set(lf::Account, Value::ofInt(201000000000LL + r));
        set(lf::Method, Value::ofText(r % 3 ? QString::fromUtf8("保证") : QString::fromUtf8("信用")));
        set(lf::Class5, Value::ofText(QString::fromUtf8("正常")));
        set(lf::Notes, Value::ofMemo(QString::fromUtf8("走访正常   2015年3月1日\r\n")));
        ok = st.addBlank() && st.modify(v);
    }
    return ok && st.commitBatch();
}

struct Raw {
    sqlite3 *db = nullptr;
    // These are the store field numbers of the balance and loan date. The raw SQL names them as
    // column f<number>.
    int balanceCol = 0, dateCol = 0;
    // The destructor closes db, and a null connection is a no-op for sqlite3_close.
    ~Raw() { sqlite3_close(db); }
};

// The raw selection: record numbers of the rows meeting the same bounds,
// with the same tolerance, as bound parameters.
int rawSelect(Raw &raw, const IntervalBounds &b)
{
    // The bounds are bound as ?1 = c, ?2 = d, ?3 = a and ?4 = b, with a 1e-7 tolerance. With
    // main's bounds, a balance of 20000 is excluded, 60000 is included, and a zero date never
    // matches.
    const std::string sql = "SELECT no FROM hsb_records WHERE f" + std::to_string(raw.balanceCol) + " - ?1 > 1e-7 AND f"
                            + std::to_string(raw.balanceCol) + " - ?2 <= 1e-7 AND f" + std::to_string(raw.dateCol)
                            + " <> 0 AND f" + std::to_string(raw.dateCol) + " - ?3 > 1e-7 AND f"
                            + std::to_string(raw.dateCol) + " - ?4 <= 1e-7 ORDER BY no";
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(raw.db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        return -1;
    sqlite3_bind_double(st, 1, b.c);
    sqlite3_bind_double(st, 2, b.d);
    sqlite3_bind_double(st, 3, b.a);
    sqlite3_bind_double(st, 4, b.b);
    // The statement only counts the rows it returns. The result is -1 when prepare fails.
    int n = 0;
    while (sqlite3_step(st) == SQLITE_ROW)
        ++n;
    sqlite3_finalize(st);
    return n;
}

// The raw copy: the 20 list columns of the selected rows into a new file.
int rawCopy(Raw &raw, const IntervalBounds &b, const QString &target, const std::string &columns)
{
    // The old target is removed so the CREATE meets no existing table. The path is bound as text
    // to the ATTACH.
    QFile::remove(target);
    const std::string attach = "ATTACH DATABASE ?1 AS out";
    sqlite3_stmt *st = nullptr;
    const QByteArray path = QFile::encodeName(target);
    sqlite3_prepare_v2(raw.db, attach.c_str(), -1, &st, nullptr);
    sqlite3_bind_text(st, 1, path.constData(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st) != SQLITE_DONE)
        std::fprintf(stderr, "raw attach: %s\n", sqlite3_errmsg(raw.db));
    sqlite3_finalize(st);
    sqlite3_exec(raw.db, "BEGIN", nullptr, nullptr, nullptr);
    // WHERE 0 creates the table with the selected columns and no rows.
    const std::string create = "CREATE TABLE out.rows AS SELECT no, " + columns + " FROM hsb_records WHERE 0";
    if (sqlite3_exec(raw.db, create.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        std::fprintf(stderr, "raw create: %s\n", sqlite3_errmsg(raw.db));
    const std::string ins = "INSERT INTO out.rows SELECT no, " + columns + " FROM hsb_records WHERE f"
                            + std::to_string(raw.balanceCol) + " - ?1 > 1e-7 AND f" + std::to_string(raw.balanceCol)
                            + " - ?2 <= 1e-7 AND f" + std::to_string(raw.dateCol) + " <> 0 AND f"
                            + std::to_string(raw.dateCol) + " - ?3 > 1e-7 AND f" + std::to_string(raw.dateCol)
                            + " - ?4 <= 1e-7 ORDER BY no";
    // The result is the number of rows inserted, or -1 on failure. COMMIT and DETACH run either
    // way, so the next round can attach out again.
    int n = -1;
    if (sqlite3_prepare_v2(raw.db, ins.c_str(), -1, &st, nullptr) != SQLITE_OK)
        std::fprintf(stderr, "raw copy: %s\n", sqlite3_errmsg(raw.db));
    else {
        sqlite3_bind_double(st, 1, b.c);
        sqlite3_bind_double(st, 2, b.d);
        sqlite3_bind_double(st, 3, b.a);
        sqlite3_bind_double(st, 4, b.b);
        if (sqlite3_step(st) == SQLITE_DONE)
            n = sqlite3_changes(raw.db);
        else
            std::fprintf(stderr, "raw copy: %s\n", sqlite3_errmsg(raw.db));
        sqlite3_finalize(st);
    }
    sqlite3_exec(raw.db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_exec(raw.db, "DETACH DATABASE out", nullptr, nullptr, nullptr);
    return n;
}

// The raw copy into the store's own layout: a fresh file with the records
// table of a list file (id, record number with its unique index, deletion
// mark, the picked columns typed as the store types them), filled by one
// INSERT ... SELECT ... WHERE with the values bound, in record order.
int rawLayoutCopy(Raw &raw, const QString &target, const std::vector<int> &fields, const FieldList &defs,
                  const std::string &where, const std::vector<double> &binds)
{
    QFile::remove(target);
    sqlite3 *db = raw.db;
    sqlite3_stmt *st = nullptr;
    const QByteArray path = QFile::encodeName(target);
    sqlite3_prepare_v2(db, "ATTACH DATABASE ?1 AS out", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, path.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_step(st);
    sqlite3_finalize(st);
    std::string create = "CREATE TABLE out.hsb_records(id INTEGER PRIMARY KEY, no INTEGER NOT NULL UNIQUE, "
                         "del INTEGER NOT NULL DEFAULT 0";
    std::string cols, picked;
    for (size_t k = 0; k < fields.size(); ++k) {
        // Text maps to BLOB; Double, Float and DateTime map to REAL; anything else maps to
        // INTEGER. Output columns are renumbered f1 to fn in pick order. If the third picked field
        // is ledger field 7, out.f3 takes r.f7.
        const FieldType t = defs[size_t(fields[k] - 1)].type;
        const char *type = t == FieldType::Text ? "BLOB"
                           : (t == FieldType::Double || t == FieldType::Float || t == FieldType::DateTime) ? "REAL"
                                                                                                             : "INTEGER";
        create += ", f" + std::to_string(k + 1) + " " + type;
        cols += ", f" + std::to_string(k + 1);
        picked += ", r.f" + std::to_string(fields[k]);
    }
    create += ")";
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    if (sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        std::fprintf(stderr, "raw create: %s\n", sqlite3_errmsg(db));
    // Kept rows keep their id but are renumbered 1..n in record order, so records 3, 5 and 9
    // become numbers 1, 2 and 3.
    const std::string ins = "INSERT INTO out.hsb_records(id, no, del" + cols +
                            ") SELECT r.id, row_number() OVER (ORDER BY r.no), r.del" + picked +
                            " FROM main.hsb_records AS r WHERE " + where + " ORDER BY r.no";
    int n = -1;
    if (sqlite3_prepare_v2(db, ins.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "raw copy: %s\n", sqlite3_errmsg(db));
    } else {
        // Values bind to ?1, ?2 and so on in order. The default list has none.
        for (size_t i = 0; i < binds.size(); ++i)
            sqlite3_bind_double(st, int(i) + 1, binds[i]);
        if (sqlite3_step(st) == SQLITE_DONE)
            n = sqlite3_changes(db);
        else
            std::fprintf(stderr, "raw copy: %s\n", sqlite3_errmsg(db));
        sqlite3_finalize(st);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "DETACH DATABASE out", nullptr, nullptr, nullptr);
    return n;
}

// Opens the list under alias xdqd, counts it, closes it and selects hszb again, so later walks act
// on the ledger. The result is -1 when the open fails.
int listCount(RecordStore &st, const QString &file)
{
    const QString alias = QStringLiteral("xdqd");
    if (!st.open(file, alias))
        return -1;
    const int n = st.recordCount();
    st.close(alias);
    st.select(QStringLiteral("hszb"));
    return n;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int loans = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    QTemporaryDir tmp;
    const QString ledger = tmp.filePath(QStringLiteral("hszb.kbt"));
    const QString list = tmp.filePath(QStringLiteral("xdqd.kbt"));
    const QString rawList = tmp.filePath(QStringLiteral("raw.db"));

    RecordStore st;
    QElapsedTimer t;
    t.start();
    if (!buildLedger(st, ledger, loans)) {
        std::fprintf(stderr, "building the ledger failed: %s\n", qPrintable(st.lastErrorText()));
        return 1;
    }
    std::printf("ledger of %d loans built in %.2f s\n", loans, seconds(t));

    // 余额日期: loans granted in 2010 with a balance above 20,000 up to 60,000.
    const IntervalBounds bounds{makeDate(2009, 12, 31), makeDate(2010, 12, 31), 20000, 60000};
    const ListQuery q = intervalQuery(*intervalKind(ivk::BalanceAndDate), bounds, st, false);
    QStringList names;
    std::string columns;
    for (const char *n : kListFields) {
        names << QString::fromUtf8(n);
        const int f = st.fieldNumber(QString::fromUtf8(n));
        // The names become "fA, fB, ..." in kListFields order, which is what rawCopy selects.
        columns += (columns.empty() ? "f" : ", f") + std::to_string(f);
    }

    Raw raw;
    // The raw connection opens the ledger file itself, beside the store's own access.
    if (sqlite3_open_v2(QFile::encodeName(ledger).constData(), &raw.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "raw open failed\n");
        return 1;
    }
    raw.balanceCol = st.fieldNumber(QString::fromUtf8("金"));
    raw.dateCol = st.fieldNumber(QString::fromUtf8("借"));

    double walk = 0, select = 0, copy = 0, rawCopyTime = 0;
    int walkCount = 0, selectCount = 0, copyCount = 0, rawCopyCount = 0;
    // Each round runs the walk, the raw select, copyRecords and the raw copy in turn. Each
    // seconds(t) call charges the time since the previous step.
    for (int r = 0; r < rounds; ++r) {
        t.restart();
        walkCount = 0;
        // The walk tests every record, the header included.
        for (st.goFirst(); !st.isAfterLast(); st.skip())
            walkCount += q.condition(st) ? 1 : 0;
        walk += seconds(t);
        selectCount = rawSelect(raw, bounds);
        select += seconds(t);
        if (!st.copyRecords(list, q.condition, names)) {
            std::fprintf(stderr, "copy failed: %s\n", qPrintable(st.lastErrorText()));
            return 1;
        }
        copy += seconds(t);
        rawCopyCount = rawCopy(raw, bounds, rawList, columns);
        rawCopyTime += seconds(t);
    }
    // The count is taken once, from the list the last round wrote.
    st.open(list, QStringLiteral("xdqd"));
    copyCount = st.recordCount();
    st.close(QStringLiteral("xdqd"));

    std::printf("interval query 余额日期 over %d loans, %d rounds (mean per round):\n", loans, rounds);
    std::printf("  condition on a store walk   %8.3f s  %6d loans\n", walk / rounds, walkCount);
    std::printf("  raw SQLite SELECT           %8.3f s  %6d loans   ratio %.1f\n", select / rounds, selectCount,
                walk / select);
    std::printf("  list copy (copyRecords)     %8.3f s  %6d loans\n", copy / rounds, copyCount);
    std::printf("  raw SQLite INSERT..SELECT   %8.3f s  %6d loans   ratio %.1f\n", rawCopyTime / rounds,
                rawCopyCount, copy / rawCopyTime);
    // The walk, the select and both copies must agree on the count, or the run exits 1.
    if (walkCount != selectCount || copyCount != rawCopyCount || walkCount != copyCount) {
        std::fprintf(stderr, "the selections differ\n");
        return 1;
    }

    // The list copies: condition in C++, as SQL, and the raw engine's copy
    // into the same layout, alternating.
    st.select(QStringLiteral("hszb"));
    // These are the ledger field numbers of the list columns, in kListFields order, passed to
    // rawLayoutCopy.
    std::vector<int> listFields;
    for (const char *n : kListFields)
        listFields.push_back(st.fieldNumber(QString::fromUtf8(n)));
    const FieldList defs = st.fields();
    const std::string bal = "r.f" + std::to_string(raw.balanceCol), dat = "r.f" + std::to_string(raw.dateCol);
    const std::string nameCol = "r.f" + std::to_string(st.fieldNumber(QString::fromUtf8("名")));
    const RecordFilter::Names nameField{QString::fromUtf8("名")};
    struct Figure {
        const char *what;
        RecordStore::Condition cond;
        RecordFilter filter;
        std::string rawWhere;
        std::vector<double> rawBinds;
        double cpp = 0, sql = 0, engine = 0;
        int cppCount = 0, sqlCount = 0, engineCount = 0;
    };
    // Record 1 is left out only when its name is empty, so a header holding a name is kept.
    const RecordStore::Condition notHeader = [](RecordStore &s) {
        return !(s.recordNumber() == 1 && s.readText(lf::Name).isEmpty());
    };
    const RecordStore::Condition interval = q.condition;
    // Each figure pairs a C++ condition, the filter copyWhere uses and the raw SQL. "At most" is
    // written as NOT (x - bound > ?5), with ?5 = kTolerance. The closing clause on r.no mirrors
    // notHeader.
    Figure figures[] = {
        {"interval query 余额日期", [&](RecordStore &s) { return notHeader(s) && interval(s); },
         RecordFilter::notHeader(nameField) && *q.filter,
         bal + " - ?1 > ?5 AND NOT (" + bal + " - ?2 > ?5) AND " + dat + " - ?3 > ?5 AND NOT (" + dat +
             " - ?4 > ?5) AND " + dat + " <> 0 AND (r.no <> 1 OR length(" + nameCol + ") > 0)",
         {bounds.c, bounds.d, bounds.a, bounds.b, kTolerance}},
        {"list 默认", [&](RecordStore &s) { return notHeader(s) && !s.readText(lf::Name).isEmpty(); },
         RecordFilter::notHeader(nameField) && RecordFilter::hasText(nameField),
         "length(" + nameCol + ") > 0 AND (r.no <> 1 OR length(" + nameCol + ") > 0)", {}},
    };
    for (int r = 0; r < rounds; ++r) {
        for (Figure &f : figures) {
            t.restart();
            if (!st.copyRecords(list, f.cond, names)) {
                std::fprintf(stderr, "copy failed: %s\n", qPrintable(st.lastErrorText()));
                return 1;
            }
            f.cpp += seconds(t);
            // The count is read between seconds(t) and restart, so it is outside the timed spans.
            f.cppCount = listCount(st, list);
            t.restart();
            if (!st.copyWhere(list, f.filter, names)) {
                std::fprintf(stderr, "copy failed: %s\n", qPrintable(st.lastErrorText()));
                return 1;
            }
            f.sql += seconds(t);
            f.sqlCount = listCount(st, list);
            t.restart();
            f.engineCount = rawLayoutCopy(raw, rawList, listFields, defs, f.rawWhere, f.rawBinds);
            f.engine += seconds(t);
        }
    }
    std::printf("list copies into the list layout over %d loans, %d rounds (mean per round):\n", loans, rounds);
    for (const Figure &f : figures) {
        std::printf("  %-24s condition in C++ %8.3f s  as SQL %8.3f s  engine %8.3f s  (%d loans)\n", f.what,
                    f.cpp / rounds, f.sql / rounds, f.engine / rounds, f.sqlCount);
        std::printf("  %-24s ratio to the engine: C++ %.2f, SQL %.2f\n", "", f.cpp / f.engine, f.sql / f.engine);
        // For each figure, the C++, SQL and engine counts must agree, or the run exits 1.
        if (f.cppCount != f.sqlCount || f.sqlCount != f.engineCount) {
            std::fprintf(stderr, "the copies differ: %d, %d, %d\n", f.cppCount, f.sqlCount, f.engineCount);
            return 1;
        }
    }
    return 0;
}
