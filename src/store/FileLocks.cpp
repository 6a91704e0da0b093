#include "store/FileLocks.h"

#include "store/CatalogFileInternal.h"
#include "store/Journal.h"
#include "store/StoreErrors.h"
#include "store/WorkNames.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <climits>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zz::store {

using catalog_io::nsOf;

namespace {

constexpr off_t kWriterByte = off_t(1) << 40;
constexpr off_t kStateByte = kWriterByte + 1;
constexpr off_t kPendingByte = kWriterByte + 2;
constexpr off_t kJournalByte = 0;

// How long a writer waits for the views to end before it gives up
// (CatalogBusy): long enough for a view's usual slice. A view never waits:
// it is the window's thread, whose timer asks again.
constexpr std::chrono::milliseconds kChangeWait{2000};

LockCall s_lockCall = nullptr;

int lockCall(int fd, int cmd, struct flock *fl) { return s_lockCall ? s_lockCall(fd, cmd, fl) : ::fcntl(fd, cmd, fl); }

// A lock of `type` on the one byte at `at`.
struct flock oneByte(short type, off_t at)
{
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = at;
    fl.l_len = 1;
    return fl;
}

// 0 when the lock on one byte was set, else errno.
int ofdLock(int fd, int cmd, short type, off_t at)
{
    struct flock fl = oneByte(type, at);
    while (lockCall(fd, cmd, &fl) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

// The lock another open holds on the byte at `at` that conflicts with
// `type` (F_UNLCK when none); nothing when the asking call fails, which
// tells no more than a disk whose lock calls fail: each caller goes on as
// it does there. One a signal interrupts is asked again.
std::optional<short> heldElsewhere(int fd, short type, off_t at)
{
    struct flock fl = oneByte(type, at);
    int r;
    while ((r = lockCall(fd, F_OFD_GETLK, &fl)) != 0 && errno == EINTR) {
    }
    if (r != 0)
        return std::nullopt;
    return fl.l_type;
}

// Another open holds a conflicting lock.
bool lockBusy(int e) { return e == EAGAIN || e == EACCES; }
// The file system keeps no locks (or an old kernel has no locks of open
// file descriptions): the file is read and written as before.
bool noLocks(int e) { return e == ENOLCK || e == EOPNOTSUPP || e == ENOTSUP || e == EINVAL; }

// Tries the lock until it is set, fails otherwise or the deadline passes:
// 0, or errno (EAGAIN or EACCES when it was still held elsewhere).
int pollLock(int fd, short type, off_t at, std::chrono::steady_clock::time_point deadline)
{
    auto pause = std::chrono::microseconds(500);
    for (;;) {
        const int e = ofdLock(fd, F_OFD_SETLK, type, at);
        const auto now = std::chrono::steady_clock::now();
        if (!lockBusy(e) || now >= deadline)
            return e;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::microseconds(10000));
    }
}

int systemDup(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }
WriterLock::DupCall s_dupCall = systemDup;
WriterLock::TakenCall s_takenCall = nullptr;
StateLock::WaitCall s_waitCall = nullptr;

// Whether `st` is of the file `dev`, `ino`.
bool isFile(const struct stat &st, uint64_t dev, uint64_t ino)
{
    return uint64_t(st.st_dev) == dev && uint64_t(st.st_ino) == ino;
}

// Whether `name` at `dirFd` is itself (no link followed) the file `dev`, `ino`.
bool nameIsFile(int dirFd, const char *name, uint64_t dev, uint64_t ino)
{
    struct stat st {};
    return ::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && isFile(st, dev, ino);
}

// Opens what is under a lock file's name `name` at `dirFd` for `access`
// (O_RDONLY, O_RDWR), neither waiting on it nor following a link: a lock
// file is a plain file its writer made there.
int openLockFileAt(int dirFd, const char *name, int access)
{
    return ::openat(dirFd, name, access | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
}

// The files (device, inode) some open of this process holds the state
// byte of exclusive: its own change is never another program's.
std::multiset<std::pair<uint64_t, uint64_t>> &changingHere()
{
    static std::multiset<std::pair<uint64_t, uint64_t>> s;
    return s;
}

void tellWaiting(const QString &path, bool waiting)
{
    if (!s_waitCall)
        return;
    try {
        s_waitCall(path, waiting);
    } catch (...) {
    }
}

using Key = std::pair<uint64_t, uint64_t>;
std::map<Key, std::weak_ptr<WriterLock>> &writerLocks()
{
    static std::map<Key, std::weak_ptr<WriterLock>> r;
    return r;
}

// Makes the name `file` durable in its folder.
int syncFolderOf(const QString &file)
{
    const int dfd = ::open(QFile::encodeName(QFileInfo(file).absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        return errno;
    const int r = ::fsync(dfd);
    const int e = errno;
    ::close(dfd);
    return r != 0 && e != EINVAL && e != EROFS ? e : 0;
}

// This computer's name as a lock file gives it; empty when it has none.
QByteArray hostName()
{
    char host[HOST_NAME_MAX + 1] = {};
    if (::gethostname(host, sizeof host - 1) != 0)
        host[0] = 0;
    return QByteArray(host);
}

constexpr char kLockHeader[] = "Zozivo catalogue lock";

// What a lock file says, read one way for every use. Its first line names
// the format; each line after it is a word, a space and its value: who
// took it ("host", "pid", "taken"), the file it keeps ("file <device>
// <inode>") and, for one its writer holds a lock on, "kept lock". The first
// line of each word counts. A file whose first line is another (another
// program's, or one cut as it was written) says nothing.
struct LockText
{
    bool ours = false;
    QByteArray host, pid, taken;
    // The file it keeps; none where that line is missing or is not two
    // numbers.
    std::optional<std::pair<uint64_t, uint64_t>> file;
    // Its writer holds a lock on it for as long as it writes: once that
    // lock is free, the writer is gone. Earlier versions never say so.
    bool byLock = false;
};

LockText parseLockText(const QByteArray &text)
{
    LockText said;
    const QList<QByteArray> lines = text.split('\n');
    if (lines.value(0) != kLockHeader)
        return said;
    said.ours = true;
    std::set<QByteArray> seen;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype space = lines[i].indexOf(' ');
        const QByteArray word = lines[i].left(space), value = lines[i].mid(space + 1);
        if (space <= 0 || !seen.insert(word).second)
            continue;
        if (word == "host") {
            said.host = value;
        } else if (word == "pid") {
            said.pid = value;
        } else if (word == "taken") {
            said.taken = value;
        } else if (word == "file") {
            const QList<QByteArray> ids = value.split(' ');
            bool devOk = false, inoOk = false;
            const qulonglong dev = ids.value(0).toULongLong(&devOk);
            const qulonglong ino = ids.value(1).toULongLong(&inoOk);
            if (ids.size() == 2 && devOk && inoOk)
                said.file.emplace(uint64_t(dev), uint64_t(ino));
        } else if (word == "kept") {
            said.byLock = value == "lock";
        }
    }
    return said;
}

// What the lock file open as `fd` says, from its first 4 KiB (all a lock
// file says); nothing when a read of it failed.
std::optional<LockText> readLockFile(int fd)
{
    char buf[4096];
    qsizetype got = 0;
    while (got < qsizetype(sizeof buf)) {
        const ssize_t n = ::pread(fd, buf + got, sizeof buf - size_t(got), off_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        got += n;
    }
    return parseLockText(QByteArray(buf, got));
}

// What a lock file says: who took it (for the message that names it), the
// file it keeps ("file <device> <inode>"), so that the file is found under
// any name it takes later in the folder, and last whether its writer holds
// a lock on it (`byLock`). Earlier versions read the first lines only, or
// only that the file is there.
QByteArray lockFileText(uint64_t dev, uint64_t ino, bool byLock)
{
    return kLockHeader + QByteArray("\nhost ") + hostName() + "\npid " + QByteArray::number(qint64(::getpid()))
        + "\ntaken " + QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toLatin1() + "\nfile "
        + QByteArray::number(qulonglong(dev)) + " " + QByteArray::number(qulonglong(ino)) + "\n"
        + (byLock ? "kept lock\n" : "");
}

// Writes all of `text` at the start of `fd` and makes it durable: 0 or errno.
int writeLockText(int fd, const QByteArray &text)
{
    for (qsizetype done = 0; done < text.size();) {
        const ssize_t n = ::pwrite(fd, text.constData() + done, size_t(text.size() - done), off_t(done));
        if (n > 0)
            done += n;
        else if (n == 0)
            return EIO;
        else if (errno != EINTR)
            return errno;
    }
    if (::ftruncate(fd, off_t(text.size())) != 0)
        return errno;
    if (::fsync(fd) != 0 && errno != EINVAL)
        return errno;
    return 0;
}

// What a lock file found under a name means to a writer whose lock calls
// work: it keeps the writer out, its writer alive (Locked: its lock is
// held), or for all anyone can tell (KeepsOut: one that says nothing of a
// lock on it, made where lock calls fail or by an earlier version, or one
// that cannot be locked here); its writer is gone (Gone: it says its
// writer holds a lock on it, and that lock is free), it left the name while
// it was looked at (Left: look again), or it cannot be looked at (Failed,
// errno set). Gone: its lock is held from then on by `heldFd`, the name
// leading to it after the lock was set, so that no other writer takes it
// over too, and one its writer removed meanwhile is never taken for it.
enum class Found { Locked, KeepsOut, Gone, Left, Failed };
Found judgeLockFile(int dirFd, const char *name, int &heldFd)
{
    heldFd = -1;
    const int fd = openLockFileAt(dirFd, name, O_RDWR);
    if (fd < 0) {
        if (errno == ENOENT)
            return Found::Left;
        // One that cannot be locked here (another user's, or no plain file)
        // is honoured as one of a disk without locks.
        if (errno == EACCES || errno == EPERM || errno == ELOOP || errno == EISDIR || errno == ENXIO
            || errno == EROFS || errno == ETXTBSY || errno == EAGAIN)
            return Found::KeepsOut;
        return Found::Failed;
    }
    struct stat st {};
    const bool plain = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // Set, not asked: of two writers that find it at once, one alone may
    // take it over.
    const int e = plain ? ofdLock(fd, F_OFD_SETLK, F_WRLCK, kWriterByte) : 0;
    if (!plain || e != 0) {
        ::close(fd);
        return plain && lockBusy(e) ? Found::Locked : Found::KeepsOut;
    }
    const std::optional<LockText> said = readLockFile(fd);
    if (!said || !said->ours || !said->byLock) {
        ::close(fd);
        return Found::KeepsOut;
    }
    if (!nameIsFile(dirFd, name, uint64_t(st.st_dev), uint64_t(st.st_ino))) {
        ::close(fd);
        return Found::Left;
    }
    heldFd = fd;
    return Found::Gone;
}

// The lock file a writer holds: its identity, and where the writer's lock
// calls work, the open that holds the lock on it (else -1).
struct HeldLockFile
{
    uint64_t dev = 0, ino = 0;
    int fd = -1;
};

// Writes the lock file open as `fd` as this process's, naming the file
// `fileDev`, `fileIno` (saying so where the lock on it is held: `byLock`),
// and makes it durable before the writer counts as holding it: a lock file
// a power cut of the file server could take away keeps nobody out. 0 with
// its identity in `held`, or errno.
int writeOwnLockFile(int fd, const QString &file, uint64_t fileDev, uint64_t fileIno, bool byLock,
                     HeldLockFile &held)
{
    int e = writeLockText(fd, lockFileText(fileDev, fileIno, byLock));
    struct stat st {};
    if (e == 0 && ::fstat(fd, &st) != 0)
        e = errno;
    if (e == 0)
        e = syncFolderOf(file);
    if (e != 0)
        return e;
    held.dev = uint64_t(st.st_dev);
    held.ino = uint64_t(st.st_ino);
    held.fd = byLock ? fd : -1;
    return 0;
}

// Takes the writer's place by the lock file at `file`, naming the file it
// keeps (`fileDev`, `fileIno`): made exclusively, or, where this writer's
// lock calls work (`locksWork`), one whose writer is gone taken over. Where
// they work, the writer locks it before it says so, and holds that lock for
// as long as it writes. 0 with it in `held`, or errno (EEXIST: another
// writer's, `locked` then set when its lock is held, or a crash's this
// writer cannot tell from one).
int claimLockFile(const QString &file, uint64_t fileDev, uint64_t fileIno, bool locksWork, HeldLockFile &held,
                  bool &locked)
{
    locked = false;
    const QByteArray native = QFile::encodeName(file);
    // A lock file its writer removes while it is looked at is looked for
    // again, a few times.
    for (int round = 0; round < 8; ++round) {
        int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        bool made = fd >= 0;
        if (!made && (errno != EEXIST || !locksWork))
            return errno;
        if (!made) {
            const Found found = judgeLockFile(AT_FDCWD, native.constData(), fd);
            if (found == Found::Left)
                continue;
            locked = found == Found::Locked;
            if (found != Found::Gone)
                return found == Found::KeepsOut || locked ? EEXIST : errno;
        }
        // Locked before it says so: a writer that finds it meanwhile reads
        // it unmarked and is kept out. One met at that moment lets go at
        // once; a lock that cannot be had on it all the same leaves it
        // unmarked, kept for good like one where locks fail.
        const bool byLock = locksWork
                            && (!made
                                || pollLock(fd, F_WRLCK, kWriterByte,
                                            std::chrono::steady_clock::now() + std::chrono::seconds(1))
                                       == 0);
        const int e = writeOwnLockFile(fd, file, fileDev, fileIno, byLock, held);
        if (e == 0 && byLock)
            return 0;
        // A gone writer's taken over and not written stays, unmarked or
        // half written, for the user; only one made here goes.
        if (e != 0 && made)
            ::unlink(native.constData());
        ::close(fd);
        return e;
    }
    return EEXIST;
}

// Whether the lock file open as `fd` is still the one this process made,
// of identity `dev`, `ino`, and still says this process took it: once the
// user removed ours, another writer's may stand under its name with the
// same number (file systems give freed numbers out again). One that is no
// plain file, or cannot be read, is not known to be ours.
bool isOwnLockFile(int fd, uint64_t dev, uint64_t ino)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !isFile(st, dev, ino))
        return false;
    const std::optional<LockText> said = readLockFile(fd);
    return said && said->ours && said->pid == QByteArray::number(qint64(::getpid()));
}

// A lock file that keeps nothing out any more: its last writing came before
// the file it names was made (then it named another file, since removed,
// whose number the file system gave again), by more than the coarsest grain
// of a file system's times where the two are stamped in different grains.
constexpr int64_t kTimeGrainNs = 2500000000;

// Whether the lock file `path` at `dirFd` (statx's way of naming it, with
// `flags`) was last written before `beforeNs`; never when that is 0 (no time
// known) or its time cannot be read.
bool writtenBefore(int dirFd, const char *path, int flags, int64_t beforeNs)
{
    struct statx written {};
    return beforeNs > 0 && ::statx(dirFd, path, flags, STATX_MTIME, &written) == 0
           && (written.stx_mask & STATX_MTIME) && nsOf(written.stx_mtime) < beforeNs;
}

// Whether the lock file open as `fd` names the file `dev`, `ino`; one last
// written before `writtenBeforeNs` (0: no time known) names another file,
// there then. The device counts only
// when the lock was taken on this computer: another numbers its devices its
// own way. A file that says nothing of the file it keeps (an earlier
// version's, another program's, or one still being written, whose writer
// finds this opening's lock file after it) names none.
// `unread` is set when a read of it failed: then it names what nothing
// can tell.
bool namesFile(int fd, uint64_t dev, uint64_t ino, int64_t writtenBeforeNs, const QByteArray &host, bool &unread)
{
    const std::optional<LockText> said = readLockFile(fd);
    if (!said) {
        unread = true;
        return false;
    }
    if (!said->file || said->file->second != ino)
        return false;
    if (said->host == host && said->file->first != dev)
        return false;
    return !writtenBefore(fd, "", AT_EMPTY_PATH, writtenBeforeNs);
}

// Whether the lock file open as `fd`, named `name` (its first `stem` bytes,
// the rest "-lock"), is a work file's whose writer is gone: the work name
// proves that writer gone, and the lock file says that very process wrote
// it (its number, on this computer `host`). One another process wrote under
// that name (a window that opened the work file, its lock calls failing)
// says nothing of its own writer by the name. While a process of that
// number lives (the number given again), the lock file may be its: it
// stays.
bool workLockOfOneGone(int fd, const char *name, size_t stem, const QByteArray &host)
{
    const QString work = QFile::decodeName(QByteArray(name, qsizetype(stem)));
    const std::optional<qint64> pid = workFileWriterPid(work);
    if (!pid || *pid > INT32_MAX || workFileWriter(work) != WorkWriter::Gone)
        return false;
    const std::optional<LockText> said = readLockFile(fd);
    bool ok = false;
    if (!said || !said->ours || said->host != host || said->pid.toLongLong(&ok) != *pid || !ok)
        return false;
    return ::kill(pid_t(*pid), 0) != 0 && errno == ESRCH;
}

// Whether the lock file `name` (`length` bytes) in the folder open as
// `dirFd`, which cannot be read (another user's), may keep the file `dev`,
// `ino` under a name it had before. Not
// when the file it keeps by name ("X" for "X-lock") stands beside it as
// another file: it is that file's, and a writer whose file has left that
// name writes nothing more by it. Nor when it was last written before
// `writtenBeforeNs` (0: no time known), before this file was made: a lock
// file names only a file there was.
bool unreadableMayKeep(int dirFd, const char *name, size_t length, uint64_t dev, uint64_t ino,
                       int64_t writtenBeforeNs)
{
    const std::string kept(name, length - std::strlen("-lock"));
    struct stat st {};
    if (::fstatat(dirFd, kept.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode) && !isFile(st, dev, ino))
        return false;
    return !writtenBefore(dirFd, name, AT_SYMLINK_NOFOLLOW, writtenBeforeNs);
}

// A lock file in the folder of `realPath`, besides `own` (this opening's),
// that names the file open as `fd` (`dev`, `ino`) and may be live: its
// writer holds the file under another name it took since (a rename). Where
// this writer's lock calls work (`locksWork`), one whose writer is gone
// (judgeLockFile) is not: it goes. One pass over the folder's names; only
// those ending in "-lock" are opened, and read up to 4 KiB. 1 with its path
// in `found`, 0 when there is none, -1 with errno set when the folder cannot
// be read or such a file cannot be opened for a reason of this process
// (then none can be ruled out). 2 with its path in `found` when none names
// it but one that cannot be read may keep it (unreadableMayKeep). `madeNs`,
// when not 0, is the modification time the file had when this process made
// it, exclusively, a moment ago. `locked` is set when the one found has its
// lock held (its writer lives).
int lockFileNaming(const QString &realPath, const QString &own, int fd, uint64_t dev, uint64_t ino, bool locksWork,
                   QString &found, int64_t madeNs, bool &locked)
{
    locked = false;
    const QString folder = QFileInfo(realPath).absolutePath();
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return -1;
    // A lock file last written before the file was made named another file.
    // The file's birth comes from another clock grain than a lock file's
    // last writing (FAT: 10 ms against 2 s), hence the margin. A file made
    // here just now has its making stamped by the same clock, in the same
    // grain, as a lock file's writing: one written as it was made or after
    // (a writer that found it under another name) stamps no earlier, so
    // nothing else is allowed for, and a lock file a dead writer left just
    // before keeps no new catalogue out.
    int64_t writtenBeforeNs = madeNs;
    if (writtenBeforeNs == 0) {
        statx_timestamp born{};
        if (catalog_io::bornAt(fd, born))
            writtenBeforeNs = std::max<int64_t>(nsOf(born) - kTimeGrainNs, 0);
    }
    const QByteArray host = hostName();
    const QByteArray ownName = QFile::encodeName(QFileInfo(own).fileName());
    constexpr char kSuffix[] = "-lock";
    constexpr size_t kSuffixLength = sizeof kSuffix - 1;
    int result = 0, reason = 0;
    QString unreadable; // the first that cannot be read and may keep it
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0) {
                result = -1;
                reason = errno;
            }
            break;
        }
        const size_t length = std::strlen(entry->d_name);
        if (length <= kSuffixLength || std::strcmp(entry->d_name + length - kSuffixLength, kSuffix) != 0
            || ownName == entry->d_name)
            continue;
        // One removed meanwhile keeps nothing out.
        const int lockFd = openLockFileAt(::dirfd(dir), entry->d_name, O_RDONLY);
        // A socket or a device is no lock file; one this user may not read
        // is judged by what it may keep.
        if (lockFd < 0) {
            if (errno == ENOENT || errno == ELOOP || errno == ENXIO)
                continue;
            if (errno != EACCES && errno != EPERM) {
                result = -1;
                reason = errno;
                break;
            }
        }
        struct stat st {};
        const bool plain = lockFd >= 0 && ::fstat(lockFd, &st) == 0 && S_ISREG(st.st_mode);
        bool unread = lockFd < 0;
        const bool names = plain && namesFile(lockFd, dev, ino, writtenBeforeNs, host, unread);
        const bool ofOneGone = names && workLockOfOneGone(lockFd, entry->d_name, length - kSuffixLength, host);
        if (lockFd >= 0)
            ::close(lockFd);
        if (ofOneGone) {
            // A work file's lock file left naming the file it put in place (an
            // earlier build's operation killed between its rename and the
            // hand-over of the name's lock file): its writer is gone, as the
            // identity in its name and the process it says wrote it prove, so
            // it keeps nothing out, and goes.
            if (nameIsFile(::dirfd(dir), entry->d_name, uint64_t(st.st_dev), uint64_t(st.st_ino)))
                ::unlinkat(::dirfd(dir), entry->d_name, 0);
            continue;
        }
        if (names && locksWork) {
            int held = -1;
            const Found judged = judgeLockFile(::dirfd(dir), entry->d_name, held);
            if (judged == Found::Gone) {
                // Removed under its lock, which goes last.
                ::unlinkat(::dirfd(dir), entry->d_name, 0);
                ::close(held);
                continue;
            }
            if (judged == Found::Left)
                continue;
            if (judged == Found::Failed) {
                result = -1;
                reason = errno;
                break;
            }
            locked = judged == Found::Locked;
        }
        if (names) {
            found = folder + QLatin1Char('/') + QFile::decodeName(entry->d_name);
            result = 1;
            break;
        }
        if (unread && unreadable.isEmpty() && unreadableMayKeep(::dirfd(dir), entry->d_name, length, dev, ino, writtenBeforeNs))
            unreadable = folder + QLatin1Char('/') + QFile::decodeName(entry->d_name);
    }
    ::closedir(dir);
    if (result == 0 && !unreadable.isEmpty()) {
        found = unreadable;
        result = 2;
    }
    errno = reason;
    return result;
}

