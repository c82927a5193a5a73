/*
 * Holds an exclusive flock on the data folder's lock file for the object's lifetime; if opening or
 * locking fails, fd_ is not set and the destructor releases nothing.
 */
#include "app/instancelock.h"

#include <QFile>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "core/paths.h"

namespace hsb {

InstanceLock::InstanceLock(const QString &dataDir)
{
    const QByteArray path = QFile::encodeName(dataPath(dataDir, QStringLiteral(".hesuibu.lock")));
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    fd_ = fd;
}

InstanceLock::~InstanceLock()
{
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
}

}  // namespace hsb
