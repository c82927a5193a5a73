// The branch's view over several ledgers: hesuibu-admin summary over N
// bundles of M loans each, against the raw engines on the same bundles:
// zlib (uncompress the six pieces), DES-ECB (Nettle, the two ledger pieces)
// and SQLite (the class, year and subject aggregates over the ledger file).
//
//   consolidate_bench [bundles] [loans]        (default 10 bundles of 10000)
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <nettle/des.h>
#include <sqlite3.h>
#include <zlib.h>

#include "core/keys.h"
#include "core/paths.h"
#include "lists/consolidate.h"
#include "safety/backup.h"
#include "store/ledger.h"

using namespace hsb;

namespace {

// Sets up one unit in dir. The settings store gets the unit name, then the ledger is filled in one
// batch. The result is false if the settings, the ledger set-up or the commit fail.
bool makeLedger(const QString &dir, int unit, int loans)
{
    RecordStore st;
    // The same RecordStore opens the settings file under alias daik and writes the name to its
    // first record. All files are closed before the ledger is set up.
    if (!ensureSettingsFile(st, dir) || !st.open(dataPath(dir, QStringLiteral("daik.kbt")), QStringLiteral("daik")))
        return false;
    st.goFirst();
    st.writeText(sf::UnitName, QStringLiteral("信用站%1").arg(unit));
    st.closeAll();
    if (ensureLedgerCurrent(st, dir, LedgerOpen::NotFound) != LedgerReady::Ready)
        return false;
    // The class texts cycle with i, so Class5 repeats every 5 loans and Class4 every 4.
    static const char16_t *class5[] = {u"正常", u"关注", u"次级", u"可疑", u"损失"};
    static const char16_t *class4[] = {u"正常", u"逾期", u"呆滞", u"呆账"};
    st.beginBatch();
    for (int i = 0; i < loans; ++i) {
        std::vector<std::optional<Value>> v(size_t(lf::Count));
        v[lf::Name - 1] = Value::ofText(QStringLiteral("贷户%1-%2").arg(unit).arg(i));
        // Values are derived from i. For loan 13 the balance is 1000+13+0.13 = 1013.13, the
        // account is (100+6)*1000000+13 = 106000013, and YearPrincipal is 0 because 13 % 3 is not
        // 0.
        v[lf::Balance - 1] = Value::ofDouble(1000.0 + i % 5000 + 0.01 * (i % 100));
        v[lf::Account - 1] = Value::ofInt((100LL + i % 7) * 1000000 + i);
        v[lf::LoanDate - 1] = Value::ofDate(makeDate(2020 + i % 7, 1 + i % 12, 1 + i % 28));
        v[lf::YearPrincipal - 1] = Value::ofDouble(i % 3 ? 0.0 : 100.0);
        v[lf::YearInterest - 1] = Value::ofDouble(i % 4 ? 0.0 : 12.5);
        v[lf::Class5 - 1] = Value::ofText(QString::fromUtf16(class5[i % 5]));
        v[lf::Class4 - 1] = Value::ofText(QString::fromUtf16(class4[i % 4]));
        v[lf::RepaidAt - 1] = Value::ofDate(makeDate(2026, 1 + i % 12, 1));
        v[lf::MonthPrincipal - 1] = Value::ofDouble(i % 3 ? 0.0 : 50.0);
        st.appendRecord(v);
    }
    // The result of commitBatch is returned, and the store is closed either way.
    const bool ok = st.commitBatch();
    st.closeAll();
    return ok;
}

// The result is empty when the file cannot be opened, and rawSummary then finds no markers and
// refuses.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The raw work on one bundle: split, inflate the six pieces, decipher the
// ledger pair, write it out and run the summary's aggregates in SQLite.
bool rawSummary(const QString &bundleFile, const QString &work, double *total)
{
    const QByteArray bundle = readAll(bundleFile);
    std::vector<QByteArray> pieces;
    qsizetype from = 0;
    // Each piece is the bytes before a "kbttbk" marker. Bytes after the last marker are dropped,
    // and anything other than six pieces is refused.
    for (qsizetype at; (at = bundle.indexOf("kbttbk", from)) >= 0; from = at + 6)
        pieces.push_back(bundle.mid(from, at - from));
    if (pieces.size() != 6)
        return false;
    // The key is the file key's UTF-8 bytes XOR-folded into 8 bytes, with byte i going into key[i
    // % 8]. A 10-byte key therefore folds bytes 8 and 9 onto key[0] and key[1].
    uint8_t key[8] = {};
    const QByteArray k = fileKey().toUtf8();
    for (qsizetype i = 0; i < k.size(); ++i)
        key[i % 8] ^= uint8_t(k[i]);
    des_ctx ctx;
    des_set_key(&ctx, key);
    QByteArray ledger;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const QByteArray &p = pieces[i];
        if (p.size() < 8)
            return false;
        // Each piece has an 8-byte head, and bytes 4 to 7 give the inflated length little-endian.
        // For example, 0x10 0x27 0 0 gives 10000. Pieces under 8 bytes are refused.
        const quint32 n = quint32(uchar(p[4])) | quint32(uchar(p[5])) << 8 | quint32(uchar(p[6])) << 16
            | quint32(uchar(p[7])) << 24;
        QByteArray data(qsizetype(n), '\0');
        // A zero length skips uncompress and leaves an empty buffer. Any other result than Z_OK,
        // including a buffer that is too small, refuses the bundle.
        uLongf len = n;
        if (n && uncompress(reinterpret_cast<Bytef *>(data.data()), &len,
                            reinterpret_cast<const Bytef *>(p.constData() + 8), uLong(p.size() - 8)) != Z_OK)
            return false;
        // Only zero-based pieces 2 and 3 are deciphered. They are decrypted in place over whole
        // 8-byte blocks, and a trailing partial block is left as is. Then a 4-byte little-endian
        // length m is read and the next m bytes are kept. Only piece 2 goes on as the ledger.
        if (i == 2 || i == 3) {
            des_decrypt(&ctx, size_t(data.size()) / 8 * 8, reinterpret_cast<uint8_t *>(data.data()),
                        reinterpret_cast<const uint8_t *>(data.constData()));
            const quint32 m = quint32(uchar(data[0])) | quint32(uchar(data[1])) << 8
                | quint32(uchar(data[2])) << 16 | quint32(uchar(data[3])) << 24;
            data = data.mid(4, qsizetype(m));
            if (i == 2)
                ledger = data;
        }
    }
    // The ledger bytes are written to a file in work, opened read-only and removed after the
    // queries.
    const QString file = QDir(work).filePath(QStringLiteral("raw.kbt"));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(ledger) != ledger.size())
        return false;
    out.close();
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return false;
    // All six aggregates are stepped to their last row, so each one's cost counts. The condition
    // no >= 2 skips the header record.
    const char *queries[] = {
        "SELECT count(*), total(f3) FROM hsb_records WHERE no >= 2 AND f1 IS NOT NULL",
        "SELECT f10, count(*), total(f3) FROM hsb_records WHERE no >= 2 GROUP BY f10",
        "SELECT f38, count(*), total(f3) FROM hsb_records WHERE no >= 2 GROUP BY f38",
        "SELECT count(*), total(f3 + f12) FROM hsb_records WHERE no >= 2 AND f4 >= 46023 AND f4 < 46388",
        "SELECT count(*), total(f12), total(f14) FROM hsb_records WHERE no >= 2",
        "SELECT f9 / 1000000, count(*), total(f3), total(f22) FROM hsb_records WHERE no >= 2 GROUP BY 1 ORDER BY 1",
    };
    bool ok = true;
    for (const char *q : queries) {
        sqlite3_stmt *s = nullptr;
        ok = ok && sqlite3_prepare_v2(db, q, -1, &s, nullptr) == SQLITE_OK;
        // A failed prepare sets ok false and skips stepping, and the null statement is finalised
        // harmlessly.
        while (ok && sqlite3_step(s) == SQLITE_ROW)
            if (q == queries[0])
                *total = sqlite3_column_double(s, 1);
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    QFile::remove(file);
    return ok;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Arguments go through QString::toInt, and text that is not a number gives 0. The defaults are
    // 10 bundles of 10000 loans.
    const int bundles = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10;
    const int loans = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 10000;
    QTemporaryDir tmp;
    QElapsedTimer t;
    t.start();
    QStringList files;
    for (int u = 1; u <= bundles; ++u) {
        // Each unit gets its own data directory and a separate drive directory that receives its
        // backup bundle.
        const QString dir = QDir(tmp.path()).filePath(QStringLiteral("unit%1").arg(u));
        const QString drive = QDir(tmp.path()).filePath(QStringLiteral("drive%1").arg(u));
        QDir().mkpath(dir);
        QDir().mkpath(drive);
        if (!makeLedger(dir, u, loans)) {
            std::fprintf(stderr, "cannot create ledger %d\n", u);
            return 1;
        }
        // The backup time moves by a minute per unit, so unit 3 is stamped 08:03. The path on the
        // drive is what both summaries read.
        const BackupOutcome b = writeBackup(dir, makeDateTime(2026, 12, 13, 8, u, 0), drive);
        if (!b.moved) {
            std::fprintf(stderr, "backup %d failed: %s\n", u, qPrintable(b.problem));
            return 1;
        }
        files << b.drivePath;
    }
    std::printf("%d bundles of %d loans written in %lld ms\n", bundles, loans, t.elapsed());

    // Every run uses the same now, so all three runs do the same work.
    const DateTime now = makeDateTime(2026, 12, 13, 9, 0, 0);
    for (int run = 1; run <= 3; ++run) {
        t.restart();
        std::vector<LedgerSummary> parts;
        for (const QString &f : files) {
            QString problem;
            // An empty result means the bundle was refused, with the reason in problem, and the
            // benchmark stops.
            const auto c = summariseBundle(f, now, &problem);
            if (!c) {
                std::fprintf(stderr, "refused %s: %s\n", qPrintable(f), qPrintable(problem));
                return 1;
            }
            parts.push_back(c->summary);
        }
        // The unit summaries are added into the branch total. Its amount and count are printed
        // beside the raw total for comparison.
        const LedgerSummary total = addSummaries(parts);
        const qint64 oursMs = t.elapsed();

        t.restart();
        // The variable one is overwritten by each rawSummary call. The raw total sums the first
        // query's f3 totals over the bundles.
        double rawTotal = 0, one = 0;
        for (const QString &f : files) {
            if (!rawSummary(f, tmp.path(), &one)) {
                std::fprintf(stderr, "raw summary of %s failed\n", qPrintable(f));
                return 1;
            }
            rawTotal += one;
        }
        const qint64 rawMs = t.elapsed();
        // The ratio is ours over raw, with the raw time raised to at least 1 ms.
        std::printf("run %d: ours %lld ms (%.0f ms a bundle), raw zlib+DES+SQLite %lld ms, ratio %.2f; "
                    "total %.2f in %d loans (raw %.2f)\n",
                    run, oursMs, double(oursMs) / bundles, rawMs, double(oursMs) / double(std::max<qint64>(rawMs, 1)),
                    total.total.amount, total.total.count, rawTotal);
    }

    // The command as an administrator runs it, JSON and workbook included.
    const QString admin = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("hesuibu-admin"));
    // The admin command is run once, and only when it sits beside this binary. Otherwise this part
    // is skipped without a message.
    if (QFile::exists(admin)) {
        QProcess p;
        t.restart();
        p.start(admin, QStringList{QStringLiteral("summary")} + files
                           + QStringList{QStringLiteral("--xls"), QDir(tmp.path()).filePath(QStringLiteral("branch.xls")),
                                         QStringLiteral("--data-dir"), QDir(tmp.path()).filePath(QStringLiteral("unit1"))});
        // Passing -1 waits without a time limit. The printed size counts everything the command
        // wrote to stdout.
        p.waitForFinished(-1);
        std::printf("hesuibu-admin summary over the %d bundles: %lld ms, exit %d, %lld bytes of JSON\n", bundles,
                    t.elapsed(), p.exitCode(), qint64(p.readAllStandardOutput().size()));
    }
    return 0;
}