// "/proc/self/mountinfo" writes a space, tab, newline or backslash of a
// mount point as a backslash and three octal digits.
QByteArray unescapedMountPoint(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int c = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += char(c);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// Whether the file open as `fd` at `realPath` has a name besides that one:
// another hard link, or a mount of the file itself at this path (its mount
// is then not its folder's; through the name it was mounted from, the mount
// is refused instead). 1 or 0; -1 with errno set when it cannot be told.
int hasSecondName(int fd, const QString &realPath)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return -1;
    if (st.st_nlink > 1)
        return 1;
    const QByteArray native = QFile::encodeName(realPath);
    const QByteArray folder = QFile::encodeName(QFileInfo(realPath).absolutePath());
    struct statx file {}, parent {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &file) == 0 && (file.stx_mask & STATX_MNT_ID)
        && ::statx(AT_FDCWD, folder.constData(), 0, STATX_MNT_ID, &parent) == 0
        && (parent.stx_mask & STATX_MNT_ID))
        return file.stx_mnt_id != parent.stx_mnt_id ? 1 : 0;
    // A kernel that names no mounts through statx: the path is a mount point
    // when the table of mounts says so.
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly)) {
        errno = EIO;
        return -1;
    }
    const QByteArray text = table.readAll();
    if (text.isEmpty()) {
        errno = EIO;
        return -1;
    }
    for (const QByteArray &line : text.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 4 && unescapedMountPoint(fields[4]) == native)
            return 1;
    }
    return 0;
}

