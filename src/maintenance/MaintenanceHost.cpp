#include "maintenance/MaintenanceHost.h"

#include "services/ServiceHooks.h"
#include "shellbase/ShellGlobals.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtWidgets/QWidget>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zz::maint
{

namespace
{
    IMaintenanceHost g_defaultHost;
    IMaintenanceHost *g_host = nullptr;
    IFileOps g_defaultOps;
    IFileOps *g_ops = nullptr;

    QByteArray native(const QString &path)
    {
        return QFile::encodeName(path);
    }

    // Opens `path` without waiting on what is not a plain file under the name
    // (a FIFO another program put there); a regular file gets its blocking
    // mode back. -1 with errno set (EINVAL for what is no plain file).
    int openPlain(const QString &path, int flags)
    {
        const int fd = ::open(native(path).constData(), flags | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return -1;
        struct stat st {
        };
        const int fl = ::fcntl(fd, F_GETFL);
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
            ::close(fd);
            errno = EINVAL;
            return -1;
        }
        return fd;
    }

    bool syncFd(const QString &path, int flags)
    {
        // A folder is opened as one; a file only when it is a plain one.
        const int fd = (flags & O_DIRECTORY) ? ::open(native(path).constData(), flags | O_CLOEXEC)
                                             : openPlain(path, flags);
        if (fd < 0)
            return false;
        const bool ok = ::fsync(fd) == 0;
        // The sync's own reason (a full disk met only now) is the one told.
        const int why = errno;
        const bool closed = ::close(fd) == 0;
        if (!ok)
            errno = why;
        return closed && ok;
    }
} // namespace

void IMaintenanceHost::setMainWindowEnabled(bool enabled)
{
    if (QWidget *w = zz::services::mainWindow())
        w->setEnabled(enabled);
}

void IMaintenanceHost::setBusy(bool busy)
{
    zz::setMousePointer(busy ? 11 : 0);
}

void IMaintenanceHost::refillViews()
{
    zz::lRefillBrowse1 = true;
    zz::lRefillBrowse2 = true;
}

bool IMaintenanceHost::yieldDue()
{
    // Often enough to keep the window alive, seldom enough not to cost. The
    // clock itself is read every 32nd call only: callers ask per record,
    // and on a virtual machine a clock read can cost as much as the record.
    static QElapsedTimer last;
    static unsigned calls = 0;
    if (++calls % 32 != 0 && last.isValid())
        return false;
    if (last.isValid() && last.elapsed() < 30)
        return false;
    last.restart();
    return true;
}

void IMaintenanceHost::yield()
{
    QCoreApplication::processEvents();
}

zz::store::LongRead::Slice yieldSlice(zz::store::LongRead &read)
{
    if (!host().yieldDue())
        return zz::store::LongRead::Slice::Same;
    return read.yield([] { host().yield(); });
}

void yieldSlice()
{
    zz::store::LongRead none;
    yieldSlice(none);
}

void setHost(IMaintenanceHost *h)
{
    g_host = h;
}
IMaintenanceHost &host()
{
    return g_host ? *g_host : g_defaultHost;
}

bool IFileOps::exists(const QString &path)
{
    struct stat st {
    };
    return !path.isEmpty() && ::lstat(native(path).constData(), &st) == 0;
}

bool IFileOps::remove(const QString &path)
{
    if (::unlink(native(path).constData()) == 0)
        return true;
    return errno == ENOENT;
}

bool IFileOps::rename(const QString &from, const QString &to)
{
    return !from.isEmpty() && !to.isEmpty()
        && ::rename(native(from).constData(), native(to).constData()) == 0;
}

bool IFileOps::exchange(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty()) {
        errno = ENOENT;
        return false;
    }
    return ::renameat2(AT_FDCWD, native(a).constData(), AT_FDCWD, native(b).constData(), RENAME_EXCHANGE) == 0;
}

bool IFileOps::sync(const QString &path)
{
    return syncFd(path, O_RDONLY);
}

bool IFileOps::syncDir(const QString &folder)
{
    return syncFd(folder, O_RDONLY | O_DIRECTORY);
}

bool IFileOps::copy(const QString &from, const QString &to)
{
    if (exists(to) && !remove(to))
        return false;
    return QFile::copy(from, to) && sync(to);
}

bool IFileOps::keep(const QString &from, const QString &to)
{
    const int in = openPlain(from, O_RDONLY);
    if (in < 0)
        return false;
    const int out = openPlain(to, O_WRONLY | O_TRUNC);
    if (out < 0) {
        ::close(in);
        return false;
    }
    struct stat st {
    };
    bool ok = ::fstat(in, &st) == 0;
    // A clone shares the blocks until either file is written, where the
    // file system can; else the kernel copies, and read and write last.
    if (ok && ::ioctl(out, FICLONE, in) != 0) {
        off_t done = 0;
        bool plain = false;
        while (ok && done < st.st_size) {
            ssize_t n = -1;
            if (!plain) {
                n = ::copy_file_range(in, nullptr, out, nullptr, size_t(st.st_size - done), 0);
                if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                    plain = true;
                    if (::lseek(in, done, SEEK_SET) != done || ::lseek(out, done, SEEK_SET) != done)
                        ok = false;
                    continue;
                }
            } else {
                char buffer[1 << 16];
                n = ::read(in, buffer, sizeof buffer);
                for (ssize_t w = 0; n > 0 && w < n;) {
                    const ssize_t k = ::write(out, buffer + w, size_t(n - w));
                    if (k < 0 && errno == EINTR)
                        continue;
                    if (k <= 0) {
                        n = -1;
                        break;
                    }
                    w += k;
                }
            }
            if (n < 0 && errno == EINTR)
                continue;
            // A read that ends before the length the file had is an error,
            // never a shorter copy.
            if (n <= 0)
                ok = false;
            else
                done += n;
        }
    }
    ok = ok && ::fsync(out) == 0;
    ok = ::close(out) == 0 && ok;
    ::close(in);
    return ok;
}

int IFileOps::createNew(const QString &path)
{
    return ::open(native(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

void setFileOps(IFileOps *ops)
{
    g_ops = ops;
}
IFileOps &fileOps()
{
    return g_ops ? *g_ops : g_defaultOps;
}

bool sameFile(const QString &a, const QString &b)
{
    struct stat sa {
    }, sb {};
    const bool ea = ::stat(native(a).constData(), &sa) == 0;
    const bool eb = ::stat(native(b).constData(), &sb) == 0;
    if (ea && eb)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    if (ea != eb)
        return false;
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

} // namespace zz::maint
