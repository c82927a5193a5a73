// Inputs from outside that must be refused whole: malformed CSV, numbers and
// texts a field cannot hold, damaged or tampered stores, malformed byte
// formats and endless inputs; and the privacy of what the programs create.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

#include <nettle/hmac.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "adminrun.h"
#include "app/login.h"
#include "core/keys.h"
#include "core/paths.h"
#include "safety/packedblock.h"
#include "store/ledger.h"
#include "safetyfixture.h"

using namespace hsb;
using test::AdminRun;
using test::runAdmin;

namespace {

// Gives an empty array when the file cannot be opened, so a missing file and an empty one compare
// equal in the before-and-after checks below.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE in a void helper returns from this helper only; the calling test goes on and fails
// later at its own checks.
void writeAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// Hidden entries are listed and sorted by name, so a leftover journal, temporary or dot file
// changes the list and breaks the equality checks on a folder's contents.
QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// Opens the file with sqlite3 directly, not through RecordStore, so the tests can damage a store
// below the program's own checks. It is true only if the open and every statement succeed.
// sqlite3_close accepts a null handle, so a failed open needs no special path.
bool sql(const QString &file, const char *statements)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(file).constData(), &db) == SQLITE_OK &&
              sqlite3_exec(db, statements, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Each test gets a new QTemporaryDir, which is removed with the fixture, so no case sees files
// from another test.
class Edges : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString dir() const { return tmp.path(); }
    // Resolves a file name inside the temporary folder through the program's own dataPath, so
    // tests look where the admin commands write.
    QString path(const QString &name) const { return dataPath(dir(), name); }
};

}  // namespace

// Each bad file is refused with its line and field; the ledger stays byte
// for byte as it was and nothing is left beside it.
TEST_F(Edges, ImportRefusesWhatTheLedgerCannotHold)
{
    // A fresh ledger has to exist before import, so there is something to keep unchanged.
    ASSERT_EQ(runAdmin({QStringLiteral("init"), QStringLiteral("--data-dir"), dir()}).code, 0);
    const QString csvDir = tmp.filePath(QStringLiteral("in"));
    QDir().mkpath(csvDir);
    // The ledger, its companion and the folder listing are taken once, before any import, and
    // every case is compared against them.
    const QByteArray ledger = readAll(path(QStringLiteral("hszb.kbt")));
    const QByteArray companion = readAll(path(QStringLiteral("hszb.edt")));
    const QStringList before = entries(dir());
    struct Case {
        const char *what;
        QByteArray csv;
        const char *mustSay;
    };
    // Each case gives a reason for the trace, the CSV bytes and a fragment that the error text
    // must contain, usually naming the line and the field.
    const Case cases[] = {
        {"stray quote in an unquoted field", "名,备,金\n张三,他说\"好,1000\n李四,她说\"行,2000\n", "line 2: malformed CSV"},
        {"text after a closing quote", "名,金\n\"张三\"x,1000\n", "line 2: malformed CSV"},
        {"unterminated quoted field", "名,金\n王五,1\n\"张三,1000\n", "line 3: unterminated"},
        {"carriage return inside a line", "名,金\n张\r三,1000\n", "line 2: a carriage return"},
        {"nan", "名,金\n张三,nan\n", "line 2, field \"金\": not a finite number"},
        {"inf", "名,利率\n张三,inf\n", "field \"利率\": not a finite number"},
        {"beyond single precision", "名,利率\n张三,1e39\n", "field \"利率\": out of range"},
        {"beyond 32 bits", "名,jl\n张三,2147483648\n", "field \"jl\": out of range"},
        {"beyond 64 bits", "名,科\n张三,99999999999999999999\n", "field \"科\": not a whole number"},
        {"a character GB18030 drops", "名,金\n\xee\x9e\x8d,1\n", "field \"名\": text that GB18030 cannot hold"},
        {"a leading byte-order mark in a field", "名,金\n\xef\xbb\xbf张三,1\n", "field \"名\": text that GB18030"},
        // A GB18030 file (名,金 then 张 and two bytes that are no character).
        {"bytes that are not GB18030", "\xc3\xfb,\xbd\xf0\n\xd5\xc5\xff\xff,1\n", "line 2: bytes that are not GB18030"},
        {"the last of many rows", "名,金\n甲,1\n乙,2\n丙,3\n丁,x\n", "line 5, field \"金\": not a number"},
        // UTF-8 up to the first two bytes of 国: cut off, not GB18030.
        {"a UTF-8 file cut inside its last character", "名,金\n张三,1\n李\xe5\x9b", "line 3: the file ends inside a UTF-8"},
    };
    // One CSV path serves every case; writeAll truncates it, so each case's bytes stand alone.
    const QString csv = QDir(csvDir).filePath(QStringLiteral("loans.csv"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeAll(csv, c.csv);
        // Import runs as a separate admin process, so its exit code, stdout and stderr are checked
        // as a user would see them.
        const AdminRun r = runAdmin({QStringLiteral("import"), csv, QStringLiteral("--data-dir"), dir()});
        // A refusal is exit code 1 with nothing on stdout, and the ledger, the companion and the
        // folder listing must match the snapshot exactly.
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.mustSay))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_EQ(readAll(path(QStringLiteral("hszb.kbt"))), ledger);
        EXPECT_EQ(readAll(path(QStringLiteral("hszb.edt"))), companion);
        EXPECT_EQ(entries(dir()), before);
    }
    // Quoted commas, quotes, line breaks and CRLF line ends are CSV as it should be.
    writeAll(csv, "名,备,金\r\n\"张,三\",\"他说\"\"好\"\"\r\n再说\",1000\r\n");
    // The name holds a quoted comma and the remark holds doubled quotes and a CRLF inside quotes,
    // yet the row counts as one record.
    const AdminRun ok = runAdmin({QStringLiteral("import"), csv, QStringLiteral("--data-dir"), dir()});
    EXPECT_EQ(ok.code, 0) << ok.err.toStdString();
    EXPECT_EQ(ok.out.trimmed(), QStringLiteral("imported 1"));
}

