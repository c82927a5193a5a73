// Times the day copy of a ledger: our copy of the committed store pair
// (SQLite's online backup of both files in one read transaction) against the
// raw engine doing the same backups, and against a plain byte copy of the
// two files, on the same ledger in the same run, alternating.
//
//   daycopy_bench [records]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

#include "store/ledger.h"
#include "store/recordstore.h"
#include "store/storecopy.h"

using namespace hsb;

namespace {

// Removes any old target, then copies the named schema of src into the target's main in one backup
// step, where -1 means all pages. The result is true only when the step reports SQLITE_DONE, and
// finish and close run either way.
bool rawBackup(const char *schema, sqlite3 *src, const QString &to)
{
    QFile::remove(to);
    sqlite3 *dest = nullptr;
    sqlite3_open(QFile::encodeName(to).constData(), &dest);
    sqlite3_backup *b = sqlite3_backup_init(dest, "main", src, schema);
    const bool ok = b && sqlite3_backup_step(b, -1) == SQLITE_DONE;
    sqlite3_backup_finish(b);
    sqlite3_close(dest);
    return ok;
}

// Sorts a copy and takes index size/2. With seven rounds this is the fourth smallest.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The record count is at least 1 and defaults to 20000.
    const int records = argc > 1 ? std::max(1, atoi(argv[1])) : 20000;
    QTemporaryDir tmp;
    const QString ledger = tmp.filePath(QStringLiteral("hszb.kbt"));
    {
        RecordStore st;
        if (!st.create(ledger, ledgerFieldList()) || !st.open(ledger, QStringLiteral("hszb")) || !st.beginBatch())
            return 1;
        for (int i = 1; i <= records; ++i) {
            st.addBlank();
            st.writeText(lf::Name, QStringLiteral("户%1").arg(i));
            st.writeText(lf::Address, QStringLiteral("柳溪村%1组").arg(i % 40));
            st.writeDouble(lf::Balance, 1000.0 + i);
            // Each record also gets a memo, so the companion file has content to copy.
            st.appendMemo(lf::Notes, {QStringLiteral("看过了   2026年12月2日\r\n")});
        }
        if (!st.commitBatch())
            return 1;
    }
    const QString ours = tmp.filePath(QStringLiteral("ours.kbt"));
    const QString raw = tmp.filePath(QStringLiteral("raw.kbt"));
    const QString bytes = tmp.filePath(QStringLiteral("bytes.kbt"));
    std::vector<double> tOurs, tRaw, tBytes;
    // Seven rounds each time the three copies in the same order, writing over the previous round's
    // files.
    for (int round = 0; round < 7; ++round) {
        QElapsedTimer t;
        t.start();
        copyCommittedStore(ledger, ours);
        tOurs.push_back(t.nsecsElapsed() / 1e6);

        t.restart();
        sqlite3 *src = nullptr;
        sqlite3_open(QFile::encodeName(ledger).constData(), &src);
        // The companion file is attached as edt, so one connection backs up both files.
        sqlite3_exec(src, ("ATTACH DATABASE '" + QFile::encodeName(RecordStore::companionPath(ledger)) + "' AS edt").constData(),
                     nullptr, nullptr, nullptr);
        // BEGIN plus a read of each schema opens one read transaction over both files, so the two
        // backups see the same committed state. The COMMIT after both ends it.
        sqlite3_exec(src, "BEGIN; SELECT count(*) FROM main.sqlite_master; SELECT count(*) FROM edt.sqlite_master;",
                     nullptr, nullptr, nullptr);
        rawBackup("main", src, raw);
        rawBackup("edt", src, RecordStore::companionPath(raw));
        sqlite3_exec(src, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(src);
        tRaw.push_back(t.nsecsElapsed() / 1e6);

        t.restart();
        QFile::remove(bytes);
        QFile::remove(RecordStore::companionPath(bytes));
        QFile::copy(ledger, bytes);
        QFile::copy(RecordStore::companionPath(ledger), RecordStore::companionPath(bytes));
        tBytes.push_back(t.nsecsElapsed() / 1e6);
    }
    // The size is the sum of both files, printed in units of 10^6 bytes.
    const qint64 size = QFile(ledger).size() + QFile(RecordStore::companionPath(ledger)).size();
    std::printf("ledger of %d loans, %.1f MB (both files), median of 7 rounds\n", records, size / 1e6);
    std::printf("day copy (ours):        %8.2f ms\n", median(tOurs));
    std::printf("raw SQLite backup:      %8.2f ms   ours/raw   = %.2f\n", median(tRaw), median(tOurs) / median(tRaw));
    std::printf("plain byte copy:        %8.2f ms   ours/bytes = %.2f\n", median(tBytes), median(tOurs) / median(tBytes));
    return 0;
}
