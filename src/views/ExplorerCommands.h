#pragma once
// The explorer view's commands without its widgets: adding and rescanning
// media, properties, new categories, deleting, renaming, the pop-up menus,
// keys and double-click, and moving categories and media by drag and drop.
// Each command writes the catalogue first and then brings the tree and the
// list up to date in place; frmBrowse2 forwards the user's input here.

#include "shellbase/CommandState.h"
#include "views/ChosenItem.h"

#include <QtCore/QPoint>
#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class classData;

namespace zz::views {

class ExplorerLogic;
struct TreeNode;

// What the commands need of windows beyond the views: the scan dialog and
// the scan window, and the properties dialog. The program plugs them in at
// start-up; a command whose service is missing does nothing.
struct ExplorerServices
{
    // The scan dialog for a medium (0: a new one), a preselected category
    // and the folder it opens on (empty: its own choice); true when the
    // user cancelled.
    std::function<bool(int32_t cdId, int32_t categoryId, const QString &folder)> scanCd;
    // Runs the scan the dialog prepared; the new medium's id, 0 when cancelled.
    std::function<int32_t()> runScan;
    // The dialog's "add without scan"; the appended medium's id or 0.
    std::function<int32_t(int32_t cdId, int32_t categoryId)> scanCdNoScan;
    // Closes the scan window after a failed add.
    std::function<void()> unloadScanWindow;
    // The properties dialog of an item; true when something was changed.
    std::function<bool(int16_t kind, int32_t id)> showProperties;
};
ExplorerServices &explorerServices();

class ExplorerCommands
{
public:
    explicit ExplorerCommands(ExplorerLogic &logic);

    // What the window supplies; headless use may leave them empty.
    struct Hooks
    {
        std::function<int()> selectedRow;               // -1 for none
        std::function<void(int row)> selectRow;
        std::function<void(TreeNode *)> editTreeLabel;  // start label editing
        std::function<void(int row)> editListLabel;
    } hooks;

    // What a press or a drag would move: a category or a medium by its
    // record, never a node of the tree (a refill frees the nodes).
    struct DragSource
    {
        int16_t kind = -1;
        int32_t id = 0;
        friend bool operator==(const DragSource &, const DragSource &) = default;
    };

    // What the user chose now, chosen again when the call comes (before a
    // command held at the gate runs): false, the user told, when it is gone.
    std::function<bool()> keepChosen();

    // Add, rescan, properties.
    int32_t addTargetCategory(classData &data);
    // Adds a medium (the scan dialog opened on folder when one is given)
    // and shows it in the tree; the new medium's id, 0 when none was added.
    int32_t MainMenu_CdAdd(bool noScan, const QString &folder = QString());
    void MainMenu_CdRescan();
    void MainMenu_CdEdit();
    void PropertiesMainMenu();
    void popMenuTreeProperties();
    void popMenuListProperties();

    // New category, delete, rename.
    void CategoryAdd();
    void popMenuTreeAdd();
    void popMenuListAdd();
    void MainMenu_CdDelete();
    void popMenuTreeDelete();
    void popMenuListDelete();
    void TreeDelete();
    void ListDelete();
    void RemoveTreeNodeDir(TreeNode *node);
    void popMenuTreeRename();
    void popMenuListRename();
    // The typed text of a finished label edit, for the node or row edited.
    void TreeView1_AfterLabelEdit(TreeNode *node, const QString &text);
    void ListView1_AfterLabelEdit(int row, const QString &text);

    // Pop-up menus, keys, double-click, launch.
    using MenuVisibility = std::vector<std::pair<QString, bool>>;
    // The items' visible switches for a kind; empty outside 0 to 6.
    static MenuVisibility popupVisibility(bool listMenu, int16_t kind);
    void showPopupMenu(bool listMenu, const QPoint &globalPos);
    // The right button: the node or row under the pointer (nullptr / -1 for
    // none) becomes the selected one, as a click makes it, and its menu
    // pops up; beside the items the menu is the selected item's.
    void rightButtonDown(bool listMenu, TreeNode *nodeUnder, int rowUnder, const QPoint &globalPos);
    // Qt key codes; true when the key was taken.
    bool TreeView1_KeyDown(int key);
    bool ListView1_KeyDown(int key);
    bool ListView1_KeyPress(int key);
    void ListView1_DblClick();
    void popMenuTreeLaunch();
    void popMenuListLaunch();

    // Drag and drop. A press records what lies under the pointer (row: -1
    // beside the rows); a drag started from it carries that item until it
    // ends. A drop acts only inside a drag of this view, on the item it
    // started with, found in the tree as it is now: an item gone meanwhile
    // is moved nowhere.
    void TreeView1_MouseDown(TreeNode *underPointer);
    void ListView1_MouseDown(int rowUnderPointer);
    // True when the pressed item may be dragged, and its drag begins; else
    // the user is told why.
    bool OLEStartDrag();
    // The button let go, the drag dropped or given up: nothing is left to drop.
    void OLECompleteDrag();
    bool dragging() const { return m_dragging; }
    std::optional<DragSource> pressed() const { return m_pressed; }
    void TreeView1_OLEDragDrop(TreeNode *target);
    void ListView1_OLEDragDrop(int rowUnderPointer);

private:
    // What the user chose when a command was given: the tree's node, and
    // the list's row where the list had the focus.
    struct Given
    {
        std::vector<ChosenItem> path;
        bool onList = false;
        ChosenItem row;
        FilledFrom seen;
    };
    Given given() const;
    // Chooses again in the view what was given; false when it is gone.
    bool chooseAgain(const Given &g);
    int selectedRow() const;
    // The drag's item in the tree as it is now; nullptr outside a drag or
    // when the item is gone.
    TreeNode *dragSource() const;
    bool moveTo(TreeNode *source, TreeNode *target);
    void removeNode(TreeNode *node);
    void rekey(TreeNode *node, const QString &key);
    bool askRemoval(const QString &prompt, const QString &switchName);
    // Through the window's one gate: held while another command is under
    // way, or refused where what it acts on may be gone by then.
    bool command(const std::function<void()> &body, WhenBusy whenBusy = WhenBusy::Hold);
    void treeLabelEdited(TreeNode *node, const QString &text);
    void listLabelEdited(int row, const QString &text);
    void listItemOpened();
    void treeDropped(TreeNode *target);
    void listDropped(int rowUnderPointer);

    ExplorerLogic &m_logic;
    std::optional<DragSource> m_pressed;
    bool m_dragging = false;
};

} // namespace zz::views
