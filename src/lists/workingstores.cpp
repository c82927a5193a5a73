/*
 * Takes a snapshot of each working store file in the data folder at construction. sweep() deletes
 * any such file that now exists but differs from its snapshot in inode, size or modification time,
 * together with its journal.
 */
#include "lists/workingstores.h"

#include <QFile>

#include "core/paths.h"
#include "core/platform.h"

namespace hsb {

WorkingStoreSweep::WorkingStoreSweep(const QString &dataDir) : dataDir_(dataDir)
{
    for (size_t i = 0; i < kWorkingStoreCount; ++i)
        before_[i] = look(dataPath(dataDir_, QString::fromLatin1(kWorkingStoreFiles[i])));
}

WorkingStoreSweep::Seen WorkingStoreSweep::look(const QString &path)
{
    Seen s;
    const platform::Entry e = platform::entryAt(path);
    if (e.kind == platform::EntryKind::Missing)
        return s;
    s.exists = true;
    s.inode = e.inode;
    s.size = e.size;
    s.modifiedNs = e.modifiedNs;
    return s;
}

void WorkingStoreSweep::sweep()
{
    for (size_t i = 0; i < kWorkingStoreCount; ++i) {
        const QString path = dataPath(dataDir_, QString::fromLatin1(kWorkingStoreFiles[i]));
        const Seen now = look(path);
        // A file that was missing at construction has an all-default snapshot, so any file present
        // now counts as made since.
        if (!now.exists || now == before_[i])
            continue;
        QFile::remove(path + QStringLiteral("-journal"));
        QFile::remove(path);
    }
}

}  // namespace hsb
