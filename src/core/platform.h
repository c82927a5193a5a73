// The operating system, in one place.
//
// Owns: every call this program makes to the operating system beyond what Qt
// offers portably: descriptors and their advisory locks, flushing to disk,
// names in the file system looked at without following a link, the file
// creation mask, process groups, and the kernel's word on removable drives.
// Promises: nothing above this file includes a system header; a port to
// another system replaces platform_posix.cpp and nothing else. Descriptors
// are the C runtime's int descriptors (what QFile::handle() returns), -1
// for none. Never: waits for a lock, follows a link where a function says
// it does not, or reports a failure as success.
#pragma once

#include <QString>
#include <QStringList>
#include <compare>

namespace hsb::platform {

// What the last failed call of this thread reports, as a text.
QString lastErrorText();

// ---- descriptors ----

// A read-only descriptor on the file, not inherited by programs this one
// starts; -1 when it cannot be opened.
int openForReading(const QString &path);
// A descriptor for reading and writing on the file, made (0600) when
// missing; -1 when it cannot be opened.
int openOrCreate(const QString &path);
// A new file (0600) for writing; fails when anything (a link included)
// stands at the name.
int createExclusive(const QString &path);
void closeDescriptor(int fd);
// Reads up to `size` bytes at `offset` without moving the file position;
// the count read, or -1.
qint64 readAt(int fd, char *data, qint64 size, qint64 offset);
// Flushes what was written through the descriptor to the disk.
bool syncDescriptor(int fd);
// Asks the system to forget its cached pages of the file, so that the
// next read comes from the device.
void dropCachedPages(int fd);
// Whether the descriptor is on a regular file (not a device, pipe, folder).
bool isRegularFile(int fd);

// Which file a descriptor is on: two descriptors on the same file (by any
// name) have equal identities.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    auto operator<=>(const FileIdentity &) const = default;
};
bool identityOf(int fd, FileIdentity *id);

// Advisory whole-file locks held by a descriptor (not by the process), so
// that two opens in one process exclude each other too. Never waits: false
// when another holder stands in the way.
enum class Lock { Shared, Exclusive };
bool tryLock(int fd, Lock kind);
void unlock(int fd);

// ---- names in the file system ----

// What stands at a name, the link itself when it is one; Other also when
// the name cannot be looked at.
enum class EntryKind { Missing, File, Folder, Link, Other };
struct Entry {
    EntryKind kind = EntryKind::Missing;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;  // nanoseconds since 1970
};
Entry entryAt(const QString &path);
// Whether anything a program could open stands at the name (a link counts
// when it leads somewhere).
bool exists(const QString &path);
// The names in a folder, "." and ".." left out; empty when it cannot be read.
QStringList folderEntries(const QString &dir);
// Removes the file or link at the name (never what a link leads to); true
// when nothing is left there.
bool removeFile(const QString &path);
// Removes an empty folder; true when nothing is left there.
bool removeEmptyFolder(const QString &path);
// Makes one folder, private to its user (0700).
bool makePrivateFolder(const QString &path);
// Makes an existing folder private to its user (0700).
bool makeFolderPrivate(const QString &path);
// Renames `from` over `to` in one step: `to` is the old file or the new one
// at every moment. A failure's reason goes to *why when given.
bool renameOver(const QString &from, const QString &to, QString *why = nullptr);
// Flushes the names of a folder (a rename or a removal in it) to the disk.
bool syncFolder(const QString &dir);
// Opens the file and flushes it to disk; a failure's reason to *why.
bool syncFile(const QString &path, QString *why = nullptr);

// ---- the process ----

qint64 processId();
// Every file and folder this process creates from now on is private to its
// user.
void keepNewFilesPrivate();
// Run in a started program before it executes: a session and process group
// of its own, so that killProcessGroup() ends whatever it starts too.
void startOwnProcessGroup();
void killProcessGroup(qint64 leader);

// ---- devices ----

// Whether the block device ("/dev/sdb1") is removable, as the kernel's
// device tree under `sysRoot` ("/sys" on a running system) says: a
// partition's flag lives on its disk.
bool isRemovableDevice(const QString &device, const QString &sysRoot);

}  // namespace hsb::platform
