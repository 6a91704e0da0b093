#pragma once
// Reads the pages a sequential walk will want next on a second thread, so
// that copying them out of the system's cache overlaps the walk's own work.
// Only pages not in the catalogue's cache are asked for; their bytes on disk
// cannot change until the cache loads them (every write goes through a
// cached page), and the cache takes them from here when it does.
//
// Each slot is owned by one side at a time, told by its state: the cache
// owns Free, Queued, Ready and Failed slots, the reader a Queued slot it has
// claimed (Reading). Hand-overs are release/acquire on the state.

#include "store/PageBuffer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace zz::store {

class ReadAhead
{
public:
    using Buffer = PageBuffer;
    // Reads through its own duplicate of fd, pages of pageSize bytes, into
    // `buffers` (one slot each: as many pages ahead). Without a duplicate or
    // a thread it never reads.
    ReadAhead(int fd, int64_t pageSize, std::vector<Buffer> buffers);
    ~ReadAhead();
    // Stops the reader and hands its buffers back (for reuse: fresh memory
    // costs a page fault per 4 KiB on first touch).
    std::vector<Buffer> finish();
    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;

    // Forgets the pages outside first..last not being read (a walk that
    // moved on or jumped back).
    void keepOnly(int64_t first, int64_t last);
    // Whether page `index` is asked for (and not yet taken).
    bool asked(int64_t index) { return find(index) != nullptr; }
    // Asks for `want` bytes of page `index` unless it is asked for already
    // or no slot is free; true when the page is (now) asked for.
    bool request(int64_t index, int64_t want);
    // Wakes the reader for what was asked since.
    void start();
    // When `want` bytes of page `index` were asked for and the reader has
    // begun them, waits for them; on success swaps them into `buffer` (a
    // page buffer) and returns true. False sends the caller to read the page
    // itself (and meet any error there).
    bool take(int64_t index, int64_t want, Buffer &buffer);

private:
    enum State : int { Free, Queued, Reading, Ready, Failed };
    struct Slot
    {
        std::atomic<int> state{Free};
        std::atomic<int64_t> index{-1}; // the reader may look at it in any state
        int64_t want = 0;
        Buffer data;
    };
    void run();
    Slot *find(int64_t index);

    int m_fd;
    int64_t m_pageSize;
    std::vector<Slot> m_slots;
    std::atomic<unsigned> m_work{0}; // bumped for every wake-up
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace zz::store
