// Times one repayment posting on a ledger of 100,000 loans: the record
// change, the last-change stamp and the pending journal line in one store
// transaction, the line appended to liushui.txt (synced), the slot emptied.
// Alongside, the same work done straight on SQLite (same row count, same
// journal and sync settings, the memo in an attached file) and a synced
// file append, alternating run by run; prints the medians and the ratio.
//
//   collect_bench [loans] [postings]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <unistd.h>
#include <vector>

#include "collect/journal.h"
#include "collect/posting.h"
#include "core/gbtext.h"
#include "core/paths.h"
#include "store/ledger.h"

using namespace hsb;

namespace {

// Sorts a copy and takes the element at index size/2, which is the upper middle for an even count:
// 20 timings give the 11th smallest. An empty vector gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Runs one or more statements with sqlite3_exec. On failure it prints the engine's message, or "?"
// when none came back, frees it and returns false, so callers can chain steps with &&.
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

// The raw engine: a table of `loans` rows of 40 columns, memos in an
// attached file, one posting = the loan row, the header row, the memo and
// the pending line in one transaction, then the file append and the slot.
struct Raw {
    // The connection is opened in setUp and stays open after it; main closes it at the end.
    sqlite3 *db = nullptr;
    QString journal;
    bool setUp(const QString &dir, int loans)
    {
        if (sqlite3_open(qPrintable(dir + QStringLiteral("/raw.db")), &db) != SQLITE_OK)
            return false;
        // The memo table is in a second file attached as edt, so one posting's transaction spans
        // two database files.
        const QByteArray attach = "ATTACH '" + (dir + QStringLiteral("/raw.edt")).toUtf8() + "' AS edt;";
        if (!exec(db, attach.constData())
            || !exec(db, "PRAGMA main.journal_mode=DELETE; PRAGMA edt.journal_mode=DELETE;"
                         "PRAGMA main.synchronous=FULL; PRAGMA edt.synchronous=FULL; PRAGMA cache_size=-8192;"))
            return false;
        QByteArray cols;
        for (int k = 1; k <= 40; ++k)
            cols += ", f" + QByteArray::number(k);
        if (!exec(db, ("CREATE TABLE r(id INTEGER PRIMARY KEY, no INTEGER UNIQUE, del INTEGER" + cols + ");")
                          .constData())
            || !exec(db, "CREATE TABLE edt.v(id INTEGER, field INTEGER, value BLOB, PRIMARY KEY(id, field));")
            || !exec(db, "BEGIN"))
            return false;
        sqlite3_stmt *ins = nullptr;
        QByteArray marks;
        for (int k = 1; k <= 40; ++k)
            marks += ",?";
        // The return codes of the prepare, the binds and each step go unchecked here. Parameter 1
        // is the number, del is fixed at 0, and parameter k+1 feeds column f_k.
        sqlite3_prepare_v2(db, ("INSERT INTO r(no, del" + cols + ") VALUES(?,0" + marks + ")").constData(), -1, &ins,
                           nullptr);
        // Numbers run from 1 to loans+1. Row 1 is the header row that every posting touches. Row n
        // gets f_k = n*1.5 + k, so row 2 has f3 = 6.
        for (int no = 1; no <= loans + 1; ++no) {
            sqlite3_bind_int(ins, 1, no);
            for (int k = 1; k <= 40; ++k)
                sqlite3_bind_double(ins, k + 1, no * 1.5 + k);
            sqlite3_step(ins);
            sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
        journal = dir + QStringLiteral("/raw.txt");
        // The whole fill commits once, so setting up pays no sync per row.
        return exec(db, "COMMIT");
    }
    // The result is true only if every chained step succeeded. Because ok short-circuits, the
    // first failure skips the later chained statements and the append.
    bool post(int no, const QByteArray &line)
    {
        sqlite3_stmt *s = nullptr;
        bool ok = exec(db, "BEGIN");
        // The statement is prepared anew on each call, so each timed posting includes compiling
        // it.
        sqlite3_prepare_v2(db,
                           "UPDATE r SET f3=f3-1, f6=?, f7=f7+1, f8=?, f12=f12+1, f14=f14+1, f21=?, f22=?, f23=?,"
                           " f24=?, f32=?, f33=?, f34=?, f35=? WHERE no=?",
                           -1, &s, nullptr);
        // Parameters 1 to 14 get 39670.5+k, so f6 gets 39671.5 and f35 gets 39684.5. Parameter 15
        // selects the loan by its number.
        for (int k = 1; k <= 14; ++k)
            sqlite3_bind_double(s, k, 39670.5 + k);
        sqlite3_bind_int(s, 15, no);
        ok = ok && sqlite3_step(s) == SQLITE_DONE;
        sqlite3_finalize(s);
        sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO edt.v(id, field, value) VALUES(?, ?, ?)", -1, &s, nullptr);
        // The helper binds the id, field 13 and the bytes, which SQLite copies because of
        // SQLITE_TRANSIENT, then steps and resets for reuse. INSERT OR REPLACE on the (id, field)
        // key keeps one memo per id and field.
        auto memo = [&](int id, const QByteArray &v) {
            sqlite3_bind_int(s, 1, id);
            sqlite3_bind_int(s, 2, 13);
            sqlite3_bind_blob(s, 3, v.constData(), int(v.size()), SQLITE_TRANSIENT);
            const bool done = sqlite3_step(s) == SQLITE_DONE;
            sqlite3_reset(s);
            return done;
        };
        // The loan gets "memo " plus the line, and id 1 gets the bare line as its pending entry.
        ok = ok && memo(no, "memo " + line) && exec(db, "UPDATE r SET f35=39670.5 WHERE no=1") && memo(1, line);
        ok = ok && exec(db, "COMMIT");
        QFile f(journal);
        ok = ok && f.open(QIODevice::WriteOnly | QIODevice::Append) && f.write(line) == line.size() && f.flush();
        ::fsync(f.handle());
        f.close();
        // The pending entry on id 1 is emptied in its own transaction, only after the append was
        // flushed.
        ok = ok && exec(db, "BEGIN") && memo(1, QByteArray()) && exec(db, "COMMIT");
        sqlite3_finalize(s);
        return ok;
    }
};

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Arguments are read with atoi. When they are missing, the run uses 100000 loans and 20
    // postings.
    const int loans = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int postings = argc > 2 ? std::atoi(argv[2]) : 20;
    QTemporaryDir tmp;
    const QString dir = tmp.path();