// Another name of the file (device `dev`, inode `ino`) at `realPath` in its
// own folder, where the user can find it; empty when there is none there.
QString otherNameBeside(const QString &realPath, uint64_t dev, uint64_t ino)
{
    const QFileInfo self(realPath);
    const QDir folder = self.absoluteDir();
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        const QString path = folder.absoluteFilePath(name);
        if (name != self.fileName() && nameIsFile(AT_FDCWD, QFile::encodeName(path).constData(), dev, ino))
            return path;
    }
    return QString();
}

// The lock files this process made and still owns. An end that skips the
// window's close but runs the exit handlers (a library's exit(), as Qt's
// display connection does when the display goes) removes them then, as
// the kernel lets go of a lock: each only while it is still the file this
// process made (its device and inode, and the process it names), and
// never from a child process.
// Each is found through its folder, held open: the folder renamed or moved
// meanwhile, the lock file is removed where it lies now.
struct OwnLockFile
{
    QByteArray path;
    uint64_t dev, ino;
    pid_t pid;     // the process that made it (a child inherits the list)
    int folderFd;  // its folder (O_PATH), -1 when it could not be opened
    QByteArray name; // its name in that folder
};
std::mutex s_ownMutex;
std::vector<OwnLockFile> *s_own = nullptr; // never destroyed: read at exit

