#include "safety/fileswap.h"

#include <QFile>
#include <QFileInfo>

#include "core/fileswitch.h"
#include "core/paths.h"
#include "core/platform.h"

namespace hsb {

namespace {

const char *kStaging = ".hsb-swap";
const char *kMarker = ".hsb-swap.commit";

QString markerPath(const QString &dataDir) { return dataPath(dataDir, QString::fromLatin1(kMarker)); }

QList<fileswitch::Rename> renames(const QString &dataDir, const QStringList &names)
{
    QList<fileswitch::Rename> out;
    for (const QString &n : names)
        if (isPlainFileName(n))
            out.push_back({FileSwap::stagingDir(dataDir) + QLatin1Char('/') + n, dataPath(dataDir, n)});
    return out;
}

}  // namespace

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
    ready_ = platform::makePrivateFolder(staging);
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
    return ready_ && isPlainFileName(name) && writeDurably(stagedPath(name), data);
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
        if (!isPlainFileName(n) || !QFileInfo::exists(stagedPath(n)))
            return false;
    bool markerDown = false;
    const bool done = fileswitch::commit(markerPath(dataDir_), namesInOrder.join(QLatin1Char('\n')).toUtf8(),
                                         renames(dataDir_, namesInOrder), nullptr, &markerDown);
    // Once the marker is down the staged files belong to the switch.
    committed_ = markerDown;
    if (done)
        removeEntry(stagingDir(dataDir_));
    return done;
}

void recoverFileSwap(const QString &dataDir)
{
    const QString marker = markerPath(dataDir);
    const QString staging = FileSwap::stagingDir(dataDir);
    const auto record = fileswitch::readMarker(marker);
    if (!record && platform::entryAt(marker).kind == platform::EntryKind::File)
        return;  // a marker that cannot be read now: tried again at the next start
    // Without a marker, or without a real staging folder beside it, nothing
    // this program staged is left to put in place.
    if (!record || platform::entryAt(staging).kind != platform::EntryKind::Folder) {
        removeEntry(staging);
        removeEntry(marker);
        removeEntry(marker + QStringLiteral(".new"));
        return;
    }
    const QStringList names = QString::fromUtf8(*record).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (fileswitch::finish(marker, renames(dataDir, names)))
        removeEntry(staging);
    // else tried again at the next start
}

}  // namespace hsb
