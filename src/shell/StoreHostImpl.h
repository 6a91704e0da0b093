#pragma once
// The program's answers to what the catalogue store asks of the layers above
// it: the error handler, the password prompt, the status bar and yielding.

namespace zz {
void installStoreHost();
}
