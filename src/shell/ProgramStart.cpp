#include "shell/ProgramStart.h"

#include "platform/ProgramEnd.h"
#include "platform/basError.h"
#include "properties/basIcons.h"
#include "services/MsgBoxService.h"
#include "services/TitleBarIcons.h"
#include "shell/Backgrounds.h"
#include "shell/EndSignals.h"
#include "shell/ProgramParts.h"
#include "shell/StartUp.h"
#include "shell/StoreHostImpl.h"
#include "shell/frmMenu.h"
#include "shellbase/CatalogueHold.h"
#include "shellbase/ShellGlobals.h"
#include "store/StoreHost.h"

#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>

#include <memory>

void zzInitResources();

namespace zz {

namespace {

// A signal asked the program to end: through its window's close once there
// is one. Before, the box the start shows answers as its Cancel, and the
// start ends at its next step (it asks programEnding); should the window
// come all the same, it closes then.
void endOnSignal()
{
    setProgramEnding();
    if (frmMenu *window = frmMenu::instance()) {
        window->endInOrder();
        return;
    }
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    else if (QWidget *dialog = QApplication::activeModalWidget())
        dialog->close();
    QTimer::singleShot(100, qApp, endOnSignal);
}

// The display went: what runs stops now and the catalogue is let go, as at
// File > Exit, before Qt ends the program.
void endAtDisplaysEnd()
{
    if (frmMenu *window = frmMenu::instance())
        window->endWithoutDisplay();
    releaseCatalogue();
}

} // namespace

frmMenu *startProgram(QApplication &app)
{
    QApplication::setApplicationName(QStringLiteral("Zozivo"));
    QApplication::setOrganizationName(QStringLiteral("Zozivo"));
    QApplication::setApplicationVersion(programVersion());
    QApplication::setQuitOnLastWindowClosed(true);
    services::installReadableTitleBarIcons();
    zzInitResources();

    installQtMsgBoxService();
    installStoreHost();
    installCatalogueTexts();
    installShellSettingsHost();
    // Before the catalogue is held: a logout or a closed terminal ends the
    // program through its window's close from now on.
    installEndSignals(endOnSignal);
    installDisplayEnd(endAtDisplaysEnd);

    frmMenu *window = nullptr;
    basCommon::MainWindowStart start;
    start.createMainWindow = [&](bool explorerView) {
        installSkins();
        window = new frmMenu;
        window->setAttribute(Qt::WA_DeleteOnClose);
        installProgramParts(window);
        window->item(QStringLiteral("mnuViewExplorer"))->setChecked(explorerView);
        window->item(QStringLiteral("mnuViewPanels"))->setChecked(!explorerView);
    };
    start.prepareIcons = [] { props::installIconLibrary(); };
    start.menuStart = [&](const QString &folder) {
        window->MenuStart();
        // The file manager's folder command: catalogue that folder once the
        // main window is up.
        // That scan is under way from now on: an end or a close meanwhile
        // waits for it.
        if (!folder.isEmpty() && !CatalogPath.isEmpty())
            QTimer::singleShot(0, window,
                               [w = window, folder, underWay = std::make_shared<CommandUnderWay>()]() mutable {
                                   // Handed on to the command itself, with no event between.
                                   underWay.reset();
                                   w->addMedium(false, folder);
                               });
    };
    if (!basCommon::main(app.arguments(), start))
        return nullptr;
    return window;
}

void endProgramInOrder()
{
    // A window still there (the event loop ended without its close) closes
    // now, so that its views and the catalogue's objects in them go; then
    // the hold is the last that keeps the catalogue.
    if (frmMenu *window = frmMenu::instance())
        window->closeWithoutQuestions();
    releaseCatalogue();
}

} // namespace zz
