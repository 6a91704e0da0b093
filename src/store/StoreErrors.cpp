/*
 * Turns the store's failures into ZError values: refusals keyed by a Refused case, busy-catalogue
 * errors keyed by a Held case, and file-call errors keyed by errno. Each refusal keeps its values
 * as the error's paths and its case in the reason field, so refusedReason and heldReason can read
 * them back later. A mutex-guarded registry filled by ShownAs scopes maps file names to the words
 * the user knows them by, and refusals use those words in their text. rethrowTrapped and
 * rethrowWriteError are meant to run inside a catch block: they convert whatever is in flight,
 * pass it to the host and rethrow it.
 */
#include "store/StoreErrors.h"

#include "store/CatalogFile.h"
#include "store/Journal.h"
#include "store/StoreHost.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zz::store {

// Values are [what, position or empty, optional file]. For example, ("bad header", 512, "/a.cat")
// reads "The catalog file /a.cat is damaged: bad header (position 512)", and ("bad header", -1,
// "") reads "The catalog file is damaged: bad header".
void throwCorrupt(const QString &what, int64_t position, const QString &file)
{
    // A negative position stands for no position: it leaves the second slot empty, so the
    // description adds no "(position …)".
    QStringList values{what, position >= 0 ? QString::number(position) : QString()};
    // The file goes third, the index that refusedDescription and overwrittenOrAsIs read as the
    // damaged file's name.
    if (!file.isEmpty())
        values << file;
    throwRefused(Refused::Damaged, err::CatalogCorrupt, values);
}

void throwFull()
{
    throwRefused(Refused::Full, err::CatalogFull, {});
}

// Picks the wording for why, fills %1 with path and %2 with second, then throws a CatalogBusy
// error whose reason field carries why.
void throwHeld(Held why, const QString &path, const QString &source, const QString &second)
{
    QString d;
    switch (why) {
    case Held::ForChanges:
        // An empty second means the other process's lock was seen. A non-empty second names a lock
        // file that claims the catalogue without any live lock behind it.
        d = second.isEmpty() ? QStringLiteral("The catalog %1 is open for changes in another process; it cannot be "
                                              "opened for changes here")
                             : QStringLiteral("The catalog %1 may be open for changes in another process (its lock "
                                              "file %2 says so, and no lock tells whether that process is still "
                                              "there); it cannot be opened for changes here");
        break;
    case Held::BeingChanged:
        d = QStringLiteral("The catalog %1 is being changed by another process; it cannot be read until that "
                           "change is written");
        break;
    case Held::BeingRead:
        d = QStringLiteral("The catalog %1 is being read by another process, so the change was not made");
        break;
    case Held::ChangeLive:
        d = QStringLiteral("The catalog %1 is being changed by another process; it cannot be opened for changes "
                           "until that change is written");
        break;
    case Held::AboutToChange:
        d = QStringLiteral("The catalog %1 is about to be changed by another process; it cannot be read until "
                           "that change is written or given up");
        break;
    case Held::JournalInUse:
        d = QStringLiteral("The catalog %1 is being changed by another process: its journal %2 is in use, so "
                           "this change cannot be written");
        break;
    case Held::SecondName:
        d = QStringLiteral("The catalog %1 has a second name (a hard link, or a mount of the file itself) on a "
                           "file system that keeps no file locks, where a writer by the other name could not be "
                           "kept out; it cannot be opened for changes, only for viewing");
        // The other name is added only when it is known, so the text never ends with an unfilled
        // %2.
        if (!second.isEmpty())
            d += QStringLiteral(" (its other name: %2)");
        break;
    case Held::SecondNameTarget:
        d = QStringLiteral("The file %1 has a second name (a hard link, or a mount of the file itself) on a file "
                           "system that keeps no file locks, where a writer by the other name could not be kept "
                           "out; it was not replaced and nothing was written to it");
        if (!second.isEmpty())
            d += QStringLiteral(" (its other name: %2)");
        break;
    case Held::LockFileUnreadable:
        d = QStringLiteral("The catalog %1 cannot be opened for changes: ")
            + (second.isEmpty() ? QStringLiteral("a lock file") : QStringLiteral("the lock file %2"))
            + QStringLiteral(" in its folder cannot be read, so nothing tells whether it keeps this catalog for a "
                             "process that opened it under another name");
        break;
    case Held::None:
        d = QStringLiteral("The catalog %1 is held by another process");
        break;
    }
    // With no second name only %1 is filled; otherwise both placeholders get their values in a
    // single arg call.
    d = second.isEmpty() ? d.arg(path) : d.arg(path, second);
    // The paths hold the catalogue first and the second name after it; heldReason relies on this
    // list being non-empty.
    QStringList paths{path};
    if (!second.isEmpty())
        paths << second;
    // The Held case goes in the reason field, and heldReason converts it back.
    throw ZError(zz::err::CatalogBusy, d, source, int32_t(why), paths);
}

