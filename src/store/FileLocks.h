#pragma once
// The locks that let processes share a catalogue, apart from the cache and
// the journal that use them (CatalogFile).
//
// All are open file description (OFD) locks on one byte each, far past any
// data (and byte 0 of the journal): they belong to the open file, not to
// the process, so that two opens in one process exclude each other as two
// processes do, and the kernel lets go when the last descriptor of that
// open is closed or the process dies. No lock is ever waited for without a
// limit, on any thread.
//
//   writer's byte  held, exclusive, by the one process that changes the
//                  file, for as long as it may (WriterLock). A second
//                  writer is refused at once.
//   state byte     the state a change writes. The writer holds it
//                  exclusive from the moment its change first reaches the
//                  disk (before the journal is made) until the change has
//                  ended, and while it reads a journal left beside the file
//                  at opening; a view holds it shared while it reads
//                  (StateLock).
//   pending byte   a writer that finds views reading holds it exclusive
//                  while it waits for them, and a view passes through it
//                  shared on its way to the state byte: no new view begins
//                  meanwhile, so views that follow each other closely cannot
//                  keep a writer out for good.
//   journal byte   byte 0 of the journal, held exclusive by the process
//                  whose change it is while the change lives: a journal
//                  locked there is never judged or applied by anyone else.
//
// The read path: a view takes the pending byte and then the state byte
// shared, trying each once without blocking, and lets the pending byte go
// at once. A change being written elsewhere throws CatalogBusy
// (Held::BeingChanged) then, and the reader starts again later: the window
// on its timer, a long read at its next slice (LongRead).
// A change takes the state byte exclusive; when views hold it, the window
// is told it waits (StateLock::setWaitCall), and after about two seconds
// the change is refused whole with CatalogBusy (Held::BeingRead). Views let
// go of their locks while the window runs its events (ViewPause), so that
// only a view in the middle of a slice of reading keeps a writer waiting.
// A file system that keeps no locks (the setting call fails there, whatever
// the asking call answers) is read as before.
// Whether lock calls work or fail, a writer also keeps its place by a lock
// file beside the catalogue: made exclusively, removed when it lets go; a
// writer whose calls fail sees no lock, only that file. One found keeps
// every other writer out. Where its lock calls work, a writer holds a lock
// on its lock file (byte as the writer's byte) for as long as it writes, and
// says so in it: another whose calls work that finds that lock free knows
// the writer gone (a crash), and takes the file over (one beside another
// name goes). No other lock file (made where calls fail, or by an earlier
// version) is ever taken for stale on a guess about the process that made
// it: the user removes it once no window has the catalogue open. Where no
// lock file can be made, no writer.
// A lock file is found by name, so where lock calls fail a file with a
// second name there (a hard link, or a mount of the file itself) is not
// opened for changes at all: a writer through the other name would find no
// lock file and write beside this one.
// A lock file also names the file it keeps (device and inode), and a writer
// looks through its folder for one that names its file beside another name:
// a catalogue renamed while a window holds it is kept by the name it had.
// One left by a work file's writer (WorkNames.h) naming the file it put in
// place keeps nothing out once the identity in its name proves that writer
// gone, and goes.
// One that cannot be read (another user's) is passed over where the file it
// keeps by name still stands beside it as another file; otherwise it may be
// this file's, which is then viewed only.
// A file moved to another folder is not found there.
//
// On every disk, whether lock calls work or fail, a lock remembers the name
// it was taken by: the window's catalogue is the file it opened, and a
// window writes nothing more through a name that no longer leads to that
// file, nor makes a new file under it (CatalogFile).

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <optional>

struct flock;

namespace zz {
class ZError;
}

