#include "lists/workingstores.h"

#include <QFile>
#include <sys/stat.h>

#include "core/paths.h"

namespace hsb {

WorkingStoreSweep::WorkingStoreSweep(const QString &dataDir) : dataDir_(dataDir)
{
    for (size_t i = 0; i < kWorkingStoreCount; ++i)
        before_[i] = look(dataPath(dataDir_, QString::fromLatin1(kWorkingStoreFiles[i])));
}

WorkingStoreSweep::Seen WorkingStoreSweep::look(const QString &path)
{
    Seen s;
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return s;
    s.exists = true;
    s.inode = quint64(st.st_ino);
    s.size = qint64(st.st_size);
    s.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return s;
}

void WorkingStoreSweep::sweep()
{
    for (size_t i = 0; i < kWorkingStoreCount; ++i) {
        const QString path = dataPath(dataDir_, QString::fromLatin1(kWorkingStoreFiles[i]));
        const Seen now = look(path);
        if (!now.exists || now == before_[i])
            continue;
        QFile::remove(path + QStringLiteral("-journal"));
        QFile::remove(path);
    }
}

}  // namespace hsb
