// How lists keep up on a large ledger. Each figure is set against the raw
// record-store work the list cannot avoid, timed on the same store in the
// same run, alternating:
//   - the default list (copy + long names + list window filled and painted,
//     then scrolled to its end) against the store's raw copy of the same
//     records and fields;
//   - the interest forecast pass against the raw copy;
//   - each of the 22 sorts (sorted copy + list file + the table) against the
//     store's raw sorted copy by the same field.
//
//   lists_bench [loans] [rounds] [nosort]   (default 100000 loans, 2 rounds)
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

#include "app/context.h"
#include "core/keys.h"
#include "core/paths.h"
#include "grid/ui/gridview.h"
#include "lists/listfile.h"
#include "lists/standardlists.h"
#include "lists/ui/listwindow.h"
#include "store/ledger.h"

using namespace hsb;

namespace {

bool hasName(RecordStore &s) { return !s.readText(lf::Name).isEmpty(); }

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                     : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int loans = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int rounds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 2;
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    SystemClock clock;
    RecordStore st(&clock);
    if (ensureLedgerCurrent(st, dir, LedgerOpen::NotFound) != LedgerReady::Ready) {
        std::fprintf(stderr, "cannot create the ledger: %s\n", qPrintable(st.lastErrorText()));
        return 1;
    }
    const char *classes5[] = {"正常", "关注", "次级", "可疑", "损失"};
    const char *classes4[] = {"正常", "逾期", "呆滞", "呆账"};
    QElapsedTimer t;
    t.start();
    st.beginBatch();
    for (int i = 0; i < loans; ++i) {
        std::vector<std::optional<Value>> v(size_t(lf::Count));
        const int k = (i * 7919) % loans;  // keys out of record order
        v[lf::Name - 1] = Value::ofText(QStringLiteral("贷户%1").arg(k));
        v[lf::Address - 1] = Value::ofText(QStringLiteral("柳溪村%1组 139%2").arg(k % 9).arg(k, 8, 10, QLatin1Char('0')));
        v[lf::Balance - 1] = Value::ofDouble(1000.0 + k);
        v[lf::LoanDate - 1] = Value::ofDate(makeDate(2000 + k % 27, 1 + k % 12, 1 + k % 28));
        v[lf::DueDate - 1] = Value::ofDate(makeDate(2001 + k % 27, 1 + k % 12, 1 + k % 28));
        v[lf::TimeLimit - 1] = Value::ofDate(makeDate(2003 + k % 27, 1 + k % 12, 1 + k % 28));
        v[lf::SettledTo - 1] = Value::ofDate(makeDate(2020 + k % 7, 1 + k % 12, 1 + k % 28));
        v[lf::Account - 1] = Value::ofInt(62000000000LL + k);
        v[lf::Class5 - 1] = Value::ofText(QString::fromUtf8(classes5[k % 5]));
        v[lf::Class4 - 1] = Value::ofText(QString::fromUtf8(classes4[k % 4]));
        v[lf::YearPrincipal - 1] = Value::ofDouble(k % 100);
        v[lf::YearInterest - 1] = Value::ofDouble(k % 37);
        v[lf::Method - 1] = Value::ofText(k % 2 ? QStringLiteral("信用") : QStringLiteral("抵押"));
        v[lf::Manager - 1] = Value::ofText(QStringLiteral("经理%1").arg(k % 13));
        if (k % 3 == 0)
            v[lf::Extension - 1] = Value::ofDate(makeDate(2026, 1 + k % 12, 1 + k % 28));
        if (k % 5 == 0)
            v[lf::FollowUp - 1] = Value::ofDate(makeDate(1995 + k % 30, 1 + k % 12, 1));
        v[lf::Mortgage - 1] = Value::ofText(k % 4 == 0 ? QStringLiteral("是") : QStringLiteral("否"));
        if (k % 4 == 0)
            v[lf::InstalmentPaid - 1] = Value::ofText(QStringLiteral("2026年%1月1日").arg(1 + k % 12));
        st.addBlank();
        st.modify(v);
    }
    st.commitBatch();
    std::printf("ledger of %d loans written in %lld ms\n", loans, t.elapsed());

    AppContext ctx;
    ctx.dataDir = dir;
    ctx.store = &st;
    ctx.clock = &clock;
    const QString raw = dataPath(dir, QStringLiteral("raw.kbt"));
    const QString rawSorted = dataPath(dir, QStringLiteral("rawsort.dd"));
    const QStringList names = defaultLoanFieldNames();

    std::printf("\ndefault list (%d loans)\n", loans);
    for (int r = 1; r <= rounds; ++r) {
        t.restart();
        st.copyRecords(raw, hasName, names);
        const qint64 rawMs = t.elapsed();

        t.restart();
        writeListFile(st, dir, hasName, names, true);
        const qint64 built = t.elapsed();
        ListWindow w(ctx, ExtraColumn::None, ListLayout::Standard, QStringLiteral("默认清单"));
        const qint64 filled = t.elapsed();
        w.show();
        w.grab();
        const qint64 painted = t.elapsed();
        w.grid()->setCursor(w.grid()->cells().rowCount(), 1);
        w.grab();
        const qint64 scrolled = t.elapsed() - painted;
        w.close();
        std::printf("  round %d: raw copy %lld ms; list file %lld ms, window filled %lld ms, first paint %lld ms "
                    "(total %lld ms = %.2f x raw copy); scroll to the end and paint %lld ms\n",
                    r, rawMs, built, filled - built, painted - filled, painted, double(painted) / double(rawMs),
                    scrolled);
    }

    // The interest forecast writes jl into every loan (no rate tables here:
    // the pass is the reading and writing alone).
    t.restart();
    runInterestForecast(st, dir, clock.nowValue());
    const qint64 forecast = t.elapsed();
    t.restart();
    st.copyRecords(raw, hasName, names);
    const qint64 rawCopy = t.elapsed();
    std::printf("\ninterest forecast pass over %d loans: %lld ms (%.2f x the raw copy, %lld ms)\n", loans, forecast,
                double(forecast) / double(std::max<qint64>(rawCopy, 1)), rawCopy);

    if (argc > 3 && QByteArray(argv[3]) == "nosort")
        return 0;
    std::printf("\nsorts (%d loans): raw sorted copy vs sort command (sorted copy + list file + table)\n", loans);
    for (int k = 1; k <= 22; ++k) {
        const ListDef def = *sortList(k);
        qint64 rawBest = -1, oursBest = -1;
        for (int r = 1; r <= rounds; ++r) {
            t.restart();
            st.sort(rawSorted, def.sortField, def.sortCond);
            const qint64 rawMs = t.elapsed();
            t.restart();
            buildListFile(st, dir, def, clock.nowValue());
            CellStore cells;
            fillListCells(st, dir, extraColumnFor(def.queryKind, def.extra), def.layout, cells);
            removeListFile(st, dir);
            const qint64 ours = t.elapsed();
            if (st.currentAlias() != QLatin1String(kLedgerAlias)) {  // the guarantee sort leaves its copy current
                st.close(QString::fromLatin1(kSortedCopyAlias));
                st.select(QString::fromLatin1(kLedgerAlias));
            }
            rawBest = rawBest < 0 ? rawMs : std::min(rawBest, rawMs);
            oursBest = oursBest < 0 ? ours : std::min(oursBest, ours);
        }
        std::printf("  %2d %-6s raw %6lld ms  ours %6lld ms  ratio %.2f\n", k, qPrintable(def.sortField), rawBest,
                    oursBest, double(oursBest) / double(std::max<qint64>(rawBest, 1)));
    }
    return 0;
}
