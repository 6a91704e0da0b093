#pragma once
// What the store tells the user about a catalogue that needs no answer, as
// a value: the program's window chooses by its kind how (and whether) to
// show it. The description is its one wording, in the program's words, for
// the window and for code without one (tools, tests).

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <cstdint>

namespace zz::store {

struct StoreNotice
{
    enum class Kind : int32_t {
        // A change cut off was undone at the opening; `when` is the time it
        // began (invalid when its journal does not say). `other`: where its
        // journal stays for the file it was written for, when nothing proves
        // this is that file (empty: it was removed).
        JournalUndone,
        // A journal of a change cut off lay beside the catalogue, which holds
        // none of that change (it never reached the file, another program
        // took it out, or the file is a copy from before it): nothing was
        // undone, and the journal was removed; `when` as for JournalUndone.
        JournalNotReached,
        // A journal beside the catalogue was renamed to `other` for the user
        // to decide on; `journal` says what it was.
        JournalKeptAside,
        // Another program put another file in the catalogue's place; this
        // window reads it again.
        FileReplaced,
        // Another program made the catalogue shorter than this window saw
        // it; it reads it again.
        FileCut,
        // This window's change was written to the file the catalogue's name
        // no longer names: now at `other`, or (empty) under no name at all.
        ChangeWentElsewhere,
    };
    // What a journal kept aside was.
    enum class Journal : int32_t {
        UndonePart,  // damaged after its first `entries`: the change undone as far as they go
        TornTail,    // its last entry cut off or damaged: not applied
        NotTheLast,  // of a change that is not the last one written to the file: not applied
        Empty,       // empty: it undid nothing
        Damaged,     // damaged: it undid nothing
        // of a change during which another program cut the file below its
        // length before the change (`oldLength`; to `cutTo` bytes, or -1
        // where the change's writes lengthened it again): every block it
        // holds was put back and the file has its old length again, but
        // `lost` bytes the cut took (-1: not known) it does not hold
        CutByOther,
        // of a change of another file that had the catalogue's name (renamed
        // or moved since, this one put in its place): not applied; it still
        // leads that file, opened by its new name, to it
        OfAnotherFile,
        // of a change of a catalogue `oldLength` bytes long, beside a file
        // with no bytes at all (emptied by another program, or put there
        // since): not applied, and the file opens as a new catalogue
        FileEmpty,
        // of a change this file holds nothing of (a copy of it from before
        // the change, or the file itself before the change reached it), where
        // nothing tells whether this is the file it was written for: not
        // applied; that file, if it was renamed or moved, still finds it
        HeldNothing,
        // of a change (or its undo) that met another program's file copied
        // or written over the catalogue: not applied, so that nothing of it
        // is written into that file
        MetOther,
    };

    StoreNotice(Kind kind, const QString &path, const QString &other = QString())
        : kind(kind), path(path), other(other)
    {
    }

    Kind kind;
    QString path;  // the catalogue, as this window named it
    QString other; // the journal's new name, or where the change went
    QDateTime when;
    Journal journal = Journal::Damaged;
    int32_t entries = 0;
    int64_t oldLength = -1;
    int64_t cutTo = -1;
    int64_t lost = -1;
    // Undone, its journal stays (`other`): the file under the journal's name
    // holds part of that change too (`heldBy`), or this file is proven not
    // the one it was written for (`another`), or nothing tells.
    QString heldBy;
    bool another = false;

    QString description() const;
};

// A command told the user that another program wrote the catalogue at
// `path` (an export or a report that stopped for it): the views that read
// the file again next, in the state it has now, tell it no more
// (FileReplaced, FileCut).
void toldOtherProgram(const QString &path);
// Whether that was told and not yet taken by the views' reading, the file
// still as it was told of (a later write is another change, told again);
// taken either way.
bool takeToldOtherProgram(const QString &path);

} // namespace zz::store