namespace zz::store {

enum class Held : int32_t;

// One process at a time changes a catalogue: the one that holds this lock
// on the writer's byte. Every root object of the process that writes the
// file shares one; the program's window keeps one for as long as it has the
// catalogue open, so that the lock is not lost between operations.
class WriterLock
{
public:
    ~WriterLock();
    WriterLock(const WriterLock &) = delete;
    WriterLock &operator=(const WriterLock &) = delete;
    // This process's lock on the file at `realPath` (its links resolved, as
    // CatalogFile::realPath does), taken or joined. Null when it cannot be
    // had here but the file can be viewed (`elsewhere` set, and `why`, when
    // given, to the reason: Held::ForChanges when another process holds it,
    // `lockFile`, when given, then set to the lock file that alone says so where no held lock
    // tells (else emptied), or to one in its folder that cannot be read and may keep it,
    // why then Held::LockFileUnreadable; Held::SecondName when the file has
    // a second name where the file system keeps no locks, `lockFile` then
    // set to that other name when it lies in the file's folder), or when the file cannot be opened for
    // writing, its lock file cannot be made or its names cannot be counted
    // (errno tells why).
    static std::shared_ptr<WriterLock> take(const QString &realPath, bool &elsewhere, QString *lockFile = nullptr,
                                            Held *why = nullptr);
    // The lock file of the catalogue whose real path is `realPath`:
    // "<catalogue>-lock" beside its real file, as its journal is.
    static QString lockFileFor(const QString &realPath);
    // Who took the lock file at `lockFile`, as it says (process, computer
    // and time) for a message; empty when it cannot be read.
    static QString takerOf(const QString &lockFile);
    // Whether this lock is kept by its lock file alone (its lock calls
    // fail): then no other process that follows the rule writes the file.
    bool byLockFile() const { return m_lockFileOnly; }
    // When this process holds, by the name `realPath` (the one its lock was
    // taken by, or the lock file beside it), a file that is no longer the
    // one there (renamed, moved or deleted, or another put in its place):
    // where that file is now (empty when that cannot be told). Nothing when
    // it holds none by that name. Throws when the name cannot be looked at.
    static std::optional<QString> heldUnderAnotherName(const QString &realPath);
    // The lock of a file just renamed into the place of `previous`'s holds
    // that name from now on, and keeps the lock file that holds it there;
    // its own, beside the name it was made under, goes. False, with nothing
    // handed over, when something else than the lock file `previous` made
    // stands under that lock file's name (another writer's, or what another
    // program put there): the name is kept for someone else.
    [[nodiscard]] bool inheritLockFile(WriterLock &previous);
    // Told of every lock this process takes anew (not one it joins), with
    // the path it was taken through: the window keeps the lock of a
    // catalogue that did not exist yet when it was chosen. Null: nobody.
    using TakenCall = void (*)(const QString &path, const std::shared_ptr<WriterLock> &lock);
    static void setTakenCall(TakenCall call);

