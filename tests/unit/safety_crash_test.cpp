// Backup, restore and carry-over killed at random moments: after the
// program's start-up recovery the ledger opens and is either the old one or
// the new one in full, and the settings file matches it.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "safety/backup.h"
#include "safety/carryover.h"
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

// Runs op in a child process and kills it after `delayUs` (or lets it end
// when the delay is negative). Returns the child's run time in microseconds.
qint64 runAndKill(const std::function<void()> &op, qint64 delayUs)
{
    QElapsedTimer t;
    t.start();
    const pid_t pid = ::fork();
    if (pid == 0) {
        op();
        ::_exit(0);
    }
    if (delayUs >= 0) {
        ::usleep(useconds_t(delayUs));
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return t.nsecsElapsed() / 1000;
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

    // The state of `work` after the program's start-up recovery.
    void expectOldOrNew(const char *what, int round)
    {
        recoverFileSwap(work);
        RecordStore st;
        ASSERT_EQ(openLedgerNormally(st, work), LedgerOpen::Opened) << what << " round " << round;
        st.closeAll();
        const QStringList now = folderRecords(work);
        const bool isOld = now == oldRecords, isNew = now == newRecords;
        EXPECT_TRUE(isOld || isNew) << what << " round " << round;
        (isNew ? newSeen : oldSeen)++;
        if (!newSettings.isEmpty()) {
            const QByteArray settings = fileBytes(dataPath(work, QStringLiteral("daik.kbt")));
            EXPECT_EQ(settings, isNew ? newSettings : oldSettings) << what << " round " << round;
        }
        EXPECT_TRUE(RecordStore::isPasswordProtected(dataPath(work, QStringLiteral("hszb.kbt"))));
    }

    void killAtRandom(const char *what, const std::function<void()> &op, int rounds)
    {
        copyFolder(oldDir, work);
        const qint64 full = runAndKill(op, -1);
        QRandomGenerator gen(42);
        for (int round = 0; round < rounds; ++round) {
            copyFolder(oldDir, work);
            runAndKill(op, qint64(gen.bounded(double(full) * 1.5)));
            expectOldOrNew(what, round);
        }
        std::printf("%s: %d rounds left the old ledger, %d the new one (full run %lld us)\n", what, oldSeen,
                    newSeen, full);
    }
};

TEST_F(Crash, Backup)
{
    newRecords = oldRecords;  // a backup never changes the ledger
    const QString stick = tmp.filePath(QStringLiteral("stick"));
    QDir().mkpath(stick);
    killAtRandom("backup", [&] { writeBackup(work, makeDate(2026, 12, 13), stick); }, 15);
}

// A backup killed with its working copy open leaves the copy (without its
// password) and, when the kill lands in the copy's commit, a journal of the
// copy's pages as they were. The next backup starts from a fresh copy of the
// ledger as it is now: its bundle restores to the live ledger.
TEST_F(Crash, BackupKilledWithItsCopyOpenSpoilsNotTheNext)
{
    copyFolder(oldDir, work);
    const QString copy = dataPath(work, QString::fromLatin1(kWorkingCopy));
    runAndKill([&] {
        setBackupStepHook([](const char *step) {
            if (std::strcmp(step, "working copy open") == 0)
                ::raise(SIGKILL);
        });
        writeBackup(work, makeDate(2026, 12, 13), QString());
    }, -1);
    ASSERT_TRUE(QFile::exists(copy)) << "the kill landed with the copy made";
    // Killed in the middle of a commit to the copy: pages already written
    // over, their old images in a synced journal.
    runAndKill([&] {
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(copy).constData(), &db);
        sqlite3_exec(db, "PRAGMA cache_size=2; BEGIN; UPDATE hsb_records SET del = del + 1;", nullptr, nullptr, nullptr);
        ::raise(SIGKILL);
    }, -1);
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
    killAtRandom("restore", [&] { restoreBundle(work, bundle); }, 20);
}

TEST_F(Crash, RestoreToDate)
{
    ASSERT_TRUE(makeDataFolder(newDir, loansForCrash(900, 3)));
    newRecords = folderRecords(newDir);
    const QString day = QStringLiteral("2026年12月1日");
    killAtRandom("restore to a date", [&] {
        QDir().mkpath(QDir(work).filePath(day));
        for (const char *n : {"hszb.kbt", "hszb.edt"})
            QFile::copy(dataPath(newDir, QString::fromLatin1(n)), QDir(work).filePath(day + QLatin1Char('/') + QString::fromLatin1(n)));
        restoreToDate(work, day);
    }, 15);
}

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
    killAtRandom("carry-over", [&] {
        RecordStore st;
        if (openLedgerNormally(st, work) == LedgerOpen::Opened)
            carryOver(st);
    }, 20);
}

}  // namespace
