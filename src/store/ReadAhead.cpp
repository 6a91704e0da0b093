#include "store/ReadAhead.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZZ_PAUSE() _mm_pause()
#else
#define ZZ_PAUSE() std::this_thread::yield()
#endif

namespace zz::store {

namespace {
// How long either side polls before it sleeps: about the time one page
// takes to copy, so that a steady walk never pays for a wake-up.
constexpr int kSpins = 4000;
} // namespace

ReadAhead::ReadAhead(int fd, int64_t pageSize, std::vector<Buffer> buffers)
    : m_fd(::fcntl(fd, F_DUPFD_CLOEXEC, 0)), m_pageSize(pageSize), m_slots(buffers.size())
{
    for (size_t i = 0; i < buffers.size(); ++i)
        m_slots[i].data = std::move(buffers[i]);
    if (m_fd < 0)
        return;
    try {
        m_thread = std::thread([this] { run(); });
    } catch (const std::system_error &) {
        // No second thread: the cache reads every page itself.
        ::close(m_fd);
        m_fd = -1;
    }
}

ReadAhead::~ReadAhead()
{
    finish();
}

std::vector<ReadAhead::Buffer> ReadAhead::finish()
{
    if (m_thread.joinable()) {
        m_stop.store(true);
        m_work.fetch_add(1, std::memory_order_release);
        m_work.notify_one();
        m_thread.join();
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    std::vector<Buffer> buffers;
    for (Slot &s : m_slots) {
        s.state.store(Free, std::memory_order_relaxed);
        if (s.data)
            buffers.push_back(std::move(s.data));
    }
    m_slots.clear();
    return buffers;
}

ReadAhead::Slot *ReadAhead::find(int64_t index)
{
    for (Slot &s : m_slots)
        if (s.index.load(std::memory_order_relaxed) == index && s.state.load(std::memory_order_acquire) != Free)
            return &s;
    return nullptr;
}

void ReadAhead::keepOnly(int64_t first, int64_t last)
{
    for (Slot &s : m_slots) {
        const int64_t index = s.index.load(std::memory_order_relaxed);
        if (index >= first && index <= last)
            continue;
        int st = s.state.load(std::memory_order_acquire);
        if (st == Ready || st == Failed)
            s.state.store(Free, std::memory_order_relaxed);
        else if (st == Queued)
            s.state.compare_exchange_strong(st, Free, std::memory_order_acq_rel);
    }
}

bool ReadAhead::request(int64_t index, int64_t want)
{
    if (find(index))
        return true;
    for (Slot &s : m_slots) {
        if (s.state.load(std::memory_order_acquire) != Free)
            continue;
        s.index.store(index, std::memory_order_relaxed);
        s.want = want;
        s.state.store(Queued, std::memory_order_release);
        return true;
    }
    return false;
}

void ReadAhead::start()
{
    m_work.fetch_add(1, std::memory_order_release);
    m_work.notify_one();
}

bool ReadAhead::take(int64_t index, int64_t want, Buffer &buffer)
{
    Slot *s = find(index);
    if (!s)
        return false;
    int st = s->state.load(std::memory_order_acquire);
    // Not begun yet: cheaper to read it here than to wait behind the queue.
    if (st == Queued && s->state.compare_exchange_strong(st, Free, std::memory_order_acq_rel))
        return false;
    for (int spin = 0; st == Reading; st = s->state.load(std::memory_order_acquire)) {
        if (++spin < kSpins)
            ZZ_PAUSE();
        else
            s->state.wait(Reading, std::memory_order_acquire);
    }
    const bool ok = st == Ready && s->want == want;
    if (ok)
        s->data.swap(buffer);
    s->state.store(Free, std::memory_order_release);
    return ok;
}

void ReadAhead::run()
{
    for (;;) {
        const unsigned seen = m_work.load(std::memory_order_acquire);
        if (m_stop.load())
            return;
        // The farthest queued page first: the walk reads a page it reaches
        // before the reader has begun it itself, so the two never queue
        // behind each other (nearest first measured no faster).
        Slot *next = nullptr;
        for (int spin = 0; !next && spin < kSpins; ++spin) {
            for (Slot &s : m_slots)
                if (s.state.load(std::memory_order_acquire) == Queued
                    && (!next || s.index.load(std::memory_order_relaxed) > next->index.load(std::memory_order_relaxed)))
                    next = &s;
            if (!next)
                ZZ_PAUSE();
        }
        if (!next) {
            m_work.wait(seen, std::memory_order_acquire);
            continue;
        }
        int queued = Queued;
        if (!next->state.compare_exchange_strong(queued, Reading, std::memory_order_acq_rel))
            continue; // taken back meanwhile
        char *dst = next->data.get();
        const int64_t want = next->want;
        const int64_t start = next->index.load(std::memory_order_relaxed) * m_pageSize;
        int64_t got = 0;
        bool ok = true;
        while (got < want) {
            const ssize_t r = ::pread(m_fd, dst + got, size_t(want - got), off_t(start + got));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0) {
                ok = false; // the cache reads it again and reports what went wrong
                break;
            }
            got += r;
        }
        next->state.store(ok ? Ready : Failed, std::memory_order_release);
        next->state.notify_all();
    }
}

} // namespace zz::store
