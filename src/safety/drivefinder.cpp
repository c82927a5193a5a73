#include "safety/drivefinder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <algorithm>

namespace hsb {

namespace {

QByteArray readSmall(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(64).trimmed();
}

}  // namespace

bool isRemovableDevice(const QString &device, const QString &sysRoot)
{
    // /dev/sdb1 -> /sys/class/block/sdb1, a link into the device tree; a
    // partition's "removable" flag lives on its disk, the folder above.
    const QString name = QFileInfo(QFileInfo(device).canonicalFilePath().isEmpty()
                                       ? device
                                       : QFileInfo(device).canonicalFilePath())
                             .fileName();
    if (name.isEmpty())
        return false;
    QString node = QFileInfo(sysRoot + QStringLiteral("/class/block/") + name).canonicalFilePath();
    if (node.isEmpty())
        return false;
    if (QFileInfo::exists(node + QStringLiteral("/partition")))
        node = QFileInfo(node).path();
    return readSmall(node + QStringLiteral("/removable")) == "1";
}

QStringList SystemDriveFinder::removableDrives() const
{
    QStringList out;
    for (const QStorageInfo &v : QStorageInfo::mountedVolumes()) {
        if (!v.isValid() || !v.isReady() || v.isReadOnly())
            continue;
        const QString device = QString::fromLocal8Bit(v.device());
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
