/*
 * Stores the last backup day as an ISO date under one section and key of an ini file in the data
 * folder.
 */
#include "safety/lastbackup.h"

#include "core/inifile.h"
#include "core/paths.h"

namespace hsb {

namespace {

const QString kSection = QStringLiteral("备份");
const QString kKey = QStringLiteral("上次");

}  // namespace

QDate lastBackupDay(const QString &dataDir)
{
    IniFile ini(dataPath(dataDir, QString::fromLatin1(kLastBackupIni)));
    // A missing or malformed value gives an invalid QDate.
    return QDate::fromString(ini.read(kSection, kKey), Qt::ISODate);
}

bool noteBackup(const QString &dataDir, const QDate &day)
{
    IniFile ini(dataPath(dataDir, QString::fromLatin1(kLastBackupIni)));
    return ini.write(kSection, kKey, day.toString(Qt::ISODate));
}

bool backedUpOn(const QString &dataDir, const QDate &day)
{
    // Two invalid dates compare equal, so without this check an invalid day would match a file
    // with no backup noted.
    return day.isValid() && lastBackupDay(dataDir) == day;
}

}  // namespace hsb
