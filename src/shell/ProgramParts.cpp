#include "shell/ProgramParts.h"

#include "maintenance/MaintenanceHost.h"
#include "maintenance/basBackup.h"
#include "scan/frmAnimation.h"
#include "shell/Backgrounds.h"
#include "shell/ShellInterfaces.h"
#include "shell/StandardViewPart.h"
#include "shell/frmMenu.h"
#include "shell/frmOptions.h"
#include "shell/frmOptionsModel.h"
#include "shellbase/ShellGlobals.h"
#include "store/StoreHost.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QGuiApplication>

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

} // namespace

void installProgramParts(frmMenu *mainWindow)
{
    static Maintenance maintenance;
    static ScanWindow scanWindow;
    static std::unique_ptr<MaintenanceHost> host;
    host = std::make_unique<MaintenanceHost>(mainWindow);
    maint::setHost(host.get());

    auto &parts = shell::subsystems();
    parts.maintenance = &maintenance;
    parts.scanWindow = &scanWindow;
    parts.showOptions = [](QWidget *parent) { return static_cast<int32_t>(frmOptions::ShowOptions(parent)); };
    setBackgroundImageSource([](int16_t n) { return basCommon::GetBackgroundImageFromResource(n); });
    installStandardView();
}

} // namespace zz
