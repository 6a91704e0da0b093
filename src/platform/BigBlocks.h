#pragma once
// Memory for large arrays written whole at once (a list's rows): each block
// is mapped on its own and asks for the system's 2 MiB pages. A fresh 4 KiB
// page costs a fault when first written, dear on virtual machines with
// shadow paging; a 2 MiB page costs one fault for 512 of them. The block
// given back last is kept for the next that fits in it, as the heap keeps
// memory it was given back. Small arrays come from the heap as usual.

#include <cstddef>
#include <memory>
#include <new>

namespace zz {

// Blocks from this size on are mapped on their own (rounded up to 2 MiB).
constexpr std::size_t kBigBlockLeast = std::size_t(1) << 20;

// A block of at least kBigBlockLeast bytes; throws std::bad_alloc.
void *mapBigBlock(std::size_t bytes);
void unmapBigBlock(void *block, std::size_t bytes);
// A mapping of `size` bytes (a multiple of 2 MiB) starting on a 2 MiB
// boundary, advised for huge pages; null when the system refuses it.
void *mapHugePageAligned(std::size_t size);

template <class T>
struct BigBlockAllocator
{
    using value_type = T;
    BigBlockAllocator() noexcept = default;
    template <class U>
    BigBlockAllocator(const BigBlockAllocator<U> &) noexcept
    {
    }
    T *allocate(std::size_t n)
    {
        if (n > std::size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        if (n * sizeof(T) >= kBigBlockLeast)
            return static_cast<T *>(mapBigBlock(n * sizeof(T)));
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T *p, std::size_t n) noexcept
    {
        if (n * sizeof(T) >= kBigBlockLeast)
            unmapBigBlock(p, n * sizeof(T));
        else
            std::allocator<T>().deallocate(p, n);
    }
    template <class U>
    bool operator==(const BigBlockAllocator<U> &) const noexcept
    {
        return true;
    }
};

} // namespace zz