    // The duplicate of a writable open's descriptor that carries the lock
    // (fcntl F_DUPFD_CLOEXEC), replaceable for tests; null restores it.
    using DupCall = int (*)(int fd);

private:
    WriterLock(int fd, uint64_t dev, uint64_t ino) : m_fd(fd), m_dev(dev), m_ino(ino) {}
    friend class CatalogFile;
    static void setDupCall(DupCall call);
    // Takes or joins the lock on the open `fd` of the file at `realPath`
    // (whose descriptor it keeps, or closes when it joins or fails).
    // `madeNs`: the modification time of a file this process made just now,
    // exclusively, before anything wrote it; else 0.
    static std::shared_ptr<WriterLock> takeOpen(int fd, const QString &realPath, uint64_t dev, uint64_t ino,
                                                bool &elsewhere, QString *lockFile, Held *why, int64_t madeNs = 0);
    // The same on a duplicate of a writable open's `fd` (DupCall), which
    // keeps the lock's description alive whatever becomes
    // of `fd`. Null with errno set when there is none to be had.
    static std::shared_ptr<WriterLock> takeDuplicate(int fd, const QString &realPath, uint64_t dev, uint64_t ino,
                                                     bool &elsewhere, QString *lockFile, Held *why,
                                                     int64_t madeNs = 0);
    void removeLockFile() noexcept;
    // What the name `realPath` is to the locks this process holds by it
    // (the name each holds its file by, or its lock file's): it leads to the
    // file of one of them (`lock`; one kept from before the window opened
    // the file anew may be held by it too), to none of theirs any more
    // (`lock` the first that left it), or it cannot be looked at (`lock`
    // the first held by it, `error` why). `lock` null: none is held by it.
    enum class Name { Leads, Left, Unknown };
    struct ByName
    {
        std::shared_ptr<WriterLock> lock;
        Name name = Name::Leads;
        int error = 0;
    };
    static ByName heldByName(const QString &realPath);
    // The lock this process holds by the name `realPath` for a file that
    // has left it; null when none, or when that cannot be told.
    static std::shared_ptr<WriterLock> leftName(const QString &realPath);
    // This process's lock on the file (`dev`, `ino`); null when none.
    static std::shared_ptr<WriterLock> heldHere(uint64_t dev, uint64_t ino);
    // A new open for reading of the file this lock holds, wherever it lies
    // now; -1 with errno set when it cannot be had.
    int reopen() const;
    int m_fd;
    // Once a change through this lock is refused because another program
    // cut, renamed, moved or overwrote the file, every later change through
    // it is refused the same way, while reads go on, until the window opens
    // the catalogue again (CatalogFile keeps it here, where every root
    // object's file object finds it).
    std::shared_ptr<const ZError> m_refused;
    // How that refusal was met: another program's bytes, or any other
    // refusal (Other); a cut (the file shorter, what is left of it this
    // process's own: a copy of the file is judged by what it holds); or the
    // name it was held by leading to it no more (NameLeft: that refusal goes
    // once the window holds the file by the name it has now).
    enum class Met { Other, Cut, NameLeft };
    Met m_refusedAs = Met::Other;
    // Keeps `e` as that refusal, met as `how`, unless one is kept already:
    // the first refusal is the one every later change meets.
    void keepRefusal(const ZError &e, Met how);
    // That refusal as it is told now: one as renamed or moved names where
    // the file is now (nowhere, once it is back under its name), never a
    // name it has left since.
    ZError refusalNow() const;
    uint64_t m_dev, m_ino;
    // The real path the lock was taken by, or the one the file has held
    // since: a window holds its catalogue by it.
    QString m_name;
    // The lock file this lock made, and its identity: one put there by
    // another process after the user removed ours is never removed.
    QString m_lockFile;
    uint64_t m_lockDev = 0, m_lockIno = 0;
    // The open of that lock file that holds the lock on it, where lock
    // calls work; else -1.
    int m_lockFileFd = -1;
    bool m_lockFileOnly = false;
    // A work file read back whole before its install, not at each commit
    // (CatalogFile::readBackAtInstall).
    bool m_readBackAtInstall = false;
};

// How one open of a catalogue holds the state byte: not at all, shared (its
// views read) or exclusive (its change is being written). The descriptor
// is passed each time: a view's file may be opened afresh under it.
class StateLock
{
public:
    // Shared, for a view; nothing when held already. Tried once, never
    // waited for: throws CatalogBusy (Held::BeingChanged, naming `path`)
    // when a change elsewhere holds it.
    void share(int fd, const QString &path);
    // Exclusive, for a change; nothing when held already. Throws CatalogBusy
    // (Held::BeingRead) when views elsewhere keep it past the change's wait,
    // having let go of what it held.
    void exclude(int fd, const QString &path);
    void release(int fd) noexcept;
    bool shared() const { return m_mode == Mode::Shared; }
    bool exclusive() const { return m_mode == Mode::Exclusive; }
    // Told when a change starts waiting for views elsewhere (`waiting`, with
    // the catalogue's path) and when that wait ends, for the window to say
    // why it does not answer for a moment; it may not run events (the
    // change is half made). Null: nobody.
    using WaitCall = void (*)(const QString &path, bool waiting);
    static void setWaitCall(WaitCall call);

private:
    enum class Mode : uint8_t { None, Shared, Exclusive };
    Mode m_mode = Mode::None;
    uint64_t m_dev = 0, m_ino = 0; // the file held exclusive
};

// Whether the name `path` leads to the file `dev`, `ino` now: false where
// it leads nowhere (no such name, or no folder on its way) or to another
// file; nothing, errno set, where it cannot be looked at (a folder this
// user may not search, a failing disk): no answer, on which nothing is
// decided.
std::optional<bool> nameLeadsTo(const QString &path, uint64_t dev, uint64_t ino);

// The path the file open as `fd` has now, as the kernel tells it; empty
// when it has no name left or it cannot be told.
QString currentNameOf(int fd);
// Where the file open as `fd` (`dev`, `ino`), once named `formerPath`, is
// now: the name the kernel tells when it still leads to the file, else
// another name of it in the former folder; empty when neither is found.
QString whereNow(int fd, const QString &formerPath, uint64_t dev, uint64_t ino);

// Locks the journal just opened for a change, for as long as the change
// lives; false when another process's live change holds it.
bool lockJournal(int fd);
// Whether another process's live change holds the journal open at `fd`
// (an open of the caller's own that holds no lock: where the asking call
// fails, a shared lock is set on it and let go); Unknown where the file
// system keeps no locks (only a writer that holds the lock file then knows
// the journal is no live change's).
enum class JournalHold { Free, Live, Unknown };
JournalHold journalHold(int fd);

// The lock calls (fcntl with F_OFD_SETLK or F_OFD_GETLK), replaceable so
// that tests can play a file system whose locks fail; null restores the
// system's.
using LockCall = int (*)(int fd, int cmd, ::flock *lock);
void setLockCall(LockCall call);

// What the window viewing a catalogue can see of it without waiting and
// without reading it: for a timer that says "being changed" while another
// process writes a change, and refreshes the window once the file's
// identity, size or times moved.
struct CatalogProbe
{
    bool exists = false;       // a regular file is there
    bool beingChanged = false; // another program writes a change of it now
    uint64_t dev = 0, ino = 0;
    int64_t size = 0;
    int64_t mtimeNs = 0, ctimeNs = 0;
    // Its first bytes, up to a whole header, when asked for: every change
    // writes a stamp of its own there, so two states of the file differ.
    QByteArray header;
    bool headerRead = false; // asked for, and read whole
    int64_t takenNs = 0; // when it was looked at (the system's clock)
};
// Never waits, never throws; a file that cannot be opened does not exist.
CatalogProbe probeCatalogue(const QString &path, bool withHeader = false);
// The same of a file open as `fd`.
CatalogProbe probeCatalogue(int fd, bool withHeader);

} // namespace zz::store