// Removes `f` where it lies now (by the name it was made under where its
// folder could not be held), only while it is still the file this process
// made and names this process.
void removeOwn(const OwnLockFile &f, pid_t self) noexcept
{
    const int at = f.folderFd >= 0 ? f.folderFd : AT_FDCWD;
    const QByteArray &name = f.folderFd >= 0 ? f.name : f.path;
    if (f.pid != self)
        return;
    const int fd = openLockFileAt(at, name.constData(), O_RDONLY);
    if (fd < 0)
        return;
    const bool own = isOwnLockFile(fd, f.dev, f.ino);
    ::close(fd);
    if (own)
        ::unlinkat(at, name.constData(), 0);
}

void removeOwnLockFilesAtExit()
{
    std::unique_lock<std::mutex> guard(s_ownMutex, std::try_to_lock);
    if (!guard.owns_lock() || !s_own)
        return;
    const pid_t self = ::getpid();
    for (const OwnLockFile &f : *s_own)
        removeOwn(f, self);
    s_own->clear();
}

void ownLockFile(const QString &file, uint64_t dev, uint64_t ino)
{
    const QByteArray native = QFile::encodeName(file);
    const QFileInfo info(file);
    const int folderFd
        = ::open(QFile::encodeName(info.absolutePath()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    std::lock_guard<std::mutex> guard(s_ownMutex);
    if (!s_own) {
        s_own = new std::vector<OwnLockFile>;
        std::atexit(removeOwnLockFilesAtExit);
        std::at_quick_exit(removeOwnLockFilesAtExit);
    }
    s_own->push_back({native, dev, ino, ::getpid(), folderFd, QFile::encodeName(info.fileName())});
}

// Removes the lock file `dev`, `ino` this process made where it lies now,
// if it is still there, and forgets it; then lets go of the lock held on it
// by `lockFd` (-1: none), last: a writer that finds it before then is kept
// out.
void removeAndDisownLockFile(uint64_t dev, uint64_t ino, int lockFd) noexcept
{
    {
        std::lock_guard<std::mutex> guard(s_ownMutex);
        if (s_own) {
            const pid_t self = ::getpid();
            std::erase_if(*s_own, [&](const OwnLockFile &f) {
                if (f.dev != dev || f.ino != ino)
                    return false;
                removeOwn(f, self);
                if (f.folderFd >= 0)
                    ::close(f.folderFd);
                return true;
            });
        }
    }
    if (lockFd >= 0)
        ::close(lockFd);
}

// Whether a lock file keeps this writer out, decided one way whether its
// lock calls work (`locksWork`, the writer's byte of the file open as `fd`
// held) or fail: the writer takes its place by the lock file of the name
// (claimLockFile), then looks through the folder for one beside another
// name that names this file (lockFileNaming), after its own is made: of two
// openings at once by two names, the later look finds the other's. 0 with
// its own in `held`, owned by this process from then on; EEXIST when one
// keeps it out, `how` saying why and `by` naming it where it alone keeps
// it: empty when its lock is held, which tells that its writer lives (its
// own, made, goes again); else errno.
int lockFilePlace(const QString &realPath, int fd, uint64_t dev, uint64_t ino, bool locksWork, int64_t madeNs,
                  HeldLockFile &held, Held &how, QString &by)
{
    const QString file = WriterLock::lockFileFor(realPath);
    bool locked = false;
    const int made = claimLockFile(file, dev, ino, locksWork, held, locked);
    if (made != 0) {
        how = Held::ForChanges;
        by = locked ? QString() : file;
        return made;
    }
    // It goes by the one rule for this process's lock files, whatever ends
    // this opening.
    ownLockFile(file, held.dev, held.ino);
    const int named = lockFileNaming(realPath, file, fd, dev, ino, locksWork, by, madeNs, locked);
    if (named == 0)
        return 0;
    const int reason = errno;
    removeAndDisownLockFile(held.dev, held.ino, held.fd);
    held = {};
    how = named == 2 ? Held::LockFileUnreadable : Held::ForChanges;
    if (locked)
        by.clear();
    return named > 0 ? EEXIST : reason;
}

} // namespace

void WriterLock::setDupCall(DupCall call) { s_dupCall = call ? call : systemDup; }
void WriterLock::setTakenCall(TakenCall call) { s_takenCall = call; }
void StateLock::setWaitCall(WaitCall call) { s_waitCall = call; }

WriterLock::~WriterLock()
{
    auto &reg = writerLocks();
    auto it = reg.find({m_dev, m_ino});
    if (it != reg.end() && it->second.expired())
        reg.erase(it);
    removeLockFile();
    if (m_fd >= 0)
        ::close(m_fd);
}

void WriterLock::removeLockFile() noexcept
{
    if (m_lockFile.isEmpty())
        return;
    // Only ours: once the user removed it, another writer's may be there.
    // Where it lies now: its folder may have been renamed or moved.
    removeAndDisownLockFile(m_lockDev, m_lockIno, std::exchange(m_lockFileFd, -1));
    m_lockFile.clear();
}

bool WriterLock::inheritLockFile(WriterLock &previous)
{
    if (&previous == this)
        return true;
    int fd = -1;
    if (!previous.m_lockFile.isEmpty()) {
        // It names this file from now on, before this file's own lock file
        // goes: at every moment some lock file names each of the two.
        // Rewritten in place, only while it is still the one the previous
        // lock made; what another program put under its name (a FIFO no
        // program writes) is never waited on, nor a link followed.
        bool plain = false;
        fd = catalog_io::openNoWait(QFile::encodeName(previous.m_lockFile).constData(),
                                    O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0, plain);
        const bool gone = fd < 0 && errno == ENOENT;
        if (!gone && (fd < 0 || !plain || !isOwnLockFile(fd, previous.m_lockDev, previous.m_lockIno))) {
            if (fd >= 0)
                ::close(fd);
            return false;
        }
    }
    // The name is this file's now: the previous file holds it no longer.
    m_name = std::move(previous.m_name);
    previous.m_name.clear();
    if (previous.m_lockFile.isEmpty())
        return true;
    if (fd >= 0) {
        writeLockText(fd, lockFileText(m_dev, m_ino, previous.m_lockFileFd >= 0));
        ::close(fd);
    }
    removeLockFile();
    m_lockFile = std::move(previous.m_lockFile);
    m_lockDev = previous.m_lockDev;
    m_lockIno = previous.m_lockIno;
    m_lockFileFd = std::exchange(previous.m_lockFileFd, -1);
    previous.m_lockFile.clear();
    return true;
}

WriterLock::ByName WriterLock::heldByName(const QString &realPath)
{
    const QString file = lockFileFor(realPath);
    ByName held;
    for (const auto &[key, weak] : writerLocks()) {
        auto lock = weak.lock();
        if (!lock || (lock->m_name != realPath && lock->m_lockFile != file))
            continue;
        const std::optional<bool> leads = nameLeadsTo(realPath, lock->m_dev, lock->m_ino);
        if (!leads)
            return {std::move(lock), Name::Unknown, errno};
        if (*leads)
            return {std::move(lock), Name::Leads, 0};
        if (!held.lock)
            held = {std::move(lock), Name::Left, 0};
    }
    return held;
}

std::shared_ptr<WriterLock> WriterLock::leftName(const QString &realPath)
{
    ByName held = heldByName(realPath);
    return held.name == Name::Left ? std::move(held.lock) : nullptr;
}

std::shared_ptr<WriterLock> WriterLock::heldHere(uint64_t dev, uint64_t ino)
{
    const auto it = writerLocks().find({dev, ino});
    return it != writerLocks().end() ? it->second.lock() : nullptr;
}

int WriterLock::reopen() const
{
    // By the kernel's link to the open file, not by a name: the file is
    // reached wherever it was moved, deleted or not.
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(m_fd);
    const int fd = ::open(link.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !isFile(st, m_dev, m_ino)) {
        ::close(fd);
        errno = ENOENT;
        return -1;
    }
    return fd;
}

QString WriterLock::lockFileFor(const QString &realPath) { return realPath + QStringLiteral("-lock"); }

std::optional<QString> WriterLock::heldUnderAnotherName(const QString &realPath)
{
    const ByName held = heldByName(realPath);
    // Only a name that leads nowhere or to another file has left its file:
    // one that cannot be looked at refuses the change as it is.
    if (held.name == Name::Unknown)
        throwFileError(held.error, QStringLiteral("CatalogFile.open"), realPath);
    if (held.name != Name::Left)
        return std::nullopt;
    return whereNow(held.lock->m_fd, realPath, held.lock->m_dev, held.lock->m_ino);
}

void WriterLock::keepRefusal(const ZError &e, Met how)
{
    if (!m_refused) {
        m_refused = std::make_shared<const ZError>(e);
        m_refusedAs = how;
    }
}

ZError WriterLock::refusalNow() const
{
    const ZError &e = *m_refused;
    QStringList values = e.paths();
    if (m_refusedAs != Met::NameLeft || values.size() < 2 || values[1].isEmpty())
        return e;
    const QString now = whereNow(m_fd, m_name, m_dev, m_ino);
    if (now == values[1])
        return e;
    values[1] = now;
    return refusal(refusedReason(e), e.number(), values, e.source());
}

QString whereNow(int fd, const QString &formerPath, uint64_t dev, uint64_t ino)
{
    // The kernel's name may be stale (another computer moved the file on a
    // network disk): told only where it still leads to the file.
    const QString current = currentNameOf(fd);
    if (!current.isEmpty() && current != formerPath && nameLeadsTo(current, dev, ino).value_or(false))
        return current;
    return otherNameBeside(formerPath, dev, ino);
}

std::optional<bool> nameLeadsTo(const QString &path, uint64_t dev, uint64_t ino)
{
    struct stat st {};
    // A file without links is under no name any more.
    if (::stat(QFile::encodeName(path).constData(), &st) == 0)
        return st.st_nlink > 0 && isFile(st, dev, ino);
    if (errno == ENOENT || errno == ENOTDIR)
        return false;
    return std::nullopt;
}

QString currentNameOf(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_nlink == 0)
        return QString();
    char buf[PATH_MAX];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t n = ::readlink(link.constData(), buf, sizeof buf - 1);
    if (n <= 0)
        return QString();
    const QString name = QFile::decodeName(QByteArray(buf, qsizetype(n)));
    if (name.endsWith(QLatin1String(" (deleted)")) || !name.startsWith(QLatin1Char('/')))
        return QString();
    return name;
}

