/* Loaded before the C library (LD_PRELOAD), it makes a program see a file
 * system that keeps no locks, as NFS without its lock manager: every call
 * that sets a lock fails with ENOLCK, and every other fcntl call, the
 * asking one (which then finds nothing held) included, goes through. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>

typedef int (*fcntl_fn)(int, int, ...);

static int settingCall(int cmd)
{
    switch (cmd) {
    case F_SETLK:
    case F_SETLKW:
    case F_OFD_SETLK:
    case F_OFD_SETLKW:
        return 1;
    default:
        return 0;
    }
}

/* Every argument of fcntl fits a pointer's register on the machines this
 * is built for; it is passed on as it came. */
static int passOn(const char *name, int fd, int cmd, void *arg)
{
    static fcntl_fn real[2];
    const int which = name[5] == '6';
    if (!real[which])
        real[which] = (fcntl_fn)dlsym(RTLD_NEXT, name);
    if (!real[which]) {
        errno = ENOSYS;
        return -1;
    }
    return real[which](fd, cmd, arg);
}

int fcntl(int fd, int cmd, ...)
{
    va_list ap;
    va_start(ap, cmd);
    void *arg = va_arg(ap, void *);
    va_end(ap);
    if (settingCall(cmd)) {
        errno = ENOLCK;
        return -1;
    }
    return passOn("fcntl", fd, cmd, arg);
}

int fcntl64(int fd, int cmd, ...)
{
    va_list ap;
    va_start(ap, cmd);
    void *arg = va_arg(ap, void *);
    va_end(ap);
    if (settingCall(cmd)) {
        errno = ENOLCK;
        return -1;
    }
    return passOn("fcntl64", fd, cmd, arg);
}