// A damaged or tampered store is refused by the program's open and by dump,
// with the damage named; dump reads without writing a byte or a file.
TEST_F(Edges, DamagedOrTamperedStoresAreRefusedAndLeftAsTheyWere)
{
    // The source store is built straight through RecordStore, and each case then damages its own
    // copy of it.
    const QString src = path(QStringLiteral("src.kbt"));
    {
        RecordStore s;
        ASSERT_TRUE(s.create(src, ledgerFieldList()));
        ASSERT_TRUE(s.open(src, QStringLiteral("s"), true));
        ASSERT_TRUE(s.setPassword(ledgerPassword()));
        ASSERT_TRUE(s.beginBatch());
        // 400 records with long texts make the file span many 4096-byte pages, which the
        // zeroed-page case needs because it asserts more than 8.
        for (int i = 0; i < 400; ++i) {
            // The slots are indexed by field number minus one, so field numbers start at 1; slots
            // left unset stay empty optionals.
            std::vector<std::optional<Value>> v(size_t(lf::Count));
            v[lf::Name - 1] = Value::ofText(QStringLiteral("贷户%1").arg(i));
            v[lf::Address - 1] = Value::ofText(QStringLiteral("柳溪村%1组柳溪村柳溪村").arg(i));
            v[lf::Remark - 1] = Value::ofText(QStringLiteral("备注备注备注备注备注备注备注备注%1").arg(i));
            ASSERT_TRUE(s.appendRecord(v));
        }
        ASSERT_TRUE(s.commitBatch());
    }
    struct Case {
        const char *what;
        std::function<void(const QString &main)> damage;
        const char *openSays;  // nullptr: the open itself succeeds, the check refuses
        bool startUpSees = true;  // false: only the full check sees it
    };
    const Case cases[] = {
        {"a zeroed page",
         [](const QString &main) {
             QFile f(main);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             // 4096-byte pages are assumed. For example, a 40-page file has page 20 zeroed at
             // offset 81920.
             const qint64 pages = f.size() / 4096;
             ASSERT_GT(pages, 8);
             f.seek((pages / 2) * 4096);
             f.write(QByteArray(4096, '\0'));
         },
         nullptr},
        {"duplicate record numbers",
         [](const QString &main) {
             // Dropping the UNIQUE clause and its automatic index from the schema is what allows
             // two rows to carry the same number.
             ASSERT_TRUE(sql(main, "PRAGMA writable_schema=ON;"
                                   "UPDATE sqlite_schema SET sql = replace(sql, 'no INTEGER NOT NULL UNIQUE', "
                                   "'no INTEGER NOT NULL') WHERE name = 'hsb_records';"
                                   "DELETE FROM sqlite_schema WHERE name = 'sqlite_autoindex_hsb_records_1';"));
             // Number 4 becomes 3 and then 5 becomes 4, which leaves two rows numbered 3 and no
             // row numbered 5. VACUUM then rebuilds the file with these rows.
             ASSERT_TRUE(sql(main, "UPDATE hsb_records SET no = 3 WHERE no = 4; UPDATE hsb_records SET no = 4 WHERE no = 5;"
                                   "VACUUM;"));
         },
         "record numbers"},
        {"a row missing from the record-number index",
         [](const QString &main) { ASSERT_TRUE(hsb::test::addRowBehindTheIndex(main)); }, nullptr},
        {"index entries pointing at the wrong records",
         [](const QString &main) { ASSERT_TRUE(hsb::test::swapNumbersBehindTheIndex(main)); }, nullptr, false},
        {"a write-ahead-log file", [](const QString &main) { ASSERT_TRUE(sql(main, "PRAGMA journal_mode=WAL;")); },
         "not a store"},
        {"an absurd password iteration count",
         [](const QString &main) { ASSERT_TRUE(sql(main, "UPDATE hsb_meta SET value = 2147483647 WHERE key = 'iterations';")); },
         "damaged"},
    };
    // Numbers the case folders, so each damaged copy sits in a folder of its own with its
    // companion.
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = tmp.filePath(QStringLiteral("case%1").arg(++n));
        QDir().mkpath(folder);
        const QString main = QDir(folder).filePath(QStringLiteral("hszb.kbt"));
        // The companion is copied as well, so only the damage applied next separates the copy from
        // the sound store.
        ASSERT_TRUE(QFile::copy(src, main));
        ASSERT_TRUE(QFile::copy(RecordStore::companionPath(src), RecordStore::companionPath(main)));
        c.damage(main);
        // The snapshot is taken after the damage, so it shows whether dump itself writes anything.
        const QStringList files = entries(folder);
        const QByteArray bytes = readAll(main);

        // Only for the WAL case: the static probes must refuse the file too, and not just a full
        // open.
        if (std::string(c.what) == "a write-ahead-log file") {
            EXPECT_FALSE(RecordStore::isStoreFile(main));
            EXPECT_FALSE(RecordStore::isPasswordProtected(main));
        }
        RecordStore s;
        const bool opened = s.open(main, QStringLiteral("hszb"), true, ledgerPassword());
        if (c.openSays) {
            EXPECT_FALSE(opened);
            EXPECT_TRUE(s.lastErrorText().contains(QString::fromUtf8(c.openSays))) << s.lastErrorText().toStdString();
        } else {
            ASSERT_TRUE(opened);
            // The quick check at start-up catches every case but the index swap, which only
            // checkWhole finds.
            EXPECT_EQ(s.checkIntact(), !c.startUpSees);
            EXPECT_FALSE(s.checkWhole());
            EXPECT_TRUE(s.lastErrorText().contains(QStringLiteral("damaged")));
        }
        s.closeAll();

        // The time limit matters for the huge iteration count, where running the key derivation in
        // full would not end within 10 seconds.
        QElapsedTimer t;
        t.start();
        const AdminRun r = runAdmin({QStringLiteral("dump"), main});
        EXPECT_LT(t.elapsed(), 10000);
        EXPECT_EQ(r.code, 1);
        // A refused store must show no record, not even those before the damage.
        EXPECT_FALSE(r.out.contains(QStringLiteral("贷户"))) << "no record is shown";
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.openSays ? c.openSays : "damaged"))) << r.err.toStdString();
        // Dump must leave no new file and no changed byte, even on a damaged store.
        EXPECT_EQ(entries(folder), files);
        EXPECT_EQ(readAll(main), bytes);
    }
    // The sound store dumps every record, and dump leaves it as it was.
    const QByteArray bytes = readAll(src);
    const QStringList files = entries(dir());
    const AdminRun r = runAdmin({QStringLiteral("dump"), src});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("贷户399")));
    EXPECT_EQ(readAll(src), bytes);
    EXPECT_EQ(entries(dir()), files);
}