// Returns Held::None for any error that throwHeld did not build, judged by its CatalogBusy number
// and its non-empty paths.
Held heldReason(const ZError &e)
{
    if (e.number() != zz::err::CatalogBusy || e.paths().isEmpty())
        return Held::None;
    return Held(e.reason());
}

namespace {
// What a refusal says to code without a window: the case and its values,
// plainly.
QString refusedDescription(Refused why, const QStringList &v)
{
    // QStringList::value returns an empty string for an index out of range, so a value the caller
    // left out reads as empty.
    auto at = [&](qsizetype i) { return v.value(i); };
    // A third value on Overwritten is the user's own name for a work file, added by refusal. It
    // takes the place of the catalogue wording: the file named by the third value, then the path
    // in brackets.
    if (!at(2).isEmpty() && why == Refused::Overwritten)
        return QStringLiteral("%1 (%2) was written over, cut, moved or removed by another program while it was "
                              "being made; it was not put in place")
            .arg(at(2), at(0));
    switch (why) {
    case Refused::NotAFile:
        return QStringLiteral("Not a file: %1").arg(at(0));
    case Refused::LockNotTaken:
        return QStringLiteral("The catalog %1 cannot be opened for changes: its writer's lock cannot be taken (%2)")
            .arg(at(0), at(1));
    case Refused::ReadOnly:
        return QStringLiteral("The catalog is open for reading only: %1").arg(at(0));
    case Refused::NotUndoneOnDisk:
        return QStringLiteral("A change to the catalog %1 failed and was not undone on disk; nothing more is "
                              "written to it until it is opened again")
            .arg(at(0));
    case Refused::StepFailed:
        return QStringLiteral("A step of the change failed; nothing of it was written to the catalog %1").arg(at(0));
    case Refused::StepFailedMidway:
        return QStringLiteral("A step of the change failed; nothing more of it is written to the catalog %1")
            .arg(at(0));
    case Refused::Overwritten:
        // A fourth value names the kept journal, so the text says the file may hold the change in
        // part.
        if (!at(3).isEmpty())
            return QStringLiteral(
                "The catalog %1 was written over, made shorter, renamed, moved or deleted by another "
                "program while this change was being written to it; the file is left as it is now "
                "and may hold this change whole, in part or not at all, the change's journal (what "
                "it wrote over) is kept as %2, and nothing more is written to it until it is opened again")
                .arg(at(0), at(3));
        return QStringLiteral(
                   "The catalog %1 was written over, made shorter, renamed, moved or deleted by another "
                   "program while this window had it open; this was not done, nothing more is written to "
                   "it until it is opened again, and the file is left as it is now")
                   .arg(at(0))
            + (at(1).isEmpty() ? QString() : QStringLiteral("; it is now %1").arg(at(1)));
    case Refused::JournalUnreadable:
        return QStringLiteral("The journal %2 beside the catalog %1 cannot be read (%3); the catalog is not opened")
            .arg(at(0), at(1), at(2));
    case Refused::JournalUndecidable:
        return QStringLiteral("The catalog %1 has beside it the journal %2, whose change may still be written "
                              "elsewhere; the catalog is not opened for changes")
            .arg(at(0), at(1));
    case Refused::FolderNotWritable:
        return QStringLiteral("The catalog %1 was interrupted in the middle of a change, which cannot be undone: "
                              "its folder %2 cannot be written to")
            .arg(at(0), at(1));
    case Refused::UndoFailed:
        return QStringLiteral("The catalog %1 was interrupted in the middle of a change, and undoing it failed: %2")
            .arg(at(0), at(1));
    case Refused::FolderNotOpened:
        return QStringLiteral("The folder %1 cannot be opened to make %2 durable: %3").arg(at(0), at(1), at(2));
    case Refused::Damaged:
        // The damaged file's name is the third value and the position the second, matching the
        // order throwCorrupt builds.
        return (at(2).isEmpty() ? QStringLiteral("The catalog file is damaged: %1").arg(at(0))
                                : QStringLiteral("The catalog file %1 is damaged: %2").arg(at(2), at(0)))
            + (at(1).isEmpty() ? QString() : QStringLiteral(" (position %1)").arg(at(1)));
    case Refused::Full:
        return QStringLiteral("The catalog file has reached its largest size (2 GB)");
    case Refused::BadPassword:
        return QStringLiteral("The password may hold only plain characters (codes 32 to 127), at most %1")
            .arg(at(0));
    case Refused::CategoryCycle:
        return QStringLiteral("A category can't be made a child of its own children");
    case Refused::NoneOpen:
        return QStringLiteral("No catalog file is open");
    case Refused::JournalFound:
        return QStringLiteral("The journal %2 of an earlier change lay beside the catalog %1; this change was not "
                              "made")
            .arg(at(0), at(1));
    case Refused::HeaderUnreadable:
        return QStringLiteral(
            "The catalog %1 cannot be read to judge the journal %2 beside it (%3); it is not "
            "opened")
            .arg(at(0), at(1), at(2));
    case Refused::JournalNewer:
        return QStringLiteral("The catalog %1 has beside it the journal %2 of a change cut off in a newer version, "
                              "which this version cannot read; the catalog is not opened for changes")
            .arg(at(0), at(1));
    case Refused::NoRoomToKeep:
        return QStringLiteral("There is not enough room on the disk to keep the catalog %1 as %2; it was not "
                              "replaced")
            .arg(at(0), at(1));
    case Refused::KeptNameHeld:
        if (!at(2).isEmpty())
            return QStringLiteral("The catalog %2, the name the previous file of %1 was to be kept as, may be open for "
                                  "changes in another process (its lock file %3 says so, and no lock tells whether "
                                  "that process is still there); %1 was not replaced")
                .arg(at(0), at(1), at(2));
        return QStringLiteral("The catalog %2, the name the previous file of %1 was to be kept as, is open for "
                              "changes in another process; %1 was not replaced")
            .arg(at(0), at(1));
    case Refused::KeptNameNotAFile:
        return QStringLiteral("%2, the name the previous file of %1 was to be kept as, is not a file; %1 was not "
                              "replaced")
            .arg(at(0), at(1));
    case Refused::JournalNewerCopy:
        return QStringLiteral("The catalog %1 has beside it the journal %2 of a change cut off in a newer version, "
                              "which this version cannot read; the catalog holds that change half written and is "
                              "not copied or replaced")
            .arg(at(0), at(1));
    case Refused::NotGivenBack:
        return QStringLiteral("%1 holds its new file, whole, but the file it held could not be given its name back "
                              "(%3); that file is %2")
            .arg(at(0), at(1), at(2));
    case Refused::WrittenNotDurable:
        return QStringLiteral("The change to the catalog %1 was written, but it could not be made sure to last a "
                              "power cut (%2)")
            .arg(at(0), at(1));
    case Refused::JournalLeftBehind:
        return QStringLiteral("The catalog %1 holds part of a change that was cut off, whose journal %2 lies beside "
                              "the name %3, where no file is now, so it is not opened for changes")
            .arg(at(0), at(1), at(2));
    case Refused::JournalOfAnotherFile:
        return QStringLiteral("The catalog %1 holds part of a change of %3 that was cut off, whose journal is %2; "
                              "only %3 undoes it, so %1 is not opened for changes")
            .arg(at(0), at(1), at(2));
    case Refused::JournalBesideUnproven:
        return QStringLiteral("The catalog %1 holds part of a change that was cut off, whose journal %2 lies beside "
                              "it; nothing tells whether it was written for %1 or for %3, so %1 is not opened for "
                              "changes")
            .arg(at(0), at(1), at(2));
    case Refused::FileCall:
        // FileCall values are [file, system words, verb, optional shown words]. The verb is kept
        // for callers but does not appear in the text. With shown words the text reads "words
        // (file): error"; with no file it is just the error text.
        if (!at(3).isEmpty())
            return QStringLiteral("%1 (%2): %3").arg(at(3), at(0), at(1));
        return at(0).isEmpty() ? at(1) : QStringLiteral("%1: %2").arg(at(0), at(1));
    case Refused::JournalNotMade:
        return QStringLiteral("The catalog %1 cannot be opened for changes: no journal can be made in its folder %2 "
                              "(%3)")
            .arg(at(0), at(1), at(2));
    case Refused::None:
        break;
    }
    // Refused::None has no wording of its own, so its values are joined with spaces.
    return v.join(QLatin1Char(' '));
}
} // namespace

