// How long the main window's loading takes on a large ledger, without the
// widgets: one pass reading the four quick-search lists and the addresses,
// then the grouping by village for the tree. The widget side (filling the
// item models and the tree) is timed by the window test
// MainWindowLarge.LoadBrowserOnALargeLedger.
//
//   loadbrowser_bench [loans]        (default 100000)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

#include "mainwin/quicksearch.h"
#include "mainwin/villages.h"
#include "store/ledger.h"

using namespace hsb;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int loans = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("hszb.kbt"));
    RecordStore st;
    if (!st.create(file, ledgerFieldList()) || !st.open(file, QStringLiteral("hszb"), true)) {
        std::fprintf(stderr, "cannot create the ledger: %s\n", qPrintable(st.lastErrorText()));
        return 1;
    }
    const QStringList villages{QStringLiteral("柳溪"), QStringLiteral("柳溪口"), QStringLiteral("桃源"),
                               QStringLiteral("东山"), QStringLiteral("西岭"), QStringLiteral("南湾"),
                               QStringLiteral("北坡"), QStringLiteral("石桥")};
    QElapsedTimer t;
    t.start();
    st.beginBatch();
    st.addBlank();  // the header record
    for (int i = 0; i < loans; ++i) {
        std::vector<std::optional<Value>> v(size_t(lf::Count));
        v[lf::Name - 1] = Value::ofText(QStringLiteral("贷户%1").arg(i));
        v[lf::Address - 1] = Value::ofText(villages[i % villages.size()] + QStringLiteral("村%1组").arg(i % 9));
        v[lf::Balance - 1] = Value::ofDouble(1000.0 + i);
        v[lf::Account - 1] = Value::ofInt(62000000000LL + i);
        v[lf::IdNumber - 1] = Value::ofText(QStringLiteral("3205831975%1").arg(i, 8, 10, QLatin1Char('0')));
        v[lf::Phone - 1] = Value::ofText(QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0')));
        st.addBlank();
        st.modify(v);
    }
    st.commitBatch();
    std::printf("ledger of %d loans written in %lld ms\n", loans, t.elapsed());

    for (int run = 1; run <= 3; ++run) {
        t.restart();
        const BrowserLists lists = readBrowserLists(st);
        const qint64 read = t.elapsed();
        const auto groups = groupByVillage(villages, lists.addresses, lists.names);
        const qint64 grouped = t.elapsed() - read;
        size_t members = 0;
        for (const auto &g : groups)
            members += g.members.size();
        std::printf("run %d: read %lld items in %lld ms; grouped %zu tree entries under %lld villages in %lld ms\n",
                    run, qint64(lists.names.size()), read, members, qint64(groups.size()), grouped);
    }
    // Typing a name that is the last loan's: one exact scan, one prefix scan.
    const BrowserLists lists = readBrowserLists(st);
    t.restart();
    const int hit = typedChoice(lists.names, QStringLiteral("贷户%1").arg(loans - 1));
    std::printf("typed lookup of the last name: item %d in %lld us\n", hit, t.nsecsElapsed() / 1000);
    return 0;
}
