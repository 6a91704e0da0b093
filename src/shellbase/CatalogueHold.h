#pragma once
// The window's hold on its catalogue, and what the user is told when
// another Zozivo window holds it or the store refuses it. The store only
// refuses, with the case and the files (zz::store::Held under
// zz::err::CatalogBusy, zz::store::Refused); the words are the program's.

#include "platform/ZError.h"

#include <QtCore/QString>

#include <cstdint>
#include <memory>

namespace zz::store {
class WriterLock;
struct StoreNotice;
enum class Held : int32_t;
}

namespace zz {

// How the program's window holds its catalogue.
enum class CatalogueHold { ForChanges, ForViewing, NotThere };
// Takes the writer's lock of the catalogue the window opens and keeps it
// until another is held or release (a new file, which does not exist yet,
// gets it at its first writable open). ForViewing when another process is
// changing it (`lockFile`, when given, names the lock file that alone says
// so, where no held lock tells, or one that cannot be read) or it
// has a second name there (`why`, when given, tells which: Held::ForChanges,
// Held::LockFileUnreadable or Held::SecondName):
// the file is then kept open for reading, so that a file cut or replaced
// under it is noticed.
CatalogueHold holdCatalogue(const QString &path, QString *lockFile = nullptr, store::Held *why = nullptr);
// Lets go of it: the lock file that kept it where the file system keeps no
// locks goes with the last object that can still write the catalogue.
void releaseCatalogue();
// A file put in the place of `path` (a compacted or upgraded catalogue
// renamed over it): when it is the window's catalogue, the window keeps
// `lock`, the new file's, from now on.
void catalogueReplaced(const QString &path, std::shared_ptr<store::WriterLock> lock);

// A catalogue that opens for viewing because another window is changing it
// (or may be: its lock file `lockFile` alone says so, which a crash may have left).
QString openElsewhereText(const QString &path, const QString &lockFile = {});
// A catalogue that opens for viewing, and refuses changes, because it has a
// second name (a hard link, a mount of the file) where no lock keeps a
// writer by that name out; `otherName`, when known, is that name.
QString secondNameText(const QString &path, const QString &otherName = {});
// A file refused as the target of a copy (Backup, Save As, a compaction's)
// for the same reason: what was not done, and why.
QString secondNameTargetText(const QString &path, const QString &otherName = {});
// A catalogue that opens for viewing, and a file refused as the target of a
// copy, because a lock file in its folder (`lockFile`) cannot be read, where
// the file system keeps no locks: it may keep the file for a window that
// opened it under an earlier name.
QString unreadableLockText(const QString &path, const QString &lockFile);
QString unreadableLockTargetText(const QString &path, const QString &lockFile);
// A change refused because another window has the catalogue open for
// changes (or may have: its lock file `lockFile` alone says so).
QString changingElsewhereText(const QString &path, const QString &lockFile = {});
// The same of a file chosen as the target of a copy (Save As, Backup):
// nothing was written to it, and what gives it back to be replaced.
QString changingElsewhereTargetText(const QString &path, const QString &lockFile = {});
// A view refused while another window writes a change.
QString beingChangedText(const QString &path);
// The search list emptied because another window put another file in the
// catalogue's place.
QString searchAgainText();
// A change refused because another window kept reading past the wait.
QString beingReadText(const QString &path);
// What the window shows while a change waits for another window's reading.
QString waitingForReadersText(const QString &path);
// The search list emptied by this window's own compaction.
QString compactedSearchAgainText();
// What the store tells the user without asking (a change cut off undone, a
// journal kept aside, the file replaced or cut by another program, a change
// written where the name no longer leads), in the program's words.
QString noticeText(const store::StoreNotice &notice);
// What the first bytes of the file at `path` say of it, read without
// waiting (a FIFO no program writes reads as nothing).
struct CatalogueMark
{
    int openError = 0;   // errno of its opening for reading; 0: opened
    bool marked = false; // a catalogue's mark, with a version after it
    int16_t major = 0;
    int16_t minor = 0;
};
CatalogueMark catalogueMark(const QString &path);
// A file marked as a catalogue of a version this one neither reads nor
// upgrades (a later one's): the sentence that says so, naming the file and
// the version; empty for any other file.
QString unknownVersionText(const QString &path, const CatalogueMark &mark);
// The text of an error as the user is to read it: a refusal of the store
// (a catalogue another window holds, or one the store refuses on its own
// account: store::Held, store::Refused) in the program's words, with the
// files and values it names; any other error its description.
QString userErrorText(const ZError &e);
// Whether the error is a refusal of the store (store::Held, or a
// store::Refused other than a damaged file): told plainly, never an error
// to send.
bool isStoreRefusal(const ZError &e);
// Has the central error handler word the refusals it shows with
// userErrorText, and tell them apart with isStoreRefusal.
void installCatalogueTexts();

} // namespace zz
