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
    ForChanges = 1,   // open for changes there (or its lock file, the second path, is there): no writable open here
    BeingChanged = 2, // a change is being written there: no view here now
    BeingRead = 3,    // views there kept this change out past the wait: not made
    ChangeLive = 4,   // a writable open here met that change's live journal
    JournalInUse = 5, // this change met its journal (the second path) locked there
    AboutToChange = 6, // a change there waits for views to end: no view here begins meanwhile
    SecondName = 7,    // no lock file keeps the file's other name (a hard link, a mount of it) out: no writable open
};
// `second`: the journal in use (JournalInUse), or the lock file that keeps
// the catalogue (ForChanges) where its file system keeps no locks.
[[noreturn]] void throwHeld(Held why, const QString &path, const QString &source, const QString &second = {});
// The case of a CatalogBusy error; None for any other error.
Held heldReason(const ZError &e);

[[noreturn]] void throwCorrupt(const QString &what, int64_t position = -1);
[[noreturn]] void throwFull();

// A count or size summed from values read from the file, computed in 64
// bits: below zero or past what 32 bits hold it can only come from a
// damaged file.
inline int32_t storedTotal(int64_t value)
{
    if (value < 0 || value > INT32_MAX)
        throwCorrupt(QStringLiteral("a count or size read from the file is impossible"));
    return int32_t(value);
}
// The same for a running change, which may be below zero.
inline int32_t storedChange(int64_t value)
{
    if (value < INT32_MIN || value > INT32_MAX)
        throwCorrupt(QStringLiteral("a size read from the file is impossible"));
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
