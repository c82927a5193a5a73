// Backup, restore and carry-over killed at each step of their file switch,
// or while they surely run: after the program's start-up recovery the
// ledger opens and is the old one or the new one in full (the one each step
// must leave), and the settings file matches it.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "safety/backup.h"
#include "safety/carryover.h"
#include "core/fileswitch.h"
#include "safety/fileswap.h"
#include "safetyfixture.h"

using namespace hsb;
using namespace hsb::test;

namespace {

void copyFolder(const QString &from, const QString &to)
{
    QDir(to).removeRecursively();
    QDir().mkpath(to);
    for (const QString &n : QDir(from).entryList(QDir::Files | QDir::Hidden))
        QFile::copy(QDir(from).filePath(n), QDir(to).filePath(n));
}

std::vector<Loan> loansForCrash(int n, quint32 seed)
{
    QRandomGenerator gen(seed);
    std::vector<Loan> out;
    for (int i = 0; i < n; ++i)
        out.push_back({QStringLiteral("户%1-%2").arg(seed).arg(i), i % 3 == 0 ? 0.0 : 100.0 + i, 5.0 * i, 1.0 * i,
                       {}, QStringLiteral("还款记录%1").arg(gen.generate())});
    return out;
}

// Runs op in a child process. Returns the child's run time in microseconds.
qint64 runToEnd(const std::function<void()> &op)
{
    QElapsedTimer t;
    t.start();
    const pid_t pid = ::fork();
    if (pid == 0) {
        op();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return t.nsecsElapsed() / 1000;
}

// A step of the file switch (core/fileswitch.h) a child passed.
struct Step {
    QString name;
    QString path;
};

// Runs op in a child process that is killed (SIGKILL) just before its n-th
// step of the file switch. The steps it reached, the one it was killed at
// last; `killed` is false when op ended before its n-th step.
struct StepRun {
    bool killed = false;
    QList<Step> steps;
};
StepRun runKilledAtStep(const std::function<void()> &op, int n, const QString &log)
{
    QFile::remove(log);
    const pid_t pid = ::fork();
    if (pid == 0) {
        int seen = 0;
        fileswitch::setStepHook([&](const char *step, const QString &path) {
            QFile f(log);
            if (f.open(QIODevice::Append))
                f.write(QByteArray(step) + '\t' + path.toUtf8() + '\n');
            f.close();
            if (++seen == n)
                ::raise(SIGKILL);
        });
        op();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    StepRun r;
    r.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    for (const QByteArray &line : fileBytes(log).split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        if (tab > 0)
            r.steps.push_back({QString::fromUtf8(line.left(tab)), QString::fromUtf8(line.mid(tab + 1))});
    }
    return r;
}

// Whether a switch of files of `dir` itself (not of a folder inside it) got
// past its marker: from then on the new files are what a recovery leaves.
bool passedMarkerOf(const QList<Step> &steps, const QString &dir)
{
    for (const Step &s : steps)
        if ((s.name == QLatin1String("rename") || s.name == QLatin1String("unmark"))
            && QFileInfo(s.path).absolutePath() == QFileInfo(dir).absoluteFilePath())
            return true;
    return false;
}

// The ledger records a bundle file restores to (empty when it does not).
QStringList bundleRecords(const QString &bundle)
{
    QTemporaryDir d;
    const BundleCheck c = restoreBundle(d.path(), fileBytes(bundle));
    return c.usable ? folderRecords(d.path()) : QStringList();
}

class Crash : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString oldDir, newDir, work;
    QStringList oldRecords, newRecords;
    QByteArray oldSettings, newSettings;
    int oldSeen = 0, newSeen = 0;

    void SetUp() override
    {
        oldDir = tmp.filePath(QStringLiteral("old"));
        newDir = tmp.filePath(QStringLiteral("new"));
        work = tmp.filePath(QStringLiteral("work"));
        QDir().mkpath(oldDir);
        QDir().mkpath(newDir);
        ASSERT_TRUE(makeDataFolder(oldDir, loansForCrash(1500, 1), QStringLiteral("旧社")));
        oldRecords = folderRecords(oldDir);
        oldSettings = fileBytes(dataPath(oldDir, QStringLiteral("daik.kbt")));
    }

    // The state of `work` after the program's start-up recovery: the old
    // ledger and settings or the new ones, whole; `wantNew` says which when
    // it is known. True when it is the new one.
    bool expectOldOrNew(const QString &what, std::optional<bool> wantNew = std::nullopt)
    {
        recoverFileSwap(work);
        EXPECT_FALSE(QFileInfo::exists(FileSwap::stagingDir(work))) << what.toStdString();
        EXPECT_FALSE(QFileInfo::exists(FileSwap::markerFile(work))) << what.toStdString();
        RecordStore st;
        EXPECT_EQ(openLedgerNormally(st, work), LedgerOpen::Opened) << what.toStdString();
        st.closeAll();
        const QStringList now = folderRecords(work);
        const bool isOld = now == oldRecords, isNew = now == newRecords;
        EXPECT_TRUE(isOld || isNew) << what.toStdString();
        if (wantNew) {
            EXPECT_EQ(isNew, *wantNew) << what.toStdString();
        }
        (isOld ? oldSeen : newSeen)++;
        if (!newSettings.isEmpty()) {
            const QByteArray settings = fileBytes(dataPath(work, QStringLiteral("daik.kbt")));
            EXPECT_EQ(settings, isNew ? newSettings : oldSettings) << what.toStdString();
        }
        EXPECT_TRUE(RecordStore::isPasswordProtected(dataPath(work, QStringLiteral("hszb.kbt"))));
        return isNew;
    }

    // Kills op at each step of the file switch in turn, from a fresh copy
    // of the old folder each time, and checks what the step leaves: the old
    // ledger while the switch of the data folder has not passed its marker,
    // the new one from then on; `more` checks the rest. Returns the number
    // of steps.
    int killAtEachStep(const char *what, const std::function<void()> &op,
                       const std::function<void(const StepRun &)> &more = {})
    {
        const QString log = tmp.filePath(QStringLiteral("steps.log"));
        for (int n = 1; n < 500; ++n) {
            copyFolder(oldDir, work);
            const StepRun r = runKilledAtStep(op, n, log);
            // Which one a step must leave, where the two differ.
            const auto must = [&](bool isNew) {
                return newRecords != oldRecords ? std::optional<bool>(isNew) : std::nullopt;
            };
            const Step at = r.steps.isEmpty() ? Step{} : r.steps.back();
            const QString where = QStringLiteral("%1, killed at step %2 (%3 %4)")
                                      .arg(QString::fromUtf8(what)).arg(n).arg(at.name, at.path);
            if (!r.killed) {
                EXPECT_EQ(r.steps.size(), n - 1) << what;
                expectOldOrNew(QString::fromUtf8(what) + QStringLiteral(", not killed"), must(true));
                if (more)
                    more(r);
                std::printf("%s: killed at each of %d steps; with the run to its end %d left the old ledger, %d the "
                            "new one\n", what, n - 1, oldSeen, newSeen);
                return n - 1;
            }
            EXPECT_EQ(r.steps.size(), n) << where.toStdString();
            expectOldOrNew(where, must(passedMarkerOf(r.steps, work)));
            if (more)
                more(r);
        }
        ADD_FAILURE() << what << " never ends";
        return 0;
    }

    // The kills of a run that has no steps of the file switch land while it
    // surely runs: the child reports when it starts and when it is done, and
    // is killed at a random moment of the span a whole run takes from its
    // start. A run killed before it was done leaves the old ledger or the
    // new one; one done leaves the new one.
    struct Reported {
        bool done = false;
        qint64 spanUs = 0;  // from the start to done
    };
    static Reported runReporting(const std::function<void()> &op, qint64 killAfterUs)
    {
        Reported r;
        int pipeFd[2];
        if (::pipe(pipeFd) != 0)
            return r;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(pipeFd[0]);
            (void)!::write(pipeFd[1], "s", 1);
            op();
            (void)!::write(pipeFd[1], "d", 1);
            ::_exit(0);
        }
        ::close(pipeFd[1]);
        char c = 0;
        const bool started = ::read(pipeFd[0], &c, 1) == 1;
        QElapsedTimer t;
        t.start();
        if (started && killAfterUs >= 0) {
            ::usleep(useconds_t(killAfterUs));
            ::kill(pid, SIGKILL);
        }
        r.done = started && ::read(pipeFd[0], &c, 1) == 1;
        r.spanUs = t.nsecsElapsed() / 1000;
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(pipeFd[0]);
        return r;
    }

    void killWhileRunning(const char *what, const std::function<void()> &op, int rounds)
    {
        copyFolder(oldDir, work);
        const Reported whole = runReporting(op, -1);
        ASSERT_TRUE(whole.done);
        QRandomGenerator gen(42);
        int killedMidway = 0;
        for (int round = 0; round < rounds; ++round) {
            copyFolder(oldDir, work);
            const Reported r = runReporting(op, qint64(gen.bounded(double(whole.spanUs))));
            const QString where = QStringLiteral("%1 round %2").arg(QString::fromUtf8(what)).arg(round);
            if (r.done) {
                expectOldOrNew(where + QStringLiteral(", done"), true);
            } else {
                ++killedMidway;
                expectOldOrNew(where);
            }
        }
        EXPECT_GT(killedMidway, 0) << what << ": no kill landed while it ran";
        std::printf("%s: %d of %d kills landed while it ran; %d rounds left the old ledger, %d the new one "
                    "(a whole run %lld us)\n",
                    what, killedMidway, rounds, oldSeen, newSeen, whole.spanUs);
    }
};

// A backup killed at any step leaves the ledger as it was, and on the drive
// either no bundle or a whole one; a bundle left in the data folder is whole.
TEST_F(Crash, Backup)
{
    newRecords = oldRecords;  // a backup never changes the ledger
    const QString stick = tmp.filePath(QStringLiteral("stick"));
    const int steps = killAtEachStep("backup", [&] {
        QDir(stick).removeRecursively();
        QDir().mkpath(stick);
        writeBackup(work, makeDate(2026, 12, 13), stick);
    }, [&](const StepRun &r) {
        const QStringList onDrive = QDir(stick).entryList({QStringLiteral("U盘备份*.bf")}, QDir::Files);
        if (r.killed) {
            EXPECT_EQ(onDrive, QStringList());
        } else {
            ASSERT_EQ(onDrive.size(), 1);
            EXPECT_EQ(bundleRecords(QDir(stick).filePath(onDrive[0])), oldRecords);
        }
        const QString local = dataPath(work, QStringLiteral("U盘备份.bf"));
        if (QFileInfo::exists(local)) {
            EXPECT_EQ(bundleRecords(local), oldRecords);
        }
    });
    EXPECT_EQ(steps, 6);  // the local bundle and the drive's: each created, written, then renamed
}

// A backup killed with its working copy open leaves the copy (without its
// password) and, when the kill lands in the copy's commit, a journal of the
// copy's pages as they were. The next backup starts from a fresh copy of the
// ledger as it is now: its bundle restores to the live ledger.
TEST_F(Crash, BackupKilledWithItsCopyOpenSpoilsNotTheNext)
{
    copyFolder(oldDir, work);
    const QString copy = dataPath(work, QString::fromLatin1(kWorkingCopy));
    runToEnd([&] {
        setBackupStepHook([](const char *step) {
            if (std::strcmp(step, "working copy open") == 0)
                ::raise(SIGKILL);
        });
        writeBackup(work, makeDate(2026, 12, 13), QString());
    });
    ASSERT_TRUE(QFile::exists(copy)) << "the kill landed with the copy made";
    // Killed in the middle of a commit to the copy: pages already written
    // over, their old images in a synced journal.
    runToEnd([&] {
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(copy).constData(), &db);
        sqlite3_exec(db, "PRAGMA cache_size=2; BEGIN; UPDATE hsb_records SET del = del + 1;", nullptr, nullptr, nullptr);
        ::raise(SIGKILL);
    });
    ASSERT_GT(QFileInfo(copy + QStringLiteral("-journal")).size(), 0);

