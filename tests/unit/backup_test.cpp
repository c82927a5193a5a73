// Backup bundles: writing, their layout, checking, restoring; restore to a
// day copy; the new-year carry-over; the removable-drive lookup.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>

#include "adminrun.h"
#include "core/instancelock.h"
#include "app/login.h"
#include "core/keys.h"
#include "safety/backup.h"
#include "safety/bundle.h"
#include "safety/carryover.h"
#include "safety/drivefinder.h"
#include "core/filecipher.h"
#include "safety/fileswap.h"
#include "safety/packedblock.h"
#include "safetyfixture.h"

using namespace hsb;
using test::AdminRun;
using test::runAdmin;
using namespace hsb::test;

namespace {

// Pins every backup to one fixed timestamp, so the bundle name written to the drive can be
// predicted exactly, as the first test checks.
DateTime now() { return makeDateTime(2026, 12, 13, 9, 5, 30); }

// Each test gets three fresh folders under one temporary directory: a data folder with five loans,
// a second data folder with two loans under another organisation name, and an empty folder that
// plays the removable drive.
class Backup : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString data, drive, other;

    void SetUp() override
    {
        // All three paths sit under tmp, so they are removed when the fixture's QTemporaryDir goes
        // out of scope.
        data = tmp.filePath(QStringLiteral("data"));
        drive = tmp.filePath(QStringLiteral("stick"));
        other = tmp.filePath(QStringLiteral("other"));
        for (const QString &d : {data, drive, other})
            QDir().mkpath(d);
        auto loans = someLoans(5);
        // Gives the second loan a 3000-byte random photo, so the ledger carries binary data that
        // the packer cannot shrink much.
        loans[1].photo = randomBytes(3000, 7);
        ASSERT_TRUE(makeDataFolder(data, loans));
        // The other folder has its own records and journal, so a restore into it can be told apart
        // from what was there before.
        ASSERT_TRUE(makeDataFolder(other, someLoans(2, 50.0), QStringLiteral("西岭信用社")));
    }

    // Writes a bundle with an empty drive path, which leaves it in the data folder as U盘备份.bf, and
    // returns its bytes; a failed write is reported with its problem text but still returns
    // whatever fileBytes reads.
    QByteArray backupBytes()
    {
        const BackupOutcome out = writeBackup(data, now(), QString());
        EXPECT_TRUE(out.written) << out.problem.toStdString();
        return fileBytes(out.bundlePath);
    }
};

// Progress never goes back and ends at 100.
struct ProgressLog {
    // Every percent passed to the callback, in call order.
    std::vector<int> percents;
    // Stage names with consecutive repeats collapsed, so a stage reported at many percents counts
    // once.
    QStringList stages;
    // The returned lambda captures this, so the ProgressLog must outlive any call that uses the
    // callback.
    Progress callback()
    {
        return [this](int p, const QString &s) {
            percents.push_back(p);
            if (stages.isEmpty() || stages.last() != s)
                stages << s;
        };
    }
    // Requires at least one report, percents that never decrease, a final report of exactly 100,
    // and at least four distinct stage runs.
    void expectWhole() const
    {
        ASSERT_FALSE(percents.empty());
        EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
        EXPECT_EQ(percents.back(), 100);
        EXPECT_GE(stages.size(), 4);
    }
};

TEST_F(Backup, BundleGoesToTheDriveAndRestoresElsewhereExactly)
{
    ProgressLog backupProgress, restoreProgress;
    // Passing the drive folder makes writeBackup both write the bundle and move it there; moved is
    // only checked together with written.
    const BackupOutcome out = writeBackup(data, now(), drive, backupProgress.callback());
    backupProgress.expectWhole();
    ASSERT_TRUE(out.written && out.moved) << out.problem.toStdString();
    // The drive copy's name is built from the fixed timestamp down to the second.
    EXPECT_EQ(out.drivePath, QDir(drive).filePath(QStringLiteral("U盘备份2026年12月13日9时5分30秒.bf")));
    // After a successful move, no bundle is left behind in the data folder.
    EXPECT_FALSE(QFile::exists(dataPath(data, QStringLiteral("U盘备份.bf"))));
    EXPECT_EQ(QDir(drive).entryList(QDir::Files), QStringList{QStringLiteral("U盘备份2026年12月13日9时5分30秒.bf")});
    // hszb1.kbt and hszb1.edt are the working copy of the ledger used while building the bundle;
    // both must be gone afterwards.
    EXPECT_FALSE(QFile::exists(dataPath(data, QStringLiteral("hszb1.kbt"))));
    EXPECT_FALSE(QFile::exists(dataPath(data, QStringLiteral("hszb1.edt"))));
    // The live ledger kept its password.
    EXPECT_TRUE(RecordStore::isPasswordProtected(dataPath(data, QStringLiteral("hszb.kbt"))));

    // Restores into the other folder from the drive copy's bytes, not from the data folder, so the
    // test covers the whole round trip.
    const BundleCheck c = restoreBundle(other, fileBytes(out.drivePath), restoreProgress.callback());
    ASSERT_TRUE(c.usable) << c.problem.toStdString();
    restoreProgress.expectWhole();
    // The bundle written by writeBackup holds the ledger enciphered with the file key, as the
    // layout test below takes apart.
    EXPECT_EQ(c.ledgerForm, LedgerForm::Enciphered);
    // Six records: the five loans plus the header record that the date-restore tests read at
    // record 1.
    EXPECT_EQ(c.records, 6);
    // The settings pair and both ini files must come back byte for byte.
    for (const char *name : {"daik.kbt", "daik.edt", "pz.ini", "peizi.ini"})
        EXPECT_EQ(fileBytes(dataPath(other, QString::fromLatin1(name))), fileBytes(dataPath(data, QString::fromLatin1(name))))
            << name;
    EXPECT_EQ(folderRecords(other), folderRecords(data));
    EXPECT_EQ(folderRecords(other).size(), 6);
    // The restored ledger carries a password even though the bundle held it without one.
    EXPECT_TRUE(RecordStore::isPasswordProtected(dataPath(other, QStringLiteral("hszb.kbt"))));
    // The journal is not part of a bundle; no staging is left behind.
    EXPECT_EQ(fileBytes(dataPath(other, QStringLiteral("liushui.txt"))), QByteArray("journal of 西岭信用社\r\n"));
    EXPECT_FALSE(QFileInfo::exists(FileSwap::stagingDir(other)));
}