namespace {
// Another program wrote over, cut, moved or removed the file: a work file's
// refusal carries the words the user knows it by as its third value (the
// store's cases keep their own values before it).
bool byAnotherProgram(Refused why)
{
    return why == Refused::Overwritten;
}
} // namespace

// Builds the error without throwing it. The values, after any addition made here, become the
// error's paths, so later code can read them by index.
ZError refusal(Refused why, int32_t number, const QStringList &values, const QString &source)
{
    QStringList v = values;
    // Only an Overwritten refusal with at most two values gets the shown words, which always go at
    // index 2. For example, ["/w/doc.tmp"] shown as "Report" becomes ["/w/doc.tmp", "", "Report"].
    // A store refusal that already has four values is left as it is.
    if (byAnotherProgram(why) && v.size() <= 2) {
        if (const QString shown = shownAs(v.value(0)); !shown.isEmpty()) {
            while (v.size() < 2)
                v << QString();
            v << shown;
        }
    }
    return ZError(number, refusedDescription(why, v), source, int32_t(why), v);
}

void throwRefused(Refused why, int32_t number, const QStringList &values, const QString &source)
{
    throw refusal(why, number, values, source);
}

namespace {
QString fileCallVerb(const QString &source)
{
    if (source.endsWith(QLatin1String(".read")))
        return QStringLiteral("read");
    if (source.endsWith(QLatin1String(".open")))
        return QStringLiteral("opened");
    if (source.endsWith(QLatin1String(".create")))
        return QStringLiteral("made");
    return QStringLiteral("written");
}
} // namespace

