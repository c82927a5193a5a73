// The admin tool on a large ledger against the raw engines on the same data,
// each run as a child process timed from start to end, with its peak
// resident memory (getrusage of the child):
//
//   import   hesuibu-admin import of generated loans    the sqlite3 shell's .import of the same CSV
//   backup   hesuibu-admin backup --to DIR               zlib + DES over the six files into a bundle,
//                                                        fsync, a copy to DIR with fsync, read back
//                                                        and compared (1 MiB steps)
//   verify   hesuibu-admin verify BUNDLE                 inflate + DES back into six files, fsync
//   restore  hesuibu-admin restore BUNDLE                the same
//   list …   hesuibu-admin list (默认, --sort 3, --sort 5, an interval and a year
//            on the loan date)                           one INSERT … SELECT … WHERE … ORDER BY
//                                                        into a store of the list's 20 columns,
//                                                        then every row written out
//   window   the default list built and shown in a grid  the same copy without the rows out
//            until the first paint (this program, offscreen)
//
// Medians of three runs, ours and the engine's alternating.
//
//   scale_bench [--admin PATH] [LOANS...]      (default 100000)
//
// The engine runs are this program again (--raw-backup, --raw-unpack,
// --raw-list), as is the window run (--window-list).
#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <map>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <nettle/des.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "core/keys.h"
#include "core/seams.h"
#include "grid/ui/gridview.h"
#include "lists/listfile.h"
#include "lists/standardlists.h"
#include "store/ledger.h"
#include <sqlite3.h>

