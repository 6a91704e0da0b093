#pragma once
// One directory's entries, read once with getdents and one
// fstatat(AT_SYMLINK_NOFOLLOW) per entry, relative to the directory's own
// descriptor; a folder is opened relative to its parent's descriptor, so the
// kernel never walks a path again. Symbolic links are never followed: a link
// to a file is an entry of its own (its size and date), a link to a folder is
// left out, so a scan cannot loop. The entries come in name order
// (nameOrderBefore), never in the order the file system keeps them, which
// on Linux's own file systems is a hash of the name.

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zz::scan
{

struct DirEntry {
    uint32_t nameAt = 0; // the name's native bytes in its DirList, NUL-terminated
    uint32_t nameSize = 0;
    bool isDir = false; // a real directory (a link to one is not)
    bool isRegular = false; // a regular file (a link to one is not): safe to open for reading
    bool isMount = false; // a directory on another device than its parent: a mount point
    uint64_t size = 0;
    uint64_t dev = 0; // the device the entry is on
    int64_t mtime = 0; // seconds since the epoch, UTC
    int32_t attr = 0; // Windows-style attribute bits
};

// Whether a file system type (as the mount table names it) is one of the
// kernel's pseudo file systems (/proc, /sys, /dev and their kind), whose
// "files" are no data and which a scan never walks into.
bool isKernelFileSystem(const QString &fsType);

// Whether the folder at path (native bytes) is where a kernel pseudo file
// system is mounted; asked only of mount points, as it reads the mount table.
bool isKernelMount(const QByteArray &path);

// Whether the folder at path (native bytes) is on a medium read best one
// folder at a time: a network file system (NFS, SMB, FUSE such as sshfs, 9P,
// Ceph, AFS, Coda) or an optical disc's (ISO 9660, UDF). Several readers
// would only queue there, or make a drive's head seek between folders.
bool readsOneAtATime(const QByteArray &path);

// Whether a name (native bytes) comes before another in a folder's listing:
// as NTFS orders a folder, each name as UTF-16 with every unit upper-cased
// on its own (the same whatever the locale), then where two names differ
// only so, their bytes. Names are decoded as the catalogue decodes them
// (UTF-8, else Windows-1252).
bool nameOrderBefore(std::string_view a, std::string_view b);
// A name as the catalogue keeps it: a file's without the blanks at its ends,
// a folder's whole. A listing orders its entries by these (nameOrderBefore),
// so they are stored in the order they are shown; entries kept alike go by
// their whole names.
std::string_view keptName(std::string_view name, bool isDir);

// Attribute bits of an entry as the catalogue stores them: 16 directory,
// 32 archive for files, 1 read-only when the owner cannot write.
int32_t attributeBits(uint32_t mode, bool isDir);

// One directory's entries with their names in one block. A list read into
// again keeps its storage, so a walk that reuses its lists allocates nothing
// per entry. The directory may stay open (fd) so that its subfolders are
// opened relative to it.
struct DirList {
    std::vector<DirEntry> entries;
    std::vector<char> names;
    int fd = -1;

    DirList() = default;
    DirList(const DirList &) = delete;
    DirList &operator=(const DirList &) = delete;
    ~DirList() { closeDir(); }
    const char *name(const DirEntry &e) const { return names.data() + e.nameAt; }
    void closeDir();
};

class DirReader
{
public:
    // The device of a folder whose entry was not seen (the scan's base).
    static constexpr uint64_t kUnknownDev = ~uint64_t(0);

    DirReader();

    // Reads the entries of the directory at path (native bytes), skipping
    // names that begin with "." (also "." and "..") and folders where a
    // kernel pseudo file system is mounted. Returns false when the
    // directory cannot be opened; entries read before a later failure stay.
    bool read(const QByteArray &path, DirList &out);

    // Reads the folder `name` of the open folder `parentFd` (a whole path
    // when parentFd is AT_FDCWD; then a link is followed, as the base of a
    // scan may be one). `dev` is the folder's device as its entry gave it
    // (kUnknownDev: asked of the folder). Names that begin with "." are
    // skipped; mount points are marked, not judged. With keepOpen the
    // folder stays open in out.fd; else it is closed.
    bool readAt(int parentFd, const char *name, uint64_t dev, DirList &out, bool keepOpen);

    // Stat of a single path (the scan's base folder).
    static bool statPath(const QByteArray &path, DirEntry &out);

private:
    // Puts a folder's entries in name order, once per folder.
    void sortByName(DirList &list);

    std::vector<char> m_buffer; // getdents' buffer, kept between folders
    // The sort's working storage, kept between folders.
    std::u16string m_keys; // each name folded, one after another
    std::vector<uint32_t> m_keyAt; // where each entry's key starts in m_keys; one more for the end
    std::vector<uint32_t> m_order;
    std::vector<DirEntry> m_sorted;
};

} // namespace zz::scan
