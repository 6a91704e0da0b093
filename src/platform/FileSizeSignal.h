#pragma once
// A file-size limit (ulimit -f, which some desktops and sandboxes set) ends
// a process with SIGXFSZ at the first write past it, by default: the window
// vanishes without a word and work files stay behind.

namespace zz {

// Makes a write past the file-size limit fail with EFBIG ("File too large")
// instead, so that every writer reports it as it reports a full disk. Done
// first thing in main, and by every program that writes as Zozivo does.
void ignoreFileSizeSignal();

// A write to a connection whose other end went (the X server at a logout)
// ends a process with SIGPIPE, by default, before Qt can see the connection
// broke and end the program as a display's end does, lock files and all.
// Ignored, the write fails with EPIPE and that end runs.
void ignoreBrokenPipeSignal();

} // namespace zz
