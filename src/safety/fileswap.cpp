#include "safety/fileswap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/paths.h"

namespace hsb {

namespace {

const char *kStaging = ".hsb-swap";
const char *kMarker = ".hsb-swap.commit";

QString markerPath(const QString &dataDir) { return dataPath(dataDir, QString::fromLatin1(kMarker)); }

bool renameOver(const QString &from, const QString &to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// A name of a file directly in the data folder, nothing else.
bool plainName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".")
        && name != QLatin1String("..");
}

}  // namespace

void syncFolder(const QString &dir)
{
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool removeEntry(const QString &path)
{
    const QByteArray p = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(p.constData(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return ::unlink(p.constData()) == 0 || errno == ENOENT;
    // A real folder: its entries, each judged by lstat in turn.
    if (DIR *dir = ::opendir(p.constData())) {
        QStringList names;
        while (const dirent *e = ::readdir(dir)) {
            const QByteArray name(e->d_name);
            if (name != "." && name != "..")
                names << QFile::decodeName(name);
        }
        ::closedir(dir);
        for (const QString &n : names)
            removeEntry(path + QLatin1Char('/') + n);
    }
    return ::rmdir(p.constData()) == 0 || errno == ENOENT;
}

bool writeDurably(const QString &path, const QByteArray &data)
{
    // Whatever stands at the name (a file, or a link to anywhere) goes; the
    // new file is created there afresh and never through a link.
    QFile file;
    if (!createFresh(file, path))
        return false;
    const bool written = file.write(data) == data.size();
    return closeDurably(file) && written;
}

bool createFresh(QFile &file, const QString &path)
{
    const QByteArray p = QFile::encodeName(path);
    if (::unlink(p.constData()) != 0 && errno != ENOENT)
        return false;
    const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

bool closeDurably(QFile &file)
{
    const bool ok = file.flush() && ::fsync(file.handle()) == 0 && file.error() == QFileDevice::NoError;
    file.close();
    return ok && file.error() == QFileDevice::NoError;
}

QString FileSwap::markerFile(const QString &dataDir)
{
    return markerPath(dataDir);
}

QString FileSwap::stagingDir(const QString &dataDir)
{
    return dataPath(dataDir, QString::fromLatin1(kStaging));
}

FileSwap::FileSwap(const QString &dataDir) : dataDir_(dataDir)
{
    recoverFileSwap(dataDir_);
    if (QFileInfo::exists(markerPath(dataDir_))) {
        // An earlier swap could not be finished: its staged files are still
        // needed, and nothing new may start before it is done.
        committed_ = true;
        return;
    }
    // Made afresh as a real folder: whatever stood at its name (a link
    // above all) is removed, never followed.
    const QString staging = stagingDir(dataDir_);
    removeEntry(staging);
    ready_ = ::mkdir(QFile::encodeName(staging).constData(), 0700) == 0;
}

FileSwap::~FileSwap()
{
    if (!committed_)
        removeEntry(stagingDir(dataDir_));
}

QString FileSwap::stagedPath(const QString &name) const
{
    return stagingDir(dataDir_) + QLatin1Char('/') + name;
}

bool FileSwap::stage(const QString &name, const QByteArray &data)
{
    return ready_ && plainName(name) && writeDurably(stagedPath(name), data);
}

bool FileSwap::stageCopy(const QString &name, const QString &source)
{
    QFile f(source);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return stage(name, f.readAll());
}

bool FileSwap::commit(const QStringList &namesInOrder)
{
    if (!ready_ || committed_)
        return false;
    for (const QString &n : namesInOrder)
        if (!plainName(n) || !QFileInfo::exists(stagedPath(n)))
            return false;
    syncFolder(stagingDir(dataDir_));
    // From here on the swap is decided: the marker makes it finish even
    // after a crash.
    const QString marker = markerPath(dataDir_);
    const QString tmp = marker + QStringLiteral(".new");
    if (!writeDurably(tmp, namesInOrder.join(QLatin1Char('\n')).toUtf8()) || !renameOver(tmp, marker)) {
        QFile::remove(tmp);
        return false;
    }
    syncFolder(dataDir_);
    committed_ = true;
    recoverFileSwap(dataDir_);
    return !QFileInfo::exists(marker);
}

void recoverFileSwap(const QString &dataDir)
{
    const QString marker = markerPath(dataDir);
    const QString staging = FileSwap::stagingDir(dataDir);
    QFile m(marker);
    struct stat st {};
    const bool realStaging = ::lstat(QFile::encodeName(staging).constData(), &st) == 0 && S_ISDIR(st.st_mode);
    if (!QFileInfo(marker).isSymLink() && m.exists() && !realStaging) {
        // A marker without a real staging folder beside it: nothing this
        // program staged is left to put in place.
        removeEntry(marker);
    }
    if (QFileInfo(marker).isSymLink() || !m.exists()) {
        removeEntry(staging);
        removeEntry(marker);
        removeEntry(marker + QStringLiteral(".new"));
        return;
    }
    if (!m.open(QIODevice::ReadOnly))
        return;
    const QStringList names = QString::fromUtf8(m.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    m.close();
    for (const QString &n : names) {
        if (!plainName(n))
            continue;
        const QString from = staging + QLatin1Char('/') + n;
        if (QFileInfo::exists(from) && !renameOver(from, dataPath(dataDir, n)))
            return;  // tried again at the next start
        syncFolder(dataDir);
    }
    QFile::remove(marker);
    syncFolder(dataDir);
    removeEntry(staging);
}

}  // namespace hsb
