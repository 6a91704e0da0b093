#pragma once
// What the explorer view does, without its widgets: the tree of the
// catalogue (root, categories, media, directories loaded when a medium is
// opened), the contents list of the selected node, sorting by a clicked
// column, and the locate operations of the search window and the scan
// dialog. frmBrowse2 shows this state and forwards the user's clicks.

#include "views/ChosenItem.h"
#include "views/ListControl.h"
#include "views/TreeControl.h"

#include <QtCore/QObject>

#include <cstdint>
#include <functional>

class classData;

namespace zz::views {

class ExplorerLogic : public QObject
{
    Q_OBJECT
public:
    explicit ExplorerLogic(QObject *parent = nullptr);

    TreeControl &tree() { return m_tree; }
    ListControl &list() { return m_list; }

    // Form state.
    int32_t ListFocused = 0;  // 1: the list had the focus last
    int16_t SortColumn = 1;   // 1-based
    bool NodeMoving = false;  // a dragged node is being re-parented

    // What the window supplies; each may stay empty (headless use).
    struct Hooks
    {
        std::function<void()> resetFonts;      // UIFontName changed
        std::function<void()> hideViews;       // the catalogue cannot be opened
        std::function<void()> focusTree;
        std::function<void()> focusList;
        std::function<void(int row)> showRow;  // select and scroll to a list row
        std::function<int()> selectedRow;      // the list's chosen row, -1 for none
        std::function<void()> listFilled;      // repaint and let the message loop run once
        std::function<int32_t(int column)> columnWidth;     // twips, 0-based column
        std::function<void(int column, int32_t twips)> setColumnWidth;
    } hooks;

    // While one lives, the view is being filled, or a command of it holds
    // its nodes and lets events in (a scan): a refill or rebuild asked
    // meanwhile (an activation, another window's change) clears nothing
    // under it; it is done once, from the event loop, after the last ends.
    class Busy
    {
    public:
        explicit Busy(ExplorerLogic &logic);
        ~Busy();
        Busy(const Busy &) = delete;
        Busy &operator=(const Busy &) = delete;

    private:
        ExplorerLogic &m_logic;
    };

    // Tree (the explorer's tree operations).
    void RefillListCds(int32_t cdId, int32_t nodeIndex);
    // The tree and the list built again from the file as it is now (another
    // window changed it, or its records moved), the user's choice kept where
    // it still exists: the selected node and the list's chosen row found
    // again by what they are (ChosenItem), else the nearest parent node;
    // where no map says where the records went, no node (nothing chosen
    // until the user chooses); the list shows that node's contents, and the
    // node is open only if it was.
    void Rebuild(Records records = Records::Moved);
    // The texts from the root node down to the selected node.
    QStringList selectedPath() const;
    int32_t AddCdToTree(int32_t cdId);
    void HighlightTreeNode(int32_t catId, int32_t cdId, int32_t dirId, int32_t fileId);
    void ExpandNode(TreeNode *node);
    void CloseCdNode(TreeNode *node, classData &data);
    void CloseCatNodes(TreeNode *node, classData &data);
    void NodesDeleteAllChildren(const QString &key);
    QString getNodeKey(int32_t cdId);
    TreeNode *HighlightCategory(int32_t catId);
    bool HighlightTreeDir(TreeNode *node, int32_t dirId);
    // The medium id of a key's "C:" or "A:" part; 0 for none.
    static int32_t GetCdNumberFromPath(const QString &key);
    // The key of the node of a category (category key of its media).
    QString categoryKey(int32_t catId, classData &data);

    // Tree events.
    void TreeView1_NodeClick(TreeNode *node);
    void TreeView1_Expand(TreeNode *node);
    void TreeView1_Collapse(TreeNode *node);
    // `open` opens every node below the chosen one (the keypad's "*"):
    // those nodes load what they hold, and the chosen node stays chosen.
    void openAllBelowChosen(const std::function<void()> &open);
    void TreeView1_GotFocus() { ListFocused = 0; }

    // List.
    void FillList(TreeNode *node);
    void ListView1_ColumnClick(int column1Based);
    void ListView1_GotFocus();
    void ShowColumnHeaderIcon();
    // Every row and node takes the icon its record has now.
    void RefillIcons();
    // The seven columns at their default widths; the header tags hold them.
    void createColumns();
    static const int32_t kDefaultWidths[7];

private:
    void refill(int32_t cdId, int32_t nodeIndex);
    void rebuild(Records records);
    void doAsked();

    int32_t width(int column) const;
    void setWidth(int column, int32_t twips);
    void addRow(TreeNode *child, classData &data);

    TreeControl m_tree;
    ListControl m_list;
    TreeNode *m_filledFor = nullptr; // the node the list was last filled for
    FilledFrom m_filledFrom;
    int m_busy = 0;                  // Busy objects alive
    enum class Asked { Nothing, Refill, Rebuild } m_asked = Asked::Nothing;
    int32_t m_askedCdId = 0, m_askedNodeIndex = 0;
    Records m_askedRecords = Records::Moved;
    bool m_askQueued = false;
    // A rebuild found nothing of what was chosen: none is chosen until the
    // user chooses, whatever fills the view meanwhile.
    bool m_noneChosen = false;
    bool m_openingBelowChosen = false;
};

} // namespace zz::views
