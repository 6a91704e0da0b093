#pragma once
// One open catalogue file, shared by every root object open on it. Every
// read and write goes through a cache of fixed pages: a read of bytes no
// cached page holds loads their page from the file (a sequential walk has
// the pages ahead read on a second thread, and hands the buffers of the
// pages behind it on to them), and appends are buffered there until the
// change is written. Every root object on the same file (found by device
// and inode, whatever path named it) sees the same bytes at once.
// Positions are 1-based, as record ids are.
//
// A writable object writes each change whole or not at all through a
// journal beside the file (flush, begin and commit below). A read-only
// object reads inside views: a view takes the shared state lock, and when
// the file under the name, its size or its times moved since the last one,
// drops the cache and reads the file afresh, a change it finds cut off
// undone in memory only. How processes share the file (the writer's lock,
// the state lock and their bounded waits) is FileLocks.h's.

#include "store/FileLocks.h"
#include "store/PageBuffer.h"
#include "store/StoreNotice.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <sys/types.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>


struct iovec;

namespace zz {
class ZError;
}

namespace zz::store {

// ASCII and well-formed UTF-8 of up to three bytes a character into `out`
// (room for n units); -1 for anything else, which is left to the full
// decoder (decodeText).
int32_t decodeTextFast(const char *p, int32_t n, char16_t *out);
// The same without the processor-specific path (every processor has it).
int32_t decodeTextScalar(const char *p, int32_t n, char16_t *out);
// Texts of up to 32 bytes as decodeTextFast decodes them, with the widest
// vectors of the processor; null where it lacks them.
using ShortDecoder = int32_t (*)(const char *p, int32_t n, char16_t *out);
extern const ShortDecoder shortDecoder;

// Reused storage for texts decoded on a walk, so that reading a name costs
// no new string each time.
class TextBuffer
{
public:
    QStringView decode(const char *p, int32_t n)
    {
        // Short texts (most names) through the widest vectors the processor
        // has; the rest out of line.
        if (n <= 32 && n <= m_capacity && shortDecoder) {
            const int32_t k = shortDecoder(p, n, m_units.get());
            if (k >= 0)
                return QStringView(m_units.get(), k);
        }
        return decodeOther(p, n);
    }

private:
    QStringView decodeOther(const char *p, int32_t n);
    std::unique_ptr<char16_t[]> m_units;
    int32_t m_capacity = 0;
    QString m_other; // texts the fast decoder leaves to the full one
};

class ReadAhead;
namespace journal {
struct Contents;
}

// Whether a file whose last write was stamped at `stampNs` (the later of
// its modification and change times) may have been written again since
// without its times moving, seen at `nowNs`: the coarsest grain of a file
// system's times (FAT's 2 s) and the lag of the kernel's clock.
bool withinTimeGrain(int64_t stampNs, int64_t nowNs);

// A cursor's hold on the cached page it last read: while no page has left
// any cache since (the epoch is unchanged), bytes inside it are read
// without looking the page up again. Walks step from record to record
// inside one page thousands of times before they need another.
class PageWindow
{
public:
    // The address of n bytes at pos when they lie inside the window, else
    // null.
    inline const char *find(int64_t pos, int32_t n) const;
    void clear() { m_limit = 0; }
    // The window's bytes (base, the position of the first, how many) while
    // it is valid: for walks stepping through it many times in a row with no
    // call on the file between.
    inline bool current(const char *&base, int64_t &lo, int64_t &limit) const;

private:
    friend class CatalogFile;
    const char *m_base = nullptr; // the bytes at m_lo
    int64_t m_lo = 0;
    int64_t m_limit = 0; // bytes from m_lo that lie inside page and file
    uint64_t m_epoch = 0;
};

// Bytes of a file as this process left them on disk (at -1, or no bytes:
// none).
struct Sample
{
    int64_t at = -1;
    QByteArray bytes;
};

// What this process left a file as: the one record a change moves on as it
// writes (an opening's undo sets it from what it finds), and the one kept of
// each file this process holds for the next change. Judged by one check
// (CatalogFile::asLeft).
struct LeftAs
{
    int64_t length = -1; // on disk; -1: not known (judged by the file's own)
    QByteArray head;     // its first bytes, up to a header
    // After a write or sync that failed, the header as the change found it
    // (its original): what a disk that lost the change's write of it gives
    // back, as zeros are.
    QByteArray headBefore;
    // With it, the length as the change found it: a disk that lost every
    // write of a change that lengthened the file gives that back too.
    int64_t lengthBefore = -1;
    Sample witness;      // the witness of the old end (at m_witnessAt)
    Sample lastInPlace;  // the last block written below the end the file had
    Sample lastAtEnd;    // the last block written that ended the file
    Sample pending;      // the bytes of a write that failed, some of which may have landed
    // Bytes found on disk low in the file and not written since: a cut
    // leaves them as they were below its end, another program's copy not.
    Sample untouched;
    // The digest of every 4 KiB block written (block: length and digest).
    std::map<int64_t, std::pair<int32_t, size_t>> written;
    // A block written again in one change: the digests of what each earlier
    // write left there. A disk that loses a later write gives one of them
    // back, a state this process left, never another program's.
    std::map<int64_t, std::vector<std::pair<int32_t, size_t>>> earlier;
    // Whether the n bytes read back at `at` just after a write there are
    // the ones it found (a change's originals, zeros past the old end; for
    // its undo, a block as the change wrote it): what a disk that answered
    // the write and lost it gives back, as zeros are (writeChecked).
    std::function<bool(int64_t at, const char *bytes, int64_t n)> heldBefore;
};

// What a file read back as, against what this process left it as: as
// left; cut (shorter, its header and every block written below its end as
// left); another program's file (a longer file, another header, or a block
// written below its end now holding other bytes: a copy over it); or its
// length and header as left and some byte looked at otherwise (a write in
// place, or a disk that lost what it was given: zeros where the header
// was, or after a failed write the header as the change found it, count so
// too); or (a write's own read-back) the bytes it found there, or zeros:
// the disk lost a write it answered.
enum class Found { AsLeft, Cut, Other, Bytes, Lost };

class CatalogFile
{
public:
    // The largest position a 32-bit id can name.
    static constexpr int64_t kMaxLength = 2147483647;
    // Opens (creating when missing) or joins the shared object of the file.
    // `created` tells whether this call created the file. Throws ZError.
    // The file this process holds by the name is read on from its lock's
    // descriptor when it can no longer be written (it left the name, its
    // disk or folder refuses writing), every change of it refused so.
    static std::shared_ptr<CatalogFile> open(const QString &path, bool &created);
    // Opens an existing file for reading only (never creates one); writes
    // through it are refused. A later writable open of the same file turns
    // the shared object writable. The file this process holds by the name
    // is read wherever it went.
    static std::shared_ptr<CatalogFile> openReadOnly(const QString &path);
    // Writes every cached change of every open catalogue to its file (for
    // code that copies or inspects catalogue files by path).
    static void flushAll();
    // The path with symbolic links resolved (as given when it cannot be).
    static QString realPath(const QString &path);
    // Throws Refused::Overwritten (naming where the file is now) when this
    // process holds `path` for a file that has left that name: nothing is
    // written by it, nor a new file made under it. `source` names the caller.
    static void refuseIfNameLeft(const QString &path, const QString &source);
    // The window opens the catalogue held by `lock` again: the refusal its
    // changes met (every later one meets it, reads go on) and what this
    // process knew of the file go; the file is taken as it is now.
    static void openedAgain(const std::shared_ptr<WriterLock> &lock) noexcept;
    // The catalogue at `path` as probeCatalogue sees it, with its header;
    // the file this process holds by that name wherever it went.
    static CatalogProbe probe(const QString &path);
    // Throws the refusal an earlier change through this process's writer of
    // the file at `path` met, if any (for operations that replace the file).
    static void refuseIfRefused(const QString &path);
    // Every later change of the file this process holds by `path` (the one
    // under it, and the one that left it) meets `e`, another program's
    // writing that an operation met, as every change of the window does once
    // one met it; reads go on. Nothing when none is held.
    static void refuseChangesFromNowOn(const QString &path, const ZError &e) noexcept;
    // Throws Refused::Overwritten when this process holds the file at
    // `path` for changes and another program wrote over it since (its header
    // is not the one this process last left or found, or a change met that
    // program's writing): for operations that copy the file, which would
    // copy that program's bytes as the window's catalogue, and for a read
    // that found the file damaged.
    static void refuseIfOverwritten(const QString &path);
    // A long read of the catalogue at `path` found it changed since it last
    // looked (LongRead::yield). While this process holds that file for
    // changes no other window of this program writes it, so another program
    // did: as when a page read meets that program's bytes, every change from
    // now on is refused, what this process read of the file before is read
    // no more (the next opening reads the file as that program left it) and
    // Refused::Overwritten is thrown. Nothing when the file is not held here
    // (another window of this program may have changed it).
    static void refuseChangeFoundByLongRead(const QString &path);
    // Whether the file held by `lock` is still as this process's objects
    // last left it: its length, its header (the one a change stamps afresh)
    // and every block a change through this process wrote, read back. For a
    // work file (every block of which this process wrote), once synced,
    // before it is put in place. A read that fails throws the disk's
    // refusal as a read; blocks that read back as zeros throw it as writes
    // the disk lost (throwWriteLost), never as another program's.
    static bool asLeftHere(const std::shared_ptr<WriterLock> &lock);
    // The file held by `lock` is a work file that asLeftHere reads back
    // whole after its last sync, before it is put in place: until then the
    // commits of its changes read back, after their syncs, its length, its
    // header and the blocks they wrote last, not every block once more.
    static void readBackAtInstall(const std::shared_ptr<WriterLock> &lock) noexcept;

