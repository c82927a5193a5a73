// Times adding one loan to a ledger of 100,000 loans, at the end and in
// front of a borrower (in the middle and at the front), through the record
// commands the entry form uses; and the same work done on a plain SQLite
// table of the same shape (one row per loan, a record-number column) in the
// same run, with the ratio.
//
//   records_bench [loans]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <sqlite3.h>
#include <string>

#include "core/datetime.h"
#include "core/paths.h"
#include "records/loanrecords.h"
#include "store/ledger.h"

using namespace hsb;

namespace {

// Turns the timer's nanoseconds into seconds, so 1500000 ns reads as 0.0015 s.
double seconds(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e9; }

// Only the name, address, account, amount, id number and phone vary with i. For i = 7 the name is
// 贷户7, the address 柳溪村7组, the account 123000000007 and the amount 10007. The id number pads i to
// eight digits: 3205831975 then 00000007. The amount wraps every 5000, so i = 5003 also gives
// 10003.
LoanForm sampleForm(int i)
{
    LoanForm f;
    f.name = QStringLiteral("贷户%1").arg(i);
    f.address = QStringLiteral("柳溪村%1组").arg(i % 12);
    f.account = QString::number(123000000000LL + i);
    f.amount = QString::number(10000 + i % 5000);
    f.loanDate = QStringLiteral("20250110");
    f.dueDate = QStringLiteral("20260110");
    f.timeLimit = QStringLiteral("20280110");
    f.settledTo = QStringLiteral("20250109");
    f.guarantee = QStringLiteral("20260710");
    f.class5 = QStringLiteral("正常");
    f.class4 = QStringLiteral("正常");
    f.rate = QStringLiteral("6.5");
    f.method = QStringLiteral("担保");
    f.nature = QStringLiteral("个体");
    f.manager = QStringLiteral("王经理");
    f.idNumber = QStringLiteral("3205831975%1").arg(i, 8, 10, QLatin1Char('0'));
    f.phone = QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0'));
    f.purpose = QStringLiteral("养殖");
    return f;
}

// Runs one or more statements. On failure it prints SQLite's message, frees it and returns false.
bool exec(sqlite3 *db, const char *sql)
{
    char *err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", err ? err : "?");
        sqlite3_free(err);
        return false;
    }
    return true;
}

// A plain table of the ledger's shape: 38 columns of values, a memo table
// beside it, rows numbered by `no`.
struct RawLedger {
    // The connection and the prepared insert are both owned here and released by the destructor.
    sqlite3 *db = nullptr;
    sqlite3_stmt *insert = nullptr;

