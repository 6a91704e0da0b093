#pragma once
// The signals that ask a program to end (SIGTERM at a logout or shutdown,
// SIGINT from its terminal's Ctrl+C, SIGHUP when that terminal closes) end
// it in order, through the window's own close, so that what a clean end
// lets go of (the catalogue's lock file where the file system keeps no
// locks) goes as it does at File > Exit.

#include <functional>

namespace zz {

// From now on each of those signals calls `end` on the window's thread, from
// its event loop (never from the signal handler). A signal the program was
// started with ignored (nohup) stays ignored. Once one has come, the next
// ends the program at once, as it would without this.
void installEndSignals(std::function<void()> end);

} // namespace zz