// A ledger with a write cut short (a hot journal beside it) dumps as its
// last committed state, and its files stay byte for byte as they were.
TEST_F(Edges, DumpShowsTheLastCommitOfAStoreWithAWriteCutShort)
{
    ASSERT_EQ(runAdmin({QStringLiteral("init"), QStringLiteral("--data-dir"), dir()}).code, 0);
    writeAll(tmp.filePath(QStringLiteral("in.csv")), "名,金\n张三,100\n李四,200\n");
    ASSERT_EQ(runAdmin({QStringLiteral("import"), tmp.filePath(QStringLiteral("in.csv")), QStringLiteral("--data-dir"), dir()}).code, 0);
    // The dump of the two committed rows is the state that the crashed copy must still show.
    const AdminRun committed = runAdmin({QStringLiteral("dump"), QStringLiteral("--data-dir"), dir(), QStringLiteral("hszb.kbt")});
    ASSERT_EQ(committed.code, 0) << committed.err.toStdString();

    // A write killed after it began to overwrite pages: the ledger file is
    // part new, its journal holds the old pages.
    const QString crashed = tmp.filePath(QStringLiteral("crashed"));
    QDir().mkpath(crashed);
    // The child opens the ledger with a one-page cache and runs a large change without committing
    // it. This pushes changed pages into the ledger file while the rollback journal keeps the old
    // ones, and the three files are copied in that state. _exit skips the exit handlers the child
    // inherits, so the copies stay as a crash would leave them.
    const pid_t pid = ::fork();
    if (pid == 0) {
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(path(QStringLiteral("hszb.kbt"))).constData(), &db);
        sqlite3_exec(db, "PRAGMA cache_size=1; BEGIN; UPDATE hsb_records SET del = 1; "
                         "INSERT INTO hsb_records(no) SELECT no + 1000 FROM hsb_records;", nullptr, nullptr, nullptr);
        for (const char *n : {"hszb.kbt", "hszb.kbt-journal", "hszb.edt"})
            QFile::copy(path(QString::fromLatin1(n)), QDir(crashed).filePath(QString::fromLatin1(n)));
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const QString main = QDir(crashed).filePath(QStringLiteral("hszb.kbt"));
    // The child's SQLite calls are unchecked; this journal size check confirms that a write was
    // under way when the files were copied.
    ASSERT_GT(QFileInfo(main + QStringLiteral("-journal")).size(), 0);
    const QStringList files = entries(crashed);
    const QByteArray bytes = readAll(main), journal = readAll(main + QStringLiteral("-journal"));

    // Dump must read through the hot journal to the committed rows, report the write as cut short,
    // and leave both the ledger and the journal untouched instead of rolling back in place.
    const AdminRun r = runAdmin({QStringLiteral("dump"), main});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, committed.out);
    EXPECT_TRUE(r.err.contains(QStringLiteral("cut short"))) << r.err.toStdString();
    EXPECT_EQ(entries(crashed), files);
    EXPECT_EQ(readAll(main), bytes);
    EXPECT_EQ(readAll(main + QStringLiteral("-journal")), journal);
}

