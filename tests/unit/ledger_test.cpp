// The ledger files: creation, upgrade from an older field list, opening an
// enciphered, plain or garbage file, the interrupted replacement, and the
// administrator's tool on them.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include "adminrun.h"
#include "core/datetime.h"
#include "core/fileswitch.h"
#include "core/keys.h"
#include "core/paths.h"
#include "core/filecipher.h"
#include "safety/packedblock.h"
#include "store/ledger.h"

using namespace hsb;
using test::AdminRun;
using test::runAdmin;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as an empty array, so comparisons with a missing file see
    // no content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    // ASSERT_TRUE in a void helper returns from the helper only; the calling test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QJsonObject dump(const QString &dir, const QString &file = QStringLiteral("hszb.kbt"))
{
    // Runs the admin tool's dump command on one file of the data directory and parses its standard
    // output. A nonzero exit is recorded as a failure, and output that is not JSON yields an empty
    // object.
    AdminRun r = runAdmin({QStringLiteral("dump"), file, QStringLiteral("--data-dir"), dir});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    return QJsonDocument::fromJson(r.out.toUtf8()).object();
}

// Each test gets its own temporary data directory. ledger() is the path of hszb.kbt inside it.
class LedgerFiles : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString dir() const { return tmp.path(); }
    QString ledger() const { return dataPath(dir(), QStringLiteral("hszb.kbt")); }
};

}  // namespace

TEST_F(LedgerFiles, FieldListIsTheLedgerOf46Fields)
{
    const FieldList &f = ledgerFieldList();
    // The types and lengths are checked at fixed positions, so an inserted or moved field shows up
    // here.
    ASSERT_EQ(f.size(), 46u);
    EXPECT_EQ(f[0].name, QStringLiteral("名"));
    EXPECT_EQ(f[0].length, 20);
    EXPECT_EQ(f[1].length, 40);
    EXPECT_EQ(f[8].type, FieldType::Int64);
    EXPECT_EQ(f[9].length, 4);
    EXPECT_EQ(f[14].length, 60);
    EXPECT_EQ(f[36].type, FieldType::Float);
    EXPECT_EQ(f[38].type, FieldType::Bytes);
    EXPECT_EQ(f[45].name, QStringLiteral("提前还日"));
    EXPECT_EQ(settingsFieldList().size(), 3u);
}

// Which record a one-borrower command may act on: a loan (record 2 on),
// with a name when the command needs a borrower; never the header.
TEST_F(LedgerFiles, LoanIsCurrentOnlyOnALoanRecord)
{
    RecordStore store;
    // On an empty directory openLedgerNormally reports NotFound, and ensureLedgerCurrent then
    // creates the ledger with its header as record 1.
    ASSERT_EQ(ensureLedgerCurrent(store, dir(), openLedgerNormally(store, dir())), LedgerReady::Ready);
    ASSERT_TRUE(store.addBlank());
    ASSERT_TRUE(store.writeText(lf::Name, QStringLiteral("张三")));
    ASSERT_TRUE(store.writeText(lf::Mortgage, QStringLiteral("是")));
    // Record 3 is a loan with no name, so the named check must fail there while the plain loan
    // check passes.
    ASSERT_TRUE(store.addBlank());  // a loan without a name, 按揭 "否"
    ASSERT_TRUE(store.writeText(lf::Mortgage, QStringLiteral("否")));
    ASSERT_EQ(store.recordCount(), 3);

    const struct {
        int record;  // 4: after the last
        bool loan, named, instalment;
    } cases[] = {
        {1, false, false, false}, {2, true, true, true}, {3, true, false, false}, {4, false, false, false},
    };
    for (const auto &c : cases) {
        // The fourth case is reached by skipping past the last record. The store is then after
        // last, and no record is current.
        if (c.record == 4) {
            store.goLast();
            store.skip();
            ASSERT_TRUE(store.isAfterLast());
        } else {
            ASSERT_TRUE(store.go(c.record));
        }
        EXPECT_EQ(loanIsCurrent(store), c.loan) << c.record;
        EXPECT_EQ(namedLoanIsCurrent(store), c.named) << c.record;
        // isInstalmentLoan on the store is only checked while a record is current.
        if (c.record <= 3) {
            EXPECT_EQ(isInstalmentLoan(store), c.instalment) << c.record;
        }
    }
    // The text form counts only "是" as an instalment loan; an empty text and "否" do not.
    EXPECT_FALSE(isInstalmentLoan(QString()));
    EXPECT_FALSE(isInstalmentLoan(QStringLiteral("否")));
    EXPECT_TRUE(isInstalmentLoan(QStringLiteral("是")));
}