    ~CatalogFile();
    CatalogFile(const CatalogFile &) = delete;
    CatalogFile &operator=(const CatalogFile &) = delete;

    const QString &path() const { return m_path; }
    // A reader of a file another process may be changing: between begin and
    // end of a view it sees one committed state of the file. A view holds a
    // shared lock that a writer elsewhere needs to write a change; it never
    // waits for one: a view begun while a change is being written throws
    // CatalogBusy (Held::BeingChanged) at once, to be begun again later, and
    // a writer waits about two seconds for views to end, then refuses its
    // change whole with CatalogBusy. A view that begins after a change
    // reads the file afresh (generation() moves). A file replaced or cut
    // under it is told to the user and read again. Nested views count;
    // nothing for a writable object.
    void beginView();
    void endView() noexcept;
    // Every view of this process lets go of its lock, keeping its count, so
    // that a writer elsewhere may go on: for the time the window runs its
    // events, shows a dialog or waits for the user in the middle of a long
    // read (ViewPause does it for a scope). A view begun meanwhile takes the
    // lock for itself and lets go at its end. resumeViews takes the locks of
    // the views this pause left back: a file changed meanwhile is read
    // afresh and its generation() moves, so that a reader who kept records,
    // cursors or a position from before starts again or says so. A view
    // whose lock cannot be had back throws CatalogBusy (after every other
    // file got its views back), and so does every read through those views
    // from then on (their cache is gone) until they end; a view begun after
    // reads the file afresh through an object of its own. Pauses nest. tryResumeViews is the same
    // but all or nothing while the only obstacle is a change elsewhere:
    // false, and the pause stands, to be ended later.
    static void pauseViews();
    static void resumeViews();
    static bool tryResumeViews();
    int64_t length() const { return m_length; }
    // A read of `n` bytes at `pos` that lies past the file's end: what
    // another program cut away under an object of this process (the file
    // was known longer), else a damaged file. Thrown either way.
    [[noreturn]] void refuseOutside(const QString &what, int64_t pos, int64_t n) const;
    bool readOnly() const { return m_readOnly; }
    // This process holds the lock a change writes under (a writable object
    // in the middle of writing one).
    bool changing() const { return m_state.exclusive(); }