TEST_F(Backup, LayoutIsSixPackedBlocksWithSeparatorsAndTheLedgerEnciphered)
{
    // Without pz.ini, the fifth piece should be an empty file rather than a missing piece.
    QFile::remove(dataPath(data, QStringLiteral("pz.ini")));
    const QByteArray bundle = backupBytes();
    // at walks the bundle from one piece to the next.
    qsizetype at = 0;
    QByteArray pieces[6];
    for (int i = 0; i < 6; ++i) {
        // Every piece starts with the same four bytes.
        ASSERT_EQ(bundle.mid(at, 4), QByteArray::fromHex("0d0f3e03")) << "piece " << i + 1;
        // Finds the separator that ends this piece by searching from the piece's start; the test
        // after this one covers a separator that turns up inside a piece.
        const qsizetype sep = bundle.indexOf("kbttbk", at);
        ASSERT_GT(sep, at);
        const auto piece = unpackBlock(bundle.mid(at, sep - at));
        ASSERT_TRUE(piece) << "piece " << i + 1;
        // Written in steps, yet the very bytes of one-shot packing.
        EXPECT_EQ(bundle.mid(at, sep - at), packBlock(*piece)) << "piece " << i + 1;
        pieces[i] = *piece;
        // Skips the six-byte separator to the start of the next piece.
        at = sep + 6;
    }
    // The sixth separator ends the file exactly, with no trailing bytes.
    EXPECT_EQ(at, bundle.size());
    // Piece order: settings pair, enciphered ledger pair, pz.ini, peizi.ini.
    EXPECT_EQ(pieces[0], fileBytes(dataPath(data, QStringLiteral("daik.kbt"))));
    EXPECT_EQ(pieces[1], fileBytes(dataPath(data, QStringLiteral("daik.edt"))));
    EXPECT_TRUE(pieces[4].isEmpty());  // the missing pz.ini
    EXPECT_EQ(pieces[5], fileBytes(dataPath(data, QStringLiteral("peizi.ini"))));

    // Pieces 3 and 4 decipher with the file key to the ledger pair, without
    // its password.
    const auto kbt = decipherWhole(pieces[2], fileKey());
    const auto edt = decipherWhole(pieces[3], fileKey());
    ASSERT_TRUE(kbt && edt);
    // The enciphered ledger is a whole number of 8-byte blocks.
    EXPECT_EQ(pieces[2].size() % 8, 0);
    // Its size is the plain size plus four bytes, rounded up to a multiple of 8: a 1000-byte
    // ledger gives 1004, which rounds up to 1008.
    EXPECT_EQ(pieces[2].size(), (kbt->size() + 4 + 7) / 8 * 8);
    // Writes the deciphered pair side by side so RecordStore can open them as one store and read
    // their records.
    const QString plain = tmp.filePath(QStringLiteral("plain.kbt"));
    writeFileBytes(plain, *kbt);
    writeFileBytes(RecordStore::companionPath(plain), *edt);
    EXPECT_FALSE(RecordStore::isPasswordProtected(plain));
    EXPECT_EQ(ledgerRecords(plain), folderRecords(data));
}

TEST_F(Backup, PieceThatHoldsTheSeparatorByChanceStillSplits)
{
    // A photo whose encipherment carries "kbttbk" at block boundaries: blocks
    // that decipher to it, spread over every alignment, inside random bytes
    // (which the packer stores as they are).
    uint8_t key[8] = {};
    // Folds the UTF-8 bytes of the file key into eight bytes by XOR, byte i going to position i %
    // 8.
    const QByteArray k = fileKey().toUtf8();
    for (qsizetype i = 0; i < k.size(); ++i)
        key[i % 8] ^= uint8_t(k[i]);
    // 96 KiB of random bytes, which the packer stores as they are.
    QByteArray photo = randomBytes(96 * 1024, 11);
    // Plants one block every 512 bytes; with 98304 bytes the loop runs for n from 0 to 191, that
    // is 192 blocks.
    for (int n = 0; n * 512 + 16 < photo.size(); ++n) {
        // Each block is the six-byte separator followed by two random bytes seeded by n, so the
        // blocks differ.
        QByteArray block = QByteArray("kbttbk") + randomBytes(2, quint32(n));
        detail::desEcb(key, false, reinterpret_cast<uint8_t *>(block.data()), 8);
        // The offset n * 512 + n % 8 moves each block by one more byte than the last, so every
        // offset from 0 to 7 within an 8-byte block is used; n = 3 puts its block at 1539.
        photo.replace(n * 512 + n % 8, 8, block);
    }
    // A sixth loan carrying the prepared photo goes into the ledger before the bundle is written.
    ASSERT_TRUE(addLoans(data, {{QStringLiteral("赵六"), 77.0, 0, 0, photo, {}}}));
    const QByteArray bundle = backupBytes();
    // More than six separators means at least one sits inside a piece, so the split cannot simply
    // cut at every match.
    ASSERT_GT(bundle.count("kbttbk"), 6) << "the fixture must put the separator inside a piece";

    const BundleCheck c = restoreBundle(other, bundle);
    ASSERT_TRUE(c.usable) << c.problem.toStdString();
    EXPECT_EQ(folderRecords(other), folderRecords(data));
}

