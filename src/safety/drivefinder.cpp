/*
 * Lists the root paths of writable, ready volumes on a /dev block device that the platform marks
 * removable, sorted and without repeats.
 */
#include "safety/drivefinder.h"

#include <QStorageInfo>
#include <algorithm>

#include "core/platform.h"

namespace hsb {

bool isRemovableDevice(const QString &device, const QString &sysRoot)
{
    return platform::isRemovableDevice(device, sysRoot);
}

QStringList SystemDriveFinder::removableDrives() const
{
    QStringList out;
    for (const QStorageInfo &v : QStorageInfo::mountedVolumes()) {
        if (!v.isValid() || !v.isReady() || v.isReadOnly())
            continue;
        const QString device = QString::fromLocal8Bit(v.device());
        // Volumes with no /dev device behind them, such as pseudo or network file systems, are
        // skipped before any sysfs lookup.
        if (!device.startsWith(QLatin1String("/dev/")))
            continue;
        if (isRemovableDevice(device))
            out << v.rootPath();
    }
    std::sort(out.begin(), out.end());
    out.removeDuplicates();
    return out;
}

}  // namespace hsb