    // Reads n bytes at pos; the range must lie inside the file.
    void read(int64_t pos, void *dst, int32_t n)
    {
        if (const char *p = residentSpan(pos, n))
            std::memcpy(dst, p, size_t(n));
        else
            readSlow(pos, dst, n);
    }
    // The address of n bytes at pos when they lie inside the file and in
    // one page of the cache (loading it); else null. Valid until the next
    // call on the file; lets hot readers decode in place instead of copying
    // first.
    const char *span(int64_t pos, int32_t n)
    {
        if (const char *p = residentSpan(pos, n))
            return p;
        return spanSlow(pos, n);
    }
    // Points `window` at the cached page holding pos, the whole page up to
    // its end or the file's; leaves it empty when that page is not cached.
    void hold(int64_t pos, PageWindow &window)
    {
        const int64_t off = pos - 1;
        int64_t in;
        window.m_limit = 0;
        if (pos < 1 || off >= m_length)
            return;
        if (Page *p = cachedPage(off, 0, in)) {
            p->referenced = true;
            const int64_t start = off - in;
            window.m_base = p->data.get();
            window.m_lo = start + 1;
            window.m_limit = std::min(start + kPageSize, m_length) - start;
            window.m_epoch = s_epoch;
        }
    }
    // Like read, but bytes beyond the end read as zeros (the header of a
    // short file).
    void readPadded(int64_t pos, void *dst, int32_t n);
    // Writes n bytes at pos, which lies inside the file or ends it.
    void write(int64_t pos, const void *src, int32_t n)
    {
        if (char *p = writeSpan(pos, n))
            std::memcpy(p, src, size_t(n));
        else
            writeSlow(pos, src, n);
    }
    // Where n bytes at pos may be written in place: one resident page that
    // is already dirty (an append at the end, or a record rewritten in
    // place); the bytes count as written. Null otherwise (use write).
    char *writeSpan(int64_t pos, int32_t n)
    {
        const int64_t off = pos - 1;
        int64_t in;
        // Bytes the open change found in the file go the long way, which
        // keeps their originals for the journal first.
        if (pos >= 1 && n >= 0 && off >= m_changeBase && off <= m_length && off + n <= kMaxLength)
            if (Page *p = cachedPage(off, n, in); p && p->dirty) {
                p->referenced = true;
                if (off + n > m_length)
                    m_length = off + n;
                return p->data.get() + in;
            }
        return nullptr;
    }
    // Room for up to n bytes at the end of the file in one dirty cached
    // page: their address, else null. Nothing counts as written (the
    // length stays) until commitAppend; lets a text be encoded in place.
    char *appendRoom(int32_t n)
    {
        int64_t in;
        if (n < 0 || m_length + n > kMaxLength)
            return nullptr;
        Page *p = cachedPage(m_length, n, in);
        return p && p->dirty ? p->data.get() + in : nullptr;
    }
    // Makes the first n bytes of the room appendRoom gave (n no more than
    // asked, no call on the file between) part of the file; their position.
    int64_t commitAppend(int32_t n)
    {
        const int64_t pos = m_length + 1;
        m_pages[size_t(m_length >> kPageBits)].referenced = true;
        m_length += n;
        return pos;
    }
    // Appends n bytes and returns their position; refuses (CatalogFull) when
    // the file would pass kMaxLength, writing nothing.
    int64_t append(const void *src, int32_t n);
    // Throws CatalogFull unless n more bytes fit.
    void ensureRoom(int64_t n) const
    {
        if (m_length + n > kMaxLength)
            throwFullError();
    }
    // Decodes the text of n bytes at pos (UTF-8, else Windows-1252).
    QString readText(int64_t pos, int32_t n)
    {
        if (const char *p = n > 0 ? residentSpan(pos, n) : nullptr)
            return decodeBytes(p, n);
        return readTextSlow(pos, n);
    }
    // Text bytes to a string: UTF-8, else Windows-1252.
    static QString decodeBytes(const char *p, int32_t n);
    // A text as a view into `buffer`, valid until the buffer's next use.
    QStringView readTextView(int64_t pos, int32_t n, TextBuffer &buffer)
    {
        if (const char *p = n > 0 ? residentSpan(pos, n) : nullptr)
            return buffer.decode(p, n);
        return readTextViewSlow(pos, n, buffer);
    }
    // Every write belongs to a change, which reaches the file whole or not
    // at all: the original bytes of every block it overwrites, and the
    // file's old length, go to the journal beside the file and to the disk
    // before the file is touched; then the file is written and synced, and
    // the journal removed. A kill, a full disk or a power cut at any point
    // leaves the file as it was before the change or as it is after it.
    //
    // Outside a transaction a change begins at the first write and ends at
    // the next flush (every header write flushes). Inside one it ends only
    // when the outermost transaction commits; flush then does nothing.
    void flush();

    // Transactions, nested: begin counts up; commit counts down and the
    // outermost writes the change (throwing, after rolling it back, when
    // that fails). rollback undoes the whole change at once, in the cache
    // and on disk, and the file is back at its old length; an outer
    // transaction that goes on after an inner one was rolled back writes
    // nothing and its commit throws.
    void begin();
    void commit();
    void rollback() noexcept;
    bool inTransaction() const { return m_depth > 0; }
    // Counts rollbacks and the times a view read the file afresh (another
    // process changed it, or may have): record images held from before
    // either may name bytes that are gone or changed.
    uint64_t generation() const { return m_generation; }