TEST_F(Backup, DamagedOrForeignBundlesChangeNothing)
{
    // Builds a list of damaged bundles from one good one; every entry must be refused by both
    // restore and check.
    const QByteArray good = backupBytes();
    std::vector<std::pair<std::string, QByteArray>> bad;
    // Cut points range from empty input to one byte short of the whole.
    for (qsizetype cut : {qsizetype(0), qsizetype(7), good.size() / 3, good.size() / 2, good.size() - 7, good.size() - 1})
        bad.push_back({"truncated at " + std::to_string(cut), good.left(cut)});
    for (qsizetype pos : {qsizetype(5), qsizetype(20), good.size() / 4, good.size() / 2, good.size() * 3 / 4, good.size() - 10}) {
        QByteArray flipped = good;
        // XOR with 0x10 flips one bit of a single byte, at six spread-out positions.
        flipped[pos] = char(flipped[pos] ^ 0x10);
        bad.push_back({"bit flipped at " + std::to_string(pos), flipped});
    }
    // One extra byte after the last separator.
    bad.push_back({"trailing bytes", good + "x"});
    bad.push_back({"junk", randomBytes(5000, 3)});
    // The ledger enciphered with another key.
    auto split = splitBundle(good);
    ASSERT_TRUE(split);
    BundleContents foreign = split->contents;
    for (int i : {2, 3})
        foreign[size_t(i)] = encipherWhole(*decipherWhole(foreign[size_t(i)], fileKey()), QStringLiteral("1357"));
    bad.push_back({"foreign key", buildBundle(foreign)});
    // A ledger protected with another password.
    {
        QTemporaryDir t;
        const QString f = t.filePath(QStringLiteral("x.kbt"));
        // Rebuilds the ledger pair from the bundle in a private folder so a password can be set on
        // it without touching the data folder.
        writeFileBytes(f, *decipherWhole(split->contents[2], fileKey()));
        writeFileBytes(RecordStore::companionPath(f), *decipherWhole(split->contents[3], fileKey()));
        RecordStore st;
        ASSERT_TRUE(st.open(f, QStringLiteral("x")));
        // Gives the copy a password other than the one the data folder's ledger carries.
        ASSERT_TRUE(st.setPassword(QStringLiteral("7654321")));
        st.closeAll();
        BundleContents c = split->contents;
        c[2] = fileBytes(f);
        c[3] = fileBytes(RecordStore::companionPath(f));
        bad.push_back({"other password", buildBundle(c)});
    }

    // A snapshot of the other folder's files, compared after every refused attempt.
    const auto before = folderFiles(other);
    for (const auto &[what, bytes] : bad) {
        const BundleCheck c = restoreBundle(other, bytes);
        EXPECT_FALSE(c.usable) << what;
        EXPECT_FALSE(checkBundle(bytes).usable) << what;
        // A refused bundle must leave the target folder exactly as it was.
        EXPECT_EQ(folderFiles(other), before) << what;
    }
}

// Bundles whose stores are damaged in ways only the full check sees, or
// that lack the fields the program relies on: refused by verify and
// restore, the data folder left byte for byte, nothing left beside it.
TEST_F(Backup, StagedStoresMustPassTheFullCheckAndHaveTheirFields)
{
    // Each case replaces one store pair in a good bundle with a pair that breaks the full check or
    // lacks fields.
    auto split = splitBundle(backupBytes());
    ASSERT_TRUE(split);
    QTemporaryDir t;
    // A store pair made by `make` in a folder of its own, as two pieces.
    auto pieces = [&t](const char *name, const std::function<void(const QString &)> &make) {
        const QString f = t.filePath(QString::fromLatin1(name));
        make(f);
        return std::pair{fileBytes(f), fileBytes(RecordStore::companionPath(f))};
    };
    // Writes the bundle's ledger, deciphered with the file key, as a plain store pair.
    auto ledgerCopy = [&](const QString &f) {
        writeFileBytes(f, *decipherWhole(split->contents[2], fileKey()));
        writeFileBytes(RecordStore::companionPath(f), *decipherWhole(split->contents[3], fileKey()));
    };
    // The settings pieces are not enciphered, so they are written as they are.
    auto settingsCopy = [&](const QString &f) {
        writeFileBytes(f, split->contents[0]);
        writeFileBytes(RecordStore::companionPath(f), split->contents[1]);
    };
    // Returns a maker that creates a fresh store with the given fields, opens it and adds one
    // blank record.
    auto storeWith = [](const FieldList &fields) {
        return [fields](const QString &f) {
            RecordStore st;
            ASSERT_TRUE(st.create(f, fields));
            ASSERT_TRUE(st.open(f, QStringLiteral("x")));
            ASSERT_TRUE(st.addBlank());
            st.closeAll();
        };
    };
    // The first 30 fields of the ledger's field list; the verify output elsewhere reports 46 for a
    // full ledger.
    const FieldList ledger30(ledgerFieldList().begin(), ledgerFieldList().begin() + 30);
    const struct {
        const char *what;
        int first;  // the piece replaced, and the one after it
        std::pair<QByteArray, QByteArray> bytes;
        const char *problem;
    } cases[] = {
        {"a ledger row missing from the record-number index", 2,
         pieces("a.kbt", [&](const QString &f) { ledgerCopy(f); ASSERT_TRUE(addRowBehindTheIndex(f)); }),
         "the ledger is damaged"},
        {"a settings row missing from the record-number index", 0,
         pieces("b.kbt", [&](const QString &f) { settingsCopy(f); ASSERT_TRUE(addRowBehindTheIndex(f)); }),
         "the settings file is damaged"},
        {"a ledger of 30 fields", 2, pieces("c.kbt", storeWith(ledger30)), "the ledger lacks the field"},
        {"a settings store of other fields", 0, pieces("d.kbt", storeWith({{QStringLiteral("x"), FieldType::Text, 8}})),
         "the settings file lacks the field"},
    };
    // Both the file contents and the entry list are snapshotted, the latter with hidden entries,
    // so a leftover staging folder or stray file would show up.
    const auto before = folderFiles(other);
    const QStringList entriesBefore = QDir(other).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        BundleContents contents = split->contents;
        // A case with first set to 2 replaces both ledger pieces; one with first set to 0 replaces
        // both settings pieces.
        contents[size_t(c.first)] = c.bytes.first;
        contents[size_t(c.first + 1)] = c.bytes.second;
        const QByteArray bundle = buildBundle(contents);
        const BundleCheck check = checkBundle(bundle);
        EXPECT_FALSE(check.usable);
        // The problem text must start with the case's phrase, which separates damage from missing
        // fields and the ledger from the settings.
        EXPECT_TRUE(check.problem.startsWith(QString::fromLatin1(c.problem))) << check.problem.toStdString();
        EXPECT_FALSE(restoreBundle(other, bundle).usable);
        EXPECT_EQ(folderFiles(other), before);
        EXPECT_EQ(QDir(other).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), entriesBefore);
    }
}

// A ledger that fails the full check gives no bundle: nothing in the data
// folder, nothing on the drive, and no working copy left behind.
TEST_F(Backup, DamagedLedgerGivesNoBundle)
{
    // Damages the live ledger in a way that only the full check finds.
    ASSERT_TRUE(addRowBehindTheIndex(dataPath(data, QStringLiteral("hszb.kbt"))));
    const auto before = folderFiles(data);
    // The drive is given, so the test also covers that nothing reaches the drive when the bundle
    // is refused.
    const BackupOutcome out = writeBackup(data, now(), drive);
    EXPECT_FALSE(out.written);
    EXPECT_TRUE(out.ledgerDamaged);
    EXPECT_TRUE(out.problem.startsWith(QStringLiteral("the ledger is damaged"))) << out.problem.toStdString();
    EXPECT_EQ(folderFiles(data), before);
    EXPECT_TRUE(QDir(drive).isEmpty());
}