QString WriterLock::takerOf(const QString &lockFile)
{
    // Only a plain file is read.
    const int fd = openLockFileAt(AT_FDCWD, QFile::encodeName(lockFile).constData(), O_RDONLY);
    if (fd < 0)
        return QString();
    struct stat st {};
    std::optional<LockText> said;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        said = readLockFile(fd);
    ::close(fd);
    if (!said)
        return QString();
    const QString host = QString::fromUtf8(said->host.trimmed()), pid = QString::fromLatin1(said->pid.trimmed());
    const QString taken = QDateTime::fromString(QString::fromLatin1(said->taken.trimmed()), Qt::ISODate)
                              .toLocalTime()
                              .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (pid.isEmpty() && host.isEmpty())
        return QString();
    QString who = QStringLiteral("process %1").arg(pid.isEmpty() ? QStringLiteral("?") : pid);
    if (!host.isEmpty())
        who += QStringLiteral(" on %1").arg(host);
    if (!taken.isEmpty())
        who += QStringLiteral(" at %1").arg(taken);
    return who;
}

std::shared_ptr<WriterLock> WriterLock::take(const QString &realPath, bool &elsewhere, QString *lockFile, Held *why)
{
    elsewhere = false;
    if (why)
        *why = Held::None;
    // Nothing but a plain file is waited on or locked.
    bool plain = false;
    const int fd = catalog_io::openNoWait(QFile::encodeName(realPath).constData(), O_RDWR | O_CLOEXEC, 0, plain);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (!plain || ::fstat(fd, &st) != 0) {
        ::close(fd);
        errno = EINVAL;
        return nullptr;
    }
    return takeOpen(fd, realPath, uint64_t(st.st_dev), uint64_t(st.st_ino), elsewhere, lockFile, why);
}

