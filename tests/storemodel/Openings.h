#pragma once
// Between openings: what users do with a catalogue's files between the
// program's openings of them, after a crash or between changes (renames,
// copies beside, elsewhere and back under the name, an older copy put back,
// another catalogue, a text file or nothing under the name, a copy under a
// work file's name, a header block the disk lost, the journal's markers
// lost), then openings of the files in any order, through the program's
// door or the store's call alone, one after another or two at once from
// two processes. After each opening every file must hold a whole state of
// its own (before or after its own change) or, where it still holds part of
// a change, the journal that undoes it must be there and a refusal must
// name it; nothing that no other file holds is removed.

#include "StoreModel.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>

namespace zz::storemodel {

// Whether `k` is one of the steps above, and a transaction one of them (its
// first step `from`).
bool isOpeningKind(Kind k);
bool isOpenings(const Txn &t);
const char *openingKindName(Kind k);

// A transaction of file handling and openings, from a crash state of the
// transaction before it (`afterCrash`) or from the committed state.
Txn randomOpenings(const std::function<uint32_t()> &next, bool afterCrash);

// Where a run of openings starts.
struct OpeningsStart
{
    QByteArray catalogue;              // the catalogue's bytes (a crash state, or committed)
    std::optional<QByteArray> journal; // its journal beside it, where the crash left one
    QStringList was, is;               // a fresh opening's reading of the state before its change, and after
    QByteArray older;                  // an earlier committed state
    QStringList olderDump;
    QByteArray other;                  // another catalogue
    QStringList otherDump;
    QStringList newDump;               // a catalogue the store makes new
};

struct OpeningsHooks
{
    // A fresh opening's reading of the catalogue at a path; throws where it
    // cannot be read.
    std::function<QStringList(const QString &)> dump;
    // The boxes shown since the last call.
    std::function<QStringList()> boxes;
};

// Runs the steps of `t` in folders under `dir`; the first failure, empty
// where there is none. `when` names the transaction in it.
QString runOpenings(const Txn &t, const Settings &s, const QString &dir, const OpeningsStart &start,
                    const OpeningsHooks &hooks, const QString &when);

// Whether two openings at once start a second program (this test binary
// again, so not where another binary runs the model): one after another
// where not.
void openingsAtOnce(bool on);

// How the lock calls answer here and in the second program, in words (a
// failure names it).
QString lockCallsText(const Settings &s);

// The openings this process made so far.
struct OpeningsTally
{
    int door = 0, store = 0; // through the program's door, through the store's call alone
    int atOnce = 0;          // pairs, one from a second program
    int held = 0;            // of those, one keeping what it opened while the other opened the same file
    int refused = 0;
    // A second program killed while it held a catalogue for changes, and of
    // those, killed with part of its change in the file and its journal.
    int killed = 0, killedMidChange = 0;
};
OpeningsTally openingsTally();

// The second program's side of two openings at once: opens the path the
// environment names as the parent asks, and writes what came of it.
void openAsTheSecondProgram();

} // namespace zz::storemodel
