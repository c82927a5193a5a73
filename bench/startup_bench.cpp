// Prints how long the main window takes from login to usable on a ledger,
// and how long a refresh takes (unchanged, after a posting, after a name
// written, a loan inserted or deleted, a batch rolled back). Usage: startup_bench DATA_DIR
// (a data folder with a ledger, e.g. one filled by hesuibu-admin import;
// the run files its day copies as the program would).
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "app/context.h"
#include "app/ui/qtdialogs.h"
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
    QElapsedTimer t;
    t.start();
    auto *w = new MainWindow(ctx);
    w->show();
    QApplication::processEvents();
    const qint64 startMs = t.elapsed();
    std::printf("loans: %d\n", store.recordCount() - 1);
    std::printf("main window start-up to usable: %lld ms\n", startMs);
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
    ctx.currentRecordNumber = middle;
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
