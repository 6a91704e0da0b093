#include "platform/BigBlocks.h"

#include <cstdint>

#include <sys/mman.h>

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

} // namespace zz