TEST_F(LedgerFiles, MissingLedgerIsCreatedWithOnlyAHeaderRecord)
{
    RecordStore store;
    const LedgerOpen r = openLedgerNormally(store, dir());
    EXPECT_EQ(r, LedgerOpen::NotFound);
    ASSERT_EQ(ensureLedgerCurrent(store, dir(), r), LedgerReady::Ready);
    EXPECT_EQ(store.currentAlias(), QStringLiteral("hszb"));
    EXPECT_EQ(store.fieldCount(), 46);
    EXPECT_EQ(store.recordCount(), 1);
    EXPECT_TRUE(store.readText(lf::Name).isEmpty());
    // A newly created ledger already carries a password.
    EXPECT_TRUE(RecordStore::isPasswordProtected(ledger()));
    // The temporary file of the creation's switch is not left behind.
    EXPECT_FALSE(QFile::exists(dataPath(dir(), QStringLiteral("hszb2.kbt"))));
    store.closeAll();
    RecordStore other;
    // Opening with no password must fail with WrongPassword, not with a generic error.
    EXPECT_FALSE(other.open(ledger(), QStringLiteral("hszb"), false, QString()));
    EXPECT_EQ(other.lastError(), StoreError::WrongPassword);
}

// A ledger of the older field list (37 fields): a header and four loans,
// one without a name.
void makeOlderLedger(const QString &path)
{
    // Takes the first 38 fields of the current list and drops the one at index 26, which leaves
    // the 37 fields of the older list.
    FieldList old;
    for (int i = 0; i < 38; ++i)
        old.push_back(ledgerFieldList()[size_t(i)]);
    old.erase(old.begin() + 26);  // no 种 in the old list either
    RecordStore s;
    ASSERT_TRUE(s.create(path, old));
    ASSERT_TRUE(s.open(path, QStringLiteral("hszb"), true, QString()));
    // The ledger password is set so that openLedgerNormally can open this file.
    ASSERT_TRUE(s.setPassword(ledgerPassword()));
    ASSERT_TRUE(s.addBlank());
    ASSERT_TRUE(s.writeText(2, QStringLiteral("1234")));  // old password piece
    // The empty name makes the second loan nameless, and the rebuild is expected to drop that one.
    const char *names[] = {"王五", "", "李四", "张三"};
    for (const char *n : names) {
        ASSERT_TRUE(s.addBlank());
        ASSERT_TRUE(s.writeText(1, QString::fromUtf8(n)));
        // The field numbers here are positions in the older list, not in the current one.
        ASSERT_TRUE(s.writeDouble(3, 1000.5));
        ASSERT_TRUE(s.appendMemo(13, {QStringLiteral("还款 "), QString::fromUtf8(n)}));
    }
    s.closeAll();
}

TEST_F(LedgerFiles, OlderLedgerIsRebuiltKeepingLoansInOrder)
{
    makeOlderLedger(ledger());
    RecordStore store;
    const LedgerOpen r = openLedgerNormally(store, dir());
    ASSERT_EQ(r, LedgerOpen::Opened);
    EXPECT_EQ(store.fieldCount(), 37);
    ASSERT_EQ(ensureLedgerCurrent(store, dir(), r), LedgerReady::Ready);
    EXPECT_EQ(store.fieldCount(), 46);
    // The count is the new header plus the three named loans; the nameless loan of the older file
    // is gone.
    ASSERT_EQ(store.recordCount(), 4);
    EXPECT_TRUE(store.readText(lf::Address).isEmpty());  // the old header is not carried over
    const char *expected[] = {"王五", "李四", "张三"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(store.go(i + 2));
        EXPECT_EQ(store.readText(lf::Name), QString::fromUtf8(expected[i]));
        EXPECT_EQ(store.readDouble(lf::Balance), 1000.5);
        EXPECT_EQ(store.readText(lf::RepayMemo), QStringLiteral("还款 ") + QString::fromUtf8(expected[i]));
        // 种 did not exist in the older list, so the rebuilt loans have it empty.
        EXPECT_TRUE(store.readText(lf::Kind).isEmpty());
    }
}

