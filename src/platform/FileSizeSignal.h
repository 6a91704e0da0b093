#pragma once
// A file-size limit (ulimit -f, which some desktops and sandboxes set) ends
// a process with SIGXFSZ at the first write past it, by default: the window
// vanishes without a word and work files stay behind.

namespace zz {

// Makes a write past the file-size limit fail with EFBIG ("File too large")
// instead, so that every writer reports it as it reports a full disk. Done
// first thing in main, and by every program that writes as Zozivo does.
void ignoreFileSizeSignal();

} // namespace zz
