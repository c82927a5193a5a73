// The operating-system layer (platform.h) for Linux and other POSIX systems.
#include "core/platform.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace hsb::platform {

namespace {

// Converts a name to the file system's encoding, as Qt does for its own file calls.
QByteArray native(const QString &path) { return QFile::encodeName(path); }

QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

}  // namespace

QString lastErrorText()
{
    return errnoText();
}

int openForReading(const QString &path)
{
    // O_CLOEXEC keeps the descriptor out of programs this process starts later.
    return ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
}

int openOrCreate(const QString &path)
{
    // Without O_EXCL an existing file is opened as it is; 0600 applies only when the file is
    // created, and the umask can narrow it further.
    return ::open(native(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

int createExclusive(const QString &path)
{
    // O_EXCL with O_NOFOLLOW makes any entry at the name, a link included, an error rather than
    // something to open or follow.
    return ::open(native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

void closeDescriptor(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

qint64 readAt(int fd, char *data, qint64 size, qint64 offset)
{
    // pread leaves the file position unchanged and may return fewer bytes than asked for.
    return qint64(::pread(fd, data, size_t(size), off_t(offset)));
}

bool syncDescriptor(int fd)
{
    return fd >= 0 && ::fsync(fd) == 0;
}

// Offset 0 with length 0 covers the whole file; the advice's result is ignored.
void dropCachedPages(int fd)
{
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
}

bool isRegularFile(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

bool identityOf(int fd, FileIdentity *id)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    *id = {quint64(st.st_dev), quint64(st.st_ino)};
    return true;
}

bool tryLock(int fd, Lock kind)
{
    // flock locks belong to the open file description, so a second open of the same file in this
    // process conflicts too; LOCK_NB makes a held lock fail at once.
    return ::flock(fd, (kind == Lock::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
}

void unlock(int fd)
{
    if (fd >= 0)
        ::flock(fd, LOCK_UN);
}

Entry entryAt(const QString &path)
{
    Entry e;
    struct stat st {};
    // lstat does not follow a final link, so a link is reported as Link rather than as its target.
    if (::lstat(native(path).constData(), &st) != 0) {
        // Only a name that is surely not there is missing.
        if (errno != ENOENT && errno != ENOTDIR)
            e.kind = EntryKind::Other;
        return e;
    }
    e.kind = S_ISLNK(st.st_mode) ? EntryKind::Link
        : S_ISDIR(st.st_mode)    ? EntryKind::Folder
        : S_ISREG(st.st_mode)    ? EntryKind::File
                                 : EntryKind::Other;
    e.inode = quint64(st.st_ino);
    e.size = qint64(st.st_size);
    // For example, 1 s and 5 ns give 1000000005.
    e.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return e;
}

bool exists(const QString &path)
{
    // access follows links, so a link that leads nowhere counts as missing.
    return ::access(native(path).constData(), F_OK) == 0;
}

QStringList folderEntries(const QString &dir)
{
    QStringList names;
    if (DIR *d = ::opendir(native(dir).constData())) {
        // Names come in the folder's own order, not sorted.
        while (const dirent *e = ::readdir(d)) {
            const QByteArray name(e->d_name);
            if (name != "." && name != "..")
                names << QFile::decodeName(name);
        }
        ::closedir(d);
    }
    return names;
}

bool removeFile(const QString &path)
{
    // ENOENT counts as success because all that matters is that nothing is left at the name.
    return ::unlink(native(path).constData()) == 0 || errno == ENOENT;
}

bool removeEmptyFolder(const QString &path)
{
    return ::rmdir(native(path).constData()) == 0 || errno == ENOENT;
}

bool makePrivateFolder(const QString &path)
{
    return ::mkdir(native(path).constData(), 0700) == 0;
}

bool makeFolderPrivate(const QString &path)
{
    return ::chmod(native(path).constData(), 0700) == 0;
}

bool renameOver(const QString &from, const QString &to, QString *why)
{
    if (::rename(native(from).constData(), native(to).constData()) == 0)
        return true;
    if (why)
        *why = QStringLiteral("cannot rename %1 into %2: %3").arg(from, to, errnoText());
    return false;
}

bool syncFolder(const QString &dir)
{
    // O_DIRECTORY makes the open fail when the name is not a folder; fsync on the folder flushes
    // its entries.
    const int fd = ::open(native(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool syncFile(const QString &path, QString *why)
{
    const int fd = openForReading(path);
    // errnoText is taken before closing, so it reports the failed call; closeDescriptor ignores
    // -1, so one cleanup serves both failures.
    if (fd < 0 || ::fsync(fd) != 0) {
        if (why)
            *why = QStringLiteral("cannot write %1: %2").arg(path, errnoText());
        closeDescriptor(fd);
        return false;
    }
    ::close(fd);
    return true;
}

qint64 processId()
{
    return qint64(::getpid());
}

void keepNewFilesPrivate()
{
    ::umask(077);
}

void startOwnProcessGroup()
{
    ::setsid();
}

void killProcessGroup(qint64 leader)
{
    // A negative pid sends SIGKILL to the whole process group the leader heads; a leader of zero
    // or less is refused.
    if (leader > 0)
        ::kill(-pid_t(leader), SIGKILL);
}

namespace {

QByteArray readSmall(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // At most 64 bytes are read, and trimming removes the trailing newline so the flag compares as
    // "1".
    return f.read(64).trimmed();
}

}  // namespace

bool isRemovableDevice(const QString &device, const QString &sysRoot)
{
    // /dev/sdb1 -> /sys/class/block/sdb1, a link into the device tree; a
    // partition's "removable" flag lives on its disk, the folder above.
    const QString name = QFileInfo(QFileInfo(device).canonicalFilePath().isEmpty()
                                       ? device
                                       : QFileInfo(device).canonicalFilePath())
                             .fileName();
    // The device is resolved first so that a link to it yields the real node's name; when it
    // cannot be resolved, the given name is used.
    if (name.isEmpty())
        return false;
    QString node = QFileInfo(sysRoot + QStringLiteral("/class/block/") + name).canonicalFilePath();
    if (node.isEmpty())
        return false;
    // A partition's folder holds a "partition" file; stepping up one level reaches its disk, so
    // .../block/sdb/sdb1 becomes .../block/sdb.
    if (QFileInfo::exists(node + QStringLiteral("/partition")))
        node = QFileInfo(node).path();
    return readSmall(node + QStringLiteral("/removable")) == "1";
}

}  // namespace hsb::platform