TEST_F(LedgerFiles, CopyInTheListFieldOrderHoldsThatOrder)
{
    // The 20 fields a list copies, 科 first and b, x at 13 and 14.
    const QStringList listFields = {"科", "名", "金", "借", "到", "时", "止", "类", "式", "旧类",
                                    "用途", "管", "b", "x", "行", "种", "性", "产", "址", "按揭"};
    RecordStore store;
    ASSERT_EQ(ensureLedgerCurrent(store, dir(), openLedgerNormally(store, dir())), LedgerReady::Ready);
    ASSERT_TRUE(store.addBlank());
    ASSERT_TRUE(store.writeText(lf::Name, QStringLiteral("王五")));
    ASSERT_TRUE(store.writeInt(lf::Account, 101000000000123456LL));
    ASSERT_TRUE(store.writeDouble(lf::YearPrincipal, 12.5));
    ASSERT_TRUE(store.writeDouble(lf::YearInterest, 3.25));
    ASSERT_TRUE(store.writeText(lf::Address, QStringLiteral("柳溪村3组")));
    const QString list = dataPath(dir(), QStringLiteral("xdqd.kbt"));
    // The copy gets exactly the fields of listFields, in that order, whatever their order in the
    // ledger.
    ASSERT_TRUE(store.copyRecords(list, {}, listFields)) << store.lastErrorText().toStdString();
    store.closeAll();

    RecordStore r;
    // The copy is opened with the ledger's password, so it carries that password.
    ASSERT_TRUE(r.open(list, QStringLiteral("xdqd"), false, ledgerPassword()));
    QStringList names;
    for (const FieldDef &f : r.fields())
        names << f.name;
    EXPECT_EQ(names, listFields);
    // Record 2 is the loan because the copy keeps record 1 as well. Field positions count from 1
    // in listFields: 科 is 1, 名 is 2, b is 13, x is 14 and 址 is 19.
    ASSERT_TRUE(r.go(2));
    EXPECT_EQ(r.readInt(1), 101000000000123456LL);
    EXPECT_EQ(r.readText(2), QStringLiteral("王五"));
    EXPECT_EQ(r.readDouble(13), 12.5);
    EXPECT_EQ(r.readDouble(14), 3.25);
    EXPECT_EQ(r.readText(19), QStringLiteral("柳溪村3组"));
}

TEST_F(LedgerFiles, LedgerInUseOrDamagedIsNeverRebuilt)
{
    writeAll(ledger(), QByteArray("this is not a ledger at all"));
    RecordStore store;
    const LedgerOpen r = openLedgerNormally(store, dir());
    EXPECT_EQ(r, LedgerOpen::NotAStore);
    // A file that is not a store makes ensureLedgerCurrent fail rather than create a new ledger
    // over it.
    EXPECT_EQ(ensureLedgerCurrent(store, dir(), r), LedgerReady::Failed);
    // The unreadable file must be left byte for byte as it was.
    EXPECT_EQ(readAll(ledger()), QByteArray("this is not a ledger at all"));
}

TEST_F(LedgerFiles, OpenLedgerDeciphersAnEncipheredCopy)
{
    RecordStore maker;
    ASSERT_EQ(ensureLedgerCurrent(maker, dir(), LedgerOpen::NotFound), LedgerReady::Ready);
    ASSERT_TRUE(maker.addBlank());
    ASSERT_TRUE(maker.writeText(lf::Name, QStringLiteral("赵六")));
    // The maker is closed with no password, as a backup copy would be. Both the main file and its
    // companion are then enciphered whole with fileKey.
    ASSERT_TRUE(maker.setPassword(QString()));  // a backup copy carries no password
    maker.closeAll();
    const QString edt = RecordStore::companionPath(ledger());
    writeAll(ledger(), encipherWhole(readAll(ledger()), fileKey()));
    writeAll(edt, encipherWhole(readAll(edt), fileKey()));

    RecordStore store;
    // openLedger must decipher both files before the store opens, or record 2 could not be read.
    ASSERT_EQ(openLedger(store, dir()), LedgerOpen::Opened);
    ASSERT_TRUE(store.go(2));
    EXPECT_EQ(store.readText(lf::Name), QStringLiteral("赵六"));
    store.closeAll();
    // After such an open, the ledger on disk carries a password again.
    EXPECT_TRUE(RecordStore::isPasswordProtected(ledger()));
}

