#pragma once
// Plays a file system whose lock calls fail (NFS without its lock manager)
// in this process for as long as it lives.

#include "store/FileLocks.h"

#include <cerrno>

#include <fcntl.h>

namespace zz::test {

struct WithoutLocks
{
    WithoutLocks()
    {
        zz::store::setLockCall([](int, int, ::flock *) {
            errno = ENOLCK;
            return -1;
        });
    }
    ~WithoutLocks() { zz::store::setLockCall(nullptr); }
    WithoutLocks(const WithoutLocks &) = delete;
    WithoutLocks &operator=(const WithoutLocks &) = delete;
};

} // namespace zz::test