    ASSERT_TRUE(addLoans(work, loansForCrash(300, 9)));
    const QStringList live = folderRecords(work);
    const BackupOutcome b = writeBackup(work, makeDate(2026, 12, 14), QString());
    ASSERT_TRUE(b.written) << b.problem.toStdString();
    const QString restored = tmp.filePath(QStringLiteral("restored"));
    QDir().mkpath(restored);
    const BundleCheck c = restoreBundle(restored, fileBytes(b.bundlePath));
    ASSERT_TRUE(c.usable) << c.problem.toStdString();
    EXPECT_EQ(folderRecords(restored), live);
    EXPECT_EQ(QDir(work).entryList({QStringLiteral("hszb1*")}, QDir::AllEntries | QDir::Hidden), QStringList());
}

TEST_F(Crash, Restore)
{
    ASSERT_TRUE(makeDataFolder(newDir, loansForCrash(1200, 2), QStringLiteral("新社")));
    newRecords = folderRecords(newDir);
    newSettings = fileBytes(dataPath(newDir, QStringLiteral("daik.kbt")));
    const BackupOutcome b = writeBackup(newDir, makeDate(2026, 12, 13), QString());
    ASSERT_TRUE(b.written);
    const QByteArray bundle = fileBytes(b.bundlePath);
    killAtEachStep("restore", [&] { restoreBundle(work, bundle); });
    EXPECT_GT(oldSeen, 0);
    EXPECT_GT(newSeen, 1);
}