TEST_F(LedgerFiles, OpenLedgerProtectsAPlainStoreAndLeavesGarbageAlone)
{
    {
        RecordStore s;
        ASSERT_TRUE(s.create(ledger(), ledgerFieldList()));
        // This plain store is created and opened without any password.
        ASSERT_TRUE(s.open(ledger(), QStringLiteral("x")));
        ASSERT_TRUE(s.addBlank());
        s.closeAll();
    }
    RecordStore store;
    // openLedger accepts the plain store and puts a password on it, as the check after closing
    // shows.
    ASSERT_EQ(openLedger(store, dir()), LedgerOpen::Opened);
    EXPECT_EQ(store.recordCount(), 1);
    store.closeAll();
    EXPECT_TRUE(RecordStore::isPasswordProtected(ledger()));

    // Garbage whose length is a multiple of 8 deciphers to junk: untouched.
    QByteArray junk(64, '\x5a');
    writeAll(ledger(), junk);
    EXPECT_EQ(openLedger(store, dir()), LedgerOpen::NotAStore);
    // A file that is no store is not rewritten, even though it could be deciphered.
    EXPECT_EQ(readAll(ledger()), junk);
    // An enciphered text file is no store either: untouched.
    const QByteArray enciphered = encipherWhole(QByteArray("just some text, not a store"), fileKey());
    writeAll(ledger(), enciphered);
    EXPECT_EQ(openLedger(store, dir()), LedgerOpen::NotAStore);
    EXPECT_EQ(readAll(ledger()), enciphered);
}

TEST_F(LedgerFiles, InterruptedReplacementIsFinishedOnlyWhenItWasCommitted)
{
    // The replacement pair is hszb2.kbt/hszb2.edt replacing hszb.kbt/hszb.edt. The .commit marker
    // next to the temporary main file decides whether an interrupted replacement is finished.
    const QString tmpMain = dataPath(dir(), QStringLiteral("hszb2.kbt"));
    const QString tmpEdt = dataPath(dir(), QStringLiteral("hszb2.edt"));
    const QString edt = dataPath(dir(), QStringLiteral("hszb.edt"));
    writeAll(ledger(), "new main");
    writeAll(edt, "old companion");
    writeAll(tmpEdt, "new companion");
    // No marker: a left-over temporary file must not replace anything.
    recoverStorePair(tmpMain, ledger());
    EXPECT_EQ(readAll(edt), QByteArray("old companion"));
    // The marker says the replacement was under way: finish it.
    writeAll(tmpMain + QStringLiteral(".commit"), ledger().toUtf8());
    recoverStorePair(tmpMain, ledger());
    // With the marker, the temporary companion replaces the old one, and both it and the marker
    // are removed. No temporary main file exists, so the main file keeps its bytes.
    EXPECT_EQ(readAll(edt), QByteArray("new companion"));
    EXPECT_FALSE(QFile::exists(tmpEdt));
    EXPECT_FALSE(QFile::exists(tmpMain + QStringLiteral(".commit")));
    EXPECT_EQ(readAll(ledger()), QByteArray("new main"));
}

