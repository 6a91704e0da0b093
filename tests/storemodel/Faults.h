#pragma once
// Failures at every call the store and the whole-file operations make on a
// catalogue, its journal and their work files: syncs, reads (failing or
// ending short), truncates, unlinks, renames and opens, beside the writes
// StoreModel's Calls fail. Every seam asks strike() before the system's
// call; strike() counts the calls of each kind since the last reset and
// fails the one armed. A run records the counts, and the same transaction
// run again fails its n-th call of a kind.

#include <QtCore/QString>

#include <cstdint>
#include <functional>

namespace zz::storemodel::faults {

enum class Call : uint8_t { Sync, Read, Truncate, Unlink, Rename, Open, Write, Count };

struct Strike
{
    Call call = Call::Sync;
    int at = 0;        // the call of that kind that fails (1 the first); 0: none
    int error = 0;     // errno given
    bool onward = false; // every later call of that kind fails too
    bool halfRead = false; // a read answers half of what was asked (at least a byte), once
    bool endRead = false;  // a read answers nothing, as at the file's end, once
};

// Counts from zero, nothing armed.
void reset();
// A second strike fails calls of another kind in the same run (a truncate
// failing in the undo of a failed write).
void arm(const Strike &strike, const Strike &second = {});
int count(Call call);
bool fired();
// Calls made while paused (the test's own setup) are neither counted nor
// failed nor recorded.
bool paused();
struct Pause
{
    Pause();
    ~Pause();
    bool was;
};

// The verdict of a seam: 0 to make the call; an errno to fail it with;
// -1 for a read to answer half, -2 for it to answer nothing.
int strike(Call call);

// The store's sync and read seams through strike(), and the maintenance
// file operations (renames, exchanges, unlinks, syncs, copies, new files)
// too. A listener hears each of those operations that succeeded, for a
// recording of the whole-file operations (null: none).
struct FileOpEvent
{
    enum Kind { Create, Remove, Rename, Exchange, Keep } kind;
    QString a, b;
};
void installSeams();
void uninstallSeams();
void listen(std::function<void(const FileOpEvent &)> onFileOp);

} // namespace zz::storemodel::faults
