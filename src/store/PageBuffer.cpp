#include "store/PageBuffer.h"

#include "platform/BigBlocks.h"

#include <cstdint>
#include <mutex>
#include <vector>

#include <sys/mman.h>

namespace zz::store {

namespace {

constexpr size_t kRegion = size_t(2) << 20;

// Under the address sanitizer each buffer is an allocation of its own, so
// that a read past one is caught rather than landing in its neighbour.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kRegions = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kRegions = false;
#else
constexpr bool kRegions = true;
#endif
#else
constexpr bool kRegions = true;
#endif

// Each region is cut into buffers of one size.
struct Region
{
    char *start;
    size_t bytes;
};

struct Regions
{
    std::mutex lock;
    std::vector<Region> all;
    std::vector<std::pair<size_t, std::vector<char *>>> free; // by size
    std::vector<char *> &freeOf(size_t bytes)
    {
        for (auto &[size, list] : free)
            if (size == bytes)
                return list;
        free.emplace_back(bytes, std::vector<char *>());
        return free.back().second;
    }
};

Regions &regions()
{
    // Never destroyed: buffers may be freed by other static objects'
    // destructors.
    static Regions *r = new Regions;
    return *r;
}

// A region aligned to its size, so that it can be one large page; null
// when the system refuses the memory.
char *newRegion()
{
    auto *p = static_cast<char *>(mapHugePageAligned(kRegion));
#ifdef MADV_POPULATE_WRITE
    if (p)
        ::madvise(p, kRegion, MADV_POPULATE_WRITE);
#endif
    return p;
}

} // namespace

PageBuffer makePageBuffer(size_t bytes)
{
    if (kRegions && bytes > 0 && bytes <= kRegion && (bytes & (bytes - 1)) == 0) {
        Regions &r = regions();
        const std::lock_guard<std::mutex> hold(r.lock);
        std::vector<char *> &list = r.freeOf(bytes);
        if (list.empty())
            if (char *region = newRegion()) {
                r.all.push_back({region, bytes});
                for (size_t off = kRegion; off >= bytes; off -= bytes)
                    list.push_back(region + off - bytes);
            }
        if (!list.empty()) {
            char *p = list.back();
            list.pop_back();
            return PageBuffer(p);
        }
    }
    return PageBuffer(new char[bytes]);
}

void PageBufferFree::operator()(char *p) const noexcept
{
    if (!p)
        return;
    Regions &r = regions();
    {
        const std::lock_guard<std::mutex> hold(r.lock);
        for (const Region &g : r.all)
            if (p >= g.start && p < g.start + kRegion) {
                r.freeOf(g.bytes).push_back(p);
                return;
            }
    }
    delete[] p;
}

} // namespace zz::store
