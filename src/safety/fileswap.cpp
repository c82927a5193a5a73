#include "safety/fileswap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <fcntl.h>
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

bool writeDurably(const QString &path, const QByteArray &data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    if (f.write(data) != data.size() || !f.flush())
        return false;
    return ::fsync(f.handle()) == 0;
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
    QDir staging(stagingDir(dataDir_));
    if (staging.exists())
        staging.removeRecursively();
    ready_ = QDir().mkpath(staging.path());
}

FileSwap::~FileSwap()
{
    if (!committed_)
        QDir(stagingDir(dataDir_)).removeRecursively();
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
    if (!m.exists()) {
        if (QFileInfo::exists(staging))
            QDir(staging).removeRecursively();
        QFile::remove(marker + QStringLiteral(".new"));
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
    QDir(staging).removeRecursively();
}

}  // namespace hsb
