#include "platform/BigBlocks.h"

#include <cstdint>
#include <mutex>
#include <utility>

#include <sys/mman.h>

namespace zz {

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;

std::size_t rounded(std::size_t bytes)
{
    return (bytes + kHugePage - 1) & ~(kHugePage - 1);
}

// The last block given back, kept for the next request it can hold: a list
// made anew or grown takes memory already faulted in, as it would from the
// heap, instead of fresh pages each time.
constexpr std::size_t kSpareMost = std::size_t(64) << 20;
std::mutex spareLock;
void *spareBlock = nullptr;
std::size_t spareSize = 0;

} // namespace

void *mapBigBlock(std::size_t bytes)
{
    if (bytes > std::size_t(-1) - 2 * kHugePage)
        throw std::bad_alloc();
    const std::size_t size = rounded(bytes);
    {
        const std::lock_guard<std::mutex> hold(spareLock);
        if (spareBlock && spareSize >= size) {
            auto *block = static_cast<char *>(spareBlock);
            if (spareSize > size)
                munmap(block + size, spareSize - size);
            spareBlock = nullptr;
            spareSize = 0;
            return block;
        }
    }
    void *block = mapHugePageAligned(size);
    if (!block)
        throw std::bad_alloc();
    return block;
}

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

void unmapBigBlock(void *block, std::size_t bytes)
{
    std::size_t size = rounded(bytes);
    if (size <= kSpareMost) {
        // The block becomes the spare; the one it replaces goes.
        const std::lock_guard<std::mutex> hold(spareLock);
        std::swap(block, spareBlock);
        std::swap(size, spareSize);
    }
    if (block)
        munmap(block, size);
}

} // namespace zz