    // The columns come out as ", f1, …, f38", and the insert binds `no` as ?1 and f1 to f38 as ?2
    // to ?39. The journal mode is DELETE and synchronous is FULL. It returns false if the open,
    // the create or the prepare fails.
    bool open(const QString &path)
    {
        if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK)
            return false;
        std::string cols;
        for (int i = 1; i <= 38; ++i)
            cols += ", f" + std::to_string(i);
        const std::string create = "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;"
                                   "CREATE TABLE r(id INTEGER PRIMARY KEY, no INTEGER UNIQUE NOT NULL" +
                                   cols + ");";
        if (!exec(db, create.c_str()))
            return false;
        std::string sql = "INSERT INTO r(no" + cols + ") VALUES(?1";
        for (int i = 1; i <= 38; ++i)
            sql += ", ?" + std::to_string(i + 1);
        sql += ")";
        return sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr) == SQLITE_OK;
    }
    // The statement is reset first so it can be reused for each row. f1 gets the UTF-8 bytes of
    // the name and every other column gets i + c: for i = 5, f2 is 7.0 and f38 is 43.0. It opens
    // no transaction of its own.
    bool add(int no, int i)
    {
        sqlite3_reset(insert);
        sqlite3_bind_int(insert, 1, no);
        const QByteArray name = QStringLiteral("贷户%1").arg(i).toUtf8();
        for (int c = 1; c <= 38; ++c) {
            if (c == 1)
                sqlite3_bind_blob(insert, c + 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            else
                sqlite3_bind_double(insert, c + 1, double(i) + c);
        }
        return sqlite3_step(insert) == SQLITE_DONE;
    }
    // `no` is UNIQUE, so shifting rows up in place could hit a row that has not moved yet. Going
    // through negative numbers avoids that. With rows 1 to 5 and at = 3, rows 3, 4 and 5 become
    // -4, -5 and -6, then 4, 5 and 6, and the new row takes 3. It returns true only if the shift,
    // the insert and the commit all succeed.
    bool insertBefore(int at, int i)
    {
        // Same renumbering trick as a purge: through negative numbers.
        if (!exec(db, "BEGIN IMMEDIATE"))
            return false;
        const std::string shift = "UPDATE r SET no = -(no + 1) WHERE no >= " + std::to_string(at) +
                                  "; UPDATE r SET no = -no WHERE no < 0;";
        const bool ok = exec(db, shift.c_str()) && add(at, i);
        return exec(db, ok ? "COMMIT" : "ROLLBACK") && ok;
    }
    ~RawLedger()
    {
        sqlite3_finalize(insert);
        sqlite3_close(db);
    }
};

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // A count that is not a number gives 0 loans.
    const int loans = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    RecordStore st;
    QElapsedTimer t;

    t.start();
    // The batch groups all the seeding writes until the commit after the loop.
    if (ensureLedgerCurrent(st, dir.path(), LedgerOpen::NotFound) != LedgerReady::Ready || !st.beginBatch()) {
        std::fprintf(stderr, "setup failed: %s\n", qPrintable(st.lastErrorText()));
        return 1;
    }
    for (int i = 1; i <= loans; ++i) {
        // Each loan is a blank record, then the form's fields, then one repayment memo line. The
        // first failure ends the run.
        if (!st.addBlank() || !st.modify(newRecordValues(sampleForm(i))) ||
            !st.writeText(lf::RepayMemo, QStringLiteral("2025年3月1日还本金1000元\r\n"))) {
            std::fprintf(stderr, "seeding failed: %s\n", qPrintable(st.lastErrorText()));
            return 1;
        }
    }
    if (!st.commitBatch())
        return 1;
    std::printf("ledger of %d loans built   %8.3f s\n", loans, seconds(t));

    const int rounds = 5;
    t.restart();
    for (int r = 0; r < rounds; ++r)
        if (addLoan(st, sampleForm(loans + 1 + r), LoanPhotos{}, makeDate(2026, 12, 13)) == 0)
            return 1;
    const double add = seconds(t) / rounds;
    std::printf("add one loan at the end    %8.4f s (mean of %d)\n", add, rounds);

    t.restart();
    // With a position, the record number handed back must equal the one asked for.
    if (addLoan(st, sampleForm(0), LoanPhotos{}, makeDate(2026, 12, 13), loans / 2) != loans / 2)
        return 1;
    const double insertMiddle = seconds(t);
    std::printf("insert one in the middle   %8.4f s\n", insertMiddle);
    t.restart();
    if (addLoan(st, sampleForm(0), LoanPhotos{}, makeDate(2026, 12, 13), 2) != 2)
        return 1;
    const double insertFront = seconds(t);
    std::printf("insert one at the front    %8.4f s\n", insertFront);
    st.closeAll();

    // The raw engine on a table of the same shape.
    RawLedger raw;
    if (!raw.open(dataPath(dir.path(), QStringLiteral("raw.db"))))
        return 1;
    // Rows 1 to loans + 1 are seeded in one transaction. The timed adds below continue numbering
    // from loans + 2.
    exec(raw.db, "BEGIN");
    for (int i = 1; i <= loans + 1; ++i)
        raw.add(i, i);
    exec(raw.db, "COMMIT");
    t.restart();
    for (int r = 0; r < rounds; ++r) {
        // Each add commits on its own, so every timed add pays for a FULL-synchronous commit.
        exec(raw.db, "BEGIN IMMEDIATE");
        raw.add(loans + 2 + r, r);
        exec(raw.db, "COMMIT");
    }
    const double rawAdd = seconds(t) / rounds;
    t.restart();
    raw.insertBefore(loans / 2, 0);
    const double rawMiddle = seconds(t);
    t.restart();
    raw.insertBefore(2, 0);
    const double rawFront = seconds(t);
    std::printf("raw SQLite: add %.4f s, insert middle %.4f s, insert front %.4f s\n", rawAdd, rawMiddle, rawFront);
    // A ratio above 1 means the ledger commands took longer than raw SQLite.
    std::printf("ratio (ours / raw): add %.1f, insert middle %.1f, insert front %.1f\n", add / rawAdd,
                insertMiddle / rawMiddle, insertFront / rawFront);
    return 0;
}
