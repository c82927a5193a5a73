// Replacing several files of the data folder as one step. The new files are
// written into a staging folder inside the data folder; commit() then
// switches them over their targets in the given order under a marker file
// that lists their names, one a line (core/fileswitch.h). A run cut short (crash, power
// loss) is finished by recoverFileSwap(), which the program runs before it
// touches the data folder: with the marker the remaining renames are done,
// without it the staging folder is dropped and the targets stay as they were.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace hsb {

class FileSwap {
public:
    // Finishes or drops an earlier swap, then starts with an empty staging folder.
    explicit FileSwap(const QString &dataDir);
    // Drops the staging folder unless commit() succeeded.
    ~FileSwap();
    FileSwap(const FileSwap &) = delete;
    FileSwap &operator=(const FileSwap &) = delete;

    bool ready() const { return ready_; }
    // Where the new version of `name` is written.
    QString stagedPath(const QString &name) const;
    // Writes the bytes as the new version of `name` (flushed to disk).
    bool stage(const QString &name, const QByteArray &data);
    // Copies an existing file as the new version of `name`.
    bool stageCopy(const QString &name, const QString &source);
    // Puts the staged files named in place, in this order.
    bool commit(const QStringList &namesInOrder);

    static QString stagingDir(const QString &dataDir);
    // Lists the names, one a line, while a committed swap is being finished.
    static QString markerFile(const QString &dataDir);

private:
    QString dataDir_;
    bool ready_ = false;
    bool committed_ = false;
};

// Finishes a swap that was cut short, or drops an unfinished staging folder.
void recoverFileSwap(const QString &dataDir);

}  // namespace hsb
