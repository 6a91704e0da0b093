/* Loaded before the C library (LD_PRELOAD), it makes the calls of a program
 * on one folder fail as a disk or a folder would:
 *   ZZ_FAULT_FOLDER  the folder; only calls on it or on names directly in it
 *                    fail
 *   ZZ_FAULT_ERRNO   the error number they fail with
 *   ZZ_FAULT_KIND    "disk": every call that writes (an open for writing,
 *                    writes, syncs, cuts, removals, renames, asking whether
 *                    the folder may be written), as a disk turned read-only
 *                    or failing does; "folder": only the calls that make,
 *                    remove or rename a name there, and asking whether the
 *                    folder may be written, as a folder the user may not
 *                    write (its files writable); "full": only the calls
 *                    that write bytes to a file there or sync it, as a disk
 *                    with no room left does (names are made and removed)
 *   ZZ_FAULT_WHEN    when set, a file: the calls fail only while it exists
 *                    (the test makes it at the moment the disk turns)
 * Every other call is the system's. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

static void *next(const char *name)
{
    return dlsym(RTLD_NEXT, name);
}

static int armed(void)
{
    const char *folder = getenv("ZZ_FAULT_FOLDER");
    if (!folder || !getenv("ZZ_FAULT_ERRNO"))
        return 0;
    const char *when = getenv("ZZ_FAULT_WHEN");
    if (!when)
        return 1;
    struct stat st;
    /* The raw call: stat itself is not interposed, but stays clear of
     * anything that is. */
    return syscall(SYS_newfstatat, AT_FDCWD, when, &st, 0) == 0;
}

static int folderKind(void)
{
    const char *kind = getenv("ZZ_FAULT_KIND");
    return kind && strcmp(kind, "folder") == 0;
}

static int fullKind(void)
{
    const char *kind = getenv("ZZ_FAULT_KIND");
    return kind && strcmp(kind, "full") == 0;
}

static int fail(void)
{
    errno = atoi(getenv("ZZ_FAULT_ERRNO"));
    return -1;
}

/* Whether the path (absolute, or relative to the working folder) is the
 * folder or a name directly in it; `self`: the folder itself counts. */
static int inFolder(const char *path, int self)
{
    const char *folder = getenv("ZZ_FAULT_FOLDER");
    char abs[PATH_MAX * 2];
    if (!path || !folder)
        return 0;
    if (path[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd))
            return 0;
        snprintf(abs, sizeof abs, "%s/%s", cwd, path);
        path = abs;
    }
    const size_t n = strlen(folder);
    if (strncmp(path, folder, n) != 0)
        return 0;
    if (path[n] == '\0')
        return self;
    if (path[n] != '/')
        return 0;
    return strchr(path + n + 1, '/') == NULL && path[n + 1] != '\0';
}

static int fdInFolder(int fd)
{
    char link[64], target[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0)
        return 0;
    target[n] = '\0';
    return inFolder(target, 0);
}

/* An open that makes a name (the file is not there yet), or, on a failing
 * disk, any open for writing. */
static int openFails(const char *path, int flags)
{
    if (!armed() || fullKind() || !inFolder(path, 1))
        return 0;
    /* A file without a name, made in the folder to be linked in later. */
    if ((flags & __O_TMPFILE) == __O_TMPFILE)
        return inFolder(path, 1);
    if (!inFolder(path, 0))
        return 0;
    if (folderKind()) {
        struct stat st;
        return (flags & O_CREAT) && syscall(SYS_newfstatat, AT_FDCWD, path, &st, 0) != 0;
    }
    return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
}

static int fdFails(int fd)
{
    return armed() && !folderKind() && !fullKind() && fdInFolder(fd);
}

/* A call that writes bytes to the file or syncs it. */
static int fdWriteFails(int fd)
{
    return armed() && !folderKind() && fdInFolder(fd);
}

static int nameFails(const char *path)
{
    return armed() && !fullKind() && inFolder(path, 0);
}