// A packed block is the header and exactly one stream of n bytes; inputs
// that are no regular file are refused before they are read.
TEST_F(Edges, ByteFormatsTakeOnlyWellFormedFiniteInputs)
{
    // The bare 8-byte header; the case names read it as a header of length 0.
    const QByteArray header0 = QByteArray::fromHex("0D0F3E0300000000");
    // packBlock output without its first 8 bytes, that is, just the stream for "payload".
    const QByteArray someStream = packBlock(QByteArray("payload")).mid(8);
    const QByteArray good = packBlock(QByteArray("payload"));
    struct Case {
        const char *what;
        QByteArray block;
    };
    const Case bad[] = {
        {"length 0 with a stream", header0 + someStream},
        {"length 0 with one stray byte", header0 + QByteArray(1, 'x')},
        {"a stream with bytes after its end", good + QByteArray("junk")},
        {"a length that does not match", QByteArray::fromHex("0D0F3E0308000000") + someStream},
    };
    const QString out = path(QStringLiteral("out"));
    for (const Case &c : bad) {
        SCOPED_TRACE(c.what);
        // Each bad block is refused both by the library call and by the unpack command, and the
        // command must not create an output file.
        EXPECT_FALSE(unpackBlock(c.block).has_value());
        const QString in = path(QStringLiteral("in"));
        writeAll(in, c.block);
        EXPECT_EQ(runAdmin({QStringLiteral("unpack"), in, out}).code, 1);
        EXPECT_FALSE(QFile::exists(out));
    }
    EXPECT_EQ(unpackBlock(good), QByteArray("payload"));
    // A header with no stream is a valid block and unpacks to an empty array.
    EXPECT_EQ(unpackBlock(header0), QByteArray());

    // /dev/zero never ends, so each command must refuse it as not a regular file before reading,
    // or the test would hang.
    for (const char *command : {"pack", "unpack", "encipher", "decipher"}) {
        SCOPED_TRACE(command);
        const AdminRun r = runAdmin({QString::fromLatin1(command), QStringLiteral("/dev/zero"), out});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.contains(QStringLiteral("not a regular file"))) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(out));
    }
    ASSERT_EQ(runAdmin({QStringLiteral("init"), QStringLiteral("--data-dir"), dir()}).code, 0);
    // Import must refuse the endless input in the same way, before any parsing.
    const AdminRun r = runAdmin({QStringLiteral("import"), QStringLiteral("/dev/zero"), QStringLiteral("--data-dir"), dir()});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("not a regular file"))) << r.err.toStdString();
}

