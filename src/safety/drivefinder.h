// The removable drives of this computer: mounted volumes whose block device
// the kernel marks removable (sysfs "removable" of the disk the partition
// belongs to), in the order of their mount points.
#pragma once

#include "core/seams.h"

namespace hsb {

class SystemDriveFinder : public DriveFinder {
public:
    QStringList removableDrives() const override;
};

// The block-device part of the answer, for a device path such as
// "/dev/sdb1", looked up under a sysfs root ("/sys" on a running system).
bool isRemovableDevice(const QString &device, const QString &sysRoot = QStringLiteral("/sys"));

}  // namespace hsb
