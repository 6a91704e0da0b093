#pragma once
// The explorer view: a document window of the main window with the
// catalogue's tree on the left and the selected node's contents on the
// right. The work is done by ExplorerLogic; this window shows its tree and
// list, forwards clicks, expansions and focus, and keeps the split and the
// list's columns in the settings ("browse2_split", "Browse2_colN_...").

#include "views/ExplorerLogic.h"

#include <QtWidgets/QWidget>

#include <functional>
#include <memory>

class QListView;
class QStackedWidget;
class QTreeView;
class SplitPanel;
class cTreeView;

namespace zz::views {

class ExplorerCommands;

// The contents list in its four display modes over one model and one
// selection: 0 large icons, 1 small icons, 2 list, 3 details.
class ListView : public QWidget
{
    Q_OBJECT
public:
    explicit ListView(ListControl &model, QWidget *parent = nullptr);
    int View() const { return m_mode; }
    void setView(int mode);
    QTreeView *details() const { return m_details; }
    QListView *icons() const { return m_icons; }
    QWidget *current() const;
    int selectedRow() const;
    void selectRow(int row);

private:
    QStackedWidget *m_stack;
    QTreeView *m_details;
    QListView *m_icons;
    int m_mode = 3;
};

} // namespace zz::views

class frmBrowse2 : public QWidget
{
    Q_OBJECT
public:
    explicit frmBrowse2(QWidget *parent = nullptr);
    ~frmBrowse2() override;

    zz::views::ExplorerLogic &logic() { return *m_logic; }
    // The view's commands (frmBrowse2Commands.cpp).
    zz::views::ExplorerCommands &commands() { return *m_commands; }
    int32_t MainMenu_CdAdd(bool noScan, const QString &folder = QString());
    void MainMenu_CdDelete();
    void MainMenu_CdRescan();
    void PropertiesMainMenu();
    void popMenuTreeLaunch();
    void popMenuTreeAdd();
    void popMenuTreeDelete();
    void popMenuTreeRename();
    void popMenuTreeProperties();
    void popMenuListLaunch();
    void popMenuListDelete();
    void popMenuListRename();
    void popMenuListProperties();
    QTreeView *TreeView1() const { return m_tree; }
    zz::views::ListView *ListView1() const { return m_list; }
    SplitPanel *SplitPanel1() const { return m_split; }

    // The first ticked list mode (0 to 3) of the main window's View menu,
    // -1 when none is ticked. Empty: asked of the main window's menus.
    std::function<int()> viewModeFromMenu;

    void Form_Activate();
    void RefillListCds(int32_t cdId, int32_t nodeIndex);
    int32_t AddCdToTree(int32_t cdId);
    void HighlightTreeNode(int32_t catId, int32_t cdId, int32_t dirId, int32_t fileId);
    void SwitchListViewModes();
    void SaveSettings();
    void RestoreSettings();
    void RestoreDefaults();
    void ResetFonts();
    void RefillBackgrounds();
    void RefillIcons();
    void StartFocus();
    int32_t ListFocused() const { return m_logic->ListFocused; }

    // The selected list row (-1 for none) and tree node.
    int selectedRow() const { return m_list->selectedRow(); }
    zz::views::TreeNode *selectedNode() const { return m_logic->tree().selectedItem(); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Form_Load();
    void connectTree();
    void connectList();
    void syncHeaderTags();
    void showSortIndicator();
    void connectCommands();

    std::unique_ptr<zz::views::ExplorerLogic> m_logic;
    SplitPanel *m_split = nullptr;
    QTreeView *m_tree = nullptr;
    zz::views::ListView *m_list = nullptr;
    std::unique_ptr<cTreeView> m_treePainter;
    bool m_shown = false;
    std::unique_ptr<zz::views::ExplorerCommands> m_commands;
    QObject *m_input = nullptr; // mouse, keys, drag and drop of both controls
    bool m_syncing = false; // the program, not the user, moves the selection
};
