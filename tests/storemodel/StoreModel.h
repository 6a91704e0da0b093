#pragma once
// The store proven against a model of what a catalogue holds: sequences of
// the changes the program makes (scans, deletions, edits of names, notes and
// extra fields, categories, the password, merges, compactions, backups and
// Save As), applied through the program's own calls and to an in-memory
// model, compared after every commit through a fresh opening and the
// catalogue's integrity walk, and every field of every record read a second
// way, from the file's bytes (FormatReader), against what the model derives.
// A transaction's writes and syncs are recorded and the states a power cut
// may leave of them (DiskModel.h) opened; the same transaction run again
// with a call failing (a write, a sync, a read, a truncate, an unlink, a
// rename, an open), or with a write the disk answers and then loses, must be
// done exactly or refused in plain words and leave the state before (or,
// past the commit point, keep the change and say so), never offer an error
// to send. Compact, Backup and Save As are recorded call by call in a folder
// of their own, each prefix of their calls opened as a crash leaves it and
// each call failing in turn: every catalogue left is whole. A merge is
// judged as a change whose media merged before a refusal stay. Scans run
// also through the scan engine over a tree on disk, with Stop pressed at
// random. Between transactions and after a crash, the catalogue's files
// are handled as users handle them and opened through the program's door
// (Openings.h), on a disk with and without lasting file numbers, lock calls
// working and failing, alike in two programs opening at once or not. No test
// framework here: the suite, the soak script and the fuzz target share it.

#include <QtCore/QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zz::storemodel {

enum class Kind : uint8_t {
    // Inside a transaction.
    Scan,      // a medium added as a scan adds it
    Rescan,    // a medium scanned again in its place, notes carried over
    Delete,    // a medium removed
    Rename,    // a medium's name, through its properties
    CdNotes,   // a medium's notes, through the notes editor or its properties
    CdExtra,   // a medium's extra field
    DirInfo,   // a folder's notes and extra field
    FileInfo,  // a file's name, notes and extra field
    Move,      // a medium dragged to another category
    CatAdd,
    CatRename,
    CatDelete, // only an empty category, as the program allows
    Password,  // set or cleared
    Walk,      // the media forward, compared with the model
    WalkBack,  // the media backward from the last
    Tree,      // one medium's folders, files and zip entries
    Search,    // every file of every medium, those with a text counted
    EngineScan, // a medium scanned by the scan engine from a folder tree made on disk (a rescan when c says),
                // Stop pressed at a point b chooses, or never (inside a caller's transaction: never)
    // Between transactions, each alone.
    Compact,
    Backup,
    SaveAs,
    Merge,
    // Between openings (Openings.h): a transaction of their own, led by From.
    From,       // the state to start from: a crash state of the transaction before (a > 0), or as committed
    Mv,         // a file renamed (a to b, by the names of Openings.cpp)
    Cp,         // copied: a new file, new times (onto one there: written in place)
    CpA,        // copied keeping times and mode
    CpPair,     // the file and its journal copied
    PutOlder,   // an older copy put under a name (b odd: a new file renamed there, else written in place)
    PutOther,   // another catalogue under a name
    PutText,    // a text file under a name
    Rm,         // nothing under a name
    LoseHeader, // the header's block of a file holding part of a change reads back as zeros
    Open,       // an opening (b odd: the store's call alone, else the program's door; c odd: at once with the next, from a second program;
                // b & 2: of such a pair, this one keeps what it opened while the other opens, the second program's first)
    LoseMarker, // the journal markers in a folder (a odd: the other folder) gone: a copy that skipped links, a
                // small marker file a user deleted, a journal of an earlier build
    Count
};

struct Op
{
    Kind kind = Kind::Walk;
    uint32_t a = 0, b = 0, c = 0; // which item, which text, which content: resolved against the model
};

// A call failing while a transaction runs again from the state before it.
enum class Fault : uint8_t {
    None,
    NoSpaceOnward,   // ENOSPC from that write on, the rollback's writes too
    IoOnce,          // EIO at that write only
    ShortThenIo,     // a short write, then EIO from there on
    NoSpaceThenUndo, // ENOSPC, then EIO once at a write of the rollback
    // Another call failing (Faults.h): the n-th of its kind in the
    // transaction, n and the system's words from faultAt.
    SyncFails,     // EIO at a sync (once, or from there on)
    ReadFails,     // EIO at a read
    ReadHalf,      // a read answering half of what was asked (now and then nothing, as at the end)
    TruncateFails, // EIO or EACCES at a truncate
    UnlinkFails,   // EIO, EACCES or EBUSY at an unlink
    RenameFails,   // EIO, EACCES, EXDEV or EINVAL at a rename or exchange
    OpenFails,     // EACCES, EIO, ENOSPC or EMFILE at an open or a new file
    Last = OpenFails
};

