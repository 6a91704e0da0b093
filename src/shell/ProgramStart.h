#pragma once
// The program's start as main runs it: the application's names, the
// services and hosts the lower layers ask of, the start routine (settings,
// fonts, the catalogue's choice) and the main window, loaded and showing the
// catalogue. What is left is the event loop.

class QApplication;
class frmMenu;

namespace zz {

// The main window, shown; nullptr when the program cannot go on.
frmMenu *startProgram(QApplication &app);
// What the program lets go of as it ends, once its event loop has returned
// (or its start failed): the catalogue's lock, and the lock file that stands
// for it where the file system keeps no locks.
void endProgramInOrder();

} // namespace zz
