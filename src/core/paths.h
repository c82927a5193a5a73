// Where the program keeps its data: the per-user data folder, or the folder
// given with --data-dir.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

namespace hsb {

// $XDG_DATA_HOME/hesuibu (normally ~/.local/share/hesuibu).
QString defaultDataDir();
// From now on the files and folders this process creates can be read only
// by its user (umask 077): the data hold borrowers' names and identity
// numbers.
void keepFilesPrivate();
// The value of --data-dir DIR (or --data-dir=DIR) in the arguments, or the
// default; the folder is made absolute, created when missing and made
// private (0700), and the files created in it are private too
// (keepFilesPrivate). Empty when it cannot be created.
QString dataDirFromArgs(const QStringList &args);
// Creates the data folder where missing and makes it private (0700), also
// when it already existed. False when it cannot be created.
bool makeDataDir(const QString &dir);
// DataDir + name.
QString dataPath(const QString &dataDir, const QString &name);
// A name that can only mean a file directly in a folder: not empty, no path
// separator of either kind ('/' or '\\'), and neither "." nor "..". A name
// taken from a record or a file (a rate table's name) is used only when it
// is plain, so it never reaches outside the data folder.
bool isPlainFileName(const QString &name);

// The file name (without extension) a printed document offers when printed
// to a file: its kind, whom or what it is for when given, and the day,
// "催收通知书_张三_20261213", "默认清单_20261213".
QString printFileName(const QString &kind, const QString &who, const QDate &day);

}  // namespace hsb
