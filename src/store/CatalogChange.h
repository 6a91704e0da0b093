#pragma once
// What became of a catalogue between two looks at it, decided one way for
// every reader that keeps a state of it: the cache of a view, the window's
// watch and a long read (a search, an export, a report, a copy). Every
// change of this program writes a fresh stamp in the header (Journal.h):
// a stamped file is the same while its header is, and its stamps tell this
// program's changes and copies from another file or an earlier copy put in
// its place. A file without a stamp is told by its size and times.

#include "store/FileLocks.h"

#include <QtCore/QString>

#include <cstdint>

namespace zz::store {

enum class CatalogChange : uint8_t {
    Same,
    // No sign of a change, but the file has no stamp and was written within
    // its times' grain of the earlier look: a later write may have left them
    // as they were. A reader that can read again cheaply does; one that
    // would stop for it goes on.
    Unsure,
    // Only another window's opening, which writes the date of the last
    // opening into the header and nothing that is read.
    Light,
    // Changed in place by changes of this program: every record read before
    // lies where it was.
    Edited,
    // This program put a copy of it in its place (a compaction), changed
    // since or not: its records lie elsewhere, and it is told as a change.
    Rewritten,
    // Another file, or another copy of this one (an earlier one, or one
    // changed elsewhere), put in its place or copied over it.
    Replaced,
    // The same file, made shorter than the earlier look found it.
    Cut,
    // No file there now.
    Gone,
};

// From the look `before` (with its header) to the look `now` (with its).
CatalogChange changeBetween(const CatalogProbe &before, const CatalogProbe &now);

// Whether every record read at the look `before` lies where it was at the
// look `now` (both with their headers): the file changed in place, if at
// all.
bool keptInPlace(const CatalogProbe &before, const CatalogProbe &now);

// What another program did to the file between the looks `before` and
// `now`, in the words a box says it with ("made shorter", "written over",
// "replaced", "renamed, moved or deleted"); empty for a change a Zozivo
// window makes. A window stamps every change it writes into the header,
// never makes a catalogue shorter in place and never takes one from its
// name: a file cut, gone, or holding bytes those stamps do not account for
// was written by another program.
QString otherProgramsChange(const CatalogProbe &before, const CatalogProbe &now);

} // namespace zz::store
