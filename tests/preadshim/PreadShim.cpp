// Loaded with LD_PRELOAD into a second program: its reads of the first bytes
// of one file (ZZ_PREAD_FILE, the file's absolute path) are interrupted
// once, fail, or fall short, as ZZ_PREAD_FAULT says:
//   EINTR     the first such read fails with EINTR, the rest are the system's
//   EIO       each fails with EIO
//   SHORT:n   each returns n bytes at most, and a read after them returns
//             nothing (the end of a file cut under the read)
// and, for every read of that file wherever it begins:
//   ENDAT:n   a read that reaches past byte n ends there, as a file whose
//             length says more would if its read ended early
// Every other read is the system's.

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr off_t kFirstBytes = 118;

using PreadFn = ssize_t (*)(int, void *, size_t, off_t);

PreadFn next(const char *name)
{
    return reinterpret_cast<PreadFn>(::dlsym(RTLD_NEXT, name));
}

bool ofTheFile(int fd)
{
    const char *file = std::getenv("ZZ_PREAD_FILE");
    if (!file)
        return false;
    char buf[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    return n > 0 && std::string(buf, size_t(n)) == file;
}

bool interrupted = false;

ssize_t shim(PreadFn real, int fd, void *buf, size_t count, off_t offset)
{
    const char *fault = std::getenv("ZZ_PREAD_FAULT");
    const std::string how = fault ? fault : "";
    if (how.rfind("ENDAT:", 0) == 0 && ofTheFile(fd)) {
        const off_t end = off_t(std::strtoll(how.c_str() + 6, nullptr, 10));
        if (offset >= end)
            return 0;
        return real(fd, buf, offset + off_t(count) > end ? size_t(end - offset) : count, offset);
    }
    if (offset >= kFirstBytes || !ofTheFile(fd))
        return real(fd, buf, count, offset);
    if (how == "EINTR" && !interrupted) {
        interrupted = true;
        errno = EINTR;
        return -1;
    }
    if (how == "EIO") {
        errno = EIO;
        return -1;
    }
    if (how.rfind("SHORT:", 0) == 0) {
        const size_t n = size_t(std::strtoul(how.c_str() + 6, nullptr, 10));
        if (offset > 0)
            return 0;
        return real(fd, buf, count < n ? count : n, offset);
    }
    return real(fd, buf, count, offset);
}

} // namespace

extern "C" ssize_t pread(int fd, void *buf, size_t count, off_t offset)
{
    static const PreadFn real = next("pread");
    return shim(real, fd, buf, count, offset);
}

extern "C" ssize_t pread64(int fd, void *buf, size_t count, off_t offset)
{
    static const PreadFn real = next("pread64");
    return shim(real, fd, buf, count, offset);
}
