// Prints how long the main window takes from login to usable on a ledger,
// and how long a refresh takes (unchanged, after a posting, after a name
// written, a loan inserted or deleted, a batch rolled back). Usage: startup_bench DATA_DIR
// (a data folder with a ledger, e.g. one filled by hesuibu-admin import;
// the run files its day copies as the program would). Beside the start-up
// time it prints what the start-up check of the ledger costs.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>

#include "app/context.h"
#include "app/ui/qtdialogs.h"
#include "core/paths.h"
#include "mainwin/ui/mainwindow.h"
#include "records/loanrecords.h"
#include "store/ledger.h"
#include "store/recordstore.h"

using namespace hsb;

namespace {

// Answers every box at once, so the run never waits for a person.
class SilentDialogs : public Dialogs {
public:
    void message(const QString &, const QString &, BoxIcon) override {}
    bool question(const QString &, const QString &, BoxIcon) override { return true; }
    int choose(const QString &, const QString &, const QStringList &, BoxIcon) override { return 0; }
    std::optional<QString> input(const QString &, const QString &, const QString &) override { return {}; }
    QString openFile(const QString &, const QString &, const QString &, const QString &, const QString &) override
    {
        return {};
    }
    QString saveFile(const QString &, const QString &, const QString &, const QString &) override { return {}; }
    QString chooseFolder(const QString &, const QString &) override { return {}; }
};

// The engine's check of both files of the ledger, on a connection of its own.
qint64 rawCheckMs(const QString &dataDir, const char *pragma)
{
    QElapsedTimer t;
    t.start();
    sqlite3 *db = nullptr;
    const QByteArray main = QFile::encodeName(dataPath(dataDir, QString::fromLatin1(kLedgerFile)));
    const QByteArray edt = QFile::encodeName(RecordStore::companionPath(dataPath(dataDir, QString::fromLatin1(kLedgerFile))));
    bool ok = sqlite3_open_v2(main.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
    sqlite3_stmt *s = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "ATTACH DATABASE ?1 AS edt", -1, &s, nullptr) == SQLITE_OK
        && sqlite3_bind_text(s, 1, edt.constData(), int(edt.size()), SQLITE_TRANSIENT) == SQLITE_OK
        && sqlite3_step(s) == SQLITE_DONE;
    sqlite3_finalize(s);
    for (const char *schema : {"main", "edt"}) {
        const std::string sql = std::string("PRAGMA ") + schema + "." + pragma + "(1)";
        ok = ok && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    sqlite3_close(db);
    return ok ? t.elapsed() : -1;
}

// The engine's share of a start: its quick check of both files, then the
// five columns the ledger view's finder boxes list (address, name, account,
// identity number, phone) read for every record in record order.
qint64 rawStartMs(const QString &dataDir)
{
    QElapsedTimer t;
    t.start();
    if (rawCheckMs(dataDir, "quick_check") < 0)
        return -1;
    sqlite3 *db = nullptr;
    const QByteArray main = QFile::encodeName(dataPath(dataDir, QString::fromLatin1(kLedgerFile)));
    if (sqlite3_open_v2(main.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return -1;
    std::string cols;
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db, "SELECT no, name FROM hsb_fields", -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) {
        const QString name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 1)));
        for (const char *listed : {"址", "名", "科", "身号", "电话"})
            if (name == QString::fromUtf8(listed))
                cols += (cols.empty() ? "f" : ", f") + std::to_string(sqlite3_column_int(s, 0));
    }
    sqlite3_finalize(s);
    qint64 bytes = 0;
    const std::string sql = "SELECT " + cols + " FROM hsb_records ORDER BY no";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK)
        while (sqlite3_step(s) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(s); ++c)
                bytes += sqlite3_column_bytes(s, c);
    sqlite3_finalize(s);
    sqlite3_close(db);
    return bytes >= 0 ? t.elapsed() : -1;
}

