#pragma once
// A read-only shared map of an open file, so that bytes the file holds on
// disk are read where the system's cache keeps them instead of being copied
// out first. The map reserves room for the largest catalogue at once, so
// the file may grow under it without a new map; the caller reads through it
// only below a length it knows the file to have.
//
// Should another program cut the file shorter while it is mapped, a read of
// a lost page would kill the process (the system raises SIGBUS there). A
// guard catches that fault for the addresses of every map, lays a page of
// zeros over the lost one (the read goes on and sees zeros, which no record
// passes for its own) and marks the map cut; the owner then stops using it.

#include <cstdint>

namespace zz::store {

class FileMap
{
public:
    FileMap() = default;
    ~FileMap() { unmap(); }
    FileMap(const FileMap &) = delete;
    FileMap &operator=(const FileMap &) = delete;

    // Maps the first `reach` bytes of fd for reading; false (nothing
    // mapped) when the system refuses or the guard cannot be set up.
    bool map(int fd, int64_t reach);
    void unmap();
    bool mapped() const { return m_base != nullptr; }
    const char *base() const { return m_base; }
    int64_t reach() const { return m_reach; }
    // Whether a read met a page the file no longer has.
    bool cut() const;

    // The size of the file now; -1 when it cannot be told.
    static int64_t sizeOf(int fd);

private:
    const char *m_base = nullptr;
    int64_t m_reach = 0;
    int m_slot = -1; // the guard's record of this map
};

} // namespace zz::store
