#pragma once
// Pieces shared by the maintenance operations: the progress window with
// the main window disabled, the Cancel poll, the copy of one medium, and
// the safe replacement of a file by a finished work file.

#include "store/FileLocks.h"
#include "store/RecordMoves.h"
#include "store/StoreErrors.h"
#include "store/ViewPause.h"
#include "store/basClasses.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class classData;
class classCat;
class classCd;

namespace zz::maint::detail
{

// Shows frmAnimation2 with the main window disabled and the hourglass; close
// (or the destructor) undoes all of it and hides the status-bar progress.
class OperationWindow
{
public:
    OperationWindow(int32_t kind, const QString &cancelPrompt, const QString &caption, bool cancelEnabled);
    ~OperationWindow();
    OperationWindow(const OperationWindow &) = delete;
    OperationWindow &operator=(const OperationWindow &) = delete;
    void close();

private:
    bool m_closed = false;
};

// The catalogue a copy reads (the open one, or a merge's source), read in
// slices: while the window runs its events no view holds its lock, so that
// another window's change waits one slice at most. A change made meanwhile
// stops the copy as a cancel does, and changed() says so: the copy would
// hold parts of two states of the file. The copy's cancelRequested polls the
// innermost one alive, marked when made (the source's view open).
class SourceRead
{
public:
    explicit SourceRead(const QString &path);
    ~SourceRead();
    SourceRead(const SourceRead &) = delete;
    SourceRead &operator=(const SourceRead &) = delete;
    bool changed() const { return m_changed; }
    // The change may have left record ids read before naming other records
    // or nothing (another file put in its place, one cut shorter, or a
    // change that kept the view from its lock).
    bool rewritten() const { return m_rewritten; }
    // The file as the copy last saw it.
    const zz::store::CatalogProbe &state() const { return m_read.state(); }

private:
    friend bool cancelRequested();
    zz::store::LongRead m_read;
    SourceRead *m_outer;
    bool m_changed = false;
    bool m_rewritten = false;
};

// Yields to the message loop when due (see yieldSlice) and answers whether
// the copy is to stop: the user cancelled, or its source changed.
bool cancelRequested();

// A copy whose source changed under it starts again by itself, as an online
// backup does, a few times and for a bounded time; only then does it stop
// and say so. again() counts a start again and answers whether it may.
class CopyRestarts
{
public:
    CopyRestarts();
    bool again();

private:
    int m_count = 0;
    QElapsedTimer m_since;
};

// Opens the catalogue at `path` for reading into `source`; a view refused
// while a change elsewhere is being written is asked for again within a
// yield's bound (the window's events running meanwhile). False when it is
// not a catalogue that can be read.
bool openForCopy(classData &source, const QString &path);
// The progress window's texts go up by time (about every 100 ms), never per
// record: eliding and repainting a label per directory costs more than
// copying the directory. labelDue answers whether the next text is to be
// shown (so it is built only then); the medium's text waits for it, and
// shows with its first item's.
bool labelDue();
void setLabelCd(const QString &text);
void setLabelFile(const QString &text);

// The stored values of a record, as they are in the file (an icon key the
// icon library does not know today, an empty base path), not as shown.
CategoryTransfer rawCategory(classCat &cat);
CdTransfer rawCd(classCd &cd);

// Appends the source medium srcCdId with its directories, files and zip
// entries to target under category, and commits it. Returns the new id, or
// 0 when the user cancelled (the medium stays uncommitted). `moves`, when
// given, learns where the medium, its folders and its files went.
int32_t copyMedium(classData &source, classData &target, int32_t srcCdId, int32_t category,
    zz::store::RecordMoves *moves = nullptr);
// The ids of every medium of a catalogue, taken before anything is appended.
std::vector<int32_t> mediumIds(classData &source);

// Sum of categories, media and the media's directory counts.
int32_t progressTotal(classData &source);

// Restores the program-wide UI font on leaving (opening a catalogue sets it).
class UiFontGuard
{
public:
    UiFontGuard();
    ~UiFontGuard();

private:
    QString m_font;
};

// A file an operation writes beside its target, its own: made exclusively
// under a name no other operation uses ("~Temp_cd.", this process's
// identity and a random part, then the suffix), and held by its writer's
// lock from the moment it is made until it is put in place or removed, so
// that no other operation takes it for a leftover while this one lives.
// Its journal and lock file go by its name. Removed (with its journal, where
// that is its own) when this goes, unless it was put in place. The user
// never chose its name: a refusal of a call on it names it by `shownAs`,
// the file the user knows ("the compacted copy of" the catalogue, a
// Backup's target).
class WorkFile
{
public:
    // Throws when no such file can be made or locked in `folder`.
    WorkFile(const QString &folder, const QString &shownAs, const QString &suffix = QStringLiteral(".~~~"));
    ~WorkFile();
    WorkFile(const WorkFile &) = delete;
    WorkFile &operator=(const WorkFile &) = delete;
    const QString &path() const { return m_path; }
    // Whether its name still leads to the file made here (device and inode).
    bool isOurs() const;
    // Whether `path` leads to the file made here.
    bool isAt(const QString &path) const;
    // The words the user knows it by (empty: its own name).
    const QString &shownAs() const { return m_shownAs; }
    // The writer's lock it holds.
    const std::shared_ptr<zz::store::WriterLock> &lock() const { return m_lock; }
    // Its name was given to the target: nothing is removed when it goes.
    void installed() { m_installed = true; }

private:
    QString m_path;
    uint64_t m_dev = 0, m_ino = 0;
    std::shared_ptr<zz::store::WriterLock> m_lock;
    bool m_installed = false;
    QString m_shownAs;
    std::optional<zz::store::ShownAs> m_shown;
};
// Removes the work files that killed operations left in `folder` (the old
// fixed names included, and `alsoNamed`, an old fixed name of an upgrade's),
// with their journals and lock files: only those whose writer is gone, as
// its lock tells, or where lock calls fail, the identity in the name; one
// whose writer's end cannot be told stays, as does one that cannot be
// removed (never an error: it keeps no operation out). Only what shows it
// is a work file goes (no whole catalogue, a copy made from a catalogue
// beside it and changed by nothing since, or byte for byte a catalogue
// beside it as that one is now): a whole earlier catalogue left there (by a
// compaction or an upgrade killed after its exchange) takes the kept name
// of the catalogue made from it (`catalogue`, the one of the operation
// under way, where it is one of several), or the first free name after it
// when that is taken or is `replacing` (the name the operation under way
// replaces), and a box says so; any other catalogue stays, named in one
// box, also where nothing tells whether its writer is gone. A journal beside
// a work file's name goes, with its markers, only with the file whose change
// it is (CatalogFile::discardWorkFileJournal); one that stays keeps the file
// where it lies, and one beside a name no file has stays for the file it is
// of, which finds it by its marker.
void clearLeftovers(const QString &folder, const QString &alsoNamed = {}, const QString &catalogue = {},
    const QString &replacing = {});
// Empties a work file for a copy to start (again) into it: its name, its
// lock and its file stay this operation's.
void startAfresh(const QString &target);
// Compacts the catalogue at `current` as File > Compact does, the
// questions and windows apart: the copy written into a work file of its own
// and put in place, the previous file kept as ".bak". The catalogue's path,
// or empty when the copy was cancelled or `changed` (another window changed
// the catalogue meanwhile). `unconfirmed`, when given: what installWorkFile
// answered.
QString compactCatalogue(const QString &current, bool &changed, QString *unconfirmed = nullptr);
// The window's catalogue is the file it holds: read, copied or compacted
// only while its name `current` still leads to that file, never the file
// another program put there. Throws Refused::Overwritten, naming where the
// file went when that can be told, when the name this process holds a file
// by leads elsewhere (another file put under it included, as putting a copy
// in place would find it).
void refuseUnlessStillNamed(const QString &current);
// A catalogue with a later version's journal beside it holds that version's
// change half written, which this build can neither finish nor undo: it is
// not copied, compacted, merged or upgraded (Refused::JournalNewerCopy).
void refuseWhileJournalCannotBeApplied(const QString &catalogue);
// fileName with its extension replaced by ext, never equal to fileName.
QString keptName(const QString &fileName, const QString &ext);
// Copies a damaged file, before anything writes to it, to the first free
// name of keptName(path, "damaged"), then that name followed by "-2", "-3"
// and so on, so that an earlier copy is never replaced; the copy is on the
// disk, its name confirmed by the folder's sync, when this returns its path.
// Throws when no copy could be made: the disk's failures (the copy's write
// or sync, its folder's sync) as its refusal (Refused::FileCall), with no
// copy left behind.
QString keepDamagedCopy(const QString &path);
// Flushes work to the disk and puts it under the name target, only while
// that name still leads to the file work made; the previous file, when kept
// is not empty, takes the name kept: the two names exchanged in one step and
// the previous file then renamed (its blocks kept, nothing copied), or where
// names cannot be exchanged, a copy of its own renamed into that name (a
// clone where the disk can). With `read` (what a copy read of the file at
// target), only that file in that state is replaced: refused
// (Refused::Overwritten, every later change of the file held by the name
// refused the same way) when another program put another file under the
// name or wrote it since. On failure or refusal the target stays under its
// name as that program left it, and this throws. Once in place: empty when
// the disk confirmed the renames (their folder synced), else the system's
// words for why it did not; the new file is then in place, but a power cut
// soon may still undo that, which its operation says instead of done.
[[nodiscard]] QString installWorkFile(WorkFile &work, const QString &target, const QString &kept,
    const zz::store::CatalogProbe *read = nullptr);
// Within a catch of an error met while writing the work file `work`: a
// commit of it that the disk did not confirm is a copy not made (nothing is
// put in place), told so of the file the user knows, never as a change
// written; any other error passes on as it is.
[[noreturn]] void rethrowForWorkFile(const QString &work);
// The words for an operation whose file is in place but not confirmed by
// the disk: `done` says what was done ("The backup x was written"), `why`
// the system's words.
QString notConfirmedText(const QString &done, const QString &why);

// The notice of a finished operation, with "Don't display this prompt
// again"; ticking it turns the switch off.
void notify(bool &switchValue, const QString &switchName, const QString &text);

} // namespace zz::maint::detail