// Creating the ledger, or rebuilding an older one, killed just before each
// step of the file switches it makes: the next open finds the ledger as it
// was (none, or the older one with its loans) until the switch of hszb
// itself has passed its marker, and the new one from then on.
TEST_F(LedgerFiles, CreationOrRebuildKilledAtEachStepLeavesTheOldOrTheNewLedger)
{
    const QString log = dataPath(tmp.path(), QStringLiteral("steps.log"));
    // Runs once for creating a new ledger and once for rebuilding an older one. For each, n grows
    // from 1 until a child gets through every step without being killed.
    for (const bool older : {false, true}) {
        int n = 1;
        for (;; ++n) {
            SCOPED_TRACE(std::string(older ? "rebuild" : "creation") + ", step " + std::to_string(n));
            QTemporaryDir d;
            if (older)
                makeOlderLedger(dataPath(d.path(), QStringLiteral("hszb.kbt")));
            QFile::remove(log);
            // The work is done in a forked child so that SIGKILL ends it at once, with no
            // clean-up, while the parent survives to inspect the files.
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                int seen = 0;
                // The hook logs each step and file name, then kills the child on the nth call. The
                // line for the step that never happened is therefore the last one in the log.
                fileswitch::setStepHook([&](const char *step, const QString &path) {
                    QFile f(log);
                    if (f.open(QIODevice::Append))
                        f.write(QByteArray(step) + '\t' + QFileInfo(path).fileName().toUtf8() + '\n');
                    f.close();
                    if (++seen == n)
                        ::raise(SIGKILL);
                });
                RecordStore st;
                ::_exit(ensureLedgerCurrent(st, d.path(), openLedgerNormally(st, d.path())) == LedgerReady::Ready ? 0 : 3);
            }
            int status = 0;
            ::waitpid(child, &status, 0);
            // A child that was not killed got through every step; it must have exited 0, and this
            // n is the last one tried.
            const bool killed = WIFSIGNALED(status);
            if (!killed) {
                ASSERT_EQ(WEXITSTATUS(status), 0);
            }
            bool decided = !killed;
            for (const QByteArray &line : readAll(log).split('\n'))
                decided = decided || line == "rename\thszb.edt" || line == "rename\thszb.kbt" || line == "unmark\thszb.kbt.~switch";

            RecordStore st;
            const LedgerOpen r = openLedgerNormally(st, d.path());
            // An undecided creation leaves no ledger. An undecided rebuild leaves the older
            // 37-field ledger with all four loans, the nameless one included.
            if (!decided && !older) {
                EXPECT_EQ(r, LedgerOpen::NotFound);
            } else {
                ASSERT_EQ(r, LedgerOpen::Opened);
                EXPECT_EQ(st.fieldCount(), decided ? 46 : 37);
                QStringList names;
                for (int i = 2; i <= st.recordCount(); ++i) {
                    st.go(i);
                    names << st.readText(lf::Name);
                }
                EXPECT_EQ(names, !older ? QStringList()
                                 : decided ? QStringList({"王五", "李四", "张三"})
                                           : QStringList({"王五", "", "李四", "张三"}));
            }
            st.closeAll();
            // Whatever step the child died at, opening clears the switch marker.
            EXPECT_FALSE(QFile::exists(dataPath(d.path(), QStringLiteral("hszb.kbt.~switch"))));
            if (!killed)
                break;
        }
        EXPECT_GT(n, 4);  // at least the switch of hszb itself: marker, two renames, unmark
    }
}

