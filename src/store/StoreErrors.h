#pragma once
// Errors of the catalogue store and the trap that reports them on their way
// to the caller (log, then pass on), as every store procedure does.

#include "platform/ZError.h"

#include <climits>
#include <cstdint>

namespace zz::store {

namespace err {
// A record or text that does not lie inside the file, or a record that does
// not carry its own id, or a chain that never ends: the file is damaged.
constexpr int32_t CatalogCorrupt = -20100;
// An append would carry the file past the largest position a 32-bit id holds.
constexpr int32_t CatalogFull = -20101;
// A password with characters the cipher cannot store (codes outside 32..127).
constexpr int32_t InvalidPassword = -20102;
// A category made a child of itself or of one of its own subcategories.
constexpr int32_t CategoryCycle = -20103;
} // namespace err

// Why a catalogue is refused because another process holds it: the reason
// of a zz::err::CatalogBusy error, whose first path is the catalogue as it
// was named. The program's window words each case for the user; the
// description says it for code without one.
enum class Held : int32_t {
    None = 0,
    ForChanges = 1,   // open for changes there, or so says its lock file alone (the second path): no writable open
    BeingChanged = 2, // a change is being written there: no view here now
    BeingRead = 3,    // views there kept this change out past the wait: not made
    ChangeLive = 4,   // a writable open here met that change's live journal
    JournalInUse = 5, // this change met its journal (the second path) locked there
    AboutToChange = 6, // a change there waits for views to end: no view here begins meanwhile
    SecondName = 7,    // no lock file keeps the file's other name (a hard link, a mount of it) out: no writable open
    SecondNameTarget = 8, // the same of the target of a copy (Backup, Save As, a compaction's): not replaced, nothing written
    LockFileUnreadable = 9, // a lock file in its folder (the second path) cannot be read and may keep it: no writable open
};
// `second`: the journal in use (JournalInUse), the lock file that keeps
// the catalogue (ForChanges) where no held lock tells, or that
// cannot be read (LockFileUnreadable), or the file's other name in its
// folder, when found (SecondName, SecondNameTarget).
[[noreturn]] void throwHeld(Held why, const QString &path, const QString &source, const QString &second = {});
// The case of a CatalogBusy error; None for any other error.
Held heldReason(const ZError &e);

// Why the store refuses a catalogue, a change or a value when no other
// process holds it: the reason of an error that keeps the number the
// program reacts to (a refused write is still error 70 or 75), with the
// files and values it names as its paths, in the order given here. The
// program's window words each case; the description says it plainly for
// code without one. Numbered apart from Held.
enum class Refused : int32_t {
    None = 0,
    NotAFile = 101,     // the path: no regular file, so no catalogue
    LockNotTaken = 102, // the catalogue, the system's reason: no writer's lock, so no writable open
    ReadOnly = 103,     // the catalogue: opened for reading only, a write came
    NotUndoneOnDisk = 104, // the catalogue: a failed change was not undone on disk, nothing more is written
    StepFailed = 105,   // the catalogue: a step of the change failed, nothing of it was written
    StepFailedMidway = 106, // the catalogue: a step failed, nothing more of the change is written
    // the catalogue, where its file is now (empty: nowhere known, or still
    // under its name): another program wrote over it, cut it, or renamed,
    // moved or deleted it (the name no longer leads to the file this process
    // holds), during a change of this window's, since this window last read
    // or wrote it, or after it was read for a copy that was to take its place
    // (a compaction, an upgrade: nothing replaced); nothing more is written
    // to it until it is opened again; a change whose journal was set aside
    // once its writes began carries, as a fourth value, where it was kept:
    // the file may hold that change whole, in part or not at all
    Overwritten = 107,
    JournalUnreadable = 108, // the catalogue, its journal, the system's reason: not opened
    JournalUndecidable = 109, // the catalogue, its journal: no telling whether the change is live, no writable open
    FolderNotWritable = 110, // the catalogue, its folder: a change cut off cannot be undone there
    UndoFailed = 111,   // the catalogue, what failed: undoing a change cut off failed
    FolderNotOpened = 112, // the folder, the file, the system's reason: a name cannot be made durable
    Damaged = 113,      // what is damaged, its position (empty when none), the file (empty when not known): the file
                        // is damaged
    Full = 114,         // (none): the file has reached its largest size
    BadPassword = 115,  // the longest a password may be: a character the cipher cannot store
    CategoryCycle = 116, // (none): a category made a child of itself or its own subcategories
    NoneOpen = 117,     // (none): no catalogue file is open
    JournalFound = 119, // the catalogue, the journal: an earlier change's journal lay beside it, judged now
    HeaderUnreadable = 120, // the catalogue, the journal, the system's reason: its header cannot be read to judge it
    JournalNewer = 123, // the catalogue, its journal: of a change a later version cut off, which this build cannot
                        // read: no writable open, the journal left as it is
    NoRoomToKeep = 125, // the catalogue, the name it was to be kept as, and "size limit" or "quota" when the room
                        // missing is that: no room on the disk for the copy that keeps it; nothing replaced
    JournalLeftBehind = 126, // the catalogue, the journal, the name it lies beside: the catalogue holds part of a
                        // change cut off whose journal lies beside a name no file has: no writable open
    FileCall = 127,     // the file, the system's words for why, what was to be done with it ("read", "written",
                        // "opened", "made", "replaced", "kept as" a name), and the words it is shown by when not its
                        // own name (ShownAs): a call on it failed (a read-only disk, a folder the user may not
                        // write, an I/O error, any errno); nothing more of the operation is done, a change is undone
    JournalNotMade = 128, // the catalogue, its folder, the system's words for why: no journal can be made beside it,
                        // so no writable open
    KeptNameHeld = 129, // the catalogue, the name its previous file was to be kept as (a compaction's .bak, an
                        // upgrade's .v11), the lock file that says so (or empty): a window holds the file under that
                        // name for changes; nothing replaced
    KeptNameNotAFile = 130, // the catalogue, the name it was to be kept as: something else than a file lies there (a
                        // folder); nothing replaced
    JournalNewerCopy = 131, // the catalogue, its journal: of a change a later version cut off; the catalogue is not
                        // copied, compacted, merged or upgraded, as it holds that change half written
    NotGivenBack = 132, // the catalogue, the name the file it held lies under, the system's words for why: the name
                        // holds the new file, whole, and the names could not be exchanged back after a step failed
    WrittenNotDurable = 133, // the catalogue, what failed: the change is written whole and its journal gone, but that
                        // the journal stays gone through a power cut could not be made sure; nothing rolled back
    JournalOfAnotherFile = 135, // the catalogue, the journal it found, the file that journal is of: the catalogue, a
                        // proven copy, holds part of that file's change cut off, which only that file's opening
                        // undoes; no writable open, the journal and its marker left as they are
    JournalBesideUnproven = 136, // the catalogue, the journal beside it under another name, the file of that name:
                        // the catalogue holds part of the journal's change, and nothing tells whether the journal
                        // was written for it or for that file; no writable open, the journal left as it is
};
// The last case: a new one goes after it and moves this. A number is the
// case's for good, as logs may hold it: 118, 121, 122, 124 and 134 were
// cases now told as Overwritten, and are given to no other.
constexpr Refused kLastRefused = Refused::JournalBesideUnproven;
// Overwritten met on a file shown by other words (ShownAs: an operation's
// work file) carries those words as a third value, after an empty second
// one.
// The refusal `why` as an error numbered `number`, naming `values`.
ZError refusal(Refused why, int32_t number, const QStringList &values, const QString &source = {});
[[noreturn]] void throwRefused(Refused why, int32_t number, const QStringList &values,
                               const QString &source = {});
// The case of a store refusal; None for any other error.
Refused refusedReason(const ZError &e);

// A file call on `file` that failed with `errnoValue` (Refused::FileCall,
// numbered as the runtime numbers the errno); what was to be done with the
// file follows from `source` (".read", ".open", ".create", else written).
// A file shown by other words (ShownAs) carries them as a fourth value.
// An error only this program's own code causes (ownFault) is no refusal but
// an error to send.
// Whether `errnoValue` from the call `source` names is one no disk, folder
// or other program gives (EBADF, EFAULT, ESPIPE; EINVAL but from a call that
// opens or makes a name): the program's own fault.
bool ownFault(int errnoValue, const QString &source);
[[noreturn]] void throwFileError(int errnoValue, const QString &source, const QString &file);
[[noreturn]] void throwFileError(int errnoValue, const QString &source, const QString &file,
                                 const QString &shown);

// A file an operation writes for a file the user knows (its work file, which
// is to become the catalogue or the target the user chose) is named in the
// refusals of calls on it and on its journal by `words` ("the compacted copy
// of" that catalogue, the target itself): the user never chose the work
// file's name. For as long as this lives; `file` as the store is given it
// or by its real path.
class ShownAs
{
public:
    ShownAs(const QString &file, const QString &words);
    ~ShownAs();
    ShownAs(const ShownAs &) = delete;
    ShownAs &operator=(const ShownAs &) = delete;

private:
    QStringList m_files;
};
// The words `file` (or the file whose journal it is) is shown by; empty
// when it is shown by its own name.
QString shownAs(const QString &file);
// The same for a read that ended before the bytes the file's length says
// are there (`why` in place of the system's words).
[[noreturn]] void throwShortRead(const QString &why, const QString &source, const QString &file);
// The same for a write the disk answered and then lost: read back after it
// as the bytes there before it, or as zeros.
[[noreturn]] void throwWriteLost(const QString &source, const QString &file);
// Refused::JournalNotMade when no journal can be made beside the catalogue
// `path` (its folder cannot be written by this process, as far as the system
// tells), else nothing. What cannot be asked refuses too.
void refuseUnlessJournalCanBeMade(const QString &path, const QString &source);

// A damaged file (CatalogCorrupt, Refused::Damaged), `file` where the
// reader knows which: another catalogue's damage is never taken for the
// window's.
[[noreturn]] void throwCorrupt(const QString &what, int64_t position = -1, const QString &file = {});
// A full file (CatalogFull, Refused::Full).
[[noreturn]] void throwFull();

// A count or size summed from values read from `file`, computed in 64
// bits: below zero or past what 32 bits hold it can only come from a
// damaged file, and that file is the one named.
inline int32_t storedTotal(int64_t value, const QString &file)
{
    if (value < 0 || value > INT32_MAX)
        throwCorrupt(QStringLiteral("a count or size read from the file is impossible"), -1, file);
    return int32_t(value);
}
// The same for a running change, which may be below zero.
inline int32_t storedChange(int64_t value, const QString &file)
{
    if (value < INT32_MIN || value > INT32_MAX)
        throwCorrupt(QStringLiteral("a size read from the file is impossible"), -1, file);
    return int32_t(value);
}

// Called inside a catch block: turns the pending exception into a ZError,
// reports it to the host under `name` with `action`, and rethrows it.
[[noreturn]] void rethrowTrapped(const char *name, int action = 3);
// For record writers: the host's write-error rule, then rethrow.
[[noreturn]] void rethrowWriteError(const char *name);

} // namespace zz::store

// Wraps a procedure body: errors are reported under its name and passed on.
#define ZZ_TRAP(name, ...)                                                                         \
    try {                                                                                          \
        __VA_ARGS__                                                                                \
    } catch (...) {                                                                                \
        ::zz::store::rethrowTrapped(name);                                                         \
    }
