// Zozivo starts in its start routine, not in a window: it prepares settings,
// texts and the catalogue choice, then hands over to the main window.
#include "platform/basError.h"
#include "services/MsgBoxService.h"
#include "shell/Backgrounds.h"
#include "shell/ProgramParts.h"
#include "shell/StartUp.h"
#include "shell/StoreHostImpl.h"
#include "shell/frmMenu.h"

#include <QtWidgets/QApplication>

void zzInitResources();

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zozivo"));
    QApplication::setOrganizationName(QStringLiteral("Zozivo"));
    QApplication::setApplicationVersion(zz::programVersion());
    QApplication::setQuitOnLastWindowClosed(true);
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
    start.menuStart = [&] { window->MenuStart(); };
    if (!basCommon::main(app.arguments(), start) || !window)
        return 1;
    return app.exec();
}
