#pragma once
// The signals that ask a program to end (SIGTERM at a logout or shutdown,
// SIGINT from its terminal's Ctrl+C, SIGHUP when that terminal closes) end
// it in order, through the window's own close, so that what a clean end
// lets go of (the catalogue's lock file where the file system keeps no
// locks) goes as it does at File > Exit.

#include <QtWidgets/QApplication>

#include <functional>

namespace zz {

// The program's application: it counts how deep the window's thread is in
// handling events, so that an end knows whether a command is under way.
class ProgramApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override;
};

// 1 while the event loop handles an event and nothing else is under way;
// more while it is handled inside another's handling (a command that lets
// events in while it works, such as a scan); -1 where the application is
// not a ProgramApplication (nothing is counted).
int eventDepth();

// From now on each of those signals marks the program as ending at once
// (programEnding: a box answers as its Cancel) and calls `end` on the
// window's thread, from its event loop (never from the signal handler). A
// signal the program was started with ignored (nohup) stays ignored. A
// second signal while the first ends the program changes nothing: the end
// under way goes on.
void installEndSignals(std::function<void()> end);

// The display's end: Qt says its connection to the X server broke and ends
// the program with exit(1) from inside whatever runs then (a scan's own
// letting in of events, say), so that no command below returns. `end` runs
// first, on the window's thread, with programEnding set, to stop what runs
// and let the catalogue go; the program then ends with exit status 1, its
// lock files removed, its statics left alone (no window is taken down
// through the display that went).
void installDisplayEnd(std::function<void()> end);

} // namespace zz
