/*
 * Implements the shell's interfaces for maintenance, the scan window, launching, properties,
 * report preview, export, skins and the views' pop-up menus by forwarding each call to the dialog
 * or subsystem that does the work, and installs them at start-up. Stateless adapters are
 * function-local statics made once. Adapters bound to the main window live in function-static
 * unique_ptrs that each installProgramParts call replaces, and they hold the window in a QPointer,
 * so a closed window reads as null rather than as a dangling pointer. The shared flags
 * lRefillBrowse1 and lRefillBrowse2 are set on several of these paths so that the views reload
 * their contents.
 */
#include "shell/ProgramParts.h"

#include "export/SearchExport.h"
#include "export/frmExport_Search.h"
#include "search/SearchResultsModel.h"
#include "search/basSearch.h"

#include "export/frmExport.h"
#include "export/report/frmPreviewOptions.h"
#include "maintenance/MaintenanceHost.h"
#include "maintenance/basBackup.h"
#include "platform/MsgBox.h"
#include "platform/ZError.h"
#include "platform/basError.h"
#include "properties/basIcons.h"
#include "properties/frmCategorySelect.h"
#include "properties/frmIconSelect.h"
#include "properties/frmProperties.h"
#include "scan/ScanServices.h"
#include "scan/frmAnimation.h"
#include "scan/frmChangeBaseCd.h"
#include "scan/frmScan.h"
#include "shellbase/basLaunch.h"
#include "shell/Backgrounds.h"
#include "shell/ExplorerViewPart.h"
#include "shell/ShellInterfaces.h"
#include "shell/StandardViewPart.h"
#include "shell/frmMenu.h"
#include "shell/frmOptions.h"
#include "shell/frmOptionsModel.h"
#include "shell/MenuTree.h"
#include "shell/ReadOnlyCommands.h"
#include "shellbase/PopupMenus.h"
#include "shellbase/ShellGlobals.h"
#include "skins/SkinEngine.h"
#include "skins/frmSkinSelect.h"
#include "store/StoreHost.h"
#include "store/classData.h"
#include "views/frmZipViewer.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtWidgets/QApplication>
#include <QtGui/QAction>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QMenu>

#include <utility>
#include <vector>

