#pragma once
// Reads of a catalogue another process may change, across the times the
// window runs its events or waits for the user: no view of this process
// keeps its lock meanwhile (CatalogFile::pauseViews).

namespace zz::store {

// Lets go of every view's lock for its scope:
//
//     zz::store::ViewPause pause;
//     QCoreApplication::processEvents(); // or a dialog, a password prompt
//     pause.resume(); // CatalogBusy when a view cannot be had back
//
// and then classData::changedSince tells whether the reader starts again.
// A view that cannot be had back reads nothing more: every read through it
// is refused as resume() was, until its last view has ended and a new one
// reads the file afresh. Left without resume() (an exception, a dialog's
// scope), the locks are taken back the same way and the refusal comes at
// the next read.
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

} // namespace zz::store
