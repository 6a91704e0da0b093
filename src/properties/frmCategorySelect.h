#pragma once
// The category dialog: the catalogue's category tree, with add, rename,
// remove, move (drag and drop) and properties. As maintenance it answers
// whether anything changed; as a picker the chosen category id, 0 for the
// root and -1 when cancelled.

#include <QtWidgets/QDialog>

#include <functional>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace zz::props {

class CategoryTreeWidget;

class frmCategorySelect : public QDialog
{
    Q_OBJECT
public:
    explicit frmCategorySelect(QWidget *parent = nullptr);
    ~frmCategorySelect() override;

    static bool ShowCategory(QWidget *parent = nullptr);
    static int32_t SelectCategory(int32_t categoryId, QWidget *parent = nullptr);
    // Called when a removal or a move changed the tree, so the explorer
    // view rebuilds (installed by the program).
    static void setCategoriesChangedHook(std::function<void()> hook);

    void RefillTree();
    void btnOK_Click();
    void btnCancel_Click();
    void btnAdd_Click();
    void btnRemove_Click();
    void btnRename_Click();
    void btnProperties_Click();
    // The drop of one node onto another, as the tree reports it.
    void dropNode(QTreeWidgetItem *dragged, QTreeWidgetItem *target);

    QTreeWidget *tree() const;
    QTreeWidgetItem *findNode(int32_t tag) const;
    bool changed() const { return m_changed; }
    int32_t result() const { return m_result; }

protected:
    void done(int r) override;

private:
    void setupMode(bool picker);
    void afterLabelEdit(QTreeWidgetItem *item);
    QTreeWidgetItem *selected() const;

    int32_t m_result = 0;
    bool m_changed = false;
    bool m_byButton = false;
    bool m_filling = false;
    CategoryTreeWidget *m_tree;
    QPushButton *m_btnOK, *m_btnCancel, *m_btnAdd, *m_btnRemove, *m_btnRename, *m_btnProperties;
};

} // namespace zz::props
