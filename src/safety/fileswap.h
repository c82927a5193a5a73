// Replacing several files of the data folder as one step. The new files are
// written into a staging folder inside the data folder; commit() then
// records the list of names in a marker file and renames the staged files
// over their targets in the given order. A run cut short (crash, power
// loss) is finished by recoverFileSwap(), which the program runs before it
// touches the data folder: with the marker the remaining renames are done,
// without it the staging folder is dropped and the targets stay as they were.
#pragma once

#include <QByteArray>
#include <QFile>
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

// Helpers shared by the backup and restore code. None of them follows a
// symbolic link: a link at a name is the thing replaced or removed.
// Writes the bytes as a new file (0600) at the path, flushed to disk;
// whatever stood at the name before is removed first.
bool writeDurably(const QString &path, const QByteArray &data);
// The same for a file written in steps: createFresh opens the new file for
// writing, closeDurably flushes it to disk and closes it (true when all of
// it is there).
bool createFresh(QFile &file, const QString &path);
bool closeDurably(QFile &file);
// Removes the file, link or folder tree at the path; a link is unlinked
// itself and the entries of a folder are judged one by one. True when
// nothing is left there.
bool removeEntry(const QString &path);
void syncFolder(const QString &dir);

}  // namespace hsb
