#pragma once
// The window manager's close button of the main window while a command's
// dialog is over it.

class QWidget;

namespace zz {

// From now on the close button of `window`, pressed while a modal dialog
// blocks the window (the Export dialog during an export, say), reaches the
// window's close as it does without the dialog, which holds it until the
// command under way has ended; Qt itself drops it without a word. Only on
// an X display; elsewhere nothing is done.
void installBlockedClose(QWidget *window);

} // namespace zz
