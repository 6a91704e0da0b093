/*
 * Keeps the program window's one hold on its catalogue (a writer lock, or failing that a read-only
 * view) in a single record that is never destroyed, and turns the store's refusals into sentences
 * for the user. holdCatalogue takes the lock and registers lockTaken with the store, so that a
 * catalogue that did not exist yet gets its lock at its first writable open. catalogueReplaced
 * hands over the lock of a file renamed over the catalogue, and releaseCatalogue drops everything.
 * The text functions build messages from the paths and values an error carries, each read by its
 * position. userErrorText chooses between held, refused and disk-full wording,
 * installCatalogueTexts hands it and isStoreRefusal to the error handler, and catalogueMark reads
 * a file's header without blocking for unknownVersionText.
 */
#include "shellbase/CatalogueHold.h"

#include "platform/basError.h"
#include "store/CatalogFile.h"
#include "store/Records.h"
#include "store/StoreErrors.h"
#include "store/StoreNotice.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace zz {

namespace {

// The lock the program's window keeps: the catalogue's real path, and the
// lock once the file exists.
struct ProgramHold
{
    // The real path of the window's catalogue, or empty when no lock may be attached to it:
    // cleared while it is only viewed and after release, so that lockTaken and catalogueReplaced
    // then ignore any lock offered.
    QString path;
    // Null while the catalogue is only viewed, or while a chosen file does not exist yet; in that
    // second case path stays set, and lockTaken fills this in later.
    std::shared_ptr<store::WriterLock> lock;
    // A catalogue viewed while another window changes it stays open, so
    // that a file cut or replaced under it is noticed.
    std::shared_ptr<store::CatalogFile> view;
};

// The one state every hold function in this file reads and writes; the reference is bound once, on
// the first call.
ProgramHold &programHold()
{
    // Never destroyed: the end of a held file uses the store's own statics,
    // which may be gone by then. Every clean end of the program releases it
    // before (a lock file goes with it); at any other, the kernel lets go.
    static ProgramHold &h = *new ProgramHold;
    return h;
}

// The first writable open of a catalogue that did not exist when the
// window chose it takes the lock the window keeps.
void lockTaken(const QString &path, const std::shared_ptr<store::WriterLock> &lock)
{
    // A lock is adopted only if none is held and the path still names the window's catalogue.
    // Comparing real paths lets two spellings of one file match; an empty path means the catalogue
    // is viewed or released and is never matched.
    ProgramHold &hold = programHold();
    if (!hold.lock && !hold.path.isEmpty() && hold.path == store::CatalogFile::realPath(path))
        hold.lock = lock;
}

// The last component only: every message names files this way unless a caller passes a whole path.
QString fileNameOf(const QString &path) { return QFileInfo(path).fileName(); }

} // namespace

// Three outcomes: a lock (ForChanges); no lock because another process holds it (ForViewing, with
// a read-only view kept open); or no lock and nothing holding it (NotThere), where the path stays
// set so that the first writable open can attach its lock.
CatalogueHold holdCatalogue(const QString &path, QString *lockFile, store::Held *why)
{
    // Registered before take, on every call, so the callback is in place before any writable open
    // of a file that does not exist yet.
    store::WriterLock::setTakenCall(lockTaken);
    ProgramHold &hold = programHold();
    // The new lock before the old one goes: the same file opened again is
    // never without it for a moment.
    bool elsewhere = false;
    // The real path is taken once and is used both for the lock and for the later matches in
    // lockTaken and catalogueReplaced.
    const QString real = store::CatalogFile::realPath(path);
    std::shared_ptr<store::WriterLock> lock = store::WriterLock::take(real, elsewhere, lockFile, why);
    // Any view of the previous catalogue is dropped before the new state is stored.
    hold.view.reset();
    hold.path = real;
    // Assigning drops the previous lock here, only after take has already acquired the new one.
    hold.lock = std::move(lock);
    // Opened again: a refusal its changes met before goes with it, and the
    // file is taken as it is now.
    store::CatalogFile::openedAgain(hold.lock);
    if (hold.lock)
        return CatalogueHold::ForChanges;
    // elsewhere is set by take when another process holds the file; lockFile and why were filled
    // by take as well.
    if (elsewhere) {
        // Cleared so that no lock offered later by lockTaken or catalogueReplaced is attached to a
        // catalogue that is only viewed.
        hold.path.clear();
        // A failure to open the view is swallowed; ForViewing is still returned and view stays
        // empty.
        try {
            hold.view = store::CatalogFile::openReadOnly(path);
        } catch (const ZError &) {
            // Told when the window reads it.
        }
        // The window may view it even when the read-only view could not be kept.
        return CatalogueHold::ForViewing;
    }
    // Neither a lock nor another holder: typically a new file the window has chosen but not yet
    // written.
    return CatalogueHold::NotThere;
}