std::shared_ptr<WriterLock> WriterLock::takeOpen(int fd, const QString &realPath, uint64_t dev, uint64_t ino,
                                                 bool &elsewhere, QString *lockFile, Held *why, int64_t madeNs)
{
    elsewhere = false;
    if (lockFile)
        lockFile->clear();
    if (why)
        *why = Held::None;
    auto &reg = writerLocks();
    const Key key{dev, ino};
    if (auto it = reg.find(key); it != reg.end())
        if (auto held = it->second.lock()) {
            ::close(fd);
            // Opened by a new name once the one it was held by no longer
            // leads to it (renamed, or put in place under it): held by this
            // one from now on. A name that cannot be looked at tells nothing,
            // and the file stays held by it.
            if (held->m_name != realPath) {
                if (held->m_name.isEmpty() || !nameLeadsTo(held->m_name, dev, ino).value_or(true)) {
                    held->m_name = realPath;
                    // Opened by the name it has now: the refusal of the name
                    // it left goes (one of what another program wrote stays).
                    if (held->m_refused && held->m_refusedAs == Met::NameLeft)
                        held->m_refused.reset();
                }
            }
            return held;
        }
    // Another writer may hold the file: `how`, and what says so.
    const auto keptOut = [&](Held how, const QString &by) {
        elsewhere = true;
        if (why)
            *why = how;
        if (lockFile)
            *lockFile = by;
    };
    const int e = ofdLock(fd, F_OFD_SETLK, F_WRLCK, kWriterByte);
    // Held elsewhere; or the setting call fails and the asking one still
    // sees another's lock. An asking call that fails too is a disk whose
    // lock calls fail: the lock file below keeps the writer's place there.
    if (lockBusy(e) || (noLocks(e) && heldElsewhere(fd, F_WRLCK, kWriterByte).value_or(F_UNLCK) != F_UNLCK)) {
        ::close(fd);
        keptOut(Held::ForChanges, QString());
        return nullptr;
    }
    if (e != 0 && !noLocks(e)) {
        ::close(fd);
        errno = e;
        return nullptr;
    }
    // The lock file below is found by name: a writer through another name
    // of the file would make its own. Such a file is viewed only; one whose
    // names cannot be counted is not written either.
    if (e != 0) {
        const int second = hasSecondName(fd, realPath);
        if (second != 0) {
            const int reason = errno;
            ::close(fd);
            if (second > 0)
                keptOut(Held::SecondName, otherNameBeside(realPath, dev, ino));
            errno = second > 0 ? EMLINK : reason;
            return nullptr;
        }
    }
    HeldLockFile held;
    Held how = Held::None;
    QString by;
    const int placed = lockFilePlace(realPath, fd, dev, ino, e == 0, madeNs, held, how, by);
    if (placed != 0) {
        if (e == 0)
            ofdLock(fd, F_OFD_SETLK, F_UNLCK, kWriterByte);
        ::close(fd);
        if (placed == EEXIST)
            keptOut(how, by);
        errno = placed;
        return nullptr;
    }
    std::shared_ptr<WriterLock> lock(new WriterLock(fd, dev, ino));
    lock->m_name = realPath;
    lock->m_lockFile = lockFileFor(realPath);
    lock->m_lockDev = held.dev;
    lock->m_lockIno = held.ino;
    lock->m_lockFileFd = held.fd;
    lock->m_lockFileOnly = e != 0;
    reg[key] = lock;
    if (s_takenCall)
        s_takenCall(realPath, lock);
    return lock;
}