namespace {

// One MiB, the size of every read, write and compare buffer in the raw backup and unpack. It also
// marks the end of a file for deflate: a read shorter than this is the last one.
constexpr size_t kStep = size_t(1) << 20;
// The order of the bundle's blocks, in both rawBackup and rawUnpack. Indexes 2 and 3, the hszb
// pair, are the only ones passed through DES.
const char *const kFiles[6] = {"daik.kbt", "daik.edt", "hszb.kbt", "hszb.edt", "pz.ini", "peizi.ini"};

// One child's wall time, its peak resident memory in MiB and its exit code. A code of -1 means the
// child did not exit normally, or was never started because the pipe could not be made.
struct Run {
    double seconds = 0;
    double peakMiB = 0;
    int code = -1;
};

// Runs the program with its arguments (stdout to /dev/null), timed.
Run child(const std::vector<std::string> &argv, const std::string &stdinText = std::string())
{
    // Stays {-1, -1} when there is no stdin text. The child then keeps the inherited stdin, and
    // the parent writes nothing.
    int in[2] = {-1, -1};
    if (!stdinText.empty() && ::pipe(in) != 0)
        return {};
    // The timer starts before fork, so the seconds include fork and exec as well as the run
    // itself.
    QElapsedTimer t;
    t.start();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only stdout is silenced. stderr stays open, so messages such as rawList's SQL error
        // still show.
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        // The child closes its copy of the write end. Once the parent closes its own copy, the
        // reader sees end of input.
        if (in[0] >= 0) {
            ::dup2(in[0], 0);
            ::close(in[1]);
        }
        // execv does not search PATH, so argv[0] must be a path. This is why the caller passes
        // /usr/bin/sqlite3, the admin tool's path and this program's own path.
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        // execv needs the argument array to end with a null pointer.
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    // The parent writes the whole text and then closes the pipe. Closing it is what ends the
    // sqlite3 shell's input.
    if (in[0] >= 0) {
        ::close(in[0]);
        ssize_t w = ::write(in[1], stdinText.data(), stdinText.size());
        (void)w;
        ::close(in[1]);
    }
    // wait4 returns the child's resource usage along with its status. On Linux ru_maxrss is in
    // kilobytes, so dividing by 1024 gives MiB.
    int status = 0;
    rusage ru{};
    ::wait4(pid, &status, 0, &ru);
    Run r;
    r.seconds = double(t.nsecsElapsed()) / 1e9;
    r.peakMiB = double(ru.ru_maxrss) / 1024.0;
    // A child killed by a signal gets -1, which line() then reports as a failed run.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

Run median(std::vector<Run> runs)
{
    std::sort(runs.begin(), runs.end(), [](const Run &a, const Run &b) { return a.seconds < b.seconds; });
    Run m = runs[runs.size() / 2];
    for (const Run &r : runs)
        m.peakMiB = std::max(m.peakMiB, r.peakMiB);
    return m;
}

// Folds the UTF-8 bytes of hsb::fileKey() into 8 bytes by XOR, cycling through the positions. For
// a 10-byte key, bytes 0 to 7 fill the array and bytes 8 and 9 are XORed into key[0] and key[1].
void desKey(uint8_t key[8])
{
    std::memset(key, 0, 8);
    const QByteArray k = hsb::fileKey().toUtf8();
    for (qsizetype i = 0; i < k.size(); ++i)
        key[i % 8] ^= uint8_t(k[i]);
}

// Flushes the stdio buffer, then fsyncs, so the data is on disk inside the timed span. fclose
// always runs, even after a failed flush or fsync. The result is false if any step failed.
bool syncAndClose(FILE *f)
{
    const bool ok = std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0;
    return std::fclose(f) == 0 && ok;
}

// The raw engines' backup: the six files deflated (the ledger pair DES'd
// first) into a bundle, flushed, copied to the target, flushed, and read
// back and compared.
int rawBackup(const QString &dataDir, const QString &bundle, const QString &target)
{
    // One DES context is set up and used for every chunk. nettle's des_encrypt works on each
    // 8-byte block on its own, so chunks can be encrypted separately.
    uint8_t key[8];
    desKey(key);
    des_ctx des;
    des_set_key(&des, key);
    FILE *out = std::fopen(QFile::encodeName(bundle).constData(), "wb");
    if (!out)
        return 1;
    std::vector<char> in(kStep), packed(kStep);
    for (int i = 0; i < 6; ++i) {
        // A missing file leaves f null, so n stays 0. An empty block is still written: the header,
        // a finished deflate stream of no input and the separator.
        FILE *f = std::fopen(QFile::encodeName(QDir(dataDir).filePath(QString::fromUtf8(kFiles[i]))).constData(), "rb");
        // Eight header bytes: four fixed bytes, then the four length bytes that rawUnpack reads as
        // a little-endian 32-bit number.
        std::fwrite("\x0d\x0f\x3e\x03\0\0\0\0", 1, 8, out);  // the length is not known ahead here
        z_stream z{};
        deflateInit(&z, Z_DEFAULT_COMPRESSION);
        size_t n = 0;
        do {
            n = f ? std::fread(in.data(), 1, in.size(), f) : 0;
            // The chunk is padded with zeros to a multiple of 8 before DES. A final read of 13
            // bytes becomes 16, with 3 zeros added. A full 1 MiB chunk is already a multiple of 8,
            // and a short chunk never rounds past kStep, so the padding stays inside the buffer.
            if ((i == 2 || i == 3) && n > 0) {
                const size_t whole = (n + 7) / 8 * 8;
                std::memset(in.data() + n, 0, whole - n);
                des_encrypt(&des, whole, reinterpret_cast<uint8_t *>(in.data()),
                            reinterpret_cast<const uint8_t *>(in.data()));
                // A short chunk padded up to exactly kStep counts as full here. The loop then
                // reads once more, gets 0 bytes, and finishes the stream on that empty read.
                n = whole;
            }
            z.next_in = reinterpret_cast<Bytef *>(in.data());
            z.avail_in = uInt(n);
            // Z_FINISH goes with the first short read. If the file size is an exact multiple of
            // kStep, that is the 0-byte read at the end.
            const int flush = n < in.size() ? Z_FINISH : Z_NO_FLUSH;
            // A completely filled output buffer may mean deflate has more to give, so the loop
            // drains it until some output space is left.
            do {
                z.next_out = reinterpret_cast<Bytef *>(packed.data());
                z.avail_out = uInt(packed.size());
                deflate(&z, flush);
                std::fwrite(packed.data(), 1, packed.size() - z.avail_out, out);
            } while (z.avail_out == 0);
        } while (n == in.size());
        // Each file gets its own independent zlib stream, ended here before the next file's
        // header.
        deflateEnd(&z);
        // The six-byte separator after each stream. rawUnpack skips exactly six bytes after a
        // stream ends.
        std::fwrite("kbttbk", 1, 6, out);
        if (f)
            std::fclose(f);
    }
    // The bundle must be on disk before it is copied, and a failed flush ends the run with 1.
    if (!syncAndClose(out))
        return 1;
    FILE *a = std::fopen(QFile::encodeName(bundle).constData(), "rb");
    FILE *b = std::fopen(QFile::encodeName(target).constData(), "wb");
    size_t n = 0;
    while ((n = std::fread(in.data(), 1, in.size(), a)) > 0)
        std::fwrite(in.data(), 1, n, b);
    std::fclose(a);
    if (!syncAndClose(b))
        return 1;
    // Reads both files again and compares them. The DONTNEED advice asks the kernel to drop the
    // target's cached pages, so the target is read from the device rather than from memory.
    a = std::fopen(QFile::encodeName(bundle).constData(), "rb");
    b = std::fopen(QFile::encodeName(target).constData(), "rb");
    ::posix_fadvise(::fileno(b), 0, 0, POSIX_FADV_DONTNEED);
    bool same = true;
    for (;;) {
        // Both files are read in steps of the same size. A difference in length or in bytes ends
        // with failure. Both reaching end of file together (0 bytes) ends with success.
        const size_t na = std::fread(in.data(), 1, in.size(), a), nb = std::fread(packed.data(), 1, packed.size(), b);
        if (na != nb || std::memcmp(in.data(), packed.data(), na) != 0) {
            same = false;
            break;
        }
        if (na == 0)
            break;
    }
    std::fclose(a);
    std::fclose(b);
    return same ? 0 : 1;
}

// The raw engines' unpacking of a bundle: each zlib stream inflated into its
// file (the ledger pair DES'd back), flushed.
int rawUnpack(const QString &bundle, const QString &dir)
{
    uint8_t key[8];
    desKey(key);
    des_ctx des;
    des_set_key(&des, key);
    FILE *in = std::fopen(QFile::encodeName(bundle).constData(), "rb");
    if (!in)
        return 1;
    std::vector<char> buf(kStep), plain(kStep);
    // have is the number of bytes in buf, and at is the next unread one. fill refills only once
    // buf is used up. It returns whether a byte is available, so it is false at the end of the
    // bundle.
    size_t have = 0, at = 0;
    auto fill = [&] {
        if (at == have) {
            have = std::fread(buf.data(), 1, buf.size(), in);
            at = 0;
        }
        return have > at;
    };
    for (int i = 0; i < 6; ++i) {
        FILE *out = std::fopen(QFile::encodeName(QDir(dir).filePath(QString::fromUtf8(kFiles[i]))).constData(), "wb");
        // The block's header: magic and length; no stream for an empty file.
        unsigned char header[8];
        // The header is read one byte at a time through fill, because it may span a refill of buf.
        for (int h = 0; h < 8; ++h) {
            if (!fill())
                return 1;
            header[h] = static_cast<unsigned char>(buf[at++]);
        }
        // The length is little-endian: bytes 10 27 00 00 give 0x2710, which is 10000. Only zero
        // against non-zero matters below.
        const quint32 length = header[4] | header[5] << 8 | header[6] << 16 | quint32(header[7]) << 24;
        z_stream z{};
        inflateInit(&z);
        // A zero length counts as already ended. No stream bytes are taken, and the output file is
        // left empty.
        int rc = length == 0 ? Z_STREAM_END : Z_OK;
        // Each pass gives inflate all the buffered bytes. at then moves forward only by what
        // inflate used, so bytes after the stream's end stay for the separator and the next
        // header.
        while (rc != Z_STREAM_END && fill()) {
            z.next_in = reinterpret_cast<Bytef *>(buf.data() + at);
            z.avail_in = uInt(have - at);
            z.next_out = reinterpret_cast<Bytef *>(plain.data());
            z.avail_out = uInt(plain.size());
            rc = inflate(&z, Z_NO_FLUSH);
            at = have - z.avail_in;
            const size_t n = plain.size() - z.avail_out;
            // The ledger pair is decrypted in place, with the key that desKey gives, before the
            // output is written.
            if (i == 2 || i == 3)
                des_decrypt(&des, n / 8 * 8, reinterpret_cast<uint8_t *>(plain.data()),
                            reinterpret_cast<const uint8_t *>(plain.data()));
            std::fwrite(plain.data(), 1, n, out);
            // Any result other than Z_OK or Z_STREAM_END, Z_BUF_ERROR included, ends the unpack
            // with 1, after the output so far has been written.
            if (rc != Z_OK && rc != Z_STREAM_END)
                return 1;
        }
        inflateEnd(&z);
        // If the input runs out before the stream ends, the unpack fails.
        if (rc != Z_STREAM_END)
            return 1;
        // Skips up to six separator bytes, or fewer if the bundle ends first.
        for (int s = 0; s < 6 && fill(); ++s)
            ++at;  // the separator
        // Each output file is fsynced before the next block is read.
        if (!syncAndClose(out))
            return 1;
    }
    std::fclose(in);
    return 0;
}

// Loans of a rural credit office: names, villages, amounts, dates, classes.
bool writeLoans(const QString &path, int loans)
{
    // The CSV has thirteen columns. The last one, a note, is quoted and spans two lines.
    FILE *f = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!f)
        return false;
    std::fputs("名,址,金,借,到,科,类,性,利率,电话,身号,用途,备\n", f);
    const char *const family[] = {"王", "李", "张", "刘", "陈", "杨", "赵", "黄", "周", "吴"};
    const char *const given[] = {"建国", "秀英", "德明", "桂兰", "志强", "玉梅", "国华", "春生"};
    const char *const villages[] = {"柳溪村", "东岭村", "石桥村", "南塘村", "枫林村"};
    const char *const kinds[] = {"正常", "逾期", "呆滞", "呆账"};
    const char *const uses[] = {"种植", "养殖", "农机", "建房"};
    for (int i = 0; i < loans; ++i) {
        // Year, month and day cycle through 2015 to 2024, 1 to 12 and 1 to 28, so every date is
        // valid. For i = 13 that gives 2018-02-14, with a due year of 2018 + 1 + 13 % 3 = 2020.
        const int y = 2015 + i % 10, m = 1 + i % 12, d = 1 + i % 28;
        // For i = 13: family index 3, given index 1, and the name ends in 13, so every name is
        // unique. The village is index 3, group 5, and the amount is 1000 + 481 with 13 cents, so
        // 1481.13. The account is 101000000000000013, the class is 逾期, the kind is 个体 (13 % 7 ≠ 0)
        // and the rate is 4.5 + 1.3 = 5.80.
        std::fprintf(f, "%s%s%d,%s%d组,%d.%02d,%04d%02d%02d,%04d%02d%02d,%lld,%s,%s,%.2f,139%08d,3205831975%08d,%s,",
                     family[i % 10], given[(i / 10) % 8], i, villages[i % 5], 1 + i % 9, 1000 + (i * 37) % 90000,
                     i % 100, y, m, d, y + 1 + i % 3, m, d, 101000000000000000LL + i, kinds[i % 4],
                     i % 7 == 0 ? "集体" : "个体", 4.5 + (i % 30) / 10.0, i, i, uses[i % 4]);
        // The note holds a line break inside quotes, so whatever reads this CSV must handle quoted
        // line breaks.
        std::fprintf(f, "\"%d年%d月%d日 借款%d元\n调查: 户主在家\"\n", y, m, d, 1000 + (i * 37) % 90000);
    }
    // Write errors that show up when the file is closed make the setup fail.
    return std::fclose(f) == 0;
}

// Copies only the plain files of the folder. Each import run gets a fresh copy of the ledger that
// init made.
void copyFolder(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    for (const QString &name : QDir(from).entryList(QDir::Files))
        QFile::copy(QDir(from).filePath(name), QDir(to).filePath(name));
}

// The ratio is ours over the engine's: 3.0 s against 1.5 s prints 2.00. The failure note depends
// on the codes of the two median runs only.
void line(const char *figure, int loans, const Run &ours, const Run &raw, const char *engine)
{
    std::printf("%-8s %8d  ours %8.2f s %7.1f MiB   %-34s %8.2f s %7.1f MiB   ratio %5.2f%s\n", figure, loans,
                ours.seconds, ours.peakMiB, engine, raw.seconds, raw.peakMiB, ours.seconds / raw.seconds,
                ours.code == 0 && raw.code == 0 ? "" : "   (a run failed)");
    // Each figure appears as soon as it is measured, even when stdout is a file or a pipe.
    std::fflush(stdout);
}

}  // namespace

