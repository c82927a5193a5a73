// Replacing files as one step, and writing files durably.
//
// Owns: the one way this program puts new files in place of old ones. A
// single file is written whole under another name and renamed over the old
// one (replaceFile, replaceWhole). Several files are switched under a marker
// (commit): the new files are flushed to disk, then a marker file is written
// whole (beside it, flushed, renamed into place) before the first rename,
// the renames are done in the order given, and the marker is removed after
// the last. Whoever finds the marker later finishes the switch (finish), so
// a crash at any moment leaves the old files or the new ones, never a mix.
// What the marker holds is the caller's: each caller reads its own marker
// back into the list of renames.
// Promises: a rollback journal ("-journal") beside a target goes before the
// target is replaced, while the marker still stands: a journal of the old
// file is never played back onto the new one. Nothing here follows a link
// standing at a name it creates or removes.
// Test seam: a step hook sees every named step just before it happens, so a
// crash test can stop the process at each step in turn.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace hsb {

// ---- one file ----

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
// Renames `from` over `to` (same folder or file system) and flushes the
// folder: `to` is the old file or the new one, whole, at every moment.
bool replaceFile(const QString &from, const QString &to, QString *why = nullptr);
// Writes the bytes in place of the file at `path` as one step (written
// whole under a temporary name beside it, then renamed over it).
bool replaceWhole(const QString &path, const QByteArray &data);

// ---- several files ----

namespace fileswitch {

struct Rename {
    QString from;  // the new file, staged
    QString to;    // the file it replaces
};

// Switches the staged files into place under `marker`, which is written
// with `record` (the caller's description, from which it rebuilds the
// renames at recovery). False (with the reason in *why) when something
// fails; once the marker is down, a failed switch is finished by the next
// finish() and *markerDown says so.
bool commit(const QString &marker, const QByteArray &record, const QList<Rename> &renames, QString *why = nullptr,
            bool *markerDown = nullptr);
// Finishes a switch whose marker stands: each rename whose staged file is
// still there is done (the others were), any journal beside a target is
// removed, and the marker goes last. False, leaving the marker, when a
// rename fails: it is tried again next time.
bool finish(const QString &marker, const QList<Rename> &renames, QString *why = nullptr);
// What a marker holds; nothing when there is no marker (a link at its name
// counts as none and is left for the caller to remove).
std::optional<QByteArray> readMarker(const QString &marker);

// The steps a test can stop at, each just before it happens:
//   "create"  a new file at `path` is about to be created (createFresh)
//   "written" the file at `path` is written and flushed, not yet closed
//   "marker"  the staged files are on disk; the marker `path` is next
//   "rename"  the rename over the target `path` is next
//   "unmark"  every rename is done; the marker `path` is removed next
using StepHook = std::function<void(const char *step, const QString &path)>;
void setStepHook(StepHook hook);

}  // namespace fileswitch

}  // namespace hsb
