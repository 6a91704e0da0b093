#pragma once
// One directory's entries, read once with opendir/readdir and one
// fstatat(AT_SYMLINK_NOFOLLOW) per entry. Symbolic links are never followed
// into directories, so a scan cannot loop.

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>
#include <vector>

namespace zz::scan
{

struct DirEntry {
    uint32_t nameAt = 0; // the name's native bytes in its DirList, NUL-terminated
    uint32_t nameSize = 0;
    bool isDir = false; // a real directory (a link to one is not)
    bool isRegular = false; // a regular file (or a link to one): safe to open for reading
    uint64_t size = 0;
    int64_t mtime = 0; // seconds since the epoch, UTC
    int32_t attr = 0; // Windows-style attribute bits
};

// Whether a file system type (as the mount table names it) is one of the
// kernel's pseudo file systems (/proc, /sys, /dev and their kind), whose
// "files" are no data and which a scan never walks into.
bool isKernelFileSystem(const QString &fsType);

// Attribute bits of an entry as the catalogue stores them: 16 directory,
// 32 archive for files, 1 read-only when the owner cannot write.
int32_t attributeBits(uint32_t mode, bool isDir);

// One directory's entries with their names in one block. A list read into
// again keeps its storage, so a walk that reuses its lists allocates nothing
// per entry.
struct DirList {
    std::vector<DirEntry> entries;
    std::vector<char> names;
    const char *name(const DirEntry &e) const { return names.data() + e.nameAt; }
};

class DirReader
{
public:
    // Reads the entries of the directory at path (native bytes), skipping
    // names that begin with "." (also "." and "..") and folders where a
    // kernel pseudo file system is mounted. Returns false when the
    // directory cannot be opened; entries read before a later failure stay.
    bool read(const QByteArray &path, DirList &out);

    // Stat of a single path (the scan's base folder).
    static bool statPath(const QByteArray &path, DirEntry &out);
};

} // namespace zz::scan