// init must make an existing folder 0700 and leave no group or other permission bits on any file
// it creates.
TEST_F(Edges, DataFolderAndItsFilesArePrivate)
{
    // A folder that is already there, readable by everyone, is made private too.
    const QString folder = tmp.filePath(QStringLiteral("office"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The folder is set to 0755 explicitly, so the test does not depend on the umask.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    ASSERT_EQ(runAdmin({QStringLiteral("init"), QStringLiteral("--data-dir"), folder}).code, 0);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    for (const QString &name : entries(folder)) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_EQ(::stat(QFile::encodeName(QDir(folder).filePath(name)).constData(), &st), 0);
        // Only the group and other bits are checked; the owner's bits may be anything.
        EXPECT_EQ(st.st_mode & 0077, 0u);
    }
    EXPECT_TRUE(entries(folder).contains(QStringLiteral("hszb.kbt")));
}

TEST_F(Edges, PasswordPieceIsSaltedSlowAndReadsTheOlderForm)
{
    // The same password gives two different pieces, so each piece must carry its own salt.
    const QString a = passwordPiece(QStringLiteral("123456")), b = passwordPiece(QStringLiteral("123456"));
    EXPECT_NE(a, b);  // salted
    // The piece has to fit in 40 UTF-8 bytes.
    EXPECT_LE(a.toUtf8().size(), 40);  // fits the header record's address field
    EXPECT_TRUE(pieceMatches(a, QStringLiteral("123456")));
    EXPECT_TRUE(pieceMatches(b, QStringLiteral("123456")));
    EXPECT_FALSE(pieceMatches(a, QStringLiteral("123457")));
    // An empty password must not match a piece made from a real one.
    EXPECT_FALSE(pieceMatches(a, QString()));
    EXPECT_FALSE(pieceNeedsUpgrade(a));
    // An empty piece matches any password, and an empty password yields an empty piece.
    EXPECT_TRUE(pieceMatches(QString(), QStringLiteral("anything")));
    EXPECT_TRUE(passwordPiece(QString()).isEmpty());
    // The unsalted piece an existing ledger holds: the first 20 hex digits
    // of HMAC-SHA256 keyed with the ledger password. Still read, and marked
    // for writing again.
    const QByteArray key = ledgerPassword().toUtf8(), msg = QByteArrayLiteral("123456");
    // This rebuilds the older unsalted form by hand: HMAC-SHA256 keyed with the ledger password
    // over "123456", keeping the first 20 hex digits, which is 10 bytes of the digest.
    hmac_sha256_ctx ctx;
    hmac_sha256_set_key(&ctx, size_t(key.size()), reinterpret_cast<const uint8_t *>(key.constData()));
    hmac_sha256_update(&ctx, size_t(msg.size()), reinterpret_cast<const uint8_t *>(msg.constData()));
    QByteArray mac(SHA256_DIGEST_SIZE, '\0');
    hmac_sha256_digest(&ctx, SHA256_DIGEST_SIZE, reinterpret_cast<uint8_t *>(mac.data()));
    const QString legacy = QString::fromLatin1(mac.toHex().left(20));
    EXPECT_TRUE(pieceMatches(legacy, QStringLiteral("123456")));
    EXPECT_FALSE(pieceMatches(legacy, QStringLiteral("654321")));
    // A piece in the older form still matches, but it is flagged so that it is written again in
    // the salted form.
    EXPECT_TRUE(pieceNeedsUpgrade(legacy));
}
