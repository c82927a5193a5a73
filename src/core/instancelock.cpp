/*
 * Tries once, without waiting, to take an exclusive lock on a lock file in the data folder and
 * holds it until destruction; if opening or locking fails, fd_ stays -1.
 */
#include "core/instancelock.h"

#include "core/paths.h"
#include "core/platform.h"

namespace hsb {

InstanceLock::InstanceLock(const QString &dataDir)
{
    const int fd = platform::openOrCreate(dataPath(dataDir, QStringLiteral(".hesuibu.lock")));
    if (fd < 0)
        return;
    if (!platform::tryLock(fd, platform::Lock::Exclusive)) {
        // The descriptor is closed on a lost lock so it does not leak; fd_ stays -1, which is what
        // acquired() reports.
        platform::closeDescriptor(fd);
        return;
    }
    fd_ = fd;
}

InstanceLock::~InstanceLock()
{
    if (fd_ >= 0) {
        platform::unlock(fd_);
        platform::closeDescriptor(fd_);
    }
}

}  // namespace hsb