    // The open change is the date of the last opening alone: written in one
    // sector, synced and read back at once like any change without a
    // journal. Its stamp says so (the count stays).
    void markLight() { m_light = m_changeOpen && m_depth == 0; }

    // The journal beside `path` when it is a later version's, which keeps
    // the catalogue from changes here (Refused::JournalNewer); else empty.
    static QString newerJournalBeside(const QString &path);
    // Whether the opening of the file at `path` judges a journal with it:
    // one lies beside it (or anything under the journal's name), or a marker
    // of the line its first bytes carry leads to one. Such a file goes to
    // the opening whatever its first bytes are (a header a disk lost reads
    // as zeros): the journal may give it back.
    static bool journalToJudge(const QString &path);
    // A journal that may hold what a change of the file at `path` wrote
    // over, for the user to keep where the file opens as no catalogue: one
    // an opening kept aside beside it ("<journal>.kept", ".kept2", ...), the
    // first by name; else one beside another name in its folder proven this
    // very file's, or, where its header reads as zeros, not shown another's
    // nor shown no copy of that file taken after a crash. Empty if none.
    static QString journalToKeep(const QString &path);
    // The journal beside the file at `path`, which the caller is about to
    // discard or empty (a work file of its own, or one whose writer is gone,
    // held by the caller's writer's lock), judged as an opening of that
    // file judges it: Nothing there; one that is that file's change
    // and goes with it (Goes; removed already, with its marker, where
    // `remove`); or one that stays (Stays): a live one, a later version's,
    // one that is another file's or that nothing tells to be this one's, or
    // the file lives on under another name. Where the journal stays, the
    // caller leaves the file as it is too: its owner may find the journal
    // by the name it lies beside. Never where a file is put in a catalogue's
    // place: only an opening judges a journal there.
    enum class JournalBeside { Nothing, Goes, Stays };
    static JournalBeside journalOfDiscarded(const QString &path, bool remove);
    // The journal beside the work file at `path`, which the caller has
    // shown to be a work file and is about to remove (its writer gone, held
    // by the caller's writer's lock), removed where it goes with that file:
    // as journalOfDiscarded says, or where its own head shows it is of a
    // change begun on a file no longer than a new catalogue's header (the
    // copy's own, whose originals hold no catalogue's bytes), the file
    // having that one name and the journal no live change's. Where no
    // journal stays, the markers that lead to its name go too, whatever
    // line names them. False where the journal stays, and the file with it.
    static bool discardWorkFileJournal(const QString &path);
    // The file at `path`, held by this process's writer's lock, was emptied
    // by the operation that made it (a copy starting again): the length its
    // objects left it at goes too, so its next opening does not take the
    // empty file for one another program cut.
    static void emptiedHere(const QString &path) noexcept;

    // The calls that write pages (pwritev) and make a file durable
    // (fdatasync, fsync of the folder), replaceable so that tests can make
    // a chosen write fail or fall short, or record what a power cut may
    // leave; null restores the system's.
    using WriteCall = ssize_t (*)(int fd, const iovec *iov, int count, off_t offset);
    static void setWriteCall(WriteCall call);
    using SyncCall = int (*)(int fd);
    static void setSyncCall(SyncCall call);
    // Removal of the journal and cutting a file to a length.
    using RemoveCall = int (*)(const char *path);
    static void setRemoveCall(RemoveCall call);
    using TruncateCall = int (*)(int fd, off_t length);
    static void setTruncateCall(TruncateCall call);
    // Opening the journal and the folder it lies in.
    using OpenCall = int (*)(const char *path, int flags, mode_t mode);
    static void setOpenCall(OpenCall call);
    // Making the journal's marker as a symbolic link (symlink), for tests
    // of a file system that has none.
    using SymlinkCall = int (*)(const char *target, const char *path);
    static void setSymlinkCall(SymlinkCall call);
    // A disk that keeps neither lasting inode numbers nor birth times (FAT
    // or exFAT through FUSE, some shares), for tests: every file's number
    // and birth are taken as not known.
    static void setNoLastingIds(bool none);
    // The reads recovery and the commit's checks judge the file by (pread).
    using ReadCall = ssize_t (*)(int fd, void *buf, size_t n, off_t offset);
    static void setReadCall(ReadCall call);
    // The reads the cache loads its pages by (pread), for tests that make
    // one end early or fail.
    static void setPageReadCall(ReadCall call);
    // The duplicate of a writable open's descriptor that carries the
    // writer's lock (fcntl F_DUPFD_CLOEXEC).
    using DupCall = WriterLock::DupCall;
    static void setDupCall(DupCall call);
    // How many pages the cache keeps resident (2 or more; 0: the usual
    // number) and whether sequential walks read ahead, for tests that make
    // eviction, a walk's release and reloads happen in every change.
    static void setCacheLimits(size_t resident, bool readAhead);

private:
    friend class PageWindow;
    // Counts page buffers leaving any cache: a window made before is void.
    static inline uint64_t s_epoch = 1;

    struct Page
    {
        PageBuffer data;
        // Its bytes from the change's base on are all to be written: set
        // while the change has not yet written that part of the page, and
        // what lets appends go in place.
        bool dirty = false;
        bool referenced = false;
        // The change wrote its part of the page already: a later write marks
        // only its 4 KiB blocks (in `blocks`), so that a record updated
        // behind the appends (a folder's counts) costs a block, not a page.
        bool spilled = false;
        uint64_t blocks = 0;
        // Blocks whose originals the open change keeps (kept when the
        // buffer leaves the cache: what is on disk then is no original).
        uint64_t saved = 0;
    };
    // The original bytes of a block the open change overwrote.
    struct Saved
    {
        int64_t offset;
        QByteArray bytes;
    };
    static constexpr int kPageBits = 18;
    static constexpr int64_t kPageSize = int64_t(1) << kPageBits;
    static constexpr size_t kMaxResident = 16; // 4 MiB
    static inline size_t s_maxResident = kMaxResident;
    static inline bool s_readAheadOn = true;

