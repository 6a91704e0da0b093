#include "platform/BigBlocks.h"

#include <cstdint>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace zz {

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;

} // namespace

void *mapHugePageAligned(std::size_t size)
{
    // Mapped a huge page longer, then cut to a block starting on a huge
    // page's boundary: only whole, aligned huge pages can back it.
    void *raw = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
    if (aligned > start)
        munmap(raw, aligned - start);
    if (const std::size_t tail = start + kHugePage - aligned)
        munmap(reinterpret_cast<void *>(aligned + size), tail);
    auto *block = reinterpret_cast<void *>(aligned);
    // Only advice: without huge pages the block is served 4 KiB at a time.
    madvise(block, size, MADV_HUGEPAGE);
    return block;
}

void adviseHeapHugePages()
{
    // The heap grows, and keeps free at its top, at least this much: the
    // stretch stays advised instead of being given back and regrown without.
    constexpr std::size_t kPad = std::size_t(16) << 20;
    mallopt(M_TOP_PAD, int(kPad));
    auto *before = static_cast<char *>(sbrk(0));
    // Allocations the heap's top cannot hold make it grow by the pad now
    // (each below the size the heap hands to a mapping of its own; at the
    // start of main one or two do).
    void *grown[64] = {};
    char *after = before;
    for (int i = 0; i < 64 && after == before; ++i) {
        grown[i] = malloc(std::size_t(100) << 10);
        after = static_cast<char *>(sbrk(0));
    }
    for (void *p : grown)
        free(p);
    const auto from = (reinterpret_cast<std::uintptr_t>(before) + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
    const auto to = reinterpret_cast<std::uintptr_t>(after) & ~std::uintptr_t(kHugePage - 1);
    if (to > from)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
}

} // namespace zz
