// The spreadsheet export of a large list: writing the HTML workbook against
// the raw reading of the same list file (every field of every record as
// text) in the same run, alternating; then, once, the conversion to a native
// workbook by LibreOffice, as the list window runs it (the event loop live,
// ended at the time-out with its whole process group).
//
//   export_bench [loans] [rounds] [timeout-seconds]   (100000 loans, 2 rounds, 120 s)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

#include "core/paths.h"
#include "core/seams.h"
#include "lists/export.h"
#include "lists/listfile.h"
#include "lists/standardlists.h"
#include "store/ledger.h"

using namespace hsb;

namespace {

// Each outcome maps to the text printed. Running has no case text and falls through to "running"
// after the switch.
const char *outcomeName(WorkbookConversion::Outcome o)
{
    switch (o) {
    case WorkbookConversion::Outcome::Converted: return "converted";
    case WorkbookConversion::Outcome::NoOffice: return "no LibreOffice";
    case WorkbookConversion::Outcome::TimedOut: return "timed out, process group ended, HTML kept";
    case WorkbookConversion::Outcome::Cancelled: return "cancelled";
    case WorkbookConversion::Outcome::Failed: return "failed, HTML kept";
    case WorkbookConversion::Outcome::Running: break;
    }
    return "running";
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int loans = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int rounds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 2;
    // The time-out is given in seconds and defaults to kConversionTimeoutMs in whole seconds. It
    // is turned back into milliseconds for the conversion.
    const int timeoutS = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : kConversionTimeoutMs / 1000;
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    SystemClock clock;
    // One clock serves the store, the standard list and buildListFile.
    RecordStore st(&clock);
    if (ensureLedgerCurrent(st, dir, LedgerOpen::NotFound) != LedgerReady::Ready) {
        std::fprintf(stderr, "cannot create the ledger: %s\n", qPrintable(st.lastErrorText()));
        return 1;
    }
    QElapsedTimer t;
    t.start();
    st.beginBatch();
    for (int i = 0; i < loans; ++i) {
        std::vector<std::optional<Value>> v(size_t(lf::Count));
        v[lf::Name - 1] = Value::ofText(QStringLiteral("贷户%1").arg(i));
        // The address is group i % 9 followed by 139 and i zero-padded to 8 digits. For i = 42
        // this gives "柳溪村6组 13900000042".
        v[lf::Address - 1] = Value::ofText(QStringLiteral("柳溪村%1组 139%2").arg(i % 9).arg(i, 8, 10, QLatin1Char('0')));
        v[lf::Balance - 1] = Value::ofDouble(1000.0 + i + (i % 100) / 100.0);
        // Dates cycle with i. For i = 30 the loan date is 2003-7-3 and the due date is 2004-7-3.
        v[lf::LoanDate - 1] = Value::ofDate(makeDate(2000 + i % 27, 1 + i % 12, 1 + i % 28));
        v[lf::DueDate - 1] = Value::ofDate(makeDate(2001 + i % 27, 1 + i % 12, 1 + i % 28));
        v[lf::Class5 - 1] = Value::ofText(QStringLiteral("正常"));
        v[lf::Manager - 1] = Value::ofText(QStringLiteral("经理%1").arg(i % 13));
        st.addBlank();
        st.modify(v);
    }
    st.commitBatch();
    std::printf("ledger of %d loans written in %lld ms\n", loans, t.elapsed());
    // The definition is dereferenced directly, so standardList must know this name.
    const ListDef def = *standardList(QStringLiteral("默认"), clock.nowValue());
    // The list file built here is what the raw side reads each round.
    if (!buildListFile(st, dir, def, clock.nowValue())) {
        std::fprintf(stderr, "cannot build the list\n");
        return 1;
    }

    const QString xls = dataPath(dir, QStringLiteral("电子表格1.xls"));
    const QString listFile = dataPath(dir, QString::fromLatin1(kListFile));
    std::printf("\nHTML workbook of %d loans: raw reading of the list file vs writing the workbook\n", loans);
    for (int r = 1; r <= rounds; ++r) {
        t.restart();
        RecordStore raw(&clock);
        raw.open(listFile, QStringLiteral("raw"));
        qint64 chars = 0;
        // Every record of the list file is read field by field as text, and the lengths are
        // summed. The walk stops once goFirst or skip fails or it passes the last record.
        for (bool ok = raw.goFirst(); ok && !raw.isAfterLast(); ok = raw.skip(1))
            for (int f = 1; f <= raw.fieldCount(); ++f)
                chars += raw.readText(f).size();
        raw.closeAll();
        const qint64 rawMs = t.elapsed();
        t.restart();
        // The same xls path is rewritten each round. The conversion below starts from the last
        // one.
        const bool ok = writeSpreadsheet(st, dir, xls);
        const qint64 oursMs = t.elapsed();
        std::printf("  round %d: raw reading %lld ms (%lld characters); workbook %lld ms (%s, %lld bytes) = %.2f x raw\n",
                    r, rawMs, chars, oursMs, ok ? "written" : "FAILED", QFileInfo(xls).size(),
                    double(oursMs) / double(std::max<qint64>(rawMs, 1)));
    }

    std::printf("\nconversion to a native workbook (time-out %d s)\n", timeoutS);
    // The conversion runs once, after all rounds.
    WorkbookConversion conversion(xls, timeoutS * 1000);
    t.restart();
    // A failed start is reported by its outcome, such as no LibreOffice, and the bench still exits
    // 0.
    if (!conversion.start()) {
        std::printf("  not started: %s\n", outcomeName(conversion.outcome()));
        return 0;
    }
    // The local loop keeps the conversion's signals and timer alive until finished quits it. The
    // elapsed time therefore covers start to finish, and the size is read afterwards.
    QEventLoop loop;
    QObject::connect(&conversion, &WorkbookConversion::finished, &loop, &QEventLoop::quit);
    loop.exec();
    std::printf("  %s after %lld ms; the file is now %lld bytes\n", outcomeName(conversion.outcome()), t.elapsed(),
                QFileInfo(xls).size());
    return 0;
}