    [[noreturn]] static void throwFullError();
    static PageBuffer takeBuffer();
    static void giveBuffer(PageBuffer buffer);

    CatalogFile(int fd, QString path, int64_t length, uint64_t dev, uint64_t ino);
    // `madeNs`: the modification time of the file when open() made it just
    // now (WriterLock::takeOpen); else 0.
    static std::shared_ptr<CatalogFile> share(int fd, const QString &path, bool readOnly, int64_t madeNs = 0);
    // The writable open by the name itself (open() without the file this
    // process holds); null, errno set, when the name cannot be opened.
    static std::shared_ptr<CatalogFile> openByName(const QString &path, bool &created);
    // `e` refused the writable open of `path` (its name could not be looked
    // at or opened, no journal can be made beside it): the file this
    // process holds by that name, read on through its lock's descriptor;
    // else `e` thrown.
    static std::shared_ptr<CatalogFile> readOnHeld(const QString &path, const ZError &e);
    // This process's writer's lock on the file the name `path` leads to
    // now; null where it holds none, or the name cannot be looked at.
    static std::shared_ptr<WriterLock> heldUnder(const QString &path);
    // The file `held` holds, opened through its lock's descriptor, every
    // change of it refused by `why` (met `how`) from now on; null when no
    // descriptor can be had.
    static std::shared_ptr<CatalogFile> readOn(
        const std::shared_ptr<WriterLock> &held, const ZError &why, const QString &path, WriterLock::Met how);
    // The cached page holding the n bytes at offset off when they lie in
    // one page, `in` their place in it; null when that page is not cached.
    Page *cachedPage(int64_t off, int32_t n, int64_t &in)
    {
        const uint64_t index = uint64_t(off >> kPageBits);
        in = off & (kPageSize - 1);
        if (in + n > kPageSize || index >= m_pages.size() || !m_pages[index].data)
            return nullptr;
        return &m_pages[index];
    }
    // Where n bytes at pos lie in one resident page, their address.
    char *residentSpan(int64_t pos, int32_t n)
    {
        const int64_t off = pos - 1;
        int64_t in;
        if (pos < 1 || n < 0 || off + n > m_length)
            return nullptr;
        Page *p = cachedPage(off, n, in);
        if (!p)
            return nullptr;
        p->referenced = true;
        return p->data.get() + in;
    }
    void readSlow(int64_t pos, void *dst, int32_t n);
    const char *spanSlow(int64_t pos, int32_t n);
    QString readTextSlow(int64_t pos, int32_t n);
    QStringView readTextViewSlow(int64_t pos, int32_t n, TextBuffer &buffer);
    void writeSlow(int64_t pos, const void *src, int32_t n);
    Page &page(int64_t index);
    Page &loadPage(int64_t index);
    // Whether the page holds bytes the open change has not written yet: its
    // appends (dirty) or a block edited again since the page was written
    // (blocks). The one question every release of a page's buffer asks.
    static bool holdsUnwritten(const Page &p) { return p.dirty || p.blocks != 0; }
    // Gives the buffer of page `index` back unless it holds bytes not yet
    // written (those are written first, or the page stays); whether it went.
    bool releasePage(int64_t index);
    void evict();
    void readAhead(int64_t index);
    void writeBehind(int64_t index);
    // Writes the cached bytes of the sorted, disjoint ranges [lo, hi),
    // checking the file under the change (checkUnderfoot) before each write
    // call, in an order that lengthens no file cut meanwhile back to the
    // length the checks look for.
    void writeSpans(const std::vector<std::pair<int64_t, int64_t>> &spans);
    void writeIov(iovec *iov, size_t count, int64_t start);
    // A page's read ended at `at`, before the length this object knows the
    // file to have: a cut by another program (nothing more is written
    // through this object) or a read that fell short; thrown, never zeros.
    [[noreturn]] void pageReadEnded(int64_t at);
    // Reads up to n bytes at offset from the disk, retrying after a signal;
    // how many there were (fewer only at the file's end). Throws on an error.
    int64_t readOnDisk(char *dst, int64_t offset, int64_t n);
    // The last byte below offset `at` on disk that is not zero, and its
    // value; none when all are zeros. Throws (as checkUnderfoot) when the
    // file is shorter than `at`.
    std::optional<std::pair<int64_t, char>> lastNonZeroBelow(int64_t at);
    // The same outside every block the open change keeps: the witness of
    // the old end its journal holds.
    std::optional<std::pair<int64_t, char>> witnessBelow(int64_t at);
    // Bytes on disk the open change found to be zeros, as one run: noted by
    // a look back, forgotten where this process writes.
    void noteZeros(int64_t from, int64_t to) noexcept;
    void forgetZeros(int64_t from, int64_t to) noexcept;