namespace zz {

namespace {

// Each call goes unchanged to the matching basBackup routine.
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

// The window that maintenance disables, re-enables and refills while it works, plus the busy
// cursor and event yielding it asks for.
class MaintenanceHost : public maint::IMaintenanceHost
{
public:
    explicit MaintenanceHost(frmMenu *w) : m_window(w) {}
    void setMainWindowEnabled(bool enabled) override
    {
        // The QPointer is null once the main window has been deleted, and every request is then
        // ignored.
        if (!m_window)
            return;
        // A window disabled loses its keyboard focus, and enabled again
        // gives it to its first button: it goes back where the user left it.
        if (!enabled && !m_focus)
            m_focus = m_window->focusWidget();
        m_window->setEnabled(enabled);
        // m_focus is cleared after each enable, so the next disable records afresh. A second
        // disable in a row keeps the first widget. A widget hidden or disabled in the meantime is
        // skipped, and Qt's own focus choice stands.
        if (enabled && m_focus) {
            if (m_focus->isVisible() && m_focus->isEnabled())
                m_focus->setFocus(Qt::OtherFocusReason);
            m_focus = nullptr;
        }
    }
    // Qt stacks override cursors, so each setBusy(true) needs a matching setBusy(false) to bring
    // the normal cursor back.
    void setBusy(bool busy) override
    {
        if (busy)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QGuiApplication::restoreOverrideCursor();
    }
    // The flags are set even with no window or no catalogue, so views built later still reload.
    // The active view is rebuilt now only when a catalogue path is set, after the search rows are
    // dropped.
    void refillViews() override
    {
        lRefillBrowse1 = true;
        lRefillBrowse2 = true;
        if (m_window && !CatalogPath.isEmpty()) {
            m_window->forgetSearchRows();
            m_window->RebuildActiveView();
        }
    }
    // Lets pending events, repaints among them, run during a long maintenance step.
    void yield() override { QCoreApplication::processEvents(); }

private:
    QPointer<frmMenu> m_window;
    QPointer<QWidget> m_focus; // where the focus was as the window was disabled
};

// The scan window as the main window follows it.
class ScanWindow : public shell::IScanWindow
{
public:
    // True while a scan runs with its animation shown, and also whenever the scan can be stopped,
    // even with the animation hidden.
    bool isVisible() override
    {
        return (lScanInProgress && frmAnimation::instance().isVisible()) || frmAnimation::scanStoppable();
    }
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
    // Does what unload does: the animation window is only hidden, and only during a scan.
    void hideMinimised() override
    {
        if (lScanInProgress)
            frmAnimation::instance().hide();
    }
    void stop() override
    {
        // A walk about to begin sees the Stop at once.
        if (lScanInProgress || frmAnimation::scanUnderWay())
            frmAnimation::instance().stopScan();
    }
    // Uses the same guard as stop, so a walk about to begin is abandoned too.
    void abandon() override
    {
        if (lScanInProgress || frmAnimation::scanUnderWay())
            frmAnimation::instance().abandonScan();
    }
};

// Opening a catalogued file asks the scan subsystem's drive chooser where
// the disc is now.
class LaunchHost : public ILaunchHost
{
public:
    // Returns whatever the drive chooser returns.
    QString AskNewCd(const QString &prompt, const QString &currentDrive) override
    {
        return frmChangeBaseCd::AskNewCd(prompt, currentDrive);
    }
    // A catalogued zip file shows its stored listing.
    void ShowZip(int32_t fileId) override { frmZipViewer::ShowZip(fileId, QApplication::activeWindow()); }
};

// Item properties, the category dialog and the icon library.
class Properties : public shell::IProperties
{
public:
    explicit Properties(frmMenu *w) : m_window(w) {}
    void ShowProperties(int16_t kind, int32_t id, bool &changed) override
    {
        // changed is always overwritten with the dialog's own result.
        changed = props::frmProperties::ShowProperties(kind, id, m_window);
    }
    bool ShowCategory() override { return props::frmCategorySelect::ShowCategory(m_window); }
    QString SelectIcon(const QString &currentKey, const QString &okCaption) override
    {
        return props::frmIconSelect::SelectIcon(currentKey, okCaption, m_window);
    }
    // An empty icon library throws a ZError instead of returning an empty key, so callers never
    // receive an empty key from here.
    QString firstIconKey() override
    {
        const QString key = props::iconLibrary().firstKey();
        if (key.isEmpty())
            throw ZError(35600, QStringLiteral("Index out of bounds"), QStringLiteral("ImageList"));
        return key;
    }

private:
    QPointer<frmMenu> m_window;
};

// The report options dialog, opened by the print-preview command.
class ReportPreview : public shell::IReportPreview
{
public:
    explicit ReportPreview(frmMenu *w) : m_window(w) {}
    void AskPreviewOptions(int32_t categoryId, int32_t cdId, int32_t dirId, const QString &dirName) override
    {
        // The dialog lives on the stack and is destroyed when AskPreviewOptions returns. Its
        // parent is null if the main window has gone.
        report::frmPreviewOptions dialog(m_window);
        dialog.AskPreviewOptions(categoryId, cdId, dirId, dirName);
    }

private:
    QPointer<frmMenu> m_window;
};

// The export dialog, opened over the main window.
class Exporter : public shell::IExport
{
public:
    explicit Exporter(frmMenu *w) : m_window(w) {}
    void ShowExport(int32_t categoryId, int32_t cdId) override
    {
        frmExport::ShowExport(categoryId, cdId, m_window);
    }
    // The search window's rows in their shown order, as an export writes
    // them, with the last search's parameters.
    bool ShowSearchExport(const QAbstractItemModel *results) override
    {
        // A null model returns false, and SearchHost::showSearchExport then falls back to the base
        // class's handling.
        if (!results)
            return false;
        exp::SearchExportData data;
        const ::SearchParameters &p = basSearch::parameters();
        data.parameters.searchText = p.SearchFor;
        data.parameters.caseSensitive = p.CaseSensitive;
        data.parameters.comments = p.SearchNotes;
        data.parameters.extra = p.SearchExtra;
        data.parameters.cdNames = p.SearchNames;
        data.parameters.pathNames = p.SearchPaths;
        // Each cell is read through WrittenTextRole, and the braces fill the row's fields in
        // column order: name, CD, path, date, size, attributes, notes.
        data.rows.reserve(size_t(results->rowCount()));
        for (int r = 0; r < results->rowCount(); ++r) {
            auto text = [&](int c) { return results->index(r, c).data(search::WrittenTextRole).toString(); };
            data.rows.push_back({text(search::ColFileName), text(search::ColCdName), text(search::ColPath),
                                 text(search::ColDate), text(search::ColSize), text(search::ColAttributes),
                                 text(search::ColNotes)});
        }
        // The export dialog is parented to whichever window is active, which may be the search
        // window, not to m_window.
        frmExport_Search::ShowExport(std::move(data), QApplication::activeWindow());
        return true;
    }

private:
    QPointer<frmMenu> m_window;
};

class Skins : public shell::ISkins
{
public:
    // Each call goes to the skin engine singleton, except SelectSkin, which opens the skin chooser
    // dialog.
    bool LoadSkin(const QString &name) override { return skin::SkinEngine::instance().LoadSkin(name); }
    bool SelectSkin(QString &name, bool &enabled) override { return frmSkinSelect::SelectSkin(name, enabled); }
    void attach(QWidget *window) override { skin::SkinEngine::instance().attach(window); }
    void detach(QWidget *window) override { skin::SkinEngine::instance().detach(window); }
    QImage backgroundPicture() override { return skin::SkinEngine::instance().backgroundPicture(); }
};

// The hidden pop-up menus of the main window, for the views.
class PopupMenus : public IPopupMenus
{
public:
    explicit PopupMenus(frmMenu *w) : m_window(w) {}
    // Unknown menu names and a missing window return without showing anything.
    void popupMenu(const QString &menuName, const QPoint &globalPos) override
    {
        if (!m_window)
            return;
        QMenu *m = m_window->menus().menu(menuName);
        // A menu already open is not opened again inside itself: its first
        // loop would be left waiting with nothing to end it, the program's
        // end too.
        if (!m || m->isVisible())
            return;
        // A read-only catalogue offers no changes; the views' own settings
        // of the items return afterwards.
        std::vector<std::pair<QAction *, bool>> held;
        // held records only the items this call disables, together with their earlier state. Items
        // the read-only rule allows are left exactly as the views set them.
        for (QAction *a : m->actions())
            if (!shell::allowedNow(a->objectName())) {
                held.emplace_back(a, a->isEnabled());
                a->setEnabled(false);
            }
        // exec blocks until the menu closes, so the restore below runs only after the user has
        // chosen or dismissed the menu.
        m->exec(globalPos);
        for (auto &[a, enabled] : held)
            a->setEnabled(enabled);
    }
    // Unknown item names are ignored here and in the two setters that follow.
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
    // A missing item, or a missing window, reads as unchecked.
    bool itemChecked(const QString &itemName) const override
    {
        const QAction *a = action(itemName);
        return a && a->isChecked();
    }

private:
    // Resolves a name through frmMenu::item while the window exists, and gives null afterwards.
    QAction *action(const QString &name) const { return m_window ? m_window->item(name) : nullptr; }
    QPointer<frmMenu> m_window;
};

} // namespace

// Example: a scan that adds nothing returns 0 and leaves the refill flags alone. A returned id of
// 17 sets both flags, so the views reload when they are next built or filled.
int32_t addMediumWithoutView(bool noScan, const QString &folder)
{
    const int32_t id = noScan ? frmScan::ScanCdNoScan(0, 0) : scan::AddMediumWithScan(0, 0, folder);
    if (id > 0) {
        lRefillBrowse1 = true;
        lRefillBrowse2 = true;
    }
    return id;
}

// The Skins object is made once. Each call publishes it to the subsystems again and asks the
// engine to watch dialogs again.
void installSkins()
{
    static Skins skins;
    shell::subsystems().skins = &skins;
    skin::SkinEngine::instance().watchDialogs();
}

void refillViewIcons(frmMenu *mainWindow)
{
    // Nothing is done without a window or with no catalogue open.
    if (!mainWindow || CatalogPath.isEmpty())
        return;
    // Each view on its own: a failure in one leaves the other's icons right.
    if (shell::IExplorerView *v = mainWindow->explorerView())
        basError::trap("frmBrowse2.RefillIcons", LogOnly, {}, [&] { v->RefillIcons(); });
    if (shell::IStandardView *v = mainWindow->standardView())
        basError::trap("frmBrowseCD.RefillIcons", LogOnly, {}, [&] { v->RefillIcons(); });
}

// Registers launching, the property hooks, maintenance, the pop-up menus and the search window,
// then fills the subsystem table. The window-bound adapters are rebuilt on each call, while the
// stateless ones keep their first instance.
void installProgramParts(frmMenu *mainWindow)
{
    static LaunchHost launchHost;
    setLaunchHost(&launchHost);
    static std::unique_ptr<Properties> properties;
    // Assigning a new object destroys the one from the previous call.
    properties = std::make_unique<Properties>(mainWindow);
    QPointer<frmMenu> window(mainWindow);
    // Moved categories show in the views at once.
    auto refill = [window] {
        lRefillBrowse1 = true;
        lRefillBrowse2 = true;
        if (window && !CatalogPath.isEmpty())
            window->RefillActiveView();
    };
    // Removed icons only change icons: the views keep what is open and selected.
    props::frmIconSelect::setIconsRemovedHook([window] { refillViewIcons(window); });
    props::frmCategorySelect::setCategoriesChangedHook(refill);
    static Maintenance maintenance;
    static ScanWindow scanWindow;
    static std::unique_ptr<MaintenanceHost> host;
    host = std::make_unique<MaintenanceHost>(mainWindow);
    static std::unique_ptr<PopupMenus> popups;
    popups = std::make_unique<PopupMenus>(mainWindow);
    // The pop-up menus and the maintenance host are registered before wireSubsystems runs.
    setPopupMenus(popups.get());
    maint::setHost(host.get());

    wireSubsystems();
    // "View Existing" of the scan dialog shows the medium in the chosen view.
    scan::setShowExistingMedium([window = QPointer<frmMenu>(mainWindow)](int32_t cdId) {
        if (!window)
            return;
        // The explorer view needs the medium's category, which is looked up from the store.
        if (window->isExplorerChosen()) {
            int32_t categoryId = 0;
            {
                // This scoped block destroys the classData before any view is touched.
                classData data;
                categoryId = data.GetCdGoto(cdId).GetCdCategory();
            }
            if (shell::IExplorerView *v = window->explorerView())
                v->HighlightTreeNode(categoryId, cdId, 0, 0);
        } else if (shell::IStandardView *v = window->standardView()) {
            // The standard view is addressed by medium alone, with no category.
            v->HighlightTreeNode(cdId, 0, 0);
        }
    });
    auto &parts = shell::subsystems();
    parts.maintenance = &maintenance;
    parts.properties = properties.get();
    parts.scanWindow = &scanWindow;
    installSearchWindow();
    // The factory defers creating the explorer view until the shell asks for one, with the given
    // main widget.
    parts.makeExplorerView = [](QWidget *main) { return makeExplorerView(main); };
    static std::unique_ptr<Exporter> exporter;
    exporter = std::make_unique<Exporter>(mainWindow);
    parts.exporter = exporter.get();
    static std::unique_ptr<ReportPreview> reportPreview;
    reportPreview = std::make_unique<ReportPreview>(mainWindow);
    parts.reportPreview = reportPreview.get();
    // The Options dialog's result is handed back as an int32_t.
    parts.showOptions = [](QWidget *parent) { return static_cast<int32_t>(frmOptions::ShowOptions(parent)); };
    // Background images are read from resources by their number.
    setBackgroundImageSource([](int16_t n) { return basCommon::GetBackgroundImageFromResource(n); });
    // The standard view is installed last, after every subsystem slot above is filled.
    installStandardView();
}

} // namespace zz
