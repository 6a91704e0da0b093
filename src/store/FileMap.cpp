#include "store/FileMap.h"

#include <atomic>
#include <csignal>
#include <mutex>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zz::store {

namespace {

// The address ranges of the maps alive, read by the guard in a signal
// handler: plain atomics, no locks, a fixed table. A process with more
// catalogues mapped at once reads the rest without a map.
struct Slot
{
    std::atomic<uintptr_t> lo{0}, hi{0};
    std::atomic<bool> taken{false};
    std::atomic<bool> cut{false};
};
constexpr int kSlots = 64;
Slot g_slots[kSlots];
struct sigaction g_previous {};
uintptr_t g_systemPage = 4096;

void onBusError(int sig, siginfo_t *info, void *context)
{
    // Only a fault has an address (a signal sent by a process has none).
    const auto at = info && info->si_code > 0 ? reinterpret_cast<uintptr_t>(info->si_addr) : 0;
    for (Slot &s : g_slots) {
        if (at == 0)
            break;
        if (at < s.lo.load(std::memory_order_acquire) || at >= s.hi.load(std::memory_order_acquire))
            continue;
        // Zeros where the file was cut; the read that faulted runs again
        // and sees them.
        void *page = reinterpret_cast<void *>(at & ~(g_systemPage - 1));
        if (::mmap(page, g_systemPage, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
            s.cut.store(true, std::memory_order_release);
            return;
        }
        break;
    }
    // Not one of ours: whoever handled the signal before decides.
    if ((g_previous.sa_flags & SA_SIGINFO) && g_previous.sa_sigaction) {
        g_previous.sa_sigaction(sig, info, context);
        return;
    }
    if (!(g_previous.sa_flags & SA_SIGINFO) && g_previous.sa_handler != SIG_DFL
        && g_previous.sa_handler != SIG_IGN) {
        g_previous.sa_handler(sig);
        return;
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(SIGBUS, &fallback, nullptr);
    ::raise(SIGBUS);
}

bool guardInstalled()
{
    static const bool installed = [] {
        const long page = ::sysconf(_SC_PAGESIZE);
        if (page > 0)
            g_systemPage = uintptr_t(page);
        struct sigaction guard {};
        guard.sa_sigaction = onBusError;
        guard.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&guard.sa_mask);
        return ::sigaction(SIGBUS, &guard, &g_previous) == 0;
    }();
    return installed;
}

} // namespace

bool FileMap::map(int fd, int64_t reach)
{
    unmap();
    if (sizeof(void *) < 8 || reach <= 0 || !guardInstalled())
        return false;
    int slot = -1;
    for (int i = 0; i < kSlots && slot < 0; ++i) {
        bool free = false;
        if (g_slots[i].taken.compare_exchange_strong(free, true))
            slot = i;
    }
    if (slot < 0)
        return false;
    void *p = ::mmap(nullptr, size_t(reach), PROT_READ, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        g_slots[slot].taken.store(false);
        return false;
    }
    Slot &s = g_slots[slot];
    s.cut.store(false);
    s.lo.store(reinterpret_cast<uintptr_t>(p), std::memory_order_release);
    s.hi.store(reinterpret_cast<uintptr_t>(p) + uintptr_t(reach), std::memory_order_release);
    m_base = static_cast<const char *>(p);
    m_reach = reach;
    m_slot = slot;
    return true;
}

void FileMap::unmap()
{
    if (!m_base)
        return;
    Slot &s = g_slots[m_slot];
    s.hi.store(0, std::memory_order_release);
    s.lo.store(0, std::memory_order_release);
    ::munmap(const_cast<char *>(m_base), size_t(m_reach));
    s.taken.store(false, std::memory_order_release);
    m_base = nullptr;
    m_reach = 0;
    m_slot = -1;
}

bool FileMap::cut() const
{
    return m_slot >= 0 && g_slots[m_slot].cut.load(std::memory_order_acquire);
}

int64_t FileMap::sizeOf(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : -1;
}

} // namespace zz::store
