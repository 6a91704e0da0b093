#include "shell/ProgramParts.h"

#include "maintenance/MaintenanceHost.h"
#include "maintenance/basBackup.h"
#include "scan/frmAnimation.h"
#include "shell/Backgrounds.h"
#include "shell/ExplorerViewPart.h"
#include "shell/ShellInterfaces.h"
#include "shell/frmMenu.h"
#include "shell/frmOptions.h"
#include "shell/frmOptionsModel.h"
#include "shell/MenuTree.h"
#include "shellbase/PopupMenus.h"
#include "shellbase/ShellGlobals.h"
#include "store/StoreHost.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QAction>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QMenu>

namespace zz {

namespace {

class Maintenance : public shell::IMaintenance
{
public:
    bool UpgradeDataFiles(bool ask) override { return basBackup::UpgradeDataFiles(ask); }
    bool VerifyDataIntegrity() override { return basBackup::VerifyDataIntegrity(); }
    void CompactDataFiles() override { basBackup::CompactDataFiles(); }
    void BackupDataFiles() override { basBackup::BackupDataFiles(); }
    QString SaveAsDataFiles() override { return basBackup::SaveAsDataFiles(); }
    bool MergeExistingCatalog() override { return basBackup::MergeExistingCatalog(); }
};

class MaintenanceHost : public maint::IMaintenanceHost
{
public:
    explicit MaintenanceHost(frmMenu *w) : m_window(w) {}
    void setMainWindowEnabled(bool enabled) override
    {
        if (m_window)
            m_window->setEnabled(enabled);
    }
    void setBusy(bool busy) override
    {
        if (busy)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QGuiApplication::restoreOverrideCursor();
    }
    void refillViews() override
    {
        lRefillBrowse1 = true;
        lRefillBrowse2 = true;
        if (m_window && !CatalogPath.isEmpty())
            m_window->RefillActiveView();
    }
    void yield() override { QCoreApplication::processEvents(); }

private:
    QPointer<frmMenu> m_window;
};

// The scan window as the main window follows it.
class ScanWindow : public shell::IScanWindow
{
public:
    bool isVisible() override { return lScanInProgress && frmAnimation::instance().isVisible(); }
    void unload() override
    {
        if (lScanInProgress)
            frmAnimation::instance().hide();
    }
    void showNormal() override
    {
        if (lScanInProgress)
            frmAnimation::instance().showNormal();
    }
    void hideMinimised() override
    {
        if (lScanInProgress)
            frmAnimation::instance().hide();
    }
};

// The hidden pop-up menus of the main window, for the views.
class PopupMenus : public IPopupMenus
{
public:
    explicit PopupMenus(frmMenu *w) : m_window(w) {}
    void popupMenu(const QString &menuName, const QPoint &globalPos) override
    {
        if (m_window)
            if (QMenu *m = m_window->menus().menu(menuName))
                m->exec(globalPos);
    }
    void setItemVisible(const QString &itemName, bool visible) override
    {
        if (QAction *a = action(itemName))
            a->setVisible(visible);
    }
    void setItemEnabled(const QString &itemName, bool enabled) override
    {
        if (QAction *a = action(itemName))
            a->setEnabled(enabled);
    }
    void setItemChecked(const QString &itemName, bool checked) override
    {
        if (QAction *a = action(itemName))
            a->setChecked(checked);
    }
    bool itemChecked(const QString &itemName) const override
    {
        const QAction *a = action(itemName);
        return a && a->isChecked();
    }

private:
    QAction *action(const QString &name) const { return m_window ? m_window->item(name) : nullptr; }
    QPointer<frmMenu> m_window;
};

} // namespace

void installProgramParts(frmMenu *mainWindow)
{
    static Maintenance maintenance;
    static ScanWindow scanWindow;
    static std::unique_ptr<MaintenanceHost> host;
    host = std::make_unique<MaintenanceHost>(mainWindow);
    static std::unique_ptr<PopupMenus> popups;
    popups = std::make_unique<PopupMenus>(mainWindow);
    setPopupMenus(popups.get());
    maint::setHost(host.get());

    auto &parts = shell::subsystems();
    parts.maintenance = &maintenance;
    parts.scanWindow = &scanWindow;
    parts.makeExplorerView = [](QWidget *main) { return makeExplorerView(main); };
    parts.showOptions = [](QWidget *parent) { return static_cast<int32_t>(frmOptions::ShowOptions(parent)); };
    setBackgroundImageSource([](int16_t n) { return basCommon::GetBackgroundImageFromResource(n); });
}

} // namespace zz
