#pragma once
// What the zip viewer shows, without its widgets: the folders met in a
// catalogued zip file's stored entries as a tree under "Root", and the
// entries of the selected folder (exact, case-sensitive match) as rows.
// The archive itself is never opened here.

#include "views/ListControl.h"
#include "views/TreeControl.h"

#include <QtCore/QObject>

#include <cstdint>

namespace zz::views {

class ZipViewerLogic : public QObject
{
    Q_OBJECT
public:
    explicit ZipViewerLogic(QObject *parent = nullptr);

    TreeControl &tree() { return m_tree; }
    ListControl &list() { return m_list; }

    int32_t FileId = 0;
    int16_t SortColumn = 0; // 1-based, 0 before the first click
    QString fileName;       // the zip file's name (the caption)

    void createColumns();
    void RefillTree();
    void RefillList();
    bool NodeExists(const QString &key) const { return m_tree.item(key) != nullptr; }
    void ListView1_ColumnClick(int column1Based);
    void ShowColumnHeaderIcon();
    void TreeView1_NodeClick(TreeNode *node);
    // Backspace in the list: up to the parent folder; true when it moved.
    bool ListView1_Backspace();
    // The selected folder: the node's key without "Root\"; empty for the root.
    static QString folderOf(const TreeNode *node);

    static const int32_t kDefaultWidths[4];

private:
    TreeControl m_tree;
    ListControl m_list;
};

} // namespace zz::views
