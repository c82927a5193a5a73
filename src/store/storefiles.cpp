// The marker-guarded switch of a store pair (see storefiles.h).
//
// The marker holds two lines: the file names (no folder) of the temporary
// main file and the temporary companion. It is written through a temporary
// file and a rename, so it is either whole or absent. Recovery renames the
// companion first and the main file last, as the switch does: until the
// main file follows, the old main file faces a companion of another pair and
// is refused, never read as data. The rollback journals of the old pair are
// removed before its files are replaced, so they never meet the new ones.
#include "store/storefiles.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "store/recordstore.h"

namespace hsb::storefiles {

namespace {

std::function<void(const char *)> &hook()
{
    static std::function<void(const char *)> h;
    return h;
}

void step(const char *name)
{
    if (hook())
        hook()(name);
}

QByteArray native(const QString &path) { return QFile::encodeName(path); }

bool exists(const QString &path) { return ::access(native(path).constData(), F_OK) == 0; }

void syncFolderOf(const QString &path)
{
    const int fd = ::open(native(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Renames from over to (after dropping to's journal); true when from is
// already gone (an earlier attempt moved it).
bool moveOver(const QString &from, const QString &to, QString *why)
{
    if (!exists(from))
        return true;
    ::unlink(native(to + QStringLiteral("-journal")).constData());
    if (::rename(native(from).constData(), native(to).constData()) == 0)
        return true;
    if (why)
        *why = QStringLiteral("cannot rename into %1: %2").arg(to, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}

bool finish(const QString &tmpMain, const QString &tmpCompanion, const QString &main, const QString &companion,
            QString *why)
{
    step("companion");
    if (!moveOver(tmpCompanion, companion, why))
        return false;
    step("main");
    if (!moveOver(tmpMain, main, why))
        return false;
    syncFolderOf(main);
    QFile::remove(markerPath(main));
    syncFolderOf(main);
    return true;
}

}  // namespace

QString markerPath(const QString &main)
{
    return main + QStringLiteral(".~switch");
}

bool switchPair(const QString &tmpMain, const QString &tmpCompanion, const QString &main,
                const QString &companion, QString *why)
{
    // The new files must be on disk before the marker lets anyone use them.
    for (const QString &tmp : {tmpMain, tmpCompanion}) {
        const int fd = ::open(native(tmp).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0) {
            if (why)
                *why = QStringLiteral("cannot write %1: %2").arg(tmp, QString::fromLocal8Bit(std::strerror(errno)));
            if (fd >= 0)
                ::close(fd);
            return false;
        }
        ::close(fd);
    }
    step("marker");
    {
        QSaveFile m(markerPath(main));
        if (!m.open(QIODevice::WriteOnly)) {
            if (why)
                *why = QStringLiteral("cannot write %1").arg(markerPath(main));
            return false;
        }
        m.write(QFileInfo(tmpMain).fileName().toUtf8() + '\n' + QFileInfo(tmpCompanion).fileName().toUtf8() + '\n');
        if (!m.commit()) {
            if (why)
                *why = QStringLiteral("cannot write %1").arg(markerPath(main));
            return false;
        }
    }
    syncFolderOf(main);
    return finish(tmpMain, tmpCompanion, main, companion, why);
}

void recoverPair(const QString &main)
{
    const QString marker = markerPath(main);
    if (!exists(marker))
        return;
    QFile m(marker);
    if (!m.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> names = m.readAll().split('\n');
    m.close();
    const QString folder = QFileInfo(main).absolutePath() + QLatin1Char('/');
    // Names only, each in this folder: a marker never points elsewhere.
    auto usable = [](const QByteArray &n) { return !n.isEmpty() && !n.contains('/') && n != "." && n != ".."; };
    if (names.size() < 2 || !usable(names[0]) || !usable(names[1])) {
        QFile::remove(marker);
        return;
    }
    finish(folder + QString::fromUtf8(names[0]), folder + QString::fromUtf8(names[1]), main, RecordStore::companionPath(main),
           nullptr);
}

void setSwitchHook(std::function<void(const char *)> h)
{
    hook() = std::move(h);
}

}  // namespace hsb::storefiles