// Clearing path first means no late callback can attach a lock while the rest is being dropped.
void releaseCatalogue()
{
    ProgramHold &hold = programHold();
    hold.path.clear();
    hold.lock.reset();
    hold.view.reset();
}

void catalogueReplaced(const QString &path, std::shared_ptr<store::WriterLock> lock)
{
    // Unlike lockTaken, this replaces a lock that is already held, because the file that lock
    // belonged to has just been renamed over.
    ProgramHold &hold = programHold();
    if (!hold.path.isEmpty() && hold.path == store::CatalogFile::realPath(path))
        hold.lock = std::move(lock);
}

namespace {
// The first sentence when the catalogue `name` is held elsewhere, ending
// with `held` where a held lock tells so, or `alone` where only the lock
// file `lockFile` does: that tells that a window took it, not that the
// window is still there.
QString heldElsewhereSentence(const QString &name, const QString &lockFile, const QString &held,
                              const QString &alone)
{
    // Without a lock file a held lock proved the hold, so the sentence is definite and ends with
    // held; with one it says "may be", names the file and ends with alone.
    if (lockFile.isEmpty())
        return QStringLiteral("%1 is open for changes in another Zozivo window%2").arg(name, held);
    return QStringLiteral("%1 may be open for changes in another Zozivo window (its lock file %2 says so)%3")
        .arg(name, lockFile, alone);
}

// What the user is to know of a lock file that alone keeps the catalogue:
// what one is, who made it, and what to do when no window has `name` open
// (`then`: what its removal gives back). Nothing when none is named.
QString lockFileText(const QString &lockFile, const QString &name = QStringLiteral("the catalog"),
                     const QString &then = QStringLiteral("the catalog opens for changes again"))
{
    // An empty lockFile means a held lock told the story, and there is nothing to explain.
    if (lockFile.isEmpty())
        return QString();
    // The taker clause is added only when takerOf gives a non-empty answer.
    const QString taker = store::WriterLock::takerOf(lockFile);
    return QStringLiteral(" A window makes a lock file while it has a catalog open for changes, and removes it when "
                          "it closes the catalog")
        + (taker.isEmpty() ? QString() : QStringLiteral(" (this one was made by %1)").arg(taker))
        + QStringLiteral(". If no Zozivo window anywhere has %1 open, the window that made the lock file ended "
                         "without closing it (a crash or a power cut): remove the lock file, and %2.")
              .arg(name, then);
}
} // namespace

// The same ending serves both cases, so only the "is"/"may be" wording and the named lock file
// differ.
QString openElsewhereText(const QString &path, const QString &lockFile)
{
    const QString so = QStringLiteral(", so it opens here for viewing.");
    return heldElsewhereSentence(fileNameOf(path), lockFile, so, so) + lockFileText(lockFile);
}

namespace {
// Where the user finds the other name of a file with two (the store finds
// it in the file's own folder), and what removing it gives back.
QString otherNameText(const QString &path, const QString &otherName, const QString &then)
{
    // With no known other name, secondNameText and secondNameTargetText end without any pointer to
    // it.
    if (otherName.isEmpty())
        return QString();
    return QStringLiteral(" Its other name is %1, in the same folder: once that name is removed (the file stays "
                          "under %2), %3.")
        .arg(fileNameOf(otherName), fileNameOf(path), then);
}
} // namespace

