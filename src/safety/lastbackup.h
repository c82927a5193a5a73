// The day of the last backup that left the data folder: a bundle copied to
// a removable drive or to a folder the officer chose, and read back equal.
// Kept in DataDir/beifen.ini (section 备份, key 上次, the day as yyyy-MM-dd);
// closing the program offers a backup on a day that has none.
#pragma once

#include <QDate>
#include <QString>

#include "core/datafiles.h"

namespace hsb {


// An invalid date when no backup was noted (or the file is unreadable).
QDate lastBackupDay(const QString &dataDir);
// False when the file cannot be written.
bool noteBackup(const QString &dataDir, const QDate &day);
bool backedUpOn(const QString &dataDir, const QDate &day);

}  // namespace hsb