    // The change: opened by the first write, closed by commit or rollback.
    void openChange();
    void keepOriginals(int64_t index, Page &p, int64_t from, int64_t to);
    void commitChange();
    // Undoes the open change; true when it found the file no longer as the
    // change left it (another program wrote it) and so left it as it is,
    // the journal kept for the next opening.
    bool rollbackChange() noexcept;
    // Inside a catch: undoes the open change, then throws the refusal when
    // another program wrote the file (naming where its journal went, when
    // that was set aside after its writes began), else the error being
    // handled.
    [[noreturn]] void undoAndRethrow();
    void endChange();
    // The byte ranges of page `index` that are to be written.
    void pageSpans(int64_t index, std::vector<std::pair<int64_t, int64_t>> &spans) const;
    // Writes the pending bytes of the given pages (the journal must hold
    // what they overwrite) and marks them written.
    void writePages(std::vector<int64_t> &indexes);
    void writeDirty();
    // The journal's new entries, synced; the first call writes its head.
    // `early`: the file is written before the change ends, so the header's
    // block is kept from the start (every change ends by writing the
    // header, which would cost the journal a second sync).
    // `header`: the pages about to be written may hold the header, whose
    // new state the journal takes first (what ties it to this change).
    void writeJournal(bool early = false, bool header = false);
    // The undo of a change written without a journal (the header alone)
    // whose write or sync failed: the originals it puts back go to a journal
    // first, synced, so that a disk that loses the undo's writes still holds
    // them for the next opening. False where none could be made.
    bool journalBeforeUndo(const std::vector<Saved> &saved, int64_t base, const QByteArray &written) noexcept;
    // The header as the cache holds it (its first bytes, up to a whole
    // one); empty when page 0 is not cached.
    QByteArray cachedHeader() const;
    // Writes a fresh stamp of the change into the header's spare bytes.
    void stampChange();
    // A journal lies where the change was to make its own: refuses the
    // change, its live owner's named, else to be judged once it is undone.
    [[noreturn]] void journalFound();
    // Whether the file reads back as this change left it (m_left: its
    // length, its first bytes, the witness of the old end and the last
    // blocks written, in place and at the end); bytes a write that failed
    // was to put there may read as before it or as written. `whole`: every
    // block the change wrote reads back so too (the last check, after the
    // sync and before the commit point). Throws when the file cannot be
    // read. `found`: what it found.
    bool asLeft(bool whole = false, Found *found = nullptr);
    // Throws (the change failing, nothing more written, its journal left for
    // the next opening to judge) unless the file reads back as this change
    // left it (asLeft).
    void checkUnderfoot(bool whole = false);
    // Throws for what a check found: a disk's lost write as the disk's
    // failure (the change undone as after a write that failed), anything
    // else as another program's writing.
    [[noreturn]] void refuseFound(Found found);
    // The one write to the file: asked first (asLeft), then written, and
    // what this process left the file as moved on by it; a write that ends
    // the file reads back after it the last byte below it that is not zero.
    // Pages: the cache's bytes of a change (their blocks digested from the
    // pages); Bytes: bytes the cache does not hold (the stamp a header takes
    // before its first journal, an undo's or a mend's originals; none: their
    // cut to `at`). False where the file is not as left (`found` says how):
    // before the write, nothing written, or a cut met by that byte after it.
    // Throws where a call on the file fails.
    enum class Write { Pages, Bytes };
    bool writeChecked(iovec *iov, size_t count, int64_t at, Write how, Found *found = nullptr);
    // Notes bytes [lo, hi) of one page as written, for the last check.
    void noteWritten(int64_t lo, int64_t hi);
    // The change is done: the blocks it wrote are the file's as this process
    // left it, for the check before a work file is put in place.
    void keepWritten() noexcept;
    // The file was written otherwise (a journal undone at an opening): what
    // was kept of its blocks goes.
    void forgetWritten() noexcept;
    // Another program's file under the header this change wrote last: that
    // header leaves the journal (below).
    void disownHeaderOverOther() noexcept;
    // Once the change is on disk: tells the user when the file written is
    // no longer the one under the catalogue's name.
    void checkStillNamed();
    // The one check before each write batch (the undo's and the mend's
    // ask asLeft the same), on every disk: throws the refusal a change
    // through this writer met before; Refused::Overwritten (naming where
    // the file is now when that can be told) unless the catalogue's name
    // still leads to this file, so that nothing is written through a name
    // that left it; then Refused::Overwritten unless the file is as this
    // process left it: once the change has written it, each write asks asLeft
    // (checkUnderfoot); before, its header (whose stamp every change
    // writes) must be the one this process last wrote or found there, and
    // it no shorter than this process left it.
    void checkBeforeBatch();
    // Throws `e`, and every later change through this writer meets it too
    // (its WriterLock keeps it) until the catalogue is opened again: reads
    // go on from the file this object has open.
    [[noreturn]] void refuseFromNowOn(const ZError &e, WriterLock::Met how = WriterLock::Met::Other);
    // A change through this writer was refused so: the refusal, else null.
    const ZError *refusedBefore() const;
    void refuseIfRefusedBefore() const;
    // Keeps `e` for every later change through this writer, without throwing;
    // another program's writing over the file, told by `e`, leaves the
    // header found now as the one the next opening compares with, unless
    // what was met is a cut (the file shorter than this process left it) or
    // the name leading to the file no more (`how`).
    void stick(const ZError &e, WriterLock::Met how = WriterLock::Met::Other) noexcept;
    // The header this process last left the file with (a change ended), or
    // found it with (the first opening under the writer's lock).
    void noteSeen() noexcept;
    // The same from the disk when nothing is known yet, or always (`again`).
    void noteSeenIfUnknown(bool again = false) noexcept;
    // The commit point: removes the change's journal, or empties one that
    // cannot be removed (false); throws only before the point.
    bool removeOwnJournal();
    // Makes that removal (`removed`) or emptying durable.
    void keepJournalGone(bool removed);
    void syncFile(int fd, const char *what);
    // What this process knows of the file for as long as it holds the
    // writer's lock without a break (no other writer of this program can
    // have written it meanwhile): the length its objects left it at, and the
    // state it last made durable. Kept for the file, not for this object:
    // each operation of the window opens an object of its own.
    //   noteLength: this object leaves the file at m_length;
    //   noteDurable: the file, with header `header` and m_left.length bytes,
    //     was just synced (nothing of it written since);
    //   forgetDurable: a write is under way, no longer known on disk;
    //   knownDurable: the file is still as noted durable (header, length and
    //     times), so nothing unsynced lies under the header a journal takes
    //     for the one before its change;
    void noteLength() noexcept;
    void noteDurable(const QByteArray &header) noexcept;
    void forgetDurable() noexcept;
    bool knownDurable(const char *header, int64_t n);
    // The one judgement of a read of the file this process holds under
    // `lock` (`key`, open as `fd`, named `path`) against what it knows of it:
    // its header is not the one this process last left or found (another
    // program wrote over it), or, at a new object's opening, it is shorter
    // than this process left it (cut). Every change from then on is refused
    // (refuseFromNowOn); reads go on from the file as that program left it,
    // the header (and length) found the ones known.
    //   Opening: object `f`'s opening; written over, it is refused
    //     (Refused::Overwritten), so that no id held from before reads that
    //     program's records; a cut is noted and refuses changes only.
    //   Page: a page `f` just loaded, the object kept from before: written
    //     over, `f` reads nothing more, so that program's bytes are never
    //     read beside this file's.
    //   Copy: an operation is about to copy the file (no object), which
    //     would copy that program's bytes as the window's catalogue.
    enum class ReadAt { Opening, Page, Copy };
    static void refuseIfOtherLeft(ReadAt at, const std::shared_ptr<WriterLock> &lock,
                                  const std::pair<uint64_t, uint64_t> &key, int fd, const QString &path,
                                  CatalogFile *f = nullptr);
    void dropCache() noexcept;
    // Nothing read of the file is kept (it may be older than the file), and
    // the file is `length` bytes long as this object knows it.
    void readAfresh(int64_t length) noexcept;
    // A journal beside the file when it is opened: rolled back on disk, or
    // in the cache only when the file cannot be written. `journalPath`: one
    // of this file beside another of its names, judged as its own.
    void recoverAtOpen(const QString &journalPath = {});
    // Judges and acts on the journal at m_journalPath (`byName`: the one
    // beside this file's own name); false when one found by another name
    // went or is being acted on by another opening meanwhile: looked for
    // again.
    bool recoverLocked(bool byName);
    // No journal beside the file open as `fd` at `path` (`length` bytes,
    // device `dev`, inode `ino`): refuses (Refused::JournalLeftBehind) when
    // one in its folder, beside a name no file has any more, holds a change
    // of this file that was cut off after the file left that name. Nothing
    // undoes it here; by that name again, it is. One beside a name that is
    // this same file (a second hard link), and one of a change this file is
    // in the middle of beside a name another file took since (or kept aside
    // as that file's), is returned, to be judged as the file's own. Looked
    // for beside `formerNames` (names this process had the file by) and
    // where the file's markers in its folder lead (markJournal), never by
    // reading the folder. Called under the file's writer lock; `viewing`:
    // by a viewer, under its shared lock, to which the journal that refuses
    // a writer is returned too, to be read through.
    static std::optional<QString> journalUnderAnotherName(int fd, const QString &path, int64_t length, uint64_t dev,
                                                          uint64_t ino, const QStringList &formerNames = {},
                                                          bool viewing = false);
    // Makes the marker that leads from the line of the file's stamps
    // (`line`) to its journal, before the journal is written
    // (JournalMarker.cpp); makeMarker makes it under one name, false when
    // another took the name meanwhile.
    void markJournal(uint32_t line);
    bool makeMarker(const QString &marker);
    // Puts `saved` back and the file to `oldLength` (lengthened to it only
    // where `lengthen`: a file another program cut), synced and read back.
    // False, the file left as it is from there on, when it is found no
    // longer as the caller or the undo's last write left it (another
    // program wrote it); throws when a call on it fails.
    // The header's block goes back last, as a change writes it last.
    // `found`: what the undo found when it stopped (asLeft). `leaveIntact`:
    // a block that reads back as its original is not written again.
    // `journalSalt`: an opening's undo of the journal so salted, noted as a
    // change's undo is when the disk loses it (noteLeft).
    bool rollBackOnDisk(const std::vector<Saved> &saved, int64_t oldLength, bool lengthen = false,
                        Found *found = nullptr, bool leaveIntact = false,
                        std::optional<uint64_t> journalSalt = std::nullopt);
    // A change or an undo met another program's file under the catalogue:
    // its journal is put aside now, so that no later opening takes that file
    // for this one and writes the journal into it. Nothing when it cannot be
    // (it stays, judged by the next opening as before).
    void setJournalAsideOverOther() noexcept;
    // Takes m_left.untouched: the lowest block past the header's, below `below`,
    // that none of `kept` covers, as the disk holds it.
    void noteUntouched(int64_t below, const std::vector<Saved> &kept);
    void applyOverlay(int64_t index, Page &p);
    // Puts a journal that undoes nothing it can be trusted with beside, under
    // a name of its own, and tells the user (unless not `tell`); that name.
    // `forOwner`: kept for the file it may be of, whose openings still find
    // it by its marker.
    QString keepAside(const QByteArray &journalNative, StoreNotice::Journal what, int32_t entries = 0,
                      int64_t oldLength = -1, int64_t cutTo = -1, int64_t lost = -1, bool forOwner = false,
                      bool tell = true);
    // A journal of a change during which another program cut the file
    // below its old length (the file is `length` bytes now) and below a
    // byte the journal does not hold: every block the journal holds put
    // back, the file at its old length again, and the journal kept aside;
    // a viewer sees the blocks below the cut so in memory only.
    // `witnessGone`: the witness lies below that length and is no longer
    // there (cut lower and lengthened again). `forOwner`: the file is not
    // proven the journal's own, which is kept for its own file.
    void mendCut(const QByteArray &journalNative, journal::Contents &contents, int64_t length, bool witnessGone,
                 bool forOwner);
    // Every catalogue file open in this process.
    static std::vector<std::shared_ptr<CatalogFile>> openFiles();
    // The views' lock taken (or the file system has none) and the file read
    // afresh when it changed.
    void holdView();
    void reloadView();
    static bool takeViewsBack(bool final);
    // The views' lock could not be had back after a pause: the cache goes,
    // every read throws `why` until the last of these views ends, and the
    // file's next opening makes an object of its own.
    void loseViews(std::exception_ptr why) noexcept;
    void refuseIfLost() const
    {
        if (m_viewsLost) [[unlikely]]
            std::rethrow_exception(m_viewsLost);
    }

