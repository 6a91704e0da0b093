#pragma once
// Memory for the catalogue cache's page buffers. Fresh memory costs a fault
// per 4 KiB on first touch, and under a hypervisor that shadows the page
// tables each such fault traps, which a fresh process's first walk paid for
// every buffer (tens of microseconds a 4 KiB page, more than copying the
// bytes into it). Buffers are therefore cut from regions of 2 MiB that the
// system may back with one large page each, set up in one call; a buffer
// freed goes back to its region's free list, never to the system.

#include <cstddef>
#include <memory>

namespace zz::store {

// Frees a buffer of makePageBuffer, or one made with new[] (tests make
// their own).
struct PageBufferFree
{
    void operator()(char *p) const noexcept;
};
using PageBuffer = std::unique_ptr<char[], PageBufferFree>;

// A buffer of `bytes` (a power of two of at most 2 MiB for the regions;
// anything else comes from new[]).
PageBuffer makePageBuffer(size_t bytes);

} // namespace zz::store
