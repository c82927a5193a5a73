// Where the program keeps its data: the per-user data folder, or the folder
// given with --data-dir.
#pragma once

#include <QString>
#include <QStringList>

namespace hsb {

// $XDG_DATA_HOME/hesuibu (normally ~/.local/share/hesuibu).
QString defaultDataDir();
// The value of --data-dir DIR (or --data-dir=DIR) in the arguments, or the
// default; the folder is made absolute and created when missing. Empty when
// it cannot be created.
QString dataDirFromArgs(const QStringList &args);
// DataDir + name.
QString dataPath(const QString &dataDir, const QString &name);

}  // namespace hsb
