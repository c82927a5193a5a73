// Backup and restore of a large ledger, against the raw engines on the same
// bytes: zlib (compress2/uncompress at the default level) and DES-ECB
// (Nettle) over the six files of the bundle.
//
//   safety_bench [loans]        (default 100000)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <nettle/des.h>
#include <zlib.h>

#include "core/keys.h"
#include "core/paths.h"
#include "safety/backup.h"
#include "core/filecipher.h"
#include "store/ledger.h"

using namespace hsb;

namespace {

// Returns an empty array when the file cannot be opened.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The raw work of a backup: DES over the two ledger files, zlib over all six.
qint64 rawBackupUs(const BundleContents &plainFiles, size_t *out)
{
    QElapsedTimer t;
    t.start();
    // The key's UTF-8 bytes are XOR-folded into 8 bytes. With a 10-byte key, bytes 8 and 9 fold
    // back into key[0] and key[1].
    uint8_t key[8] = {};
    const QByteArray k = fileKey().toUtf8();
    for (qsizetype i = 0; i < k.size(); ++i)
        key[i % 8] ^= uint8_t(k[i]);
    des_ctx ctx;
    des_set_key(&ctx, key);
    size_t total = 0;
    for (int i = 0; i < kBundlePieces; ++i) {
        QByteArray data = plainFiles[size_t(i)];
        // Pieces 2 and 3 are the two ledger files. They are grown by at least 4 bytes to a
        // multiple of 8 and then enciphered in place. A 10-byte piece becomes (10 + 11) / 8 × 8 =
        // 16 bytes, and a 13-byte piece becomes 24.
        if (i == 2 || i == 3) {
            data.resize((data.size() + 4 + 7) / 8 * 8);
            des_encrypt(&ctx, size_t(data.size()), reinterpret_cast<uint8_t *>(data.data()),
                        reinterpret_cast<const uint8_t *>(data.constData()));
        }
        // compressBound gives the worst-case size, and compress2 then lowers len to the real
        // output. Only these real lengths are added to the total reported through out.
        uLongf len = compressBound(uLong(data.size()));
        QByteArray z(qsizetype(len), '\0');
        compress2(reinterpret_cast<Bytef *>(z.data()), &len, reinterpret_cast<const Bytef *>(data.constData()),
                  uLong(data.size()), Z_DEFAULT_COMPRESSION);
        total += len;
    }
    *out = total;
    return t.nsecsElapsed() / 1000;
}

// The raw work of a restore: zlib back, DES back.
qint64 rawRestoreUs(const BundleContents &packed, const BundleContents &sizes)
{
    QElapsedTimer t;
    t.start();
    uint8_t key[8] = {};
    const QByteArray k = fileKey().toUtf8();
    for (qsizetype i = 0; i < k.size(); ++i)
        key[i % 8] ^= uint8_t(k[i]);
    des_ctx ctx;
    des_set_key(&ctx, key);
    for (int i = 0; i < kBundlePieces; ++i) {
        const QByteArray &z = packed[size_t(i)];
        // Each output buffer is sized from the matching piece in sizes, which is the enciphered
        // piece before compression. An empty packed piece is skipped and its buffer stays
        // zero-filled.
        QByteArray data(sizes[size_t(i)].size(), '\0');
        uLongf len = uLongf(data.size());
        if (!z.isEmpty())
            uncompress(reinterpret_cast<Bytef *>(data.data()), &len, reinterpret_cast<const Bytef *>(z.constData()),
                       uLong(z.size()));
        // Only whole 8-byte blocks are deciphered, so a 20-byte piece is deciphered over its first
        // 16.
        if (i == 2 || i == 3)
            des_decrypt(&ctx, size_t(data.size()) / 8 * 8, reinterpret_cast<uint8_t *>(data.data()),
                        reinterpret_cast<const uint8_t *>(data.constData()));
    }
    return t.nsecsElapsed() / 1000;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int loans = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    // tmp holds the ledger and target receives each backup bundle.
    QTemporaryDir tmp, target;
    const QString dir = tmp.path();
    RecordStore st;
    QElapsedTimer t;
    t.start();
    if (!ensureSettingsFile(st, dir) || ensureLedgerCurrent(st, dir, LedgerOpen::NotFound) != LedgerReady::Ready) {
        std::fprintf(stderr, "cannot create the ledger: %s\n", qPrintable(st.lastErrorText()));
        return 1;
    }
    st.beginBatch();
    for (int i = 0; i < loans; ++i) {
        std::vector<std::optional<Value>> v(size_t(lf::Count));
        v[lf::Name - 1] = Value::ofText(QStringLiteral("贷户%1").arg(i));
        v[lf::Address - 1] = Value::ofText(QStringLiteral("柳溪村%1组").arg(i % 9));
        v[lf::Balance - 1] = Value::ofDouble(1000.0 + i);
        v[lf::Account - 1] = Value::ofInt(62000000000LL + i);
        v[lf::LoanDate - 1] = Value::ofDate(makeDate(2020, 1 + i % 12, 1 + i % 28));
        v[lf::IdNumber - 1] = Value::ofText(QStringLiteral("3205831975%1").arg(i, 8, 10, QLatin1Char('0')));
        v[lf::Phone - 1] = Value::ofText(QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0')));
        v[lf::RepayMemo - 1] = Value::ofMemo(QStringLiteral("2025年3月%1日还本金%2元\r\n").arg(1 + i % 28).arg(i % 500));
        st.addBlank();
        st.modify(v);
    }
    st.commitBatch();
    st.closeAll();
    // The file sizes are read only after closeAll.
    const qint64 kbt = QFile(dataPath(dir, QStringLiteral("hszb.kbt"))).size();
    const qint64 edt = QFile(dataPath(dir, QStringLiteral("hszb.edt"))).size();
    std::printf("ledger of %d loans (hszb.kbt %lld bytes, hszb.edt %lld bytes) written in %lld ms\n", loans, kbt,
                edt, t.elapsed());

    for (int run = 1; run <= 3; ++run) {
        t.restart();
        const BackupOutcome b = writeBackup(dir, makeDate(2026, 12, 13), target.path());
        const qint64 backupUs = t.nsecsElapsed() / 1000;
        // A backup whose bundle was not moved ends the run.
        if (!b.moved) {
            std::fprintf(stderr, "backup failed: %s\n", qPrintable(b.problem));
            return 1;
        }
        // The same bytes for the raw engines: the files as the bundle holds
        // them before encipherment.
        const QByteArray bundle = readAll(b.drivePath);
        // Pieces 2 and 3 are deciphered so that the raw engines start from plain bytes.
        BundleContents files = splitBundle(bundle)->contents;
        for (int i : {2, 3})
            files[size_t(i)] = *decipherWhole(files[size_t(i)], fileKey());
        size_t packedBytes = 0;
        const qint64 rawB = rawBackupUs(files, &packedBytes);

        t.restart();
        const BundleCheck c = restoreBundle(dir, bundle);
        const qint64 restoreUs = t.nsecsElapsed() / 1000;
        if (!c.usable) {
            std::fprintf(stderr, "restore failed: %s\n", qPrintable(c.problem));
            return 1;
        }
        // Each piece is enciphered where needed, then compressed. The result is trimmed to its
        // real length, and empty pieces stay empty to match the skip in rawRestoreUs. The
        // enciphered pieces also give rawRestoreUs its buffer sizes.
        BundleContents packed, enciphered = files;
        for (int i = 0; i < kBundlePieces; ++i) {
            if (i == 2 || i == 3)
                enciphered[size_t(i)] = encipherWhole(files[size_t(i)], fileKey());
            const QByteArray &d = enciphered[size_t(i)];
            uLongf len = compressBound(uLong(d.size()));
            QByteArray z(qsizetype(len), '\0');
            compress2(reinterpret_cast<Bytef *>(z.data()), &len, reinterpret_cast<const Bytef *>(d.constData()),
                      uLong(d.size()), Z_DEFAULT_COMPRESSION);
            packed[size_t(i)] = d.isEmpty() ? QByteArray() : z.left(qsizetype(len));
        }
        const qint64 rawR = rawRestoreUs(packed, enciphered);
        // The microsecond timings are printed in milliseconds, and each ratio is taken from the
        // microsecond figures (ours over raw).
        std::printf("run %d: bundle %lld bytes; backup %lld ms (raw zlib+DES %lld ms, ratio %.2f); "
                    "restore %lld ms (raw %lld ms, ratio %.2f)\n",
                    run, b.bundleSize, backupUs / 1000, rawB / 1000, double(backupUs) / double(rawB),
                    restoreUs / 1000, rawR / 1000, double(restoreUs) / double(rawR));
        // The bundle is removed so that each run writes a fresh one into target.
        QFile::remove(b.drivePath);
    }
    return 0;
}