// Used when opening; secondNameTargetText is the matching wording for a copy's target.
QString secondNameText(const QString &path, const QString &otherName)
{
    return QStringLiteral("%1 has a second name (a hard link, or a mount of the file itself) on a disk that keeps no "
                          "file locks: a Zozivo window that opened it by the other name could not be kept from "
                          "changing it at the same time, so it opens here for viewing only.")
               .arg(fileNameOf(path))
        + otherNameText(path, otherName, QStringLiteral("it opens here for changes again"));
}

QString secondNameTargetText(const QString &path, const QString &otherName)
{
    return QStringLiteral("Nothing was written to %1, and it was not replaced: it has a second name (a hard link, or "
                          "a mount of the file itself) on a disk that keeps no file locks, so a Zozivo window that "
                          "opened it by the other name could not be kept from changing it at the same time. Choose "
                          "another file, or remove its other name first.")
               .arg(fileNameOf(path))
        + otherNameText(path, otherName, QStringLiteral("it can be replaced"));
}

namespace {
// Why a lock file that cannot be read keeps the catalogue from changes, and
// what the user can do; `then`: what its removal gives back.
QString unreadableLockReason(const QString &path, const QString &lockFile, const QString &then)
{
    // The name the lock file guards is its own name with its last five characters cut off,
    // whatever they are; for example "old.cat-lock" becomes "old.cat".
    QString kept = fileNameOf(lockFile);
    kept.chop(QStringLiteral("-lock").size());
    return QStringLiteral("the lock file %1 in its folder cannot be read (it may be another user's), so nothing tells "
                          "whether a Zozivo window holds %2 under the name %3, which it may have had before. If no "
                          "window has it open, remove that lock file, or ask its owner to, and %4.")
        .arg(lockFile, fileNameOf(path), kept, then);
}
} // namespace

// The view-only wording; the target wording and heldText's LockFileUnreadable case share the same
// reason with a different then.
QString unreadableLockText(const QString &path, const QString &lockFile)
{
    return QStringLiteral("%1 opens here for viewing only: ").arg(fileNameOf(path))
        + unreadableLockReason(path, lockFile, QStringLiteral("it opens here for changes again"));
}

QString unreadableLockTargetText(const QString &path, const QString &lockFile)
{
    return QStringLiteral("Nothing was written to %1, and it was not replaced: ").arg(fileNameOf(path))
        + unreadableLockReason(path, lockFile, QStringLiteral("it can be replaced"));
}

// The held ending says to wait for the other window to close it; the lock-file-only ending does
// not, since that window may be gone.
QString changingElsewhereText(const QString &path, const QString &lockFile)
{
    return heldElsewhereSentence(fileNameOf(path), lockFile,
                                 QStringLiteral("; it cannot be changed here until it is closed there."),
                                 QStringLiteral(", so it cannot be changed here."))
        + lockFileText(lockFile);
}

QString changingElsewhereTargetText(const QString &path, const QString &lockFile)
{
    // The file's own name also replaces "the catalog" in the lock-file advice, because a copy's
    // target may not be the open catalogue.
    const QString name = fileNameOf(path);
    return QStringLiteral("Nothing was written to %1, and it was not replaced: ").arg(name)
        + heldElsewhereSentence(name, lockFile,
                                QStringLiteral(". Choose another file, or close it in that window first."),
                                QStringLiteral("."))
        + lockFileText(lockFile, name, QStringLiteral("it can be replaced"));
}

// The read-side counterpart of beingReadText.
QString beingChangedText(const QString &path)
{
    return QStringLiteral("%1 is being changed in another Zozivo window; it shows here once that change is written")
        .arg(fileNameOf(path));
}

QString searchAgainText()
{
    return QStringLiteral(
        "The catalog was changed in another Zozivo window: search again to list what it holds now.");
}

QString compactedSearchAgainText()
{
    return QStringLiteral("The search list was emptied by the compaction: search again to list what the catalog "
                          "holds now.");
}

// Passed through unchanged: the store's own description is the text shown.
QString noticeText(const store::StoreNotice &notice)
{
    return notice.description();
}

QString beingReadText(const QString &path)
{
    return QStringLiteral("%1 is being read in another Zozivo window, so the change was not made. Try again when "
                          "that window has finished.")
        .arg(fileNameOf(path));
}

