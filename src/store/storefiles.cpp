// The marker-guarded switch of a store pair (see storefiles.h).
//
// The marker holds two lines: the file names (no folder) of the temporary
// main file and the temporary companion. Until the main file follows its
// companion, the old main file faces a companion of another pair and is
// refused, never read as data.
#include "store/storefiles.h"

#include <QFileInfo>

#include "core/fileswitch.h"
#include "core/paths.h"
#include "store/recordstore.h"

namespace hsb::storefiles {

namespace {

QList<fileswitch::Rename> renames(const QString &tmpMain, const QString &tmpCompanion, const QString &main,
                                  const QString &companion)
{
    return {{tmpCompanion, companion}, {tmpMain, main}};
}

}  // namespace

QString markerPath(const QString &main)
{
    return main + QStringLiteral(".~switch");
}

bool switchPair(const QString &tmpMain, const QString &tmpCompanion, const QString &main,
                const QString &companion, QString *why)
{
    const QByteArray record =
        QFileInfo(tmpMain).fileName().toUtf8() + '\n' + QFileInfo(tmpCompanion).fileName().toUtf8() + '\n';
    return fileswitch::commit(markerPath(main), record, renames(tmpMain, tmpCompanion, main, companion), why);
}

void recoverPair(const QString &main)
{
    const QString marker = markerPath(main);
    const auto record = fileswitch::readMarker(marker);
    if (!record)
        return;
    const QList<QByteArray> names = record->split('\n');
    // Names only, each in this folder: a marker never points elsewhere.
    auto usable = [](const QByteArray &n) { return isPlainFileName(QString::fromUtf8(n)); };
    if (names.size() < 2 || !usable(names[0]) || !usable(names[1])) {
        removeEntry(marker);
        return;
    }
    const QString folder = QFileInfo(main).absolutePath() + QLatin1Char('/');
    fileswitch::finish(marker, renames(folder + QString::fromUtf8(names[0]), folder + QString::fromUtf8(names[1]), main,
                                       RecordStore::companionPath(main)));
}

}  // namespace hsb::storefiles