namespace {
// The words a file call's refusal names `file` by: those it is shown by;
// a catalogue's journal, which the user never chose, by its catalogue.
QString shownInRefusal(const QString &file)
{
    // Shown words registered for the file, or for a name whose journal is this file, come first.
    if (QString shown = shownAs(file); !shown.isEmpty())
        return shown;
    // The suffix is what journal::pathFor returns for an empty name. Its length is cut off the
    // file's end, and the rest counts as a catalogue only if journal::pathFor gives back exactly
    // this file.
    const QString suffix = journal::pathFor(QString());
    const QString catalogue = file.chopped(std::min(file.size(), suffix.size()));
    return !catalogue.isEmpty() && journal::pathFor(catalogue) == file ? catalogue : QString();
}
} // namespace

// Names the file in the refusal by its shown words, or by its catalogue when it is a journal.
void throwFileError(int errnoValue, const QString &source, const QString &file)
{
    throwFileError(errnoValue, source, file, shownInRefusal(file));
}

bool ownFault(int errnoValue, const QString &source)
{
    // These errno values come from a bad descriptor, pointer or seek made by this program,
    // whatever the call.
    if (errnoValue == EBADF || errnoValue == EFAULT || errnoValue == ESPIPE)
        return true;
    // A file system may refuse a name so (a character FAT does not take):
    // only a call on a file already open is the program's own fault.
    const QString verb = fileCallVerb(source);
    // For example, EINVAL from a ".write" source is the program's own fault, while EINVAL from
    // ".open" or ".create" is treated as a refused name and is reported as a refusal.
    return errnoValue == EINVAL && verb != QLatin1String("opened") && verb != QLatin1String("made");
}