TEST_F(LedgerFiles, AdminInitImportAndDump)
{
    AdminRun r = runAdmin({QStringLiteral("init"), QStringLiteral("--data-dir"), dir()});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // init creates the settings file daik.kbt, holding one record, with field 1 of length 30.
    EXPECT_TRUE(QFile::exists(dataPath(dir(), QStringLiteral("daik.kbt"))));
    QJsonObject settings = dump(dir(), QStringLiteral("daik.kbt"));
    EXPECT_EQ(settings[QStringLiteral("records")].toArray().size(), 1);
    EXPECT_EQ(settings[QStringLiteral("fields")].toArray()[1].toObject()[QStringLiteral("length")].toInt(), 30);

    const QString csv = dataPath(dir(), QStringLiteral("loans.csv"));
    // The CSV covers a quoted memo with a line break, a quoted name with a comma, an 18-digit
    // account, and dates written as digits and as Chinese text.
    writeAll(csv, QStringLiteral("名,址,金,借,科,性,利率,备\n"
                                 "王五,柳溪村3组,10000,20080808,101000000000123456,个体,5.31,\"第一行\n第二行\"\n"
                                 "\"李,四\",东村,2500.5,2008年9月1日,7,集体,6.12,\n")
                      .toUtf8());
    r = runAdmin({QStringLiteral("import"), csv, QStringLiteral("--data-dir"), dir()});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("imported 2"));

    const QJsonObject doc = dump(dir(), QStringLiteral("hszb.kbt"));
    const QJsonArray recs = doc[QStringLiteral("records")].toArray();
    ASSERT_EQ(recs.size(), 3);
    EXPECT_EQ(doc[QStringLiteral("fields")].toArray().size(), 46);
    const QJsonObject w = recs[1].toObject();
    EXPECT_EQ(w[QStringLiteral("_no")].toInt(), 2);
    EXPECT_EQ(w[QStringLiteral("名")].toString(), QStringLiteral("王五"));
    EXPECT_EQ(w[QStringLiteral("金")].toDouble(), 10000.0);
    // 原金 is not in the CSV, yet the import fills it from 金.
    EXPECT_EQ(w[QStringLiteral("原金")].toDouble(), 10000.0);
    EXPECT_EQ(w[QStringLiteral("借")].toString(), QStringLiteral("2008年8月8日"));
    // 到 is not in the CSV; that date dumps as 1899年12月30日.
    EXPECT_EQ(w[QStringLiteral("到")].toString(), QStringLiteral("1899年12月30日"));
    EXPECT_EQ(w[QStringLiteral("备")].toString(), QStringLiteral("第一行\n第二行"));
    EXPECT_NEAR(w[QStringLiteral("利率")].toDouble(), 5.31, 1e-6);
    EXPECT_TRUE(r.out.size() > 0);
    // A 18-digit account number survives exactly.
    EXPECT_TRUE(dump(dir()).isEmpty() == false);
    // The account is checked in the raw text because a JSON number goes through double, which
    // cannot hold 18 digits exactly.
    AdminRun raw = runAdmin({QStringLiteral("dump"), QStringLiteral("hszb.kbt"), QStringLiteral("--data-dir"), dir()});
    EXPECT_TRUE(raw.out.contains(QStringLiteral("101000000000123456")));
    EXPECT_EQ(recs[2].toObject()[QStringLiteral("名")].toString(), QStringLiteral("李,四"));
    EXPECT_EQ(recs[2].toObject()[QStringLiteral("原金")].toDouble(), 2500.5);
    // The import is a change of the ledger: the header record's last-change
    // time (shown in the main window's caption) is the time of the import.
    const QString stamp = recs[0].toObject()[QStringLiteral("本息日")].toString();
    EXPECT_TRUE(stamp.startsWith(dateText(fromQDate(QDate::currentDate())))) << stamp.toStdString();
}

TEST_F(LedgerFiles, AdminImportIsAllOrNothing)
{
    ASSERT_EQ(runAdmin({QStringLiteral("init"), QStringLiteral("--data-dir"), dir()}).code, 0);
    // Every refused import must leave the ledger file byte for byte as it was before.
    const QByteArray before = readAll(ledger());
    struct Case { const char *csv; const char *mustSay; };
    const Case cases[] = {
        {"名,金,颜色\n王五,1,红\n", "颜色"},
        {"名,借\n王五,20080808\n李四,2008年2月30日\n", "line 3"},
        {"名,金\n王五,12x\n", "金"},
        {"名,金\n王五,1\n,2\n", "名"},
        {"金\n100\n", "名"},
        // Rows already written are rolled back when the last one fails.
        {"名,金\n王五,1\n李四,2\n赵六,3\n钱七,x\n", "line 5"},
        // The name holds 20 GB18030 bytes: ten Chinese characters, not ten and a letter.
        {"名\n一二三四五六七八九十\n一二三四五六七八九十a\n", "line 3, field \"名\": longer than 20 bytes"},
        {"名\n王\xee\x9e\x8d\n", "text that GB18030 cannot hold"},
    };
    const QString csv = dataPath(dir(), QStringLiteral("bad.csv"));
    for (const auto &c : cases) {
        writeAll(csv, QByteArray(c.csv));
        AdminRun r = runAdmin({QStringLiteral("import"), csv, QStringLiteral("--data-dir"), dir()});
        // Each refusal exits 1, explains itself on standard error and prints nothing on standard
        // output.
        EXPECT_EQ(r.code, 1) << c.csv;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.mustSay))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_EQ(readAll(ledger()), before) << c.csv;
    }
}

