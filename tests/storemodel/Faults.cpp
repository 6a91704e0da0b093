/*
 * Routes the store's sync, read and descriptor-duplicate seams, and the maintenance file
 * operations, through strike(), which counts calls of each kind and fails the armed one. The
 * counts, up to two strikes, the fired and paused flags and the listener are file-wide state
 * shared by every seam. A run calls arm() or reset() first so counts start at zero, installSeams()
 * before the code under test and uninstallSeams() after, which also drops the listener and the
 * strikes. Each whole-file operation that succeeds is told to the listener unless paused.
 */
#include "Faults.h"

#include "maintenance/MaintenanceHost.h"
#include "store/CatalogFile.h"

#include <array>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace zz::storemodel::faults {

namespace {

std::array<int, size_t(Call::Count)> g_counts{};
Strike g_strike, g_second;
bool g_fired = false;
bool g_paused = false;
std::function<void(const FileOpEvent &)> g_onFileOp;

// Unless struck it answers success at once without asking the system to sync.
int syncCall(int)
{
    // What a sync promises is what the crash states model; the disk's waits
    // for it would only slow the run.
    if (const int e = strike(Call::Sync)) {
        errno = e;
        return -1;
    }
    return 0;
}

ssize_t readCall(int fd, void *buf, size_t n, off_t offset)
{
    const int e = strike(Call::Read);
    if (e > 0) {
        errno = e;
        return -1;
    }
    if (e == -2)
        return 0;
    // Halving, for a request of 7 bytes, asks for 3; a request of one byte is left whole, so a
    // half read still answers at least a byte.
    if (e < 0 && n > 1)
        n /= 2;
    return ::pread(fd, buf, n, offset);
}

// The duplicate that carries the writer's lock: an open too (EMFILE where
// the descriptors ran out).
int dupCall(int fd)
{
    // Counted as an Open, so an armed Open strike can make the duplicate fail as descriptors
    // running out would.
    if (const int e = strike(Call::Open)) {
        errno = e;
        return -1;
    }
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

// The maintenance commands' file operations, each through strike().
class Ops : public zz::maint::IFileOps
{
public:
    bool remove(const QString &path) override
    {
        if (failed(Call::Unlink))
            return false;
        const bool ok = IFileOps::remove(path);
        if (ok)
            tell({FileOpEvent::Remove, path, {}});
        return ok;
    }
    bool rename(const QString &from, const QString &to) override
    {
        if (failed(Call::Rename))
            return false;
        const bool ok = IFileOps::rename(from, to);
        if (ok)
            tell({FileOpEvent::Rename, from, to});
        return ok;
    }
    bool exchange(const QString &a, const QString &b) override
    {
        if (failed(Call::Rename))
            return false;
        const bool ok = IFileOps::exchange(a, b);
        if (ok)
            tell({FileOpEvent::Exchange, a, b});
        return ok;
    }
    bool sync(const QString &path) override { return !failed(Call::Sync) && IFileOps::sync(path); }
    bool syncDir(const QString &folder) override { return !failed(Call::Sync) && IFileOps::syncDir(folder); }
    bool copy(const QString &from, const QString &to) override
    {
        // No operation under test copies so; kept whole should one start to.
        return !failed(Call::Open) && IFileOps::copy(from, to);
    }
    bool keep(const QString &from, const QString &to) override
    {
        if (failed(Call::Open))
            return false;
        const bool ok = IFileOps::keep(from, to);
        if (ok)
            tell({FileOpEvent::Keep, from, to});
        return ok;
    }
    int createNew(const QString &path) override
    {
        if (failed(Call::Open))
            return -1;
        const int fd = IFileOps::createNew(path);
        if (fd >= 0)
            tell({FileOpEvent::Create, path, {}});
        return fd;
    }

private:
    // Only a positive verdict (an errno) fails the operation; the read-only verdicts -1 and -2 let
    // it run.
    static bool failed(Call c)
    {
        const int e = strike(c);
        if (e > 0) {
            errno = e;
            return true;
        }
        return false;
    }
    static void tell(const FileOpEvent &e)
    {
        if (g_onFileOp && !g_paused)
            g_onFileOp(e);
    }
};

Ops g_ops;

} // namespace

void reset()
{
    g_counts.fill(0);
    g_strike = g_second = Strike{};
    g_fired = false;
}

void arm(const Strike &strike, const Strike &second)
{
    g_counts.fill(0);
    g_strike = strike;
    g_second = second;
    g_fired = false;
}

int count(Call call) { return g_counts[size_t(call)]; }
bool fired() { return g_fired; }

bool paused() { return g_paused; }

// The previous flag is restored on destruction, so a nested Pause leaves the outer one in force.
Pause::Pause() : was(g_paused) { g_paused = true; }
Pause::~Pause() { g_paused = was; }

// A paused call returns 0 before counting. Otherwise the kind's count rises first and each strike
// is checked in turn, the first that matches deciding: with at 3 and onward, calls 3, 4, 5 and on
// all answer the strike's error.
int strike(Call call)
{
    if (g_paused)
        return 0;
    const int n = ++g_counts[size_t(call)];
    for (const Strike *s : {&g_strike, &g_second}) {
        if (s->at <= 0 || call != s->call)
            continue;
        if (n == s->at || (s->onward && n > s->at)) {
            g_fired = true;
            if (s->halfRead || s->endRead)
                return n != s->at ? 0 : s->endRead ? -2 : -1;
            return s->error;
        }
    }
    return 0;
}

void listen(std::function<void(const FileOpEvent &)> onFileOp) { g_onFileOp = std::move(onFileOp); }

void installSeams()
{
    zz::store::CatalogFile::setSyncCall(&syncCall);
    zz::store::CatalogFile::setReadCall(&readCall);
    zz::store::CatalogFile::setPageReadCall(&readCall);
    zz::store::CatalogFile::setDupCall(&dupCall);
    zz::maint::setFileOps(&g_ops);
}

void uninstallSeams()
{
    g_onFileOp = nullptr;
    zz::store::CatalogFile::setSyncCall(nullptr);
    zz::store::CatalogFile::setReadCall(nullptr);
    zz::store::CatalogFile::setPageReadCall(nullptr);
    zz::store::CatalogFile::setDupCall(nullptr);
    zz::maint::setFileOps(nullptr);
    reset();
}

} // namespace zz::storemodel::faults