// Links standing where the program creates, replaces or removes files are
// removed themselves; what they point at stays as it was.
TEST_F(Backup, LinksInTheDataFolderAreNeverFollowed)
{
    const QString outside = tmp.filePath(QStringLiteral("outside"));
    QDir().mkpath(outside);
    const QString precious = QDir(outside).filePath(QStringLiteral("precious.txt"));
    // Takes a bundle before any link is planted, so the restore cases have bytes to restore.
    const QByteArray bundle = backupBytes();
    // Removes that bundle so each case starts from a data folder with no bundle in it.
    QFile::remove(dataPath(data, QStringLiteral("U盘备份.bf")));
    const struct {
        const char *what;
        // The name is relative to the data folder and is where the program creates, replaces or
        // removes something.
        const char *link;  // in the data folder
        // Staging links point at the outside folder; the others point at the precious file itself.
        bool toFolder;
        std::function<void()> run;
    } cases[] = {
        {"staging folder, restore", ".hsb-swap", true, [&] { EXPECT_TRUE(restoreBundle(data, bundle).usable); }},
        {"staging folder, start-up", ".hsb-swap", true, [&] { recoverFileSwap(data); }},
        {"staging folder, restore to a date", ".hsb-swap", true,
         [&] {
             // Sets up a day copy of the ledger pair so the restore to a date has something to put
             // back.
             const QString day = dataPath(data, QStringLiteral("2026年12月1日"));
             QDir().mkpath(day);
             for (const char *n : {"hszb.kbt", "hszb.edt"})
                 QFile::copy(dataPath(data, QString::fromLatin1(n)), QDir(day).filePath(QString::fromLatin1(n)));
             EXPECT_EQ(restoreToDate(data, QStringLiteral("2026年12月1日")).result, DateRestore::Restored);
         }},
        {"new bundle", "U盘备份.bf.new", false, [&] { EXPECT_TRUE(writeBackup(data, now(), QString()).written); }},
        {"working copy", "hszb1.kbt", false, [&] { EXPECT_TRUE(writeBackup(data, now(), QString()).written); }},
        {"working copy's journal", "hszb1.kbt-journal", false,
         [&] { EXPECT_TRUE(writeBackup(data, now(), QString()).written); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Rewritten each time so every case starts from the same content.
        writeFileBytes(precious, "keep me");
        const QString link = dataPath(data, QString::fromUtf8(c.link));
        ASSERT_TRUE(QFile::link(c.toFolder ? outside : precious, link));
        c.run();
        EXPECT_EQ(fileBytes(precious), QByteArray("keep me"));
        // Nothing may be written into the outside folder through the link.
        EXPECT_EQ(QDir(outside).entryList(QDir::Files), QStringList{QStringLiteral("precious.txt")});
        EXPECT_FALSE(QFileInfo(link).isSymLink());
        // After each case a new backup must still be whole, and its bundle is then removed for the
        // next case.
        EXPECT_TRUE(checkBundle(backupBytes()).usable);
        QFile::remove(dataPath(data, QStringLiteral("U盘备份.bf")));
    }
}

TEST_F(Backup, PlainAndProtectedLedgerPiecesRestoreProtected)
{
    auto split = splitBundle(backupBytes());
    ASSERT_TRUE(split);
    BundleContents plain = split->contents;
    // Deciphers the ledger pieces so the bundle holds a plain ledger.
    for (int i : {2, 3})
        plain[size_t(i)] = *decipherWhole(plain[size_t(i)], fileKey());
    BundleContents prot = split->contents;
    // Places the live, password-protected ledger files directly in the bundle.
    prot[2] = fileBytes(dataPath(data, QStringLiteral("hszb.kbt")));
    prot[3] = fileBytes(dataPath(data, QStringLiteral("hszb.edt")));

    for (const auto &[contents, form] : {std::pair{plain, LedgerForm::Plain}, std::pair{prot, LedgerForm::Protected}}) {
        const BundleCheck c = restoreBundle(other, buildBundle(contents));
        ASSERT_TRUE(c.usable) << c.problem.toStdString();
        EXPECT_EQ(c.ledgerForm, form);
        // Each of the two forms comes back as a password-protected ledger.
        EXPECT_TRUE(RecordStore::isPasswordProtected(dataPath(other, QStringLiteral("hszb.kbt"))));
        EXPECT_EQ(folderRecords(other), folderRecords(data));
    }
}

TEST_F(Backup, WithoutADriveOrWithAFailingOneTheBundleStaysInTheDataFolder)
{
    // No drive, a drive path that does not exist, and a drive path that is a file: in each case
    // the bundle stays in the data folder.
    for (const QString &d : {QString(), tmp.filePath(QStringLiteral("unplugged")), dataPath(data, QStringLiteral("pz.ini"))}) {
        const BackupOutcome out = writeBackup(data, now(), d);
        EXPECT_TRUE(out.written);
        EXPECT_FALSE(out.moved);
        EXPECT_EQ(out.bundlePath, dataPath(data, QStringLiteral("U盘备份.bf")));
        EXPECT_TRUE(checkBundle(fileBytes(out.bundlePath)).usable);
        // writeBackup must not create the missing drive folder.
        EXPECT_FALSE(QFileInfo::exists(tmp.filePath(QStringLiteral("unplugged"))));
    }
}

TEST_F(Backup, AdminToolBacksUpVerifiesAndRestores)
{
    const QString dd = QStringLiteral("--data-dir");
    // Runs the admin tool's backup subcommand with the drive as target and the fixture's data
    // folder.
    AdminRun r = runAdmin({QStringLiteral("backup"), QStringLiteral("--to"), drive, dd, data});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList written = QDir(drive).entryList(QDir::Files);
    ASSERT_EQ(written.size(), 1);
    // The exact name depends on the clock, so only its prefix and extension are checked.
    EXPECT_TRUE(written[0].startsWith(QStringLiteral("U盘备份")) && written[0].endsWith(QStringLiteral(".bf")));
    const QString bundle = QDir(drive).filePath(written[0]);

    r = runAdmin({QStringLiteral("verify"), bundle});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    const QJsonObject v = r.json();
    EXPECT_TRUE(v.value(QStringLiteral("whole")).toBool());
    // loans counts the five loans, without the header record.
    EXPECT_EQ(v.value(QStringLiteral("loans")).toInt(), 5);
    EXPECT_EQ(v.value(QStringLiteral("fields")).toInt(), 46);
    EXPECT_EQ(v.value(QStringLiteral("ledger")).toString(), QStringLiteral("enciphered"));
    const QJsonArray pieces = v.value(QStringLiteral("pieces")).toArray();
    ASSERT_EQ(pieces.size(), 6);
    // The fifth piece's reported size matches the pz.ini in the data folder.
    EXPECT_EQ(pieces[4].toObject().value(QStringLiteral("size")).toInt(), fileBytes(dataPath(data, QStringLiteral("pz.ini"))).size());

    const QString cut = tmp.filePath(QStringLiteral("cut.bf"));
    // The first 200 bytes of the bundle make a cut-short file for verify and restore.
    writeFileBytes(cut, fileBytes(bundle).left(200));
    r = runAdmin({QStringLiteral("verify"), cut});
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(r.json().value(QStringLiteral("whole")).toBool());

    // Refused while the program holds the folder; nothing changes.
    const auto before = folderFiles(other);
    {
        // Holds the other folder's instance lock for the duration of this block, as the running
        // program would.
        InstanceLock running(other);
        ASSERT_TRUE(running.acquired());
        r = runAdmin({QStringLiteral("restore"), bundle, dd, other});
        EXPECT_EQ(r.code, 1);
        r = runAdmin({QStringLiteral("backup"), QStringLiteral("--to"), drive, dd, other});
        EXPECT_EQ(r.code, 1);
    }
    r = runAdmin({QStringLiteral("restore"), cut, dd, other});
    EXPECT_EQ(r.code, 1);
    auto now = folderFiles(other);
    // The lock file that the held lock and the tool runs may leave behind is left out of the
    // comparison.
    now.remove(QStringLiteral(".hesuibu.lock"));
    EXPECT_EQ(now, before);

    r = runAdmin({QStringLiteral("restore"), bundle, dd, other});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(folderRecords(other), folderRecords(data));
    // Into a folder that does not exist yet.
    const QString fresh = tmp.filePath(QStringLiteral("fresh/data"));
    r = runAdmin({QStringLiteral("restore"), bundle, dd, fresh});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(folderRecords(fresh), folderRecords(data));
}

// verify says why a bundle whose ledger fails the full check is not whole,
// and restore refuses it with the data folder untouched.
TEST_F(Backup, AdminToolSaysWhyADamagedBundleIsNotWhole)
{
    auto split = splitBundle(backupBytes());
    ASSERT_TRUE(split);
    const QString f = tmp.filePath(QStringLiteral("x.kbt"));
    // The ledger pair is deciphered, damaged behind its index and put back into the bundle as
    // plain pieces.
    writeFileBytes(f, *decipherWhole(split->contents[2], fileKey()));
    writeFileBytes(RecordStore::companionPath(f), *decipherWhole(split->contents[3], fileKey()));
    ASSERT_TRUE(addRowBehindTheIndex(f));
    BundleContents c = split->contents;
    c[2] = fileBytes(f);
    c[3] = fileBytes(RecordStore::companionPath(f));
    const QString bundle = tmp.filePath(QStringLiteral("damaged.bf"));
    writeFileBytes(bundle, buildBundle(c));

    const AdminRun v = runAdmin({QStringLiteral("verify"), bundle});
    EXPECT_EQ(v.code, 1);
    // toBool(true) makes a missing whole key count as true, so the check fails unless the tool
    // writes false.
    EXPECT_FALSE(v.json().value(QStringLiteral("whole")).toBool(true));
    EXPECT_TRUE(v.json().value(QStringLiteral("problem")).toString().startsWith(QStringLiteral("the ledger is damaged")))
        << v.out.toStdString();
    const auto before = folderFiles(other);
    const AdminRun r = runAdmin({QStringLiteral("restore"), bundle, QStringLiteral("--data-dir"), other});
    EXPECT_EQ(r.code, 1);
    auto after = folderFiles(other);
    after.remove(QStringLiteral(".hesuibu.lock"));  // the tool's hold on the folder, as any run of the program
    EXPECT_EQ(after, before);
}

TEST(BundleFormat, PackingAndEncipheringInStepsGiveTheSameBytes)
{
    // One MiB, the step size the sizes below straddle.
    const qsizetype mib = 1 << 20;
    QByteArray text;
    // Builds three MiB of repetitive text that the packer can compress.
    while (text.size() < 3 * mib)
        text += QStringLiteral("贷户%1 还本金%2元\r\n").arg(text.size()).arg(text.size() % 977).toUtf8();
    // Sizes include zero, a single byte, one 8-byte block and its edge, and points just below, at
    // and above the 1 MiB step.
    for (qsizetype n : {qsizetype(0), qsizetype(1), qsizetype(7), qsizetype(8), mib - 1, mib, mib + 5, mib * 5 / 2}) {
        // Each size is tried with random bytes, stored as they are, and with text, which is
        // compressed.
        for (const QByteArray &data : {randomBytes(n, quint32(n)), text.left(n)}) {
            qint64 last = -1;
            EXPECT_EQ(packBlockInSteps(data, [&](qint64 done, qint64 total) {
                          // Each report must be past the one before and carry the full input size
                          // as total.
                          EXPECT_GT(done, last);
                          EXPECT_EQ(total, data.size());
                          last = done;
                      }),
                      packBlock(data))
                << n;
            // Empty input gives no report at all; otherwise the last report equals the whole size.
            EXPECT_EQ(last, n == 0 ? -1 : n);
            // The stepwise encipherer must give the same bytes as enciphering the whole buffer.
            EXPECT_EQ(encipherWholeInSteps(data, QStringLiteral("4816"), {}), encipherWhole(data, QStringLiteral("4816")))
                << n;
        }
    }
}

// Pieces of several 1 MiB steps, one holding the separator in its packed
// bytes (random data is stored, not compressed), go through the streaming
// writer and reader as the one-shot formats have them.
TEST(BundleFormat, PiecesOfSeveralStepsStreamAsTheOneShotFormats)
{
    const qsizetype mib = 1 << 20;
    BundleContents c;
    // About 2.5 MiB of text, so the settings piece needs several 1 MiB steps.
    while (c[0].size() < 5 * mib / 2)
        c[0] += QStringLiteral("贷户%1 柳溪村\r\n").arg(c[0].size()).toUtf8();
    // One MiB plus five random bytes, which the packer stores as they are.
    c[2] = randomBytes(mib + 5, 11);
    // Places the separator at offset 10, at mib - 3 so it crosses the 1 MiB boundary, and at mib,
    // right on it.
    for (qsizetype at : {qsizetype(10), mib - 3, mib})
        c[2].replace(at, 6, "kbttbk");
    // A one-byte piece; pieces 1 and 4 stay empty.
    c[3] = QByteArray("x");
    c[5] = randomBytes(3 * mib, 12);
    QByteArray expected;
    for (const QByteArray &piece : c)
        expected += packBlock(piece) + "kbttbk";
    const QByteArray bundle = buildBundle(c);
    ASSERT_EQ(bundle, expected);
    ASSERT_GT(bundle.count("kbttbk"), 6);

    auto split = splitBundle(bundle);
    ASSERT_TRUE(split);
    for (int i = 0; i < kBundlePieces; ++i) {
        EXPECT_EQ(split->contents[size_t(i)], c[size_t(i)]) << i;
        // packedSizes records each piece's packed length as it stood in the bundle.
        EXPECT_EQ(split->packedSizes[size_t(i)], packBlock(c[size_t(i)]).size()) << i;
    }
    // Cut short inside a stream, a byte too many, a damaged stream byte.
    EXPECT_FALSE(splitBundle(bundle.left(bundle.size() / 2)));
    EXPECT_FALSE(splitBundle(bundle + "k"));
    QByteArray damaged = bundle;
    // XOR with 0x40 flips one bit of byte 100, inside the first piece's stream.
    damaged[100] = char(damaged[100] ^ 0x40);
    EXPECT_FALSE(splitBundle(damaged));
}

TEST(BundleFormat, DecipheringInStepsAgreesWithTheWholeFile)
{
    const qsizetype mib = 1 << 20;
    // Runs decipherStream between two in-memory buffers and returns nothing when it refuses the
    // input.
    auto streamed = [](const QByteArray &file) -> std::optional<QByteArray> {
        // The const_cast is only there to give QBuffer a pointer; the buffer is opened read-only.
        QBuffer in(const_cast<QByteArray *>(&file));
        in.open(QIODevice::ReadOnly);
        QByteArray plain;
        QBuffer out(&plain);
        out.open(QIODevice::WriteOnly);
        if (!decipherStream(in, file.size(), out, QStringLiteral("4816")))
            return std::nullopt;
        return plain;
    };
    // With four bytes added before padding, mib - 4 fills exactly 1 MiB and mib - 3 goes one past
    // it; likewise 4 fills one 8-byte block and 5 needs two.
    for (qsizetype n : {qsizetype(1), qsizetype(4), qsizetype(5), mib - 4, mib - 3, mib + 5}) {
        const QByteArray data = randomBytes(n, quint32(n));
        const QByteArray file = encipherWhole(data, QStringLiteral("4816"));
        EXPECT_EQ(streamed(file), std::optional<QByteArray>(data)) << n;
    }
    // Files whose length fields do not fit are refused by both.
    const QByteArray good = encipherWhole(QByteArray("thirteen byte"), QStringLiteral("4816"));
    // Refused inputs: the last block dropped, 16 zero bytes added, one byte short of a whole
    // block, the wrong key, and an empty file.
    for (const QByteArray &bad : {good.left(good.size() - 8), good + QByteArray(16, '\0'), good.left(good.size() - 1),
                                  encipherWhole(QByteArray("thirteen byte"), QStringLiteral("1234")), QByteArray()}) {
        EXPECT_FALSE(decipherWhole(bad, QStringLiteral("4816")));
        EXPECT_FALSE(streamed(bad));
    }
}

TEST(BundleFormat, EmptyFilesGiveBareHeadersAndSeparators)
{
    // A bundle of six empty pieces.
    const QByteArray b = buildBundle({});
    // Each empty piece packs to the same eight bytes and is followed by the separator, so the
    // whole bundle is 6 × 14 = 84 bytes.
    EXPECT_EQ(b, QByteArray::fromHex("0d0f3e0300000000").append("kbttbk").repeated(6));
    auto s = splitBundle(b);
    ASSERT_TRUE(s);
    for (qsizetype n : s->packedSizes)
        EXPECT_EQ(n, 8);
    // Without its last separator the bundle is refused.
    EXPECT_FALSE(splitBundle(b.left(b.size() - 6)));
    // Twelve pieces are as much refused as five.
    EXPECT_FALSE(splitBundle(b + b));
}

TEST(FileSwapTest, ACutShortSwapIsFinishedAndAnUncommittedOneDropped)
{
    QTemporaryDir tmp;
    const QString d = tmp.path();
    // FileSwap keeps staged files in a folder inside the data folder and a marker file that lists
    // the names to be swapped in.
    const QString staging = FileSwap::stagingDir(d);
    for (const char *n : {"a.txt", "b.txt"})
        writeFileBytes(dataPath(d, QString::fromLatin1(n)), "old");
    // Cut short after the first of two renames.
    QDir().mkpath(staging);
    writeFileBytes(staging + QStringLiteral("/b.txt"), "new b");
    writeFileBytes(dataPath(d, QStringLiteral("a.txt")), "new a");
    // The marker lists both names, but only b.txt is still staged, as if the first rename was done
    // and the second was not.
    writeFileBytes(FileSwap::markerFile(d), "a.txt\nb.txt");
    // With the marker present, recovery moves what is still staged into place and then removes the
    // staging folder and the marker.
    recoverFileSwap(d);
    EXPECT_EQ(fileBytes(dataPath(d, QStringLiteral("a.txt"))), "new a");
    EXPECT_EQ(fileBytes(dataPath(d, QStringLiteral("b.txt"))), "new b");
    EXPECT_FALSE(QFileInfo::exists(staging));
    EXPECT_FALSE(QFileInfo::exists(FileSwap::markerFile(d)));

    // Staged but never committed: dropped.
    QDir().mkpath(staging);
    writeFileBytes(staging + QStringLiteral("/a.txt"), "newer");
    recoverFileSwap(d);
    // The uncommitted file is thrown away and a.txt keeps its earlier content.
    EXPECT_EQ(fileBytes(dataPath(d, QStringLiteral("a.txt"))), "new a");
    EXPECT_FALSE(QFileInfo::exists(staging));

    // A swap that cannot be finished (its target is a folder) blocks the
    // next one and keeps its staged files.
    QDir().mkpath(dataPath(d, QStringLiteral("c.txt/inside")));
    QDir().mkpath(staging);
    writeFileBytes(staging + QStringLiteral("/c.txt"), "c");
    writeFileBytes(FileSwap::markerFile(d), "c.txt");
    {
        FileSwap swap(d);
        // A FileSwap made while an unfinished swap is pending is not ready and refuses to stage or
        // commit.
        EXPECT_FALSE(swap.ready());
        EXPECT_FALSE(swap.stage(QStringLiteral("a.txt"), "x"));
        EXPECT_FALSE(swap.commit({QStringLiteral("a.txt")}));
    }
    // The staged file survives, so a later recovery can still finish the swap.
    EXPECT_EQ(fileBytes(staging + QStringLiteral("/c.txt")), "c");
    EXPECT_EQ(fileBytes(dataPath(d, QStringLiteral("a.txt"))), "new a");
}

// ---- restore to a date ----

void takeCopy(const QString &from, const QString &to)
{
    // QFile::copy does not overwrite an existing file, so takeCopy only fills in names that are
    // missing at the target.
    QDir().mkpath(to);
    for (const char *n : {"hszb.kbt", "hszb.edt", "liushui.txt"})
        QFile::copy(QDir(from).filePath(QString::fromLatin1(n)), QDir(to).filePath(QString::fromLatin1(n)));
}

TEST(DateRestore, PutsTheDayCopyBackFromEitherPlace)
{
    // The day copy sits either directly in the data folder or in a month subfolder named by the
    // month number.
    for (bool filed : {false, true}) {
        QTemporaryDir tmp;
        const QString data = tmp.filePath(QStringLiteral("data"));
        QDir().mkpath(data);
        ASSERT_TRUE(makeDataFolder(data, someLoans(3)));
        // The records and journal as they were when the day copy was taken.
        const QStringList dayStart = folderRecords(data);
        const QByteArray journal = fileBytes(dataPath(data, QStringLiteral("liushui.txt")));
        takeCopy(data, dataPath(data, filed ? QStringLiteral("12/2026年12月1日") : QStringLiteral("2026年12月1日")));
        // Adds two loans and a journal line after the copy, so a restore that did nothing would
        // show.
        ASSERT_TRUE(addLoans(data, someLoans(2, 9.0)));
        writeFileBytes(dataPath(data, QStringLiteral("liushui.txt")), journal + "later posting\r\n");
        ASSERT_NE(folderRecords(data), dayStart);

        const DateRestoreOutcome r = restoreToDate(data, QStringLiteral("2026年12月1日"));
        EXPECT_EQ(r.result, DateRestore::Restored) << filed;
        // fields reports the restored ledger's field count, 46 as in the full ledger.
        EXPECT_EQ(r.fields, 46);
        EXPECT_EQ(folderRecords(data), dayStart) << filed;
        // The journal is restored from the day copy along with the ledger.
        EXPECT_EQ(fileBytes(dataPath(data, QStringLiteral("liushui.txt"))), journal) << filed;
        EXPECT_TRUE(RecordStore::isPasswordProtected(dataPath(data, QStringLiteral("hszb.kbt"))));
    }
}

// The settings file keeps today's password; the restored ledger's header
// takes today's piece, so that password logs in and the old one does not.
TEST(DateRestore, RestoredHeaderCarriesTheCurrentPasswordPiece)
{
    QTemporaryDir tmp;
    const QString data = tmp.filePath(QStringLiteral("data"));
    QDir().mkpath(data);
    ASSERT_TRUE(makeDataFolder(data, someLoans(3)));
    // Opens the ledger, goes to record 1, the header record, and writes the piece derived from the
    // password into its Address field.
    auto setPiece = [&](const QString &password) {
        RecordStore st;
        ASSERT_EQ(openLedgerNormally(st, data), LedgerOpen::Opened);
        ASSERT_TRUE(st.go(1));
        ASSERT_TRUE(st.writeText(lf::Address, passwordPiece(password)));
    };
    setPiece(QStringLiteral("1111"));
    takeCopy(data, dataPath(data, QStringLiteral("2026年12月1日")));
    // The live header now holds the second piece, while the day copy holds the first.
    setPiece(QStringLiteral("2222"));  // the password was changed since

    ASSERT_EQ(restoreToDate(data, QStringLiteral("2026年12月1日")).result, DateRestore::Restored);
    RecordStore st;
    ASSERT_EQ(openLedgerNormally(st, data), LedgerOpen::Opened);
    ASSERT_TRUE(st.go(1));
    EXPECT_TRUE(pieceMatches(st.readText(lf::Address), QStringLiteral("2222")));
    EXPECT_FALSE(pieceMatches(st.readText(lf::Address), QStringLiteral("1111")));
    // Three loans plus the header record.
    EXPECT_EQ(st.recordCount(), 4);
}

TEST(DateRestore, TextsThatNameNoDayFolderAreRefused)
{
    QTemporaryDir tmp;
    const QString data = tmp.filePath(QStringLiteral("data"));
    QDir().mkpath(data);
    ASSERT_TRUE(makeDataFolder(data, someLoans(3)));
    // Copies a careless join would find.
    takeCopy(data, tmp.filePath(QStringLiteral("x")));
    takeCopy(data, dataPath(data, QStringLiteral("2026年1月1日")));
    // This day copy lacks its companion file.
    QFile::remove(dataPath(data, QStringLiteral("2026年1月1日/hszb.edt")));
    takeCopy(data, dataPath(data, QStringLiteral("2026年2月1日")));
    // Adds a loan after the copies, so any restore that went through would change the folder.
    ASSERT_TRUE(addLoans(data, someLoans(1, 9.0)));
    const auto before = folderFiles(data);

    const struct {
        const char *text;
        DateRestore result;
    } cases[] = {
        {"20260201", DateRestore::NoLedgerCopy},           {"../x", DateRestore::NoLedgerCopy},
        {"/tmp", DateRestore::NoLedgerCopy},               {"2026年1月1日/..", DateRestore::NoLedgerCopy},
        {"2026年02月01日", DateRestore::NoLedgerCopy},     {"2026年2月1日0时", DateRestore::NoLedgerCopy},
        {"", DateRestore::NoLedgerCopy},                   {"2026年3月1日", DateRestore::NoLedgerCopy},
        {"2026年1月1日", DateRestore::NoCompanionCopy},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(restoreToDate(data, QString::fromUtf8(c.text)).result, c.result) << c.text;
        EXPECT_EQ(folderFiles(data), before) << c.text;
    }
    // A damaged copy is no ledger.
    writeFileBytes(dataPath(data, QStringLiteral("2026年2月1日/hszb.kbt")), "not a store at all");
    const auto damaged = folderFiles(data);
    // The damaged copy is refused and nothing in the folder changes.
    EXPECT_EQ(restoreToDate(data, QStringLiteral("2026年2月1日")).result, DateRestore::Unusable);
    EXPECT_EQ(folderFiles(data), damaged);
}

// ---- carry-over ----

TEST(CarryOver, RemovesSettledLoansAndClearsTheYearTotals)
{
    QTemporaryDir tmp;
    // Seven loans: four with balances of zero or a tiny amount either side of zero (5e-8, -9e-8),
    // two with ordinary balances, and one at 2e-7, which carry-over must keep.
    ASSERT_TRUE(makeDataFolder(tmp.path(), {{QStringLiteral("甲"), 0.00000005, 1, 2, {}, {}},
                                            {QStringLiteral("乙"), 0.01, 5, 3, {}, {}},
                                            {QStringLiteral("丙"), 0, 100, 0, {}, {}},
                                            {QStringLiteral("丁"), -0.00000009, 0, 4, {}, {}},
                                            {QStringLiteral("戊"), 0, 0, 0, {}, {}},
                                            {QStringLiteral("己"), 2500, 300, 45.5, {}, {}},
                                            {QStringLiteral("庚"), 0.0000002, 0, 0, {}, {}}}));
    RecordStore st;
    ASSERT_EQ(openLedgerNormally(st, tmp.path()), LedgerOpen::Opened);
    st.go(1);
    // Writes a year total into the header record to check that carry-over skips record 1.
    st.writeDouble(lf::YearPrincipal, 9);  // the header record is left alone
    // Record 1's Notes text is kept aside and compared after carry-over.
    const QString blacklist = st.readText(lf::Notes);

    const CarryOverResult r = carryOver(st);
    ASSERT_TRUE(r.ok);
    // Four loans are removed: the two zero balances and the two of size 9e-8 or less.
    EXPECT_EQ(r.removed, 4);
    // Of the three kept loans, only the two with nonzero year figures count as cleared; the one
    // whose two year figures were already zero does not.
    EXPECT_EQ(r.cleared, 2);
    // Carry-over leaves the store positioned at the header record.
    EXPECT_EQ(st.recordNumber(), 1);
    // The header plus the three kept loans.
    ASSERT_EQ(st.recordCount(), 4);
    const struct {
        const char *name;
        double balance;
    } expect[] = {{"乙", 0.01}, {"己", 2500}, {"庚", 0.0000002}};
    for (int i = 0; i < 3; ++i) {
        // The kept loans keep their order and move up to records 2 to 4.
        st.go(i + 2);
        EXPECT_EQ(st.readText(lf::Name), QString::fromUtf8(expect[i].name));
        EXPECT_DOUBLE_EQ(st.readDouble(lf::Balance), expect[i].balance);
        EXPECT_EQ(st.readDouble(lf::YearPrincipal), 0.0);
        EXPECT_EQ(st.readDouble(lf::YearInterest), 0.0);
    }
    st.go(1);
    EXPECT_EQ(st.readText(lf::Notes), blacklist);
    EXPECT_EQ(st.readDouble(lf::YearPrincipal), 9.0);

    // Twice in a row: nothing more to do.
    st.closeAll();
    const QStringList after = folderRecords(tmp.path());
    ASSERT_EQ(openLedgerNormally(st, tmp.path()), LedgerOpen::Opened);
    const CarryOverResult again = carryOver(st);
    EXPECT_TRUE(again.ok);
    EXPECT_EQ(again.removed, 0);
    EXPECT_EQ(again.cleared, 0);
    st.closeAll();
    // A second run changes nothing on disk either.
    EXPECT_EQ(folderRecords(tmp.path()), after);
}

// ---- removable drives ----

TEST(DriveFinder, ReadsTheRemovableFlagOfThePartitionsDisk)
{
    QTemporaryDir sys;
    // Builds a fake sysfs tree: the disk folder holds its removable flag and a partition
    // subfolder, and class/block holds links to both by name.
    auto mk = [&](const QString &disk, const QString &removable, const QString &part) {
        const QString d = sys.filePath(QStringLiteral("devices/pci0/") + disk);
        QDir().mkpath(d + QLatin1Char('/') + part);
        writeFileBytes(d + QStringLiteral("/removable"), removable.toLatin1() + "\n");
        writeFileBytes(d + QLatin1Char('/') + part + QStringLiteral("/partition"), "1\n");
        QDir().mkpath(sys.filePath(QStringLiteral("class/block")));
        QFile::link(d, sys.filePath(QStringLiteral("class/block/") + disk));
        QFile::link(d + QLatin1Char('/') + part, sys.filePath(QStringLiteral("class/block/") + part));
    };
    // The first disk is not removable and the second is.
    mk(QStringLiteral("sda"), QStringLiteral("0"), QStringLiteral("sda1"));
    mk(QStringLiteral("sdb"), QStringLiteral("1"), QStringLiteral("sdb1"));
    // A partition takes its answer from the removable flag of the disk it sits in.
    EXPECT_FALSE(isRemovableDevice(QStringLiteral("/dev/sda1"), sys.path()));
    EXPECT_TRUE(isRemovableDevice(QStringLiteral("/dev/sdb1"), sys.path()));
    // A whole-disk name is looked up directly.
    EXPECT_TRUE(isRemovableDevice(QStringLiteral("/dev/sdb"), sys.path()));
    // A device with no entry in the tree is not counted as removable.
    EXPECT_FALSE(isRemovableDevice(QStringLiteral("/dev/sdc1"), sys.path()));
    // On this machine: whatever it lists are mounted folders.
    for (const QString &d : SystemDriveFinder().removableDrives())
        EXPECT_TRUE(QFileInfo(d).isDir()) << d.toStdString();
}

}  // namespace
