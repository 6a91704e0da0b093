/*
 * Adapts a frmBrowse2 form to the shell::IExplorerView interface that the main window drives. The
 * part creates and owns the form, and passes nearly every call straight to the form, its logic()
 * or its commands(). When the main window is a frmMenu, the constructor also ties the form to that
 * window: the form can read the View menu's list mode, and it runs Form_Activate whenever its MDI
 * sub-window becomes active.
 */
#include "shell/ExplorerViewPart.h"

#include "platform/NodeKeys.h"
#include "shell/frmMenu.h"
#include "views/basCommonViews.h"
#include "views/ExplorerCommands.h"
#include "views/frmBrowse2.h"

#include <QtCore/QPointer>
#include <QtGui/QAction>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMdiSubWindow>

namespace zz {

namespace {

class ExplorerViewPart : public shell::IExplorerView
{
public:
    explicit ExplorerViewPart(QWidget *mainWindow) : m_form(new frmBrowse2)
    {
        // With any other kind of main window, the form gets neither the menu hook nor the
        // activation calls.
        if (auto *menu = qobject_cast<frmMenu *>(mainWindow)) {
            // Held as a QPointer so that, once the main window is destroyed, the lambda sees null
            // and stops instead of reading it.
            QPointer<frmMenu> main(menu);
            // The first ticked list mode of the View menu.
            m_form->viewModeFromMenu = [main]() -> int {
                const char *const items[] = {"mnuViewLargeIcons", "mnuViewSmallIcons", "mnuViewList",
                                             "mnuViewDetails"};
                // Gives 0 for large icons, 1 for small icons, 2 for list and 3 for details, taking
                // the first ticked one. With only "mnuViewDetails" checked, as the menu table
                // starts, the result is 3.
                for (int i = 0; main && i < 4; ++i)
                    if (QAction *a = main->item(QString::fromLatin1(items[i])); a && a->isChecked())
                        return i;
                // Reached when no mode is ticked, an item is missing, or the main window is gone.
                return -1;
            };
            frmBrowse2 *form = m_form;
            // The form is the connection's context object, so the connection ends with the form.
            // Activations of other sub-windows, or of none (w null), are ignored.
            QObject::connect(menu->mdiArea(), &QMdiArea::subWindowActivated, form, [form](QMdiSubWindow *w) {
                if (w && w->widget() == form)
                    form->Form_Activate();
            });
        }
    }
    // If the form was already destroyed elsewhere, the QPointer reads null and the delete does
    // nothing.
    ~ExplorerViewPart() override { delete m_form.data(); }

    QWidget *window() override { return m_form; }
    // The bool is dropped; the form always gets 0 as its second argument.
    void RefillListCds(int32_t cdId, bool) override { m_form->RefillListCds(cdId, 0); }
    void Rebuild(bool recordsMoved) override
    {
        m_form->logic().Rebuild(recordsMoved ? views::Records::Moved : views::Records::Kept);
    }
    void SaveSettings() override { m_form->SaveSettings(); }
    std::function<bool()> keepChosen() override { return m_form->commands().keepChosen(); }
    // The commands on the view's items come with the explorer's commands.
    int32_t MainMenu_CdAdd(bool noScan, const QString &folder) override
    {
        return m_form->MainMenu_CdAdd(noScan, folder);
    }
    void MainMenu_CdDelete() override { m_form->MainMenu_CdDelete(); }
    void MainMenu_CdRescan() override { m_form->MainMenu_CdRescan(); }
    void PropertiesMainMenu() override { m_form->PropertiesMainMenu(); }
    void ResetFonts() override { m_form->ResetFonts(); }
    void RestoreDefaults() override { m_form->RestoreDefaults(); }
    void RefillBackgrounds(bool) override { m_form->RefillBackgrounds(); }
    void RefillIcons() override { m_form->RefillIcons(); }
    void SwitchListViewModes() override { m_form->SwitchListViewModes(); }
    bool HighlightTreeNode(int32_t catId, int32_t cdId, int32_t dirId, int32_t fileId) override
    {
        m_form->HighlightTreeNode(catId, cdId, dirId, fileId);
        // Always true, whatever the form did with the ids.
        return true;
    }
    void popMenuTreeLaunch() override { m_form->popMenuTreeLaunch(); }
    void popMenuTreeAdd() override { m_form->popMenuTreeAdd(); }
    void popMenuTreeDelete() override { m_form->popMenuTreeDelete(); }
    void popMenuTreeRename() override { m_form->popMenuTreeRename(); }
    void popMenuTreeProperties() override { m_form->popMenuTreeProperties(); }
    void popMenuListLaunch() override { m_form->popMenuListLaunch(); }
    void popMenuListDelete() override { m_form->popMenuListDelete(); }
    void popMenuListRename() override { m_form->popMenuListRename(); }
    void popMenuListProperties() override { m_form->popMenuListProperties(); }
    int32_t ListFocused() override { return m_form->ListFocused(); }

    std::optional<shell::ViewNode> selectedListRow() override
    {
        const int row = m_form->selectedRow();
        if (row < 0)
            return std::nullopt;
        const views::ListControl &l = m_form->logic().list();
        return shell::ViewNode{l.rowKey(row), l.row(row).text, l.row(row).tag};
    }

    std::vector<shell::ViewNode> selectedTreeChain() override
    {
        std::vector<shell::ViewNode> chain;
        views::TreeControl &t = m_form->logic().tree();
        // Walks upward from the selected node, so chain[0] is the selection and the last entry is
        // its top-level ancestor. The invisible root is left out, and with no selection the chain
        // is empty.
        for (views::TreeNode *n = m_form->selectedNode(); n && n != t.invisibleRoot(); n = n->parent)
            chain.push_back({n->key, n->text, n->tag});
        return chain;
    }

    void setRootNode(const QString &text, const QString &iconKey) override
    {
        views::TreeControl &t = m_form->logic().tree();
        // An empty tree has no first node, and the call then changes nothing.
        if (views::TreeNode *root = t.firstNode()) {
            t.setText(root, text);
            t.setImage(root, iconKey);
        }
    }

private:
    QPointer<frmBrowse2> m_form;
};

} // namespace

std::unique_ptr<shell::IExplorerView> makeExplorerView(QWidget *mainWindow)
{
    return std::make_unique<ExplorerViewPart>(mainWindow);
}

} // namespace zz