void throwFileError(int errnoValue, const QString &source, const QString &file, const QString &shown)
{
    const QString words = QString::fromLocal8Bit(std::strerror(errnoValue));
    // No disk, folder or other program answers so: a call of this program
    // made wrongly (a descriptor closed under it, a bad offset). An error
    // to send, logged with the call and the file that find it.
    if (ownFault(errnoValue, source))
        throw ZError(errnoToNumber(errnoValue),
                     QStringLiteral("%1 could not be %2: %3").arg(file, fileCallVerb(source), words), source);
    QStringList values{file, words, fileCallVerb(source)};
    if (!shown.isEmpty())
        values << shown;
    // Everything else is a FileCall refusal, numbered from errno so that callers can still tell
    // disk-full, permission and similar errors apart.
    throwRefused(Refused::FileCall, errnoToNumber(errnoValue), values, source);
}

// Reported as an EIO FileCall refusal with the caller's reason in place of the system text. Only
// names registered with ShownAs are looked up here, not journals.
void throwShortRead(const QString &why, const QString &source, const QString &file)
{
    QStringList values{file, why, fileCallVerb(source)};
    if (const QString shown = shownAs(file); !shown.isEmpty())
        values << shown;
    throwRefused(Refused::FileCall, errnoToNumber(EIO), values, source);
}

void throwWriteLost(const QString &source, const QString &file)
{
    throwShortRead(QStringLiteral("the disk did not keep what it reported written"), source, file);
}

namespace {
// Files shown by other words: the file's names and the words.
std::mutex g_shownMutex;
// Pairs of (file name, shown words), newest last. Duplicate names are allowed, and the newest pair
// wins for a lookup.
std::vector<std::pair<QString, QString>> g_shown;
} // namespace

// Registers both the given name and its resolved real path, so a refusal raised under either name
// finds the words.
ShownAs::ShownAs(const QString &file, const QString &words)
{
    m_files << file;
    const QString real = CatalogFile::realPath(file);
    if (real != file)
        m_files << real;
    // The lock covers only the vector. realPath is resolved before the lock is taken.
    const std::lock_guard<std::mutex> lock(g_shownMutex);
    for (const QString &f : m_files)
        g_shown.emplace_back(f, words);
}

// Removes one entry for each registered name, searching from the newest, so a nested ShownAs for
// the same name keeps its own entry until it ends.
ShownAs::~ShownAs()
{
    const std::lock_guard<std::mutex> lock(g_shownMutex);
    // The latest first: the same name may be shown again meanwhile.
    for (const QString &f : m_files)
        for (auto it = g_shown.rbegin(); it != g_shown.rend(); ++it)
            if (it->first == f) {
                // std::next(it).base() is the forward iterator to the element it points at, which
                // erase requires.
                g_shown.erase(std::next(it).base());
                break;
            }
}

// Searches from the newest entry. A file matches a registered name itself or that name's journal
// path, so a journal refusal shows its catalogue's words.
QString shownAs(const QString &file)
{
    const std::lock_guard<std::mutex> lock(g_shownMutex);
    for (auto it = g_shown.rbegin(); it != g_shown.rend(); ++it)
        if (file == it->first || file == journal::pathFor(it->first))
            return it->second;
    return QString();
}

void refuseUnlessJournalCanBeMade(const QString &path, const QString &source)
{
    // The journal is made in the catalogue's folder, so the check is made on that folder.
    const QString folder = QFileInfo(path).absolutePath();
    // The effective ids, as the journal's creation will use them; a
    // read-only file system answers EROFS even for the superuser.
    if (::faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK, AT_EACCESS) == 0)
        return;
    // errno is saved before strerror or the QString conversions run, since they may change it.
    const int e = errno;
    throwRefused(Refused::JournalNotMade, errnoToNumber(e), {path, folder, QString::fromLocal8Bit(std::strerror(e))},
                 source);
}