std::shared_ptr<WriterLock> WriterLock::takeDuplicate(int fd, const QString &realPath, uint64_t dev, uint64_t ino,
                                                      bool &elsewhere, QString *lockFile, Held *why, int64_t madeNs)
{
    elsewhere = false;
    if (why)
        *why = Held::None;
    const int lockFd = s_dupCall(fd);
    if (lockFd < 0)
        return nullptr;
    return takeOpen(lockFd, realPath, dev, ino, elsewhere, lockFile, why, madeNs);
}

void StateLock::share(int fd, const QString &path)
{
    if (m_mode == Mode::Shared)
        return;
    // Tried once: the view is read on a window's thread, which never waits
    // for a lock; the window asks again on its timer, a long read at its
    // next slice. Through the pending byte: a writer waiting for the views
    // to end goes first.
    // A writer holding the pending byte only waits for views to end, and may
    // give up: the file is not being changed yet.
    Held why = Held::AboutToChange;
    int e = ofdLock(fd, F_OFD_SETLK, F_RDLCK, kPendingByte);
    if (e == 0) {
        why = Held::BeingChanged;
        e = ofdLock(fd, F_OFD_SETLK, F_RDLCK, kStateByte);
        ofdLock(fd, F_OFD_SETLK, F_UNLCK, kPendingByte);
    }
    if (e == 0) {
        m_mode = Mode::Shared;
        return;
    }
    m_mode = Mode::None;
    if (lockBusy(e))
        throwHeld(why, path, QStringLiteral("CatalogFile.read"));
    // A file system without locks is read as before.
    if (!noLocks(e))
        throwFileError(e, QStringLiteral("CatalogFile.read"), path);
}

