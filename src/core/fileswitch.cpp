// Replacing files as one step (see fileswitch.h). Order of a switch:
// staged files flushed, their folders flushed, marker written whole and its
// folder flushed; then for each rename: the target's journal removed, the
// rename done; the folders flushed once all renames are done, and only then
// the marker removed (and its folder flushed). Until the marker is gone the
// renames may reach the disk in any order: finish() redoes what is missing.
#include "core/fileswitch.h"

#include <QFileInfo>
#include <QSet>

#include "core/platform.h"

namespace hsb {

namespace {

fileswitch::StepHook &hook()
{
    static fileswitch::StepHook h;
    return h;
}

void step(const char *name, const QString &path)
{
    if (hook())
        hook()(name, path);
}

QString folderOf(const QString &path) { return QFileInfo(path).absolutePath(); }

QString journalOf(const QString &path) { return path + QStringLiteral("-journal"); }

}  // namespace

bool writeDurably(const QString &path, const QByteArray &data)
{
    QFile file;
    if (!createFresh(file, path))
        return false;
    const bool written = file.write(data) == data.size();
    return closeDurably(file) && written;
}

bool createFresh(QFile &file, const QString &path)
{
    step("create", path);
    // Whatever stands at the name (a file, or a link to anywhere) goes; the
    // new file is created there afresh and never through a link.
    if (!platform::removeFile(path))
        return false;
    const int fd = platform::createExclusive(path);
    if (fd < 0)
        return false;
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        platform::closeDescriptor(fd);
        return false;
    }
    return true;
}

bool closeDurably(QFile &file)
{
    const bool ok = file.flush() && platform::syncDescriptor(int(file.handle())) && file.error() == QFileDevice::NoError;
    step("written", file.fileName());
    file.close();
    return ok && file.error() == QFileDevice::NoError;
}

bool removeEntry(const QString &path)
{
    const platform::Entry e = platform::entryAt(path);
    if (e.kind == platform::EntryKind::Missing)
        return true;
    if (e.kind != platform::EntryKind::Folder)
        return platform::removeFile(path);
    // A real folder: its entries, each judged in turn.
    for (const QString &n : platform::folderEntries(path))
        removeEntry(path + QLatin1Char('/') + n);
    return platform::removeEmptyFolder(path);
}

bool replaceFile(const QString &from, const QString &to, QString *why)
{
    step("rename", to);
    if (!platform::renameOver(from, to, why))
        return false;
    platform::syncFolder(folderOf(to));
    return true;
}

bool replaceWhole(const QString &path, const QByteArray &data)
{
    const QString tmp = path + QStringLiteral(".~new");
    if (!writeDurably(tmp, data) || !replaceFile(tmp, path)) {
        platform::removeFile(tmp);
        return false;
    }
    return true;
}

namespace fileswitch {

void setStepHook(StepHook h)
{
    hook() = std::move(h);
}

std::optional<QByteArray> readMarker(const QString &marker)
{
    if (platform::entryAt(marker).kind != platform::EntryKind::File)
        return std::nullopt;
    QFile m(marker);
    if (!m.open(QIODevice::ReadOnly))
        return std::nullopt;
    return m.readAll();
}

bool commit(const QString &marker, const QByteArray &record, const QList<Rename> &renames, QString *why,
            bool *markerDown)
{
    if (markerDown)
        *markerDown = false;
    // The new files must be on disk, names and all, before the marker lets
    // anyone use them.
    QSet<QString> folders;
    for (const Rename &r : renames) {
        if (!platform::syncFile(r.from, why))
            return false;
        folders.insert(folderOf(r.from));
    }
    for (const QString &f : std::as_const(folders))
        platform::syncFolder(f);
    step("marker", marker);
    const QString tmp = marker + QStringLiteral(".new");
    if (!writeDurably(tmp, record) || !platform::renameOver(tmp, marker, why)) {
        platform::removeFile(tmp);
        if (why && why->isEmpty())
            *why = QStringLiteral("cannot write %1").arg(marker);
        return false;
    }
    platform::syncFolder(folderOf(marker));
    // From here on the switch is decided: the marker makes it finish even
    // after a crash.
    if (markerDown)
        *markerDown = true;
    return finish(marker, renames, why);
}

bool finish(const QString &marker, const QList<Rename> &renames, QString *why)
{
    QSet<QString> folders;
    for (const Rename &r : renames) {
        // While the marker stands nobody has written the target since the
        // rename: a journal beside it belongs to the old file.
        platform::removeFile(journalOf(r.to));
        folders.insert(folderOf(r.to));
        if (!platform::exists(r.from))
            continue;  // moved by an earlier attempt
        step("rename", r.to);
        if (!platform::renameOver(r.from, r.to, why))
            return false;
    }
    for (const QString &f : std::as_const(folders))
        platform::syncFolder(f);
    step("unmark", marker);
    platform::removeFile(marker);
    platform::syncFolder(folderOf(marker));
    return true;
}

}  // namespace fileswitch

}  // namespace hsb