Refused refusedReason(const ZError &e)
{
    // CatalogBusy errors keep a Held case in the same reason field, so they are excluded before
    // the range check. A reason outside NotAFile..kLastRefused is not a refusal.
    if (e.number() == zz::err::CatalogBusy || e.reason() < int32_t(Refused::NotAFile)
        || e.reason() > int32_t(kLastRefused))
        return Refused::None;
    return Refused(e.reason());
}

namespace {
// Must be called while an exception is being handled: the bare throw rethrows it so it can be
// sorted by type. With no exception in flight, std::terminate is called.
ZError pendingAsZError(const char *name)
{
    try {
        throw;
    } catch (ZError &e) {
        // A ZError thrown without a source is given the trapping function's name; one that has a
        // source keeps it.
        if (e.source().isEmpty())
            e.setSource(QString::fromLatin1(name));
        return e;
    } catch (const std::bad_alloc &) {
        return ZError(zz::err::OutOfMemory, QStringLiteral("Out of memory"), QString::fromLatin1(name));
    } catch (const std::exception &e) {
        return ZError(zz::err::PathFileAccess, QString::fromLocal8Bit(e.what()), QString::fromLatin1(name));
    } catch (...) {
        return ZError(zz::err::PathFileAccess, QStringLiteral("Unknown error"), QString::fromLatin1(name));
    }
}
} // namespace

namespace {
// Whether the damaged or cut `file` is the window's catalogue: the same
// file, by whatever name (by its name where either cannot be looked at). A
// damage whose file the reader could not name may be the window's.
bool windowsCatalogue(const QString &file)
{
    // An empty name means the reader could not tell which file was damaged, so it is treated as
    // possibly the window's.
    if (file.isEmpty())
        return true;
    struct stat a {}, b {};
    // Two names are the same file when they share a device and inode number, which also covers
    // hard links and other paths.
    if (::stat(QFile::encodeName(file).constData(), &a) == 0
        && ::stat(QFile::encodeName(zz::CatalogPath).constData(), &b) == 0)
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    // If either stat fails, the resolved paths are compared instead.
    return CatalogFile::realPath(file) == CatalogFile::realPath(zz::CatalogPath);
}

// A read of the window's catalogue that met another program's bytes copied
// over it since this process last knew it (found damaged, or shorter than
// it was) is told as that, not as damage. Another catalogue's damage (a
// merge's source) is that file's, and sticks nothing on the window's. A
// change that says where its journal went says what its file may hold.
ZError overwrittenOrAsIs(ZError e)
{
    const Refused why = refusedReason(e);
    // An Overwritten refusal that already carries shown words (index 2) or a kept journal (index
    // 3) already says what happened, and is left alone.
    const bool toldOfOther
        = why == Refused::Overwritten && (!e.paths().value(2).isEmpty() || !e.paths().value(3).isEmpty());
    if ((why != Refused::Damaged && why != Refused::Overwritten) || toldOfOther || zz::CatalogPath.isEmpty())
        return e;
    // The file's name is the third value for Damaged and the first for Overwritten, following how
    // each is built.
    if (!windowsCatalogue(e.paths().value(why == Refused::Damaged ? 2 : 0)))
        return e;
    try {
        // Checks the window's catalogue again. Only an Overwritten answer replaces the original
        // error; any other failure of the check is dropped, and the original error stands.
        CatalogFile::refuseIfOverwritten(zz::CatalogPath);
    } catch (const ZError &since) {
        if (refusedReason(since) == Refused::Overwritten)
            return since;
    } catch (...) {
    }
    return e;
}
} // namespace

// Must be called from a catch block. The host sees the converted error along with the action code
// before the same error is thrown again.
void rethrowTrapped(const char *name, int action)
{
    ZError e = overwrittenOrAsIs(pendingAsZError(name));
    host().handleError(QString::fromLatin1(name), action, e);
    throw e;
}

void rethrowWriteError(const char *name)
{
    // Same conversion as rethrowTrapped, but the host is told through its write-error handler and
    // no action code is passed.
    ZError e = overwrittenOrAsIs(pendingAsZError(name));
    host().handleWriteError(QString::fromLatin1(name), e);
    throw e;
}

} // namespace zz::store