// The fields every list copies, by their names in the ledger.
const char *const kListFields[20] = {"科", "名", "金", "借", "到", "时", "止", "类", "式", "旧类",
                                     "用途", "管", "b", "x", "行", "种", "性", "产", "址", "按揭"};

// Counts days from 1899-12-30, the day numbering that rawList compares loan dates against. For
// example, 2017-01-01 gives 42736 and 2020-12-31 gives 44196.
double daysOf(int y, int m, int d) { return double(QDate(1899, 12, 30).daysTo(QDate(y, m, d))); }

// The engine's list: the 20 columns of the records meeting the condition
// copied by one INSERT … SELECT into a new database (journal off, as our
// copy), then (unless `copyOnly`) every row written to stdout.
int rawList(const QString &dataDir, const std::string &mode, bool copyOnly)
{
    // Opened for writing, with create, so the output database attached below can be created.
    sqlite3 *db = nullptr;
    const QByteArray ledger = QFile::encodeName(QDir(dataDir).filePath(QStringLiteral("hszb.kbt")));
    if (sqlite3_open_v2(ledger.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        return 1;
    // Maps each field's name in hsb_fields to its column, f followed by the field's number.
    std::map<std::string, std::string> column;
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db, "SELECT no, name FROM hsb_fields", -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW)
        column[reinterpret_cast<const char *>(sqlite3_column_text(s, 1))] = "f" + std::to_string(sqlite3_column_int(s, 0));
    sqlite3_finalize(s);
    // cols holds the source columns in kListFields order, and outCols holds f1 to f20 in the
    // output. If 科 were field 7, cols would begin ", r.f7".
    std::string cols, outCols;
    for (int k = 0; k < 20; ++k) {
        cols += ", r." + column[kListFields[k]];
        outCols += ", f" + std::to_string(k + 1);
    }
    const std::string name = "r." + column["名"], loanDate = "r." + column["借"];
    // Every mode keeps only records with a non-empty name. Modes other than the four tested here,
    // such as "default" and "copy", keep this filter and record order.
    std::string where = name + " IS NOT NULL AND length(" + name + ") > 0", order = "r.no";
    if (mode == "sort3")
        order = name;
    else if (mode == "sort5")
        order = loanDate;
    else if (mode == "interval")
        where += " AND " + loanDate + " > " + std::to_string(daysOf(2017, 1, 1)) + " - 1e-7 AND " + loanDate
                 + " <= " + std::to_string(daysOf(2020, 12, 31)) + " + 1e-7";
    else if (mode == "year")
        where += " AND " + loanDate + " >= " + std::to_string(daysOf(2019, 1, 1)) + " AND " + loanDate + " < "
                 + std::to_string(daysOf(2020, 1, 1));
    const std::string out = QFile::encodeName(QDir(dataDir).filePath(QStringLiteral("raw-list.db"))).toStdString();
    // Removes any output left over from an earlier run, so that CREATE TABLE does not fail.
    std::remove(out.c_str());
    std::string sql = "ATTACH DATABASE '" + out + "' AS o; PRAGMA o.journal_mode=OFF; PRAGMA o.synchronous=OFF;"
                      "CREATE TABLE o.hsb_records(id INTEGER PRIMARY KEY, no INTEGER, del INTEGER";
    for (int k = 1; k <= 20; ++k)
        sql += ", f" + std::to_string(k);
    // row_number() over the same order numbers the copied rows 1, 2, 3 … in list order, and the
    // unique index is built on that number. sqlite3_exec runs the statements in order and stops at
    // the first error.
    sql += "); CREATE UNIQUE INDEX o.by_no ON hsb_records(no);"
           "INSERT INTO o.hsb_records(id, no, del" + outCols + ") SELECT r.id, row_number() OVER (ORDER BY " + order
           + "), r.del" + cols + " FROM main.hsb_records AS r WHERE " + where + " ORDER BY " + order + ";";
    char *error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", error ? error : "?");
        return 1;
    }
    if (!copyOnly) {
        // The rows are read back in list order, by their new numbers.
        sqlite3_prepare_v2(db, ("SELECT no" + outCols + " FROM o.hsb_records ORDER BY no").c_str(), -1, &s, nullptr);
        std::string line;
        while (sqlite3_step(s) == SQLITE_ROW) {
            line = "[";
            for (int k = 1; k <= 20; ++k) {
                line += k > 1 ? ",\"" : "\"";
                // Every value is quoted. Floats are printed with std::to_string's six decimals.
                // Other values are written as their bytes, with integers in text form and NULL as
                // nothing.
                if (sqlite3_column_type(s, k) == SQLITE_FLOAT)
                    line += std::to_string(sqlite3_column_double(s, k));
                else
                    line.append(static_cast<const char *>(sqlite3_column_blob(s, k)), size_t(sqlite3_column_bytes(s, k)));
                line += '"';
            }
            // Each row becomes a bracketed array followed by a comma. The output goes to /dev/null
            // when run through child(), so only the cost of producing it counts.
            line += "],";
            std::fwrite(line.data(), 1, line.size(), stdout);
        }
        sqlite3_finalize(s);
    }
    // Detaches and deletes the output, so the next run starts from nothing.
    sqlite3_exec(db, "DETACH DATABASE o", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    std::remove(out.c_str());
    return 0;
}

// The default list built from the ledger and shown in a grid, up to the
// first paint; then the program's peak memory is the caller's figure.
int windowList(int argc, char **argv, const QString &dataDir)
{
    // Set before QApplication is built, so that no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    hsb::SystemClock clock;
    hsb::RecordStore store(&clock);
    if (hsb::openLedgerNormally(store, dataDir) != hsb::LedgerOpen::Opened)
        return 1;
    // The list file is built before the cells are filled and is removed after the grid is gone.
    // Both steps use the same clock reading for now.
    const auto def = hsb::standardList(QStringLiteral("默认"), clock.nowValue());
    if (!def || !hsb::buildListFile(store, dataDir, *def, clock.nowValue()))
        return 1;
    int code = 1;
    {
        hsb::GridView grid;
        // A fixed size keeps the paint's cost the same from run to run.
        grid.resize(945, 620);
        if (hsb::fillListCells(store, dataDir, def->extra, def->layout, grid.cells())) {
            grid.reload();
            grid.show();
            // Lets show() take effect. grab() then renders the widget, which forces the first full
            // paint.
            QApplication::processEvents();
            grid.grab();  // the first paint
            code = grid.cells().rowCount() > 2 ? 0 : 1;
        }
        // The cells are cleared while the grid still exists, before the list file is removed and
        // the store closed.
        grid.cells().clear();
    }
    hsb::removeListFile(store, dataDir);
    store.closeAll();
    return code;
}

// The child modes are matched by exact argument count before any QCoreApplication is made. Every
// other command line runs the benchmark.
int main(int argc, char **argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--raw-backup") == 0)
        return rawBackup(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                         QString::fromLocal8Bit(argv[4]));
    if (argc == 4 && std::strcmp(argv[1], "--raw-unpack") == 0)
        return rawUnpack(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc == 4 && std::strcmp(argv[1], "--raw-list") == 0)
        return rawList(QString::fromLocal8Bit(argv[2]), argv[3], std::strcmp(argv[3], "copy") == 0);
    if (argc == 3 && std::strcmp(argv[1], "--window-list") == 0)
        return windowList(argc, argv, QString::fromLocal8Bit(argv[2]));

    QCoreApplication app(argc, argv);
    // Resolved through /proc/self/exe. The result is used both to rerun this program in its child
    // modes and to find hesuibu-admin beside it.
    const std::string self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().toStdString();
    std::string admin = (QFileInfo(self.c_str()).absolutePath() + QStringLiteral("/hesuibu-admin")).toStdString();
    std::vector<int> sizes;
    // --admin takes the next argument as the tool's path. Every other argument goes through atoi
    // as a loan count, so a word that is not a number gives 0.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--admin") == 0 && i + 1 < argc)
            admin = argv[++i];
        else
            sizes.push_back(std::atoi(argv[i]));
    }
    if (sizes.empty())
        sizes.push_back(100000);
    std::printf("admin tool: %s\n", admin.c_str());

    for (const int loans : sizes) {
        // The temporary folder, and everything in it, is removed at the end of each size.
        QTemporaryDir tmp;
        const QString base = tmp.filePath(QStringLiteral("empty"));
        const QString csv = tmp.filePath(QStringLiteral("loans.csv"));
        // The empty ledger is made once and copied before each import run.
        if (child({admin, "init", "--data-dir", base.toStdString()}).code != 0 || !writeLoans(csv, loans)) {
            std::fprintf(stderr, "cannot set up %d loans\n", loans);
            return 1;
        }
        std::printf("%d loans: CSV %lld bytes\n", loans, QFileInfo(csv).size());

        // import: into a fresh ledger each run
        std::vector<Run> ours, raw;
        QString data;
        // Our run and the engine's alternate within each round. Only the last run's data folder is
        // kept, for the later figures.
        for (int run = 0; run < 3; ++run) {
            data = tmp.filePath(QStringLiteral("data%1").arg(run));
            copyFolder(base, data);
            ours.push_back(child({admin, "import", csv.toStdString(), "--data-dir", data.toStdString()}));
            const QString db = tmp.filePath(QStringLiteral("engine%1.db").arg(run));
            // The shell gets .import through its stdin. The engine's database is removed after
            // each run, so every import creates its table anew.
            raw.push_back(child({"/usr/bin/sqlite3", db.toStdString()},
                                ".import --csv " + csv.toStdString() + " loans\n"));
            QFile::remove(db);
            if (run < 2)
                QDir(data).removeRecursively();
        }
        line("import", loans, median(ours), median(raw), "sqlite3 .import");
        std::printf("         ledger hszb.kbt %lld bytes, hszb.edt %lld bytes\n",
                    QFileInfo(QDir(data).filePath(QStringLiteral("hszb.kbt"))).size(),
                    QFileInfo(QDir(data).filePath(QStringLiteral("hszb.edt"))).size());

        // backup, verify, restore of that ledger
        const QString drive = tmp.filePath(QStringLiteral("drive"));
        const QString rawDrive = tmp.filePath(QStringLiteral("rawdrive"));
        QDir().mkpath(drive);
        QDir().mkpath(rawDrive);
        ours.clear();
        raw.clear();
        // The drive is emptied before each run, so exactly one run's output is left afterwards.
        // The raw run writes raw.bf in the temporary folder and copies it to rawdrive.
        for (int run = 0; run < 3; ++run) {
            QDir(drive).removeRecursively();
            QDir().mkpath(drive);
            ours.push_back(child({admin, "backup", "--to", drive.toStdString(), "--data-dir", data.toStdString()}));
            raw.push_back(child({self, "--raw-backup", data.toStdString(), tmp.filePath(QStringLiteral("raw.bf")).toStdString(),
                                 QDir(rawDrive).filePath(QStringLiteral("raw.bf")).toStdString()}));
        }
        line("backup", loans, median(ours), median(raw), "zlib+DES+fsync+read-back");
        // The first file listed in the drive is taken as the bundle for verify and restore.
        const QStringList made = QDir(drive).entryList(QDir::Files);
        if (made.isEmpty()) {
            std::fprintf(stderr, "the backup wrote no bundle\n");
            return 1;
        }
        const std::string bundle = QDir(drive).filePath(made.first()).toStdString();
        const QString unpacked = tmp.filePath(QStringLiteral("unpacked"));
        QDir().mkpath(unpacked);
        ours.clear();
        raw.clear();
        // The engine side unpacks into the same folder on every run, overwriting the files there.
        for (int run = 0; run < 3; ++run) {
            ours.push_back(child({admin, "verify", bundle}));
            raw.push_back(child({self, "--raw-unpack", bundle, unpacked.toStdString()}));
        }
        line("verify", loans, median(ours), median(raw), "inflate+DES+fsync");
        ours.clear();
        raw.clear();
        // Each restore goes into a new target, which is removed after the run. The engine side
        // repeats the same unpack as for verify.
        for (int run = 0; run < 3; ++run) {
            const QString target = tmp.filePath(QStringLiteral("restored%1").arg(run));
            ours.push_back(child({admin, "restore", bundle, "--data-dir", target.toStdString()}));
            raw.push_back(child({self, "--raw-unpack", bundle, unpacked.toStdString()}));
            QDir(target).removeRecursively();
        }
        line("restore", loans, median(ours), median(raw), "inflate+DES+fsync");

        // the lists over that ledger
        struct ListFigure {
            const char *name;
            std::vector<std::string> args;
            const char *raw;
        };
        // Each admin filter matches its engine mode. The interval 20170101 to 20201231 on 借款日期
        // matches the interval SQL bounds, and year 2019 matches the half-open day range.
        const ListFigure lists[] = {
            {"list", {"默认"}, "default"},
            {"sort 3", {"--sort", "3"}, "sort3"},
            {"sort 5", {"--sort", "5"}, "sort5"},
            {"interval", {"--interval", "借款日期", "--from", "20170101", "--to", "20201231"}, "interval"},
            {"year", {"--year-month", "借款年月", "--year", "2019"}, "year"},
        };
        for (const ListFigure &l : lists) {
            ours.clear();
            raw.clear();
            for (int run = 0; run < 3; ++run) {
                // The arguments are built anew each run: admin list, the figure's own arguments,
                // then the data folder.
                std::vector<std::string> argv{admin, "list"};
                argv.insert(argv.end(), l.args.begin(), l.args.end());
                argv.insert(argv.end(), {"--data-dir", data.toStdString()});
                ours.push_back(child(argv));
                raw.push_back(child({self, "--raw-list", data.toStdString(), l.raw}));
            }
            line(l.name, loans, median(ours), median(raw), "INSERT…SELECT + rows out");
        }
        ours.clear();
        raw.clear();
        // The window is compared with the copy-only engine run, since the window shows the rows
        // instead of writing them out.
        for (int run = 0; run < 3; ++run) {
            ours.push_back(child({self, "--window-list", data.toStdString()}));
            raw.push_back(child({self, "--raw-list", data.toStdString(), "copy"}));
        }
        line("window", loans, median(ours), median(raw), "INSERT…SELECT");
    }
    // Returns 0 even when a run failed. Failures show only in the printed lines.
    return 0;
}
