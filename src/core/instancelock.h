// One running program per data folder: held for the whole run.
#pragma once

#include <QString>

namespace hsb {

class InstanceLock {
public:
    explicit InstanceLock(const QString &dataDir);
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;
    bool acquired() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace hsb