// What the start-up check costs (the engine's quick check of both files and
// the record-number index against the records), beside the engine's quick
// check alone and its full check (which start-up does not run), best of
// three, alternating.
void printCheckCosts(RecordStore &store, const QString &dataDir, qint64 startMs)
{
    qint64 ours = -1, quick = -1, full = -1, start = -1;
    auto best = [](qint64 &b, qint64 v) { b = b < 0 ? v : std::min(b, v); };
    for (int round = 0; round < 3; ++round) {
        store.select(QString::fromLatin1(kLedgerAlias));
        QElapsedTimer t;
        t.start();
        const bool ok = store.checkIntact();
        best(ours, ok ? t.elapsed() : -1);
        store.closeAll();  // the engine's own connection needs the file unlocked
        best(quick, rawCheckMs(dataDir, "quick_check"));
        best(full, rawCheckMs(dataDir, "integrity_check"));
        best(start, rawStartMs(dataDir));
        if (openLedgerNormally(store, dataDir) != LedgerOpen::Opened) {
            std::fprintf(stderr, "the ledger does not open again\n");
            std::exit(1);
        }
    }
    std::printf("start-up check (quick check + record-number index): %lld ms; engine quick check alone: %lld ms "
                "(index check %lld ms, ratio %.2f); engine full integrity check: %lld ms\n",
                ours, quick, ours - quick, quick > 0 ? double(ours) / double(quick) : 0.0, full);
    std::printf("start-up to usable %lld ms; engine quick check + the finder boxes' columns: %lld ms (ratio %.2f)\n",
                startMs, start, start > 0 ? double(startMs) / double(start) : 0.0);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: startup_bench DATA_DIR\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SystemClock clock;
    SilentDialogs dialogs;
    RecordStore store(&clock);
    AppContext ctx;
    ctx.dataDir = QString::fromLocal8Bit(argv[1]);
    ctx.store = &store;
    ctx.dialogs = &dialogs;
    ctx.clock = &clock;
    // One engine start first, so both are timed with the files in the
    // system's cache (the engine's own runs come after ours).
    rawStartMs(ctx.dataDir);
    QElapsedTimer t;
    t.start();
    auto *w = new MainWindow(ctx);
    w->show();
    QApplication::processEvents();
    const qint64 startMs = t.elapsed();
    std::printf("loans: %d\n", store.recordCount() - 1);
    std::printf("main window start-up to usable: %lld ms\n", startMs);
    printCheckCosts(store, ctx.dataDir, startMs);
    t.restart();
    w->refresh();
    QApplication::processEvents();
    std::printf("refresh, ledger unchanged: %lld ms\n", t.elapsed());
    t.restart();
    w->loadBrowser();
    std::printf("LoadBrowser alone, ledger unchanged: %lld ms\n", t.elapsed());
    // A posting (amounts, dates, the last-change stamp) and the refresh that
    // follows it: the lists stay as they are.
    store.select(QStringLiteral("hszb"));
    store.go(2);
    store.writeDouble(lf::Balance, store.readDouble(lf::Balance) + 1);
    stampLastChange(store, clock.nowValue());
    t.restart();
    w->refresh();
    QApplication::processEvents();
    std::printf("refresh after a posting: %lld ms\n", t.elapsed());
    // A name written (an edit in the entry form): the lists are read again.
    store.go(2);
    store.writeText(lf::Name, store.readText(lf::Name));
    t.restart();
    w->refresh();
    QApplication::processEvents();
    std::printf("refresh after a name change: %lld ms\n", t.elapsed());
    // A loan inserted in front of the middle borrower, then one deleted, as
    // the entry form does them; only the refresh that follows is timed.
    LoanForm form;
    form.name = QStringLiteral("插入户");
    form.address = QStringLiteral("柳溪村1组");
    const int middle = store.recordCount() / 2;
    if (addLoan(store, form, LoanPhotos{}, clock.nowValue(), middle) != middle) {
        std::fprintf(stderr, "insert failed: %s\n", qPrintable(store.lastErrorText()));
        return 1;
    }
    w->view().currentRecord = middle;
    t.restart();
    w->refresh();
    QApplication::processEvents();
    std::printf("refresh after a loan inserted: %lld ms\n", t.elapsed());
    store.go(middle);
    if (!deleteLoan(store, clock.nowValue())) {
        std::fprintf(stderr, "delete failed: %s\n", qPrintable(store.lastErrorText()));
        return 1;
    }
    t.restart();
    w->refresh();
    QApplication::processEvents();
    std::printf("refresh after a loan deleted: %lld ms\n", t.elapsed());
    // A batch rolled back cannot be told change by change: the lists are
    // read in full.
    store.go(2);
    if (store.beginBatch()) {
        store.writeText(lf::Name, QStringLiteral("撤"));
        store.rollbackBatch();
    }
    t.restart();
    w->refresh();
    QApplication::processEvents();
    std::printf("refresh after a batch rolled back (lists read in full): %lld ms\n", t.elapsed());
    delete w;
    return 0;
}
