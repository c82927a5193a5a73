/*
 * Works out and prepares the data folder and names within it: the folder comes from the last
 * --data-dir argument or the per-user default, is made absolute, created and made private, and the
 * process's new files get a private mask.
 */
#include "core/paths.h"

#include <QDir>
#include <QStandardPaths>

#include <QFile>

#include "core/platform.h"

namespace hsb {

QString defaultDataDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/hesuibu");
}

QString dataDirFromArgs(const QStringList &args)
{
    QString dir;
    // Each matching argument overwrites dir, so the last one wins; a trailing --data-dir with no
    // value after it is ignored.
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--data-dir") && i + 1 < args.size())
            dir = args[i + 1];
        else if (args[i].startsWith(QLatin1String("--data-dir=")))
            dir = args[i].mid(11);
    }
    if (dir.isEmpty())
        dir = defaultDataDir();
    // A relative folder is resolved against the current working directory.
    dir = QDir(dir).absolutePath();
    // The mask is set before the folder is created, so any folders mkpath makes are private too.
    keepFilesPrivate();
    return makeDataDir(dir) ? dir : QString();
}

bool makeDataDir(const QString &dir)
{
    if (!QDir().mkpath(dir))
        return false;
    platform::makeFolderPrivate(dir);
    return true;
}

void keepFilesPrivate()
{
    platform::keepNewFilesPrivate();
}

QString dataPath(const QString &dataDir, const QString &name)
{
    return QDir(dataDir).filePath(name);
}

bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && name != QLatin1String(".") && name != QLatin1String("..");
}

QString printFileName(const QString &kind, const QString &who, const QDate &day)
{
    QString name = kind;
    if (!who.isEmpty())
        name += QLatin1Char('_') + who;
    return name + QLatin1Char('_') + day.toString(QStringLiteral("yyyyMMdd"));
}

}  // namespace hsb