#define OPEN_SHIM(name)                                                                                    \
    int name(const char *path, int flags, ...)                                                             \
    {                                                                                                      \
        mode_t mode = 0;                                                                                   \
        if (flags & (O_CREAT | __O_TMPFILE)) {                                                             \
            va_list ap;                                                                                    \
            va_start(ap, flags);                                                                           \
            mode = va_arg(ap, mode_t);                                                                     \
            va_end(ap);                                                                                    \
        }                                                                                                  \
        if (openFails(path, flags))                                                                        \
            return fail();                                                                                 \
        int (*real)(const char *, int, ...) = next(#name);                                                 \
        return real(path, flags, mode);                                                                    \
    }
OPEN_SHIM(open)
OPEN_SHIM(open64)

#define OPENAT_SHIM(name)                                                                                  \
    int name(int dirfd, const char *path, int flags, ...)                                                  \
    {                                                                                                      \
        mode_t mode = 0;                                                                                   \
        if (flags & (O_CREAT | __O_TMPFILE)) {                                                             \
            va_list ap;                                                                                    \
            va_start(ap, flags);                                                                           \
            mode = va_arg(ap, mode_t);                                                                     \
            va_end(ap);                                                                                    \
        }                                                                                                  \
        if ((dirfd == AT_FDCWD || path[0] == '/') && openFails(path, flags))                               \
            return fail();                                                                                 \
        int (*real)(int, const char *, int, ...) = next(#name);                                            \
        return real(dirfd, path, flags, mode);                                                             \
    }
OPENAT_SHIM(openat)
OPENAT_SHIM(openat64)

#define FD_SHIM(ret, name, params, args, fails)                                                            \
    ret name params                                                                                        \
    {                                                                                                      \
        if (fails(fd))                                                                                     \
            return fail();                                                                                 \
        ret(*real) params = next(#name);                                                                   \
        return real args;                                                                                  \
    }
FD_SHIM(ssize_t, write, (int fd, const void *buf, size_t n), (fd, buf, n), fdWriteFails)
FD_SHIM(ssize_t, pwrite, (int fd, const void *buf, size_t n, off_t at), (fd, buf, n, at), fdWriteFails)
FD_SHIM(ssize_t, pwrite64, (int fd, const void *buf, size_t n, off_t at), (fd, buf, n, at), fdWriteFails)
FD_SHIM(ssize_t, writev, (int fd, const struct iovec *iov, int count), (fd, iov, count), fdWriteFails)
FD_SHIM(ssize_t, pwritev, (int fd, const struct iovec *iov, int count, off_t at), (fd, iov, count, at),
        fdWriteFails)
FD_SHIM(ssize_t, pwritev64, (int fd, const struct iovec *iov, int count, off_t at), (fd, iov, count, at),
        fdWriteFails)
FD_SHIM(int, fsync, (int fd), (fd), fdWriteFails)
FD_SHIM(int, fdatasync, (int fd), (fd), fdWriteFails)
FD_SHIM(int, ftruncate, (int fd, off_t n), (fd, n), fdFails)
FD_SHIM(int, ftruncate64, (int fd, off_t n), (fd, n), fdFails)

int unlink(const char *path)
{
    if (nameFails(path))
        return fail();
    int (*real)(const char *) = next("unlink");
    return real(path);
}

int rename(const char *from, const char *to)
{
    if (nameFails(from) || nameFails(to))
        return fail();
    int (*real)(const char *, const char *) = next("rename");
    return real(from, to);
}

int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned flags)
{
    if (((fromDir == AT_FDCWD || from[0] == '/') && nameFails(from))
        || ((toDir == AT_FDCWD || to[0] == '/') && nameFails(to)))
        return fail();
    int (*real)(int, const char *, int, const char *, unsigned) = next("renameat2");
    return real(fromDir, from, toDir, to, flags);
}

int renameat(int fromDir, const char *from, int toDir, const char *to)
{
    return renameat2(fromDir, from, toDir, to, 0);
}

int unlinkat(int dirfd, const char *path, int flags)
{
    if ((dirfd == AT_FDCWD || path[0] == '/') && nameFails(path))
        return fail();
    int (*real)(int, const char *, int) = next("unlinkat");
    return real(dirfd, path, flags);
}

int link(const char *from, const char *to)
{
    if (nameFails(to))
        return fail();
    int (*real)(const char *, const char *) = next("link");
    return real(from, to);
}

int linkat(int fromDir, const char *from, int toDir, const char *to, int flags)
{
    if ((toDir == AT_FDCWD || to[0] == '/') && nameFails(to))
        return fail();
    int (*real)(int, const char *, int, const char *, int) = next("linkat");
    return real(fromDir, from, toDir, to, flags);
}

/* Asking whether the folder (or, on a failing disk, a file in it) may be
 * written. */
static int writeAsked(const char *path, int mode)
{
    if (!(mode & W_OK) || !armed() || fullKind())
        return 0;
    return folderKind() ? inFolder(path, 1) && !inFolder(path, 0) : inFolder(path, 1);
}

int access(const char *path, int mode)
{
    if (writeAsked(path, mode))
        return fail();
    int (*real)(const char *, int) = next("access");
    return real(path, mode);
}

int faccessat(int dirfd, const char *path, int mode, int flags)
{
    if ((dirfd == AT_FDCWD || path[0] == '/') && writeAsked(path, mode))
        return fail();
    int (*real)(int, const char *, int, int) = next("faccessat");
    return real(dirfd, path, mode, flags);
}