void StateLock::exclude(int fd, const QString &path)
{
    if (m_mode == Mode::Exclusive)
        return;
    int e = ofdLock(fd, F_OFD_SETLK, F_WRLCK, kStateByte);
    if (lockBusy(e)) {
        // Views elsewhere are reading: no new one begins while this waits
        // (the pending byte, taken first), and the window says why it does
        // not answer for a moment.
        const auto deadline = std::chrono::steady_clock::now() + kChangeWait;
        const int pending = pollLock(fd, F_WRLCK, kPendingByte, deadline);
        tellWaiting(path, true);
        if (pending == 0 || !lockBusy(pending))
            e = pollLock(fd, F_WRLCK, kStateByte, deadline);
        else
            e = pending;
        if (pending == 0)
            ofdLock(fd, F_OFD_SETLK, F_UNLCK, kPendingByte);
        tellWaiting(path, false);
    }
    if (e == 0) {
        m_mode = Mode::Exclusive;
        struct stat st {};
        if (::fstat(fd, &st) == 0) {
            m_dev = uint64_t(st.st_dev);
            m_ino = uint64_t(st.st_ino);
            changingHere().insert({m_dev, m_ino});
        }
        return;
    }
    if (m_mode == Mode::Shared)
        release(fd);
    m_mode = Mode::None;
    if (lockBusy(e))
        throwHeld(Held::BeingRead, path, QStringLiteral("CatalogFile.write"));
    // A file system without locks is written as before.
    if (!noLocks(e))
        throwFileError(e, QStringLiteral("CatalogFile.write"), path);
}

void StateLock::release(int fd) noexcept
{
    if (m_mode == Mode::Exclusive) {
        auto &here = changingHere();
        if (auto it = here.find({m_dev, m_ino}); it != here.end())
            here.erase(it);
        m_dev = m_ino = 0;
    }
    if (m_mode != Mode::None)
        ofdLock(fd, F_OFD_SETLK, F_UNLCK, kStateByte);
    m_mode = Mode::None;
}

bool lockJournal(int fd)
{
    return !lockBusy(ofdLock(fd, F_OFD_SETLK, F_WRLCK, kJournalByte));
}

JournalHold journalHold(int fd)
{
    // Any failure to tell is no answer: a journal is taken for a crash's only
    // when it is known to be one.
    const std::optional<short> held = heldElsewhere(fd, F_RDLCK, kJournalByte);
    if (held)
        return *held != F_UNLCK ? JournalHold::Live : JournalHold::Free;
    // Where only the asking call fails, the setting one answers as well: a
    // shared lock is had only where no live change holds the byte. Let go
    // at once; `fd` is an open of the caller's own, holding nothing.
    const int e = ofdLock(fd, F_OFD_SETLK, F_RDLCK, kJournalByte);
    if (e == 0) {
        ofdLock(fd, F_OFD_SETLK, F_UNLCK, kJournalByte);
        return JournalHold::Free;
    }
    return lockBusy(e) ? JournalHold::Live : JournalHold::Unknown;
}

void setLockCall(LockCall call) { s_lockCall = call; }

namespace {
int64_t realNowNs()
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return nsOf(now);
}
} // namespace

CatalogProbe probeCatalogue(const QString &path, bool withHeader)
{
    // Not blocking: something other than a file at the path is never
    // waited for.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        CatalogProbe probe;
        probe.takenNs = realNowNs();
        return probe;
    }
    CatalogProbe probe = probeCatalogue(fd, withHeader);
    ::close(fd);
    return probe;
}

CatalogProbe probeCatalogue(int fd, bool withHeader)
{
    CatalogProbe probe;
    probe.takenNs = realNowNs();
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        probe.exists = true;
        probe.dev = uint64_t(st.st_dev);
        probe.ino = uint64_t(st.st_ino);
        probe.size = int64_t(st.st_size);
        probe.mtimeNs = nsOf(st.st_mtim);
        probe.ctimeNs = nsOf(st.st_ctim);
        // A write lock on the state byte: a change is being written. This
        // process's own change is not "another". Where that cannot be told
        // nothing is said, as on a disk whose lock calls fail; where locks
        // work, a view's own lock still refuses it a change being written.
        probe.beingChanged = heldElsewhere(fd, F_RDLCK, kStateByte).value_or(F_UNLCK) == F_WRLCK
                             && changingHere().count({probe.dev, probe.ino}) == 0;
        if (withHeader) {
            // Read through the same open, so that it is this file's; a read
            // that fails or falls short of the file's length reads nothing.
            const int64_t want = std::min<int64_t>(probe.size, journal::kHeaderSize);
            probe.header.resize(qsizetype(want));
            probe.headerRead = catalog_io::readFirst(fd, probe.header.data(), size_t(want)) == size_t(want);
            if (!probe.headerRead)
                probe.header.clear();
        }
    }
    return probe;
}

} // namespace zz::store