    QElapsedTimer t;
    t.start();
    RecordStore store;
    if (ensureLedgerCurrent(store, dir, LedgerOpen::NotFound) != LedgerReady::Ready)
        return 1;
    store.beginBatch();
    // The vector is indexed by field number minus 1 and reused for every loan. Each loan sets the
    // same five fields.
    std::vector<std::optional<Value>> v(lf::Count);
    for (int i = 0; i < loans; ++i) {
        v[lf::Name - 1] = Value::ofText(QStringLiteral("借户%1").arg(i));
        v[lf::Address - 1] = Value::ofText(QStringLiteral("柳溪村%1组").arg(i % 9));
        v[lf::Balance - 1] = Value::ofDouble(10000 + i);
        v[lf::LoanDate - 1] = Value::ofDate(makeDate(2007, 1, 1) + i % 300);
        v[lf::Rate - 1] = Value::ofFloat(5.1f);
        if (!store.addBlank() || !store.modify(v)) {
            std::fprintf(stderr, "building the ledger failed: %s\n", qPrintable(store.lastErrorText()));
            return 1;
        }
    }
    store.commitBatch();
    std::printf("ledger of %d loans built in %.1f s\n", loans, t.nsecsElapsed() / 1e9);
    Raw raw;
    if (!raw.setUp(dir, loans)) {
        std::fprintf(stderr, "raw set-up failed\n");
        return 1;
    }
    const Journal journal(dataPath(dir, QStringLiteral("liushui.txt")));
    std::vector<double> ours, engine;
    for (int i = 0; i < postings; ++i) {
        // Records start at 2, past the header, and step by 7919 modulo loans. With 100000 loans,
        // postings 0, 1 and 2 hit records 2, 7921 and 15840.
        const int record = 2 + (i * 7919) % loans;
        PostingRequest req;
        req.entry = {QStringLiteral("1"), QStringLiteral("2.5"), {}, QStringLiteral("20080810")};
        req.operation = repay::Principal;
        req.timeLimitDue = true;
        req.now = makeDateTime(2008, 8, 11, 10, 0, 0);
        t.restart();
        // For our side, only postRepayment is timed. The raw posting is timed next on the same
        // record with the same line.
        const PostingResult r = postRepayment(store, journal, record, req);
        ours.push_back(t.nsecsElapsed() / 1e6);
        if (r.kind != PostingKind::Money) {
            std::fprintf(stderr, "posting failed: %s\n", qPrintable(r.message));
            return 1;
        }
        t.restart();
        // The raw side appends the result's journal line after the toGb conversion.
        if (!raw.post(record, toGb(r.journalLine))) {
            std::fprintf(stderr, "raw posting failed\n");
            return 1;
        }
        engine.push_back(t.nsecsElapsed() / 1e6);
    }
    // Both medians are in milliseconds. The ratio is ours over raw, and it is 0 when the raw
    // median is 0.
    const double a = median(ours), b = median(engine);
    std::printf("one posting (median of %d)   ours %8.2f ms   raw SQLite + file %8.2f ms   ratio %.2f\n",
                postings, a, b, b > 0 ? a / b : 0.0);
    sqlite3_close(raw.db);
    return 0;
}
