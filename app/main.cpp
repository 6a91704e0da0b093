// Zozivo starts in its start routine, not in a window: it prepares settings,
// texts and the catalogue choice, then hands over to the main window.
#include "platform/basError.h"
#include "properties/basIcons.h"
#include "services/MsgBoxService.h"
#include "services/TitleBarIcons.h"
#include "shell/Backgrounds.h"
#include "shell/ProgramParts.h"
#include "shell/StartUp.h"
#include "shell/StoreHostImpl.h"
#include "shell/frmMenu.h"

#include "store/StoreHost.h"

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

void zzInitResources();

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zozivo"));
    QApplication::setOrganizationName(QStringLiteral("Zozivo"));
    QApplication::setApplicationVersion(zz::programVersion());
    QApplication::setQuitOnLastWindowClosed(true);
    zz::services::installReadableTitleBarIcons();
    zzInitResources();

    zz::installQtMsgBoxService();
    zz::installStoreHost();
    zz::installShellSettingsHost();

    frmMenu *window = nullptr;
    basCommon::MainWindowStart start;
    start.createMainWindow = [&](bool explorerView) {
        zz::installSkins();
        window = new frmMenu;
        window->setAttribute(Qt::WA_DeleteOnClose);
        zz::installProgramParts(window);
        window->item(QStringLiteral("mnuViewExplorer"))->setChecked(explorerView);
        window->item(QStringLiteral("mnuViewPanels"))->setChecked(!explorerView);
    };
    start.prepareIcons = [] { zz::props::installIconLibrary(); };
    start.menuStart = [&] {
        window->MenuStart();
        // The file manager's folder command: catalogue that folder once the
        // main window is up.
        const QString folder = zz::scanFolderOfCommandLine(app.arguments());
        if (!folder.isEmpty() && !zz::CatalogPath.isEmpty())
            QTimer::singleShot(0, window, [w = window, folder] { zz::addMediumFromMainWindow(w, false, folder); });
    };
    if (!basCommon::main(app.arguments(), start) || !window)
        return 1;
    return app.exec();
}
