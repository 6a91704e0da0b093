#pragma once
// Plugs the parts of the program into the main window and the lower layers
// at start-up: maintenance, the Options dialog, the scan window, and the
// hosts the store, maintenance and launching ask their questions of.

class frmMenu;

namespace zz {
void installProgramParts(frmMenu *mainWindow);
// The skin engine, which the main window needs while it loads.
void installSkins();
}