// A ledger whose last write was cut short has a journal of its old pages
// beside it. A restore replaces the ledger; the journal must not be played
// back onto the restored file.
TEST_F(Crash, RestoreOverALedgerWithAJournalKeepsTheBundle)
{
    ASSERT_TRUE(makeDataFolder(newDir, loansForCrash(1200, 2), QStringLiteral("新社")));
    newRecords = folderRecords(newDir);
    newSettings = fileBytes(dataPath(newDir, QStringLiteral("daik.kbt")));
    const BackupOutcome b = writeBackup(newDir, makeDate(2026, 12, 13), QString());
    ASSERT_TRUE(b.written);
    copyFolder(oldDir, work);
    const QString ledger = dataPath(work, QStringLiteral("hszb.kbt"));
    runToEnd([&] {
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(ledger).constData(), &db);
        sqlite3_exec(db, "PRAGMA cache_size=2; BEGIN; UPDATE hsb_records SET del = del + 1;", nullptr, nullptr, nullptr);
        ::raise(SIGKILL);
    });
    ASSERT_GT(QFileInfo(ledger + QStringLiteral("-journal")).size(), 0);
    const BundleCheck c = restoreBundle(work, fileBytes(b.bundlePath));
    ASSERT_TRUE(c.usable) << c.problem.toStdString();
    EXPECT_FALSE(QFileInfo::exists(ledger + QStringLiteral("-journal")));
    EXPECT_TRUE(expectOldOrNew(QStringLiteral("restore over a journal"), true));
    RecordStore st;
    ASSERT_EQ(openLedgerNormally(st, work), LedgerOpen::Opened);
    EXPECT_TRUE(st.checkWhole()) << st.lastErrorText().toStdString();
}

