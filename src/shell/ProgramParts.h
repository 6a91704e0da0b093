#pragma once
// Plugs the parts of the program into the main window and the lower layers
// at start-up: maintenance, the Options dialog, the scan window, and the
// hosts the store, maintenance and launching ask their questions of.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>

class frmMenu;

namespace zz {
void installProgramParts(frmMenu *mainWindow);
// After icons left the icon library: both views' rows and nodes take the
// icons their records have now.
void refillViewIcons(frmMenu *mainWindow);
// Joins the parts that meet only through the shell (SubsystemWiring.cpp).
void wireSubsystems();

// Adds a medium while no browsing view is there to do it (frmMenu::addMedium
// otherwise goes through the view): the scan dialog (opened on folder when
// one is given) and the scan, or with noScan the medium without a scan. The
// new medium's id, 0 when none was added.
int32_t addMediumWithoutView(bool noScan, const QString &folder);

// The search window's factory (SearchWindowParts.cpp).
void installSearchWindow();

// The skin engine, which the main window needs while it loads.
void installSkins();
}