QString waitingForReadersText(const QString &path)
{
    return QStringLiteral("Waiting for another Zozivo window to finish reading %1...").arg(fileNameOf(path));
}

namespace {
// Whether `other` lies in the folder of the catalogue `path`.
bool inFolderOf(const QString &path, const QString &other)
{
    // The two absolute folder paths are compared as strings.
    return QFileInfo(other).absolutePath() == QFileInfo(path).absolutePath();
}

// A file a refusal names beside the catalogue `path`: by its name alone
// where it lies in the same folder, so that the names that differ stand
// out, else by its whole path.
QString shownBeside(const QString &path, const QString &other)
{
    // For example, beside /d/a.cat the file /d/a.cat-j is shown as "a.cat-j", while /e/b keeps its
    // whole path.
    return inFolderOf(path, other) ? fileNameOf(other) : other;
}

// A catalogue another window holds.
QString heldText(store::Held why, const QStringList &paths)
{
    using store::Held;
    // Precondition: paths holds at least one entry, the catalogue; the second entry, when present,
    // is a lock file, other name or journal, and value(1) gives an empty string when it is absent.
    const QString &path = paths.first();
    // Each Held case that reads paths.value(1) relies on an empty value choosing its shorter
    // wording.
    switch (why) {
    case Held::ForChanges:
        return changingElsewhereText(path, paths.value(1));
    case Held::BeingChanged:
        return beingChangedText(path);
    case Held::BeingRead:
        return beingReadText(path);
    case Held::ChangeLive:
        return QStringLiteral("%1 is being changed in another Zozivo window; it cannot be changed here until that "
                              "change is written.")
            .arg(fileNameOf(path));
    case Held::AboutToChange:
        return QStringLiteral("%1 is about to be changed in another Zozivo window, so it cannot be read now. Try "
                              "again in a moment.")
            .arg(fileNameOf(path));
    case Held::JournalInUse:
        return QStringLiteral("%1 is being changed in another Zozivo window: its journal %2 is in use, so this "
                              "change cannot be written.")
            .arg(fileNameOf(path), paths.value(1));
    case Held::SecondName:
        return secondNameText(path, paths.value(1));
    case Held::SecondNameTarget:
        return secondNameTargetText(path, paths.value(1));
    case Held::LockFileUnreadable:
        return QStringLiteral("%1 cannot be changed here: ").arg(fileNameOf(path))
            + unreadableLockReason(path, paths.value(1), QStringLiteral("it can be changed here again"));
    // None, or a reason not listed, gives an empty string.
    case Held::None:
        break;
    }
    // An empty result here reaches the caller unchanged; userErrorText calls heldText only when
    // the reason is not None.
    return QString();
}

// A catalogue, a change or a value the store refuses on its own account.
QString refusedText(store::Refused why, const QStringList &v)
{
    using store::Refused;
    // A missing index reads as an empty string, so a refusal that carries fewer values than its
    // wording names shows blanks instead of failing.
    auto at = [&](qsizetype i) { return v.value(i); };
    // The common opening of the FolderNotWritable and UndoFailed messages.
    const QString cutOff = QStringLiteral("The catalog %1 was interrupted in the middle of a change").arg(at(0));
    // An operation's work file, which another program touched: told by the
    // words the user knows it by, never its own name.
    if (!at(2).isEmpty() && why == Refused::Overwritten)
        return QStringLiteral(
            "%1 was written over, made shorter, renamed, moved or deleted by another program while "
            "it was being made, so it was not put in place, and the catalog is left as it was. Try "
            "again when that program has finished.")
            .arg(at(2));
    // The positions differ by case: at(0) is usually the catalogue, at(1) and at(2) a journal, a
    // detail, a name or a path, as each case reads them.
    switch (why) {
    case Refused::NotAFile:
        return QStringLiteral("%1 is not a file, so it cannot be opened as a catalog.").arg(at(0));
    case Refused::LockNotTaken:
        return QStringLiteral("The catalog %1 cannot be opened for changes: the lock that keeps other windows from "
                              "changing it at the same time cannot be taken (%2).")
            .arg(at(0), at(1));
    case Refused::ReadOnly:
        return QStringLiteral("The catalog %1 is open for reading only, so it cannot be changed here.").arg(at(0));
    case Refused::NotUndoneOnDisk:
        return QStringLiteral("A change to the catalog %1 failed and could not be undone on disk; nothing more is "
                              "written to it. Close it and open it again to repair it.")
            .arg(at(0));
    case Refused::StepFailed:
        return QStringLiteral("A step of the change failed; nothing of it was written to the catalog %1.").arg(at(0));
    case Refused::StepFailedMidway:
        return QStringLiteral("A step of the change failed; nothing more of it is written to the catalog %1.")
            .arg(at(0));
    // Only reached when at(2) is empty, since a named work file was handled above.
    case Refused::Overwritten:
        // A change whose journal went aside once its writes began may lie in
        // the file: what it may hold is said, never that nothing was done.
        if (!at(3).isEmpty())
            return QStringLiteral(
                "The catalog %1 was written over, made shorter, renamed, moved or deleted by another program "
                "while this change was being written to it, so the file may hold this change whole, in part "
                "or not at all. It is left as it is now, and nothing more is written to it from this window: "
                "the window shows what it holds. The change's journal, which holds what it wrote over, is "
                "kept as %2. Close the catalog and open it again to change it.")
                .arg(at(0), at(3));
        // Where the file went, when known, is the one clause that differs.
        return QStringLiteral(
                   "The catalog %1 was written over, made shorter, renamed, moved or deleted by another "
                   "program while this window had it open, so this was not done, and nothing more is "
                   "written to it from this window: the file is left as it is now, and the window shows "
                   "what it holds. Close the catalog and open it again to change it")
                   .arg(at(0))
            + (at(1).isEmpty() ? QStringLiteral(".") : QStringLiteral("; it is now %1.").arg(at(1)));
    case Refused::JournalUnreadable:
        return QStringLiteral("The journal %2 beside the catalog %1 cannot be read: %3. It may hold a change that "
                              "was cut off, so the catalog is not opened until the journal can be read.")
            .arg(at(0), at(1), at(2));
    case Refused::JournalUndecidable:
        return QStringLiteral("The catalog %1 has beside it the journal %2, and its file system cannot say whether "
                              "the change it holds is still being written, so the catalog is not opened for "
                              "changes.")
            .arg(at(0), at(1));
    case Refused::FolderNotWritable:
        return cutOff
            + QStringLiteral(", which cannot be undone because its folder %1 cannot be written to. Make the folder "
                             "writable, or open the catalog for viewing only.")
                  .arg(at(1));
    case Refused::UndoFailed:
        return cutOff + QStringLiteral(", and undoing it failed: %1").arg(at(1));
    case Refused::FolderNotOpened:
        return QStringLiteral("The folder %1 cannot be opened to make %2 durable: %3").arg(at(0), at(1), at(2));
    // at(0) is the detail of the damage; at(2), when present, names the file, and at(1), when
    // present, adds a position.
    case Refused::Damaged:
        return (at(2).isEmpty() ? QStringLiteral("The catalog file is damaged: %1").arg(at(0))
                                : QStringLiteral("The catalog file %1 is damaged: %2").arg(at(2), at(0)))
            + (at(1).isEmpty() ? QString() : QStringLiteral(" (position %1)").arg(at(1)));
    case Refused::Full:
        return QStringLiteral("The catalog file has reached its largest size (2 GB); nothing more can be added. "
                              "Compact the catalog or start a new one.");
    case Refused::BadPassword:
        return QStringLiteral("The password may hold only plain characters (codes 32 to 127), at most %1.")
            .arg(at(0));
    case Refused::CategoryCycle:
        return QStringLiteral("A category can't be made a child of its own children.");
    case Refused::NoneOpen:
        return QStringLiteral("No catalog file is open.");
    case Refused::JournalFound:
        return QStringLiteral("The journal %2 of an earlier change lay beside the catalog %1, so this change was not "
                              "made; that journal is dealt with as on opening the catalog. Make the change again.")
            .arg(at(0), at(1));
    case Refused::HeaderUnreadable:
        return QStringLiteral(
            "The catalog %1 cannot be read to judge the journal %2 beside it: %3. The journal may "
            "hold a change that was cut off, so the catalog is not opened until it can be read.")
            .arg(at(0), at(1), at(2));
    case Refused::JournalNewer:
        return QStringLiteral("The catalog %1 has beside it the journal %2 of a change that a newer version of "
                              "Zozivo was making when it was cut off. This version cannot read that journal, so the "
                              "catalog opens for viewing only, as it is on disk, and nothing is changed in it. Open "
                              "it once with that newer version, which finishes with the change; then this version "
                              "can change it again.")
            .arg(at(0), at(1));
    // at(2) chooses the wording: the literal "size limit" or "quota", anything else meaning the
    // disk itself is full.
    case Refused::NoRoomToKeep:
        if (at(2) == QLatin1String("size limit"))
            return QStringLiteral("%1 cannot be kept as %2: the copy would be larger than the size limit for files "
                                  "(set for Zozivo, or by the disk's file system), so it was not compacted and is "
                                  "left as it was. Raise that limit, then compact it again.")
                .arg(at(0), at(1));
        if (at(2) == QLatin1String("quota"))
            return QStringLiteral("%1 cannot be kept as %2: your disk quota has no room left for the copy, so it was "
                                  "not compacted and is left as it was. Make room within your quota, then compact it "
                                  "again.")
                .arg(at(0), at(1));
        return QStringLiteral("There is not enough room on the disk to keep %1 as %2, so it was not compacted and is "
                              "left as it was. Make room on the disk, then compact it again.")
            .arg(at(0), at(1));
    // at(0) is the catalogue, at(1) the name its previous file is kept under, and at(2) the lock
    // file, if any, that alone holds that name.
    case Refused::KeptNameHeld:
        return heldElsewhereSentence(fileNameOf(at(1)), at(2),
                                     QStringLiteral(", and %2 keeps its previous file under that name, so nothing "
                                                    "was replaced: %2 and %1 are left as they were. Close %1 in that "
                                                    "window (or give it another name), then try again.")
                                         .arg(fileNameOf(at(1)), fileNameOf(at(0))),
                                     QStringLiteral(", and %2 keeps its previous file under that name, so nothing "
                                                    "was replaced: %2 and %1 are left as they were.")
                                         .arg(fileNameOf(at(1)), fileNameOf(at(0))))
            + lockFileText(at(2), fileNameOf(at(1)), QStringLiteral("try again"));
    // at(1) is shown as given, at(0) by file name only.
    case Refused::KeptNameNotAFile:
        return QStringLiteral("%2 keeps its previous file as %1, but %1 is not a file (a folder, perhaps), so "
                              "nothing was replaced and %2 is left as it was. Rename or move %1, then try again.")
            .arg(at(1), fileNameOf(at(0)));
    case Refused::JournalNewerCopy:
        return QStringLiteral("The catalog %1 has beside it the journal %2 of a change that a newer version of "
                              "Zozivo was making when it was cut off. The catalog holds that change half written, "
                              "and this version cannot read the journal that finishes or undoes it, so nothing was "
                              "copied or replaced. Open the catalog once with that newer version; then this version "
                              "can do it.")
            .arg(at(0), at(1));
    // The placeholders are filled in the order at(0), at(1), at(2), so %3 holds the reason and %2
    // the name the old file lies under.
    case Refused::NotGivenBack:
        return QStringLiteral("%1 could not be given back the file it held: %3. It now holds its new file, whole, "
                              "and the file it held lies beside it as %2: give that file another name to keep it.")
            .arg(at(0), at(1), at(2));
    case Refused::WrittenNotDurable:
        return QStringLiteral("The change to the catalog %1 was written, but the disk did not confirm that it will "
                              "last a power cut (%2): a power cut soon may still undo it. Nothing more is written to "
                              "the catalog from this window; check the disk, then close the catalog and open it "
                              "again.")
            .arg(at(0), at(1));
    case Refused::JournalLeftBehind: {
        // The journal lies beside the name it belongs to.
        const QString name = fileNameOf(at(0));
        // When the journal and the name it belongs to share a folder, the advice is to rename;
        // otherwise it is to move.
        const bool here = inFolderOf(at(0), at(2));
        return QStringLiteral("%1 holds part of a change that was cut off by a crash. Its journal, the file that "
                              "undoes that change, is %2%3, which belongs to the name %4, and no file has that name "
                              "now. So %1 opens here for viewing only. ")
                   .arg(name, shownBeside(at(0), at(1)),
                        here ? QStringLiteral(" in the same folder") : QString(),
                        shownBeside(at(0), at(2)))
            + (here ? QStringLiteral("Rename it to %1 and open it again, and the change is undone.")
                    : QStringLiteral("Move it to %1 and open it there, and the change is undone."))
                  .arg(shownBeside(at(0), at(2)));
    }
    // at(0) is the copy, at(1) the journal and at(2) the catalogue it was copied from.
    case Refused::JournalOfAnotherFile: {
        const QString copy = fileNameOf(at(0));
        const QString original = shownBeside(at(0), at(2));
        return QStringLiteral("%1 is a copy of the catalog %2%3, taken while a change to it was half made, and that "
                              "change was cut off by a crash: %1 holds part of it. The file that undoes the change, "
                              "the journal %4, belongs to %2, so %1 opens here for viewing only, and the journal is "
                              "left as it is. Open %2 first, which undoes the change; then copy it again.")
            .arg(copy, original,
                 inFolderOf(at(0), at(2)) ? QStringLiteral(" in the same folder") : QString(),
                 shownBeside(at(0), at(1)));
    }
    // at(2) is the other file the journal may belong to; both at(0) and at(2) are shown as given.
    case Refused::JournalBesideUnproven:
        return QStringLiteral("The catalog %1 holds part of a change that was cut off by a crash, and the journal %2 "
                              "that undoes it lies beside it. That journal was written either for this catalog or "
                              "for %3, and nothing on this disk tells which. So the catalog opens for "
                              "viewing only, and the journal is left as it is. Keep the one of the two you want "
                              "under the name %3 and open it there, and the change is undone.")
            .arg(at(0), at(1), at(2));
    // Without the system's words in at(1), the break leads to an empty string, and userErrorText
    // then shows the error's own description.
    case Refused::FileCall:
        if (v.value(1).isEmpty())
            break;
        // A work file by the words the user knows it by.
        return QStringLiteral("%1 could not be %3: %2. This was not done, and the catalog is left as it was.")
            .arg(at(3).isEmpty() ? at(0) : at(3), at(1), at(2));
    // at(1) is the folder and at(2) why it cannot be written.
    case Refused::JournalNotMade:
        return QStringLiteral("%1 can only be viewed here: its folder %2 cannot be written (%3), so no journal can be "
                              "made beside it, and without one a change cut off by a crash or a power cut could not "
                              "be undone. Make the folder writable, then open the catalog again to change it.")
            .arg(fileNameOf(at(0)), at(1), at(2));
    case Refused::None:
        break;
    }
    // Reached by None, by a FileCall without words, and by any reason not listed.
    return QString();
}
} // namespace

