#pragma once
// The file calls that CatalogFile's change code and its open-time recovery
// (Recovery.cpp) share. Each goes through the call a test has set in place
// of the system's (CatalogFile::setOpenCall and the like), so both halves
// fail the same way under a test's faults. Not for use outside the store.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

namespace zz::store::catalog_io {

int doRemove(const char *path);
int doTruncate(int fd, off_t length);
int doOpen(const char *path, int flags, mode_t mode);
// doOpen that never waits on what is not a plain file under the name (a FIFO
// no program writes would keep the open waiting for good): opened without
// blocking; a regular file then has its blocking mode back. `plain` tells
// whether it is one. -1 with errno set when it cannot be opened or looked at.
int openNoWait(const char *path, int flags, mode_t mode, bool &plain);
// One read of a page the cache loads (pread, or the call a test set).
ssize_t readPage(int fd, void *buf, size_t n, off_t offset);
// The first `size` bytes at most of the file open as `fd`: how many there
// were before its end, or before a read failed.
size_t readFirst(int fd, char *buf, size_t size) noexcept;
// Reads exactly n bytes at offset; EINTR is retried. A read that fails, or
// that ends before n bytes (the file is shorter than its length said), throws:
// it is never taken for the bytes it did not return. The error names `path`
// when it is given.
void readExact(int fd, char *data, int64_t n, int64_t offset, const QString &path, const QString &source);
// The file's length as the file system gives it (fstat), with its header read
// into `head` (kHeaderSize bytes of room): its first min(length, kHeaderSize)
// bytes, all of them, or an error.
int64_t readHeader(int fd, char *head, const QString &path, const QString &source);
// The digest of n bytes of a block this process wrote, as the checks that
// read it back compute it.
size_t blockDigest(const char *bytes, int64_t n);
// Writes every byte of data at offset; a short write goes on where it stopped.
void writeAll(int fd, const char *data, int64_t n, int64_t offset, const QString &path);
// Makes the names in the folder of `file` durable (a journal made, or gone).
void syncFolder(const QString &file);
// Whether nothing at all stands under `name`, not even a link that leads
// nowhere; a name that cannot be looked at is not taken for free.
bool nothingUnder(const QString &name);

// Whether the n bytes at p are all zeros.
inline bool allZeros(const char *p, int64_t n)
{
    return std::all_of(p, p + n, [](char c) { return c == 0; });
}
// A file time (st_mtim, st_ctim, or statx's) in nanoseconds.
inline int64_t nsOf(const struct timespec &t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }
inline int64_t nsOf(const struct statx_timestamp &t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

// The inode number of the file open as `fd` where its file system never
// numbers a file anew (at a mount, as FAT and FUSE file systems may); 0
// where it may, or where that cannot be told.
uint64_t lastingNumber(int fd) noexcept;
// When the file open as `fd` was made, where its file system keeps that:
// false where it keeps none, or where that cannot be told. Every look at a
// birth time goes through it, as every look at a lasting number goes through
// lastingNumber: a disk that keeps neither keeps neither for all of the store.
bool bornAt(int fd, statx_timestamp &t) noexcept;

// The journals in the folder of the file open as `fd` (at `path`) beside
// other names, that nothing shows another file's: proven that very file's
// (its lasting number, the file made before the journal) only, where
// `proven`; else also one of another file this may be a copy of, taken
// after its change was cut off. What a file whose header carries no stamp line (a block the
// disk lost) finds its journal by, renamed in its folder: no marker leads
// from it. Kept ones (".kept", ".kept2", ...) where `kept`, else live ones.
QStringList journalsInFolderOf(int fd, const QString &path, bool kept, bool proven);

// What a journal's name adds to the name of the catalogue beside it.
QString journalSuffix();
// The catalogue a journal at `journalPath` was written beside: its name
// without the journal's suffix, and without the ".kept" a journal kept
// aside took.
QString catalogueOfJournal(const QString &journalPath);

// A marker of the journal at `journalPath`: beside it, named by the line
// of the file's stamps and a slot (WorkNames.h).
QString journalMarkerPath(const QString &journalPath, uint32_t line, int slot);
// The path of the journal the marker at `marker` leads to (in the marker's
// folder); nothing where no marker this program made is there.
std::optional<QString> markedJournal(const QString &marker);
// Removes the markers of `line` that lead to the journal at `journalPath`
// (its journal is gone, or kept aside), a marker this journal's change
// left half made, and its note of a file its undo left (noteLeft). One that cannot be removed stays, leading nowhere, which
// refuses nothing.
void unmarkJournal(const QString &journalPath, uint32_t line) noexcept;
// Whether a marker of `line` leads to the journal at `journalPath`: another
// file of its line (the one it was written for, renamed) may find it there.
// Where it cannot be told, it may.
bool journalMarked(const QString &journalPath, uint32_t line) noexcept;
// Makes the markers of `line` that lead to the journal at `journalPath`
// lead to `to` (in the same folder), where it was kept aside: its own
// file, under another name, still finds it there. The system's error for
// the first that could not be led there (it still leads where it did), or 0.
int remarkJournal(const QString &journalPath, const QString &to, uint32_t line) noexcept;
// Makes a marker of `line` that leads to `to` (in the folder of the journal
// at `journalPath`), for a journal about to be kept aside there for its own
// file that no marker leads to any more (one lost with a copy that skipped
// links, or a journal of an earlier build): that file, under another name,
// finds it there. 0, made; EEXIST, every slot is another journal's; else
// the system's error.
int markKeptJournal(const QString &journalPath, const QString &to, uint32_t line) noexcept;
// The line the journal at `journalPath` names its marker by; 0 when it
// names none or cannot be read.
uint32_t journalMarkLine(const QString &journalPath) noexcept;

// A change's undo the disk failed (a write it answered and lost) leaves the
// file half given back, and its journal for the next opening: beside the
// journal, a note (a symbolic link, made with no write of data, so on a full
// disk too) of what tells the file exactly as the undo left it (leftPrint,
// Recovery.cpp). False where it cannot be made (a file system without such
// links): the journal is then judged without it.
bool noteLeft(const QString &journalPath, const QByteArray &print) noexcept;
// The note beside the journal at `journalPath`; empty where there is none.
QByteArray leftNoted(const QString &journalPath) noexcept;
// Removes that note (its journal went, or was kept aside).
void forgetLeft(const QString &journalPath) noexcept;

} // namespace zz::store::catalog_io
