/*
 * Adapts the frmBrowseCD window to IStandardView so the main window can drive it through the
 * registry. installStandardView plugs a factory into subsystems(). Each view that factory makes
 * creates and deletes its own frmBrowseCD, gives the form's logic the properties hook and passes
 * the main window's commands on to that logic or form. Before each add or rescan the view copies
 * standardViewScanHook into the logic's scanMedium hook, so a dialog that replaced the hook is
 * used from the next command on. Until a dialog does, scanChosenFolder asks for a folder and scans
 * it with fixed choices.
 */
#include "shell/StandardViewPart.h"

#include "scan/frmAnimation.h"
#include "services/FolderBrowser.h"
#include "shell/ShellInterfaces.h"
#include "shell/frmMenu.h"
#include "shellbase/basLaunch.h"
#include "views/basCommonViews.h"
#include "views/frmBrowseCD.h"
#include "views/frmZipViewer.h"

#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMdiSubWindow>

namespace zz {

namespace {

// Looks the properties subsystem up at each call; when none is plugged nothing is shown and
// changed keeps the value the caller gave it.
void showProperties(int16_t kind, int32_t id, bool &changed)
{
    if (auto *p = shell::subsystems().properties)
        p->ShowProperties(kind, id, changed);
}

class StandardView : public shell::IStandardView
{
public:
    explicit StandardView(QWidget *mainWindow) : m_window(new frmBrowseCD)
    {
        // Properties opened from the view go through the registry, so they follow whichever
        // subsystem is plugged when the user asks.
        m_window->logic().hooks.showProperties = showProperties;
        // Each activation of the view's document window (Form_Activate).
        if (auto *menu = qobject_cast<frmMenu *>(mainWindow)) {
            // The form is also the connection's context object, so Qt drops the connection once
            // the form is deleted.
            frmBrowseCD *form = m_window;
            QObject::connect(menu->mdiArea(), &QMdiArea::subWindowActivated, form, [form](QMdiSubWindow *w) {
                // Only this view's own subwindow counts; w is null when the area is left with no
                // active subwindow.
                if (w && w->widget() == form)
                    form->Form_Activate();
            });
        }
    }
    // The view owns the form; when it was already deleted elsewhere the QPointer is null and the
    // delete does nothing.
    ~StandardView() override { delete m_window.data(); }
    bool HighlightTreeNode(int32_t cdId, int32_t dirId, int32_t fileId) override
    {
        // False once the form is gone, the same answer the interface's default gives while items
        // cannot be located.
        if (!m_window)
            return false;
        m_window->HighlightTreeNode(cdId, dirId, fileId);
        return true;
    }

    QWidget *window() override { return m_window; }
    void RefillListCds(int32_t cdId, bool) override { m_window->logic().RefillListCds(cdId); }
    std::function<bool()> keepChosen() override { return m_window->logic().keepChosen(); }
    void Rebuild(bool recordsMoved) override
    {
        m_window->logic().Rebuild(recordsMoved ? views::Records::Moved : views::Records::Kept);
    }
    void SaveSettings() override { m_window->SaveSettings(); }
    int32_t MainMenu_CdAdd(bool noScan, const QString &folder) override
    {
        // Read again on each add, so a hook replaced after this view was made still takes effect.
        m_window->logic().hooks.scanMedium = standardViewScanHook();
        return m_window->logic().MainMenu_CdAdd(noScan, folder);
    }
    void MainMenu_CdDelete() override { m_window->logic().MainMenu_CdDelete(); }
    void MainMenu_CdRescan() override
    {
        // Refreshed for the same reason as in MainMenu_CdAdd.
        m_window->logic().hooks.scanMedium = standardViewScanHook();
        m_window->logic().MainMenu_CdRescan();
    }
    void PropertiesMainMenu() override { m_window->logic().PropertiesMainMenu(); }
    void ResetFonts() override { m_window->ResetFonts(); }
    void RestoreDefaults() override { m_window->RestoreDefaults(); }
    void RefillBackgrounds(bool) override { m_window->RefillBackgrounds(); }
    void RefillIcons() override { m_window->RefillIcons(); }
    void ClearDisplay() override { m_window->logic().ClearDisplay(); }
    void PropertiesListItem() override { m_window->logic().PropertiesListItem(); }
    void PropertiesTreeItem() override { m_window->logic().PropertiesTreeItem(); }
    void TreeView1_DblClick() override { m_window->logic().TreeView1_DblClick(); }
    std::optional<shell::ViewNode> selectedCd() override
    {
        auto &l = m_window->logic();
        const int row = l.selectedRow();
        // A negative row means no medium is selected in the list.
        if (row < 0)
            return std::nullopt;
        return shell::ViewNode{l.list().rowKey(row), l.list().row(row).text, l.list().row(row).tag};
    }
    std::optional<shell::ViewNode> selectedTreeNode(int32_t &index) override
    {
        const views::TreeNode *n = m_window->logic().tree().selectedItem();
        if (!n)
            return std::nullopt;
        // index is written only when a node is selected; otherwise the caller's value stays.
        index = n->index;
        return shell::ViewNode{n->key, n->text, n->tag};
    }

private:
    // A QPointer, so a form destroyed elsewhere reads as null rather than as a stale address.
    QPointer<frmBrowseCD> m_window;
};


// Without the scan dialog: a folder and the scan's default choices.
int32_t scanChosenFolder(int32_t cdId, int32_t categoryId, bool noScan, const QString &given)
{
    // The given folder is the picker's starting point; an empty answer ends the add with 0.
    const QString folder = basFolderBrowser::folderPicker()->pickFolder(
        QApplication::activeWindow(), QStringLiteral("Add CD or Directory"), given);
    // With noScan a folder is still asked for, but nothing is scanned and the answer is 0.
    if (folder.isEmpty() || noScan)
        return 0;
    scan::ScanOptions o;
    o.nCdId = cdId;
    o.strPath = folder;
    // The label is the folder's last name; when fileName is empty, as for "/media/disc/", the
    // whole path "/media/disc/" is the label.
    o.strLabel = QFileInfo(folder).fileName().isEmpty() ? folder : QFileInfo(folder).fileName();
    o.nCategoryId = categoryId;
    o.strFileInclude = QStringLiteral("*.*;");
    o.lScanZip = true;
    o.lScanMp3 = true;
    o.cdType = 3;
    // The single scan window takes the options before ScanCd runs; ScanCd's result is the id
    // returned.
    frmAnimation::instance().SetVars(o);
    return frmAnimation::instance().ScanCd();
}

} // namespace

std::function<int32_t(int32_t, int32_t, bool, const QString &)> &standardViewScanHook()
{
    // One hook for the whole program, starting as scanChosenFolder; a caller replaces it by
    // assigning through the returned reference.
    static std::function<int32_t(int32_t, int32_t, bool, const QString &)> hook = scanChosenFolder;
    return hook;
}

void installStandardView()
{
    // The zip viewer's properties command uses the same registry lookup as the view.
    frmZipViewer::propertiesHook() = showProperties;
    // Each call builds a new view with a new form; the main window owns the result.
    shell::subsystems().makeStandardView = [](QWidget *mainWindow) -> std::unique_ptr<shell::IStandardView> {
        return std::make_unique<StandardView>(mainWindow);
    };
}

} // namespace zz
