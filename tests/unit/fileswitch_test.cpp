// The file switch: several files put in place as one step under a marker,
// killed at each of its steps, and a switch whose rename fails finished
// later.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "core/fileswitch.h"

using namespace hsb;

namespace {

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

void put(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

class FileSwitchTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    const QStringList names{QStringLiteral("a.kbt"), QStringLiteral("a.edt"), QStringLiteral("c.txt")};

    QString at(const QString &name) const { return tmp.filePath(name); }
    QString marker() const { return at(QStringLiteral("a.kbt.~switch")); }
    QList<fileswitch::Rename> renames() const
    {
        QList<fileswitch::Rename> out;
        for (const QString &n : names)
            out.push_back({at(n + QStringLiteral(".staged")), at(n)});
        return out;
    }
    // Old files (a.kbt with a journal of its own) and their staged new ones.
    void prepare()
    {
        for (const QString &n : names) {
            put(at(n), "old " + n.toUtf8());
            put(at(n + QStringLiteral(".staged")), "new " + n.toUtf8());
        }
        put(at(QStringLiteral("a.kbt-journal")), "journal of the old a.kbt");
        QFile::remove(marker());
    }
    QStringList contents() const
    {
        QStringList out;
        for (const QString &n : names)
            out << QString::fromUtf8(bytesOf(at(n)));
        return out;
    }
    QStringList expected(const char *which) const
    {
        QStringList out;
        for (const QString &n : names)
            out << QString::fromLatin1(which) + QLatin1Char(' ') + n;
        return out;
    }
};

// Killed just before each step in turn, then recovered as the program
// recovers (finish when the marker stands): the old files up to the
// marker's rename into place, the new ones from then on; the old file's
// journal stays with the old file and goes with it.
TEST_F(FileSwitchTest, KilledAtEachStepLeavesTheOldFilesOrTheNew)
{
    const QString log = at(QStringLiteral("steps.log"));
    int n = 1;
    for (;; ++n) {
        SCOPED_TRACE(n);
        prepare();
        QFile::remove(log);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int seen = 0;
            fileswitch::setStepHook([&](const char *step, const QString &) {
                QFile f(log);
                if (f.open(QIODevice::Append))
                    f.write(QByteArray(step) + '\n');
                f.close();
                if (++seen == n)
                    ::raise(SIGKILL);
            });
            ::_exit(fileswitch::commit(marker(), "a.kbt\nc.txt\n", renames()) ? 0 : 3);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        const QList<QByteArray> steps = bytesOf(log).split('\n');
        const bool killed = WIFSIGNALED(status);
        if (!killed) {
            ASSERT_EQ(WEXITSTATUS(status), 0);
        }
        // Decided once a rename (or the marker's removal) is next.
        bool decided = !killed;
        for (const QByteArray &s : steps)
            decided = decided || s == "rename" || s == "unmark";
        if (const auto record = fileswitch::readMarker(marker())) {
            EXPECT_TRUE(decided);
            EXPECT_EQ(*record, QByteArray("a.kbt\nc.txt\n"));
            EXPECT_TRUE(fileswitch::finish(marker(), renames()));
        }
        EXPECT_EQ(contents(), expected(decided ? "new" : "old"));
        EXPECT_EQ(QFileInfo::exists(at(QStringLiteral("a.kbt-journal"))), !decided);
        EXPECT_FALSE(QFileInfo::exists(marker()));
        if (!killed)
            break;
    }
    // The marker is written (created, written), then each of three renames,
    // then the marker goes.
    EXPECT_EQ(n - 1, 1 + 2 + 3 + 1);
}

// A rename that fails (a folder stands at the target) leaves the marker
// and the staged files; once the way is clear the next finish completes.
TEST_F(FileSwitchTest, AFailedRenameIsFinishedLater)
{
    prepare();
    QFile::remove(at(QStringLiteral("c.txt")));
    QDir().mkpath(at(QStringLiteral("c.txt/inside")));
    QString why;
    bool markerDown = false;
    EXPECT_FALSE(fileswitch::commit(marker(), "x", renames(), &why, &markerDown));
    EXPECT_TRUE(markerDown);
    EXPECT_FALSE(why.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(marker()));
    EXPECT_EQ(bytesOf(at(QStringLiteral("c.txt.staged"))), QByteArray("new c.txt"));

    EXPECT_FALSE(fileswitch::finish(marker(), renames()));
    QDir(at(QStringLiteral("c.txt"))).removeRecursively();
    EXPECT_TRUE(fileswitch::finish(marker(), renames()));
    EXPECT_EQ(contents(), expected("new"));
    EXPECT_FALSE(QFileInfo::exists(marker()));

    // A staged file missing before the marker: nothing changes.
    prepare();
    QFile::remove(at(QStringLiteral("a.edt.staged")));
    EXPECT_FALSE(fileswitch::commit(marker(), "x", renames(), &why, &markerDown));
    EXPECT_FALSE(markerDown);
    EXPECT_FALSE(QFileInfo::exists(marker()));
    EXPECT_EQ(contents(), expected("old"));
}

}  // namespace