    int m_fd;
    bool m_readOnly = false;
    QString m_path;
    int64_t m_length;     // logical length, cached appends included
    int64_t m_flushedLength; // length when the last flush completed: nothing below links beyond it on disk
    uint64_t m_dev;
    uint64_t m_ino;
    std::vector<Page> m_pages;
    std::vector<int64_t> m_dirty;
    size_t m_resident = 0;
    size_t m_clock = 0;
    int64_t m_lastLoaded = -2; // the page loaded last, to tell a sequential walk
    int m_sequential = 0;      // how many loads in a row followed the one before
    std::unique_ptr<ReadAhead> m_readAhead;

    QString m_journalPath;
    std::shared_ptr<WriterLock> m_writerLock; // while writable
    // Taken by the writer from the change's first write to the disk until
    // the change ends, and shared by views (FileLocks.h).
    StateLock m_state;
    int m_views = 0;
    int m_pausedViews = 0; // views left without their lock by pauseViews
    bool m_viewHeld = false; // the views' lock is taken (or cannot be on this file system)
    std::exception_ptr m_viewsLost; // why the views read nothing more (loseViews)
    // The file at the last view (none before the first): as the views found
    // it on disk, and as they showed it where they read through a journal
    // (its originals over the header, the length before the change).
    CatalogProbe m_viewSeen;
    CatalogProbe m_viewShown;
    bool m_viewAgain = false; // read afresh at the next view, whatever the file says
    int m_depth = 0;          // transactions open
    bool m_changeOpen = false;
    bool m_failed = false;    // rolled back inside a transaction that is still open
    int64_t m_changeBase = INT64_MAX; // length when the open change began; INT64_MAX when none
    int64_t m_touchedLo = INT64_MAX, m_touchedHi = -1; // bytes below m_changeBase it changed
    std::vector<Saved> m_saved; // in the order kept
    size_t m_savedInJournal = 0; // how many of them the journal file holds
    int m_journalFd = -1;
    int64_t m_journalSize = 0;
    int64_t m_witnessAt = -1;   // the last witness of the old end in the journal (-1: none)
    int64_t m_zerosFrom = 0, m_zerosTo = 0; // [from, to): zeros on disk, as the open change found them
    uint64_t m_salt = 0;
    int64_t m_changeBegan = 0;  // when the open change began (ms since 1970 UTC)
    QByteArray m_journalHeader; // the last header the journal holds
    int64_t m_lastHeaderAt = -1; // where in the journal its entry begins (-1: none of this change's)
    // What the open change (or an opening's undo) left the file as on disk.
    LeftAs m_left;
    bool m_foreign = false; // another program wrote over the file during the open change
    // A change through this object met another program's writing: nothing
    // more is written through it until the file is opened afresh, which
    // judges the journal that change left.
    bool m_metOther = false;
    // Where the open change's journal was set aside over another program's
    // file once its writes began (empty: it was not).
    QString m_keptAside;
    // The undo of the open change is not on disk (a write of it failed or
    // was lost, the file could not be read): the journal stays for the next
    // opening, and the change's refusal says so.
    bool m_notUndone = false;
    // The open change found a journal beside the file where it was to make
    // its own: judged as at an opening once the change is undone.
    bool m_journalFound = false;
    // This object's own journal (device and inode), left empty beside the
    // file where it could not be removed.
    std::optional<std::pair<uint64_t, uint64_t>> m_emptiedJournal;
    // The line of stamps the journal's marker is named by: the file's, or
    // one taken for it where it has none, which its next stamp then carries.
    uint32_t m_markLine = 0;
    bool m_light = false;   // the open change is the date of the last opening alone
    bool m_synced = false;  // the file was synced through this object after its last write through it
    // A write or sync of the file failed during the open change: what reads
    // back otherwise at its length and header is the disk's, never another
    // program's.
    bool m_diskFailed = false;
    bool m_toldUnnamed = false; // the user was told this file left its name
    bool m_fileTouched = false; // the file on disk was written during the open change
    uint64_t m_generation = 0;
    // Originals laid over what is read from the disk: the rolled-back image
    // of a file that could not be rolled back on disk. No write is taken
    // while there are any.
    std::vector<Saved> m_overlay;
};

inline const char *PageWindow::find(int64_t pos, int32_t n) const
{
    // One unsigned compare rules out positions before the window too.
    const uint64_t d = uint64_t(pos - m_lo);
    if (d < uint64_t(m_limit) && d + uint64_t(n) <= uint64_t(m_limit) && m_epoch == CatalogFile::s_epoch)
        return m_base + d;
    return nullptr;
}

inline bool PageWindow::current(const char *&base, int64_t &lo, int64_t &limit) const
{
    if (m_limit <= 0 || m_epoch != CatalogFile::s_epoch)
        return false;
    base = m_base;
    lo = m_lo;
    limit = m_limit;
    return true;
}

} // namespace zz::store