TEST_F(Crash, RestoreToDate)
{
    ASSERT_TRUE(makeDataFolder(newDir, loansForCrash(900, 3)));
    newRecords = folderRecords(newDir);
    const QString day = QStringLiteral("2026年12月1日");
    killAtEachStep("restore to a date", [&] {
        QDir().mkpath(QDir(work).filePath(day));
        for (const char *n : {"hszb.kbt", "hszb.edt"})
            QFile::copy(dataPath(newDir, QString::fromLatin1(n)), QDir(work).filePath(day + QLatin1Char('/') + QString::fromLatin1(n)));
        restoreToDate(work, day);
    });
    EXPECT_GT(oldSeen, 0);
    EXPECT_GT(newSeen, 1);
}

// The carry-over is one transaction of the ledger, with no file switch.
TEST_F(Crash, CarryOver)
{
    copyFolder(oldDir, newDir);
    {
        RecordStore st;
        ASSERT_EQ(openLedgerNormally(st, newDir), LedgerOpen::Opened);
        ASSERT_TRUE(carryOver(st).ok);
    }
    newRecords = folderRecords(newDir);
    ASSERT_NE(newRecords, oldRecords);
    killWhileRunning("carry-over", [&] {
        RecordStore st;
        if (openLedgerNormally(st, work) == LedgerOpen::Opened)
            carryOver(st);
    }, 20);
}

}  // namespace