// A write the disk answers (the write and its sync succeed) and then loses:
// a later read gives the old bytes, or zeros. Paired with a sync failing
// (Fault::SyncFails), the write lost is one after that sync: the undo of a
// change whose writes landed.
enum class Lie : uint8_t {
    None,
    OldBytes,       // in the change, the window's date stamp before it, or (with a fault) the undo or
                    // the rest of a write cut short
    Zeros,
    OldAtOpening,   // in the opening that gives back a crash state's journal
    ZerosAtOpening,
};

struct Txn
{
    std::vector<Op> ops;
    bool outer = true;   // the ops inside one transaction of the caller's (else each its own)
    bool crash = false;  // replay every prefix of its writes (a whole-file operation's: of its calls)
    Fault fault = Fault::None;
    uint32_t faultAt = 0; // which write (modulo the writes the transaction made)
    bool stamp = false;   // the window's opening stamps the date first (a change of its own)
    Lie lie = Lie::None;
    uint32_t lieAt = 0;   // which write is lost (modulo the writes; with a fault, one of the three after the
                          // failing one: the undo's, or the rest of a write cut short; with a sync failing,
                          // one of the three after it)
    bool lostAgain = false; // the disk loses every later write of the lost write's span too (an undo that
                            // writes it again)
    bool unstamped = false; // the lost write's run starts from the catalogue as an earlier build left it:
                            // no stamp in its header, which the change writes first
};

using Sequence = std::vector<Txn>;

// How the lock calls answer in the openings, as `noLocks` leaves them or
// otherwise for each of the two processes of a pair (Openings.h): one
// process's lock calls working and the other's failing (the order by
// `noLocks`: this process's failing where it is set, else the second
// program's), the failing one's asking call failing too, answering the
// other's lock, or interrupted by a signal first; the asking call failing
// (EIO, ENOLCK) where the setting call works; every call interrupted.
enum class LockMix : uint8_t {
    Alike,               // both processes as noLocks says
    OneFails,            // one side's calls fail, asking too; the other's work
    OneFailsAsking,      // the same, the failing side's asking call answering
    OneFailsInterrupted, // the same, its asking call interrupted once before it answers
    AskFails,            // one side's asking call fails, its setting call works; the other's work
    Interrupted,         // every call of both interrupted once before it answers (noLocks: then fails)
    Count
};

struct Settings
{
    size_t resident = 2;      // pages the cache keeps
    bool readAhead = false;
    int32_t bigFiles = 20000; // files of the largest scans
    int maxPrefixes = 48;     // crash states of one transaction at most (spread over its syncs)
    bool check = true;        // compare after every transaction (off: only find whether it fails)
    bool lies = true;         // generate() gives some transactions a lost write (Txn::lie)
    bool noLastingIds = false; // a disk that keeps neither lasting file numbers nor birth times (exFAT through FUSE, NFS)
    bool noLocks = false;      // lock calls failing in the openings
    LockMix lockMix = LockMix::Alike;
};

struct Result
{
    bool ok = true;
    QString failure;       // what differed, and in which transaction
    int failedAt = -1;     // the transaction
    int transactions = 0;  // committed and compared
    int64_t crashStates = 0;
    int faults = 0;        // runs with a failing call, judged
    int lies = 0;          // runs with a lost write, done exactly or refused and given back
};

// A seeded sequence of `transactions` transactions (Compact, Backup, Save
// As and Merge among them, alone).
Sequence generate(uint64_t seed, int transactions, const Settings &settings);
// The same from arbitrary bytes (a fuzzer's input).
Sequence decode(const uint8_t *data, size_t size);
// One line per transaction; parse reads it back (a kept case).
QString describe(const Sequence &sequence);
Sequence parse(const QString &text);

// Runs the sequence on a new catalogue in `dir` (which must exist and is
// used up), in a process whose message boxes, file dialogs and settings the
// caller has not otherwise redirected.
Result run(const Sequence &sequence, const Settings &settings, const QString &dir);

// The shortest sequence found that still fails (whole transactions, then
// single changes dropped while it does), each try in a fresh folder under
// `dir`; its failure in `failure`.
Sequence shrink(const Sequence &failing, const Settings &settings, const QString &dir, Result &failure);

} // namespace zz::storemodel
