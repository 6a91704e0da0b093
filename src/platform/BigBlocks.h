#pragma once
// Memory asked of the system in 2 MiB pages: the store's page buffers are
// written whole at once, and a fresh 4 KiB page costs a fault when first
// written, dear on virtual machines with shadow paging; a 2 MiB page costs
// one fault for 512 of them.

#include <cstddef>

namespace zz {

// A mapping of `size` bytes (a multiple of 2 MiB) starting on a 2 MiB
// boundary, advised for huge pages; null when the system refuses it.
void *mapHugePageAligned(std::size_t size);


} // namespace zz
