#pragma once
// Whether the program is ending (a signal asked for it, or the user closed
// the window and chose to stop what ran): from then on a box or dialog
// answers as its Cancel does, without waiting for anyone, and nothing the
// user did not confirm is written.

namespace zz {

// Safe to call from a signal handler. False only for tests, which run
// several ends in one process.
void setProgramEnding(bool ending = true) noexcept;
bool programEnding() noexcept;

} // namespace zz