// Only the header is read, and never beyond its size; a failure to read leaves a short head, and
// only a failure to open is reported.
CatalogueMark catalogueMark(const QString &path)
{
    CatalogueMark mark;
    // O_NONBLOCK keeps the open and the reads from waiting on a FIFO nobody writes to; O_CLOEXEC
    // keeps the descriptor out of any child process.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // errno is captured right after the failed open, before any other call can change it.
        mark.openError = errno;
        return mark;
    }
    QByteArray head(store::CatalogHeader::Size, '\0');
    qsizetype got = 0;
    // Short reads are continued until the header is full; an interrupted read is retried, and end
    // of file or an error stops the loop with whatever arrived.
    while (got < head.size()) {
        const ssize_t n = ::read(fd, head.data() + got, size_t(head.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    // A file needs at least eight bytes, starting with the mark, to count: a five-byte file, for
    // example, gives got = 5 and marked false.
    mark.marked = got >= 8 && head.startsWith("PELK");
    store::CatalogHeader h;
    // The buffer was zero-filled to full size, so decode always has CatalogHeader::Size bytes to
    // read even when the file was shorter.
    h.decode(head.constData());
    mark.major = h.VersionMajor;
    mark.minor = h.VersionMinor;
    return mark;
}

// Only a marked file can produce text, so version fields taken from an unmarked head never matter.
QString unknownVersionText(const QString &path, const CatalogueMark &mark)
{
    const bool known = mark.major == 2 && mark.minor == 1;
    const bool older = mark.major == 1 && mark.minor == 1;
    // Versions 2.1 and 1.1 produce no text; any other marked version, say 3.0, produces the
    // sentence with the path in native separators.
    if (!mark.marked || known || older)
        return QString();
    return QStringLiteral(
        "The file \"%1\" is a Zozivo catalog of version %2.%3, which this version cannot read.")
        .arg(QDir::toNativeSeparators(path))
        .arg(mark.major)
        .arg(mark.minor);
}

// Held reasons are checked first, then Refused reasons, then disk-full errors; everything else
// shows its own description.
QString userErrorText(const ZError &e)
{
    if (const store::Held why = store::heldReason(e); why != store::Held::None)
        return heldText(why, e.paths());
    const store::Refused why = store::refusedReason(e);
    // A FileCall refusal that failed for lack of room is kept back from refusedText so that it
    // gets the room wording below.
    if (why != store::Refused::None && !(why == store::Refused::FileCall && e.number() == err::DiskFull)) {
        const QString text = refusedText(why, e.paths());
        // When refusedText has no words for the case, the description is shown instead of an empty
        // message.
        return text.isEmpty() ? e.description() : text;
    }
    if (e.number() != err::DiskFull)
        return e.description();
    // No room, told by its kind: a file call's refusal carries the system's
    // words for its error, other errors the errno they were made of.
    int room = roomErrno(e);
    // At this point why is either None or FileCall, since every other refusal has already
    // returned.
    QString lead = e.description();
    if (why == store::Refused::FileCall) {
        const QString words = e.paths().value(1);
        // The errno is recovered by comparing the carried words with the system's text for EFBIG
        // and then for EDQUOT; anything else counts as ENOSPC.
        room = words == QString::fromLocal8Bit(std::strerror(EFBIG))    ? EFBIG
               : words == QString::fromLocal8Bit(std::strerror(EDQUOT)) ? EDQUOT
                                                                        : ENOSPC;
        const QString verb = e.paths().value(2);
        // The same shape as refusedText's FileCall text: at(3) overrides at(0) as the name, and
        // the verb defaults to "written", giving for example "a.cat could not be written: No space
        // left on device".
        lead = QStringLiteral("%1 could not be %3: %2")
                   .arg(e.paths().value(3).isEmpty() ? e.paths().value(0) : e.paths().value(3), words,
                       verb.isEmpty() ? QStringLiteral("written") : verb);
    }
    // The three endings differ only in the cause named and the advice given.
    if (room == EFBIG)
        return QStringLiteral("%1. The file would be larger than the size limit for files (set for Zozivo, or by the "
                              "disk's file system), so this was not done and nothing of it was written. Raise that "
                              "limit, or choose a disk that takes larger files, then try again.")
            .arg(lead);
    if (room == EDQUOT)
        return QStringLiteral("%1. Your disk quota is used up, so this was not done and nothing of it was written. "
                              "Make room within your quota, then try again.")
            .arg(lead);
    return QStringLiteral("%1. The disk is full, so this was not done and nothing of it was written. Make room "
                          "on the disk, then try again.")
        .arg(lead);
}

// Held reasons count as refusals whatever they are; among Refused reasons only Damaged is
// excluded.
bool isStoreRefusal(const ZError &e)
{
    if (store::heldReason(e) != store::Held::None)
        return true;
    // A damaged file is no refusal: it may be the program's own fault.
    const store::Refused why = store::refusedReason(e);
    return why != store::Refused::None && why != store::Refused::Damaged;
}

// Until this is called, the error handler does not use these wordings.
void installCatalogueTexts()
{
    setErrorWording(userErrorText, isStoreRefusal);
}

} // namespace zz