namespace {

// The rows of one SQLite table as the file holds them: each value's type and
// bytes, in the order of the query.
QStringList storedRows(const QString &file, const char *sql)
{
    QStringList rows;
    sqlite3 *db = nullptr;
    // Opens read-only, so the comparison cannot change the file. A file or query that fails gives
    // an empty list.
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK) {
            while (sqlite3_step(s) == SQLITE_ROW) {
                QStringList cells;
                for (int c = 0; c < sqlite3_column_count(s); ++c) {
                    // The type is read before the blob call, which may convert the value in place.
                    // Each cell becomes "type:hex of bytes", which tells text, numbers and NULL
                    // apart exactly.
                    const int type = sqlite3_column_type(s, c);
                    const QByteArray bytes(static_cast<const char *>(sqlite3_column_blob(s, c)), sqlite3_column_bytes(s, c));
                    cells << QString::number(type) + QLatin1Char(':') + QString::fromLatin1(bytes.toHex());
                }
                rows << cells.join(QLatin1Char(' '));
            }
        }
        // sqlite3_finalize and sqlite3_close are no-ops on a null handle, so both run whether or
        // not the earlier steps succeeded.
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return rows;
}

}  // namespace

// The import stores exactly what the ordinary record writes store for the
// same loans: every column of every record (numbers, dates, empty and
// missing cells, a four-byte GB18030 character) and every memo row, empty
// memos having none. A text GB18030 cannot hold is refused by both.
TEST_F(LedgerFiles, ImportStoresWhatTheRecordWritesStore)
{
    QTemporaryDir other;
    // Two data directories: the first gets the CSV import, the other the same loans through record
    // writes. Their raw SQLite rows are then compared.
    for (const QString &d : {dir(), other.path()})
        ASSERT_EQ(runAdmin({QStringLiteral("init"), QStringLiteral("--data-dir"), d}).code, 0);
    const QString csv = dataPath(dir(), QStringLiteral("loans.csv"));
    // The rows include a four-byte GB18030 character, empty cells, an address with spaces around
    // it, a negative account, and a last row that holds only a name.
    writeAll(csv, QStringLiteral("名,址,金,借,科,利率,备\n"
                                 "王五,柳溪村3组,10000,20080808,101000000000123456,5.31,\"第一行\n第二行\"\n"
                                 "𠀀乙,,2500.5,,7,,\n"
                                 "李四a, 东村 ,0,2008年9月1日,-3,6.12,备注€\n"
                                 "赵六\n")
                      .toUtf8());
    const AdminRun r = runAdmin({QStringLiteral("import"), csv, QStringLiteral("--data-dir"), dir()});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();

    // The same loans through the record writes: a blank record, then its values.
    struct Loan {
        QString name, address, memo;
        double balance, rate;
        QString date;
        qint64 account;
        bool onlyName;
    };
    const Loan loans[] = {
        {QStringLiteral("王五"), QStringLiteral("柳溪村3组"), QStringLiteral("第一行\n第二行"), 10000, 5.31,
         QStringLiteral("20080808"), 101000000000123456, false},
        {QStringLiteral("𠀀乙"), QString(), QString(), 2500.5, 0, QString(), 7, false},
        {QStringLiteral("李四a"), QStringLiteral(" 东村 "), QStringLiteral("备注€"), 0, 6.12,
         QStringLiteral("2008年9月1日"), -3, false},
        {QStringLiteral("赵六"), {}, {}, 0, 0, {}, 0, true},
    };
    {
        RecordStore store;
        ASSERT_EQ(openLedgerNormally(store, other.path()), LedgerOpen::Opened);
        const FieldList &fields = ledgerFieldList();
        auto field = [&](const char *name) {
            for (size_t i = 0; i < fields.size(); ++i)
                if (fields[i].name == QString::fromUtf8(name))
                    return i;
            return fields.size();
        };
        for (const Loan &l : loans) {
            std::vector<std::optional<Value>> values(fields.size());
            values[field("名")] = Value::ofText(l.name);
            // 原金 is set for every loan, even the one with only a name, just as the import fills
            // it.
            values[field("原金")] = Value::ofDouble(l.balance);
            if (!l.onlyName) {
                DateTime date = 0;
                // The second loan's empty date must also parse, as the import accepts an empty
                // date cell.
                ASSERT_TRUE(tryParseDate(l.date, date));
                values[field("址")] = Value::ofText(l.address);
                values[field("金")] = Value::ofDouble(l.balance);
                values[field("借")] = Value::ofDate(date);
                values[field("科")] = Value::ofInt(l.account);
                values[field("利率")] = Value::ofDouble(l.rate);
                values[field("备")] = Value::ofMemo(l.memo);
            }
            ASSERT_TRUE(store.addBlank());
            ASSERT_TRUE(store.modify(values));
        }
        std::vector<std::optional<Value>> bad(fields.size());
        bad[field("名")] = Value::ofText(QStringLiteral("王\U0000E78D"));
        // The record write refuses text that GB18030 cannot hold, as the import does below.
        EXPECT_FALSE(store.modify(bad));
        store.closeAll();
    }
    // Only records after the header are compared; record 1 is left out.
    const char *records = "SELECT * FROM hsb_records WHERE no > 1 ORDER BY no";
    const char *memos = "SELECT * FROM hsb_values ORDER BY id, field";
    const QStringList imported = storedRows(ledger(), records);
    ASSERT_EQ(imported.size(), 4);
    // All four imported records must be identical to the written ones in every column's type and
    // bytes.
    EXPECT_EQ(imported, storedRows(dataPath(other.path(), QStringLiteral("hszb.kbt")), records));
    const QStringList importedMemos = storedRows(dataPath(dir(), QStringLiteral("hszb.edt")), memos);
    EXPECT_EQ(importedMemos.size(), 2);  // the empty memos have no row
    EXPECT_EQ(importedMemos, storedRows(dataPath(other.path(), QStringLiteral("hszb.edt")), memos));

    // The import refuses the text too, naming line and field, and changes nothing.
    const QByteArray before = readAll(ledger());
    writeAll(csv, QByteArray("名,金\n甲,1\n王\xee\x9e\x8d,2\n"));
    const AdminRun refused = runAdmin({QStringLiteral("import"), csv, QStringLiteral("--data-dir"), dir()});
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("line 3, field \"名\": text that GB18030 cannot hold"))) << refused.err.toStdString();
    EXPECT_EQ(readAll(ledger()), before);
}

