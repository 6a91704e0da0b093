#pragma once
// Reads of a catalogue another process may change, across the times the
// window runs its events or waits for the user: no view of this process
// keeps its lock meanwhile (CatalogFile::pauseViews).

#include "store/FileLocks.h"

#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace zz::store {

class CatalogFile;

// Lets go of every view's lock for its scope:
//
//     zz::store::ViewPause pause;
//     QCoreApplication::processEvents(); // or a dialog, a password prompt
//     pause.resume(); // CatalogBusy when a view cannot be had back
//
// and then the file's generation tells whether the reader starts again.
// A view that cannot be had back reads nothing more: every read through it
// is refused as resume() was, until it ends; a view begun after reads the
// file afresh through an object of its own. Left without resume() (an
// exception, a dialog's scope), the locks are taken back the same way and
// the refusal comes at the next read.
class ViewPause
{
public:
    ViewPause();
    ~ViewPause();
    ViewPause(const ViewPause &) = delete;
    ViewPause &operator=(const ViewPause &) = delete;
    void resume();
    // The same, but when a change elsewhere keeps a view's lock at this
    // moment nothing is lost: false, and the pause stands (to be tried
    // again after more events, or ended by resume()).
    bool tryResume();

private:
    bool m_resumed = false;
};

// A read of a catalogue that goes on across many yields to the window (a
// search, an export, a report, a backup or a merge's copy). Each yield runs
// the window's events with no view of this process holding its lock, so
// that another window's change waits one slice at most, and says what
// became of the file meanwhile. Every long read yields through one, so
// that none forgets to let go of its views:
//
//     zz::store::LongRead read(zz::CatalogPath);
//     ... // a slice of reading
//     if (read.yield([] { QCoreApplication::processEvents(); }) != LongRead::Slice::Same)
//         ... // start again, or stop and say so
class LongRead
{
public:
    enum class Slice : uint8_t {
        Same,      // the file as the read last saw it
        Edited,    // changed in place: every record the read found lies where it was
        Rewritten, // another file under the name, or one cut shorter: record
                   // ids read before may name other records or nothing
        Refused,   // a change elsewhere kept a view's lock: that view reads
                   // nothing more until it ends (ViewPause)
    };
    // Watches no file: yield says Same or Refused.
    LongRead() = default;
    // Watches the catalogue at `path` from the state it is in now.
    explicit LongRead(const QString &path);
    // Lets go of every view's lock, calls runEvents and takes the locks
    // back; while a change elsewhere is being written, the events run again
    // every few milliseconds for up to a second before the views are given
    // up. What became of the file since the last yield (or the mark); the
    // state now is what the next yield compares with. A caller that lets
    // the answer go would read on in a state it never checked. A file this
    // process holds for changes, changed meanwhile, was changed by another
    // program: Refused::Overwritten is thrown (see
    // CatalogFile::refuseChangeFoundByLongRead), so that every long read
    // tells it as one refusal; a changed slice is another window's.
    [[nodiscard]] Slice yield(const std::function<void()> &runEvents);
    // The file as it is now is the state read from here on (a read that
    // starts again).
    void mark();
    // The file as the read last saw it (at its mark or its last yield).
    const CatalogProbe &state() const { return m_mark; }
    // Calls `attempt` (which opens a view) until it is not refused for a
    // change being written elsewhere, running the events between tries for
    // as long as a yield waits for its views; then its refusal goes on.
    static void retryWhileBusy(const std::function<void()> &attempt, const std::function<void()> &runEvents);

private:
    // What tells one state of the file from another without reading it
    // through the cache (changeBetween): its identity, and the stamp every
    // change writes in its header (its size and times where it has none).
    static CatalogProbe look(const QString &path);
    void take(CatalogProbe probe);
    QString m_path;
    CatalogProbe m_mark;
};

// A view of the catalogue at `path` held for the object's life, so that
// the file changes only while a long read yields (where the yield tells
// it): taken before the read's first check, and again while a change
// elsewhere is being written, within a yield's bound. An empty path holds
// nothing (a catalogue open for changes here needs none).
class ViewHold
{
public:
    ViewHold(const QString &path, const std::function<void()> &runEvents);
    ~ViewHold();
    ViewHold(const ViewHold &) = delete;
    ViewHold &operator=(const ViewHold &) = delete;

private:
    std::shared_ptr<CatalogFile> m_file;
};

} // namespace zz::store