TEST_F(LedgerFiles, AdminByteCommands)
{
    const QString empty = dataPath(dir(), QStringLiteral("empty")), packed = dataPath(dir(), QStringLiteral("p"));
    writeAll(empty, QByteArray());
    ASSERT_EQ(runAdmin({QStringLiteral("pack"), empty, packed}).code, 0);
    // Packing an empty file gives this fixed 8-byte result.
    EXPECT_EQ(readAll(packed), QByteArray::fromHex("0D0F3E0300000000"));

    const QString text = dataPath(dir(), QStringLiteral("t")), out = dataPath(dir(), QStringLiteral("o"));
    writeAll(text, QByteArray("thirteen byte"));
    ASSERT_EQ(runAdmin({QStringLiteral("encipher"), text, out, QStringLiteral("--key"), QStringLiteral("1234")}).code, 0);
    // Enciphering 13 bytes gives 24 bytes of output, and deciphering with the same key restores
    // the original 13.
    EXPECT_EQ(readAll(out).size(), 24);
    const QString back = dataPath(dir(), QStringLiteral("b"));
    ASSERT_EQ(runAdmin({QStringLiteral("decipher"), out, back, QStringLiteral("--key"), QStringLiteral("1234")}).code, 0);
    EXPECT_EQ(readAll(back), QByteArray("thirteen byte"));

    const QString never = dataPath(dir(), QStringLiteral("never"));
    // Unpacking a plain text file fails with exit 1 and creates no output file.
    AdminRun r = runAdmin({QStringLiteral("unpack"), text, never});
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(QFile::exists(never));
    // Deciphering the plain text file with no key given also fails and writes nothing.
    r = runAdmin({QStringLiteral("decipher"), text, never});
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(QFile::exists(never));
    // An unknown command exits 1.
    EXPECT_EQ(runAdmin({QStringLiteral("frobnicate")}).code, 1);
}
