/*
 * A dialog over the category tree. It either picks a category (SelectCategory returns its id, or
 * -1 when cancelled) or only edits the tree (ShowCategory reports whether anything changed).
 * TreeFiller turns basClasses::FillTreeWithCategories into tree items carrying key and id roles,
 * and CategoryTreeWidget routes drops and keys back to the dialog. Add, rename, remove, properties
 * and move each call CategoryEdits, then patch or refill the tree and set m_changed and
 * lRefillBrowse2. m_filling is raised whenever code changes item data, so afterLabelEdit passes
 * only user edits on to CategoryEdits::rename.
 */
#include "properties/frmCategorySelect.h"

#include "platform/MsgBox.h"
#include "platform/OleTypes.h"
#include "platform/gui/OleColors.h"
#include "platform/basError.h"
#include "properties/CategoryEdits.h"
#include "properties/DialogSupport.h"
#include "properties/basIcons.h"
#include "properties/frmProperties.h"
#include "services/ModalRunner.h"
#include "shellbase/ProgramSettings.h"
#include "shellbase/ShellGlobals.h"
#include "store/basClasses.h"

#include <QtGui/QDropEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>

namespace zz::props {

namespace {

// Set through setCategoriesChangedHook and called by notifyViews after a remove or a move.
std::function<void()> g_categoriesChanged;
const QString kPrefix = QStringLiteral("category_");
constexpr int kKeyRole = Qt::UserRole;
constexpr int kTagRole = Qt::UserRole + 1;

void notifyViews()
{
    zz::lRefillBrowse2 = true;
    if (g_categoriesChanged)
        g_categoriesChanged();
}

QBrush nodeColour()
{
    // The node colour is the settings' htmlColor1, converted from an OLE colour.
    return QBrush(zz::oleToColor(uint32_t(zz::ProgramSettings.htmlColor1)));
}

// The category tree filler's nodes, as tree-widget items.
class TreeFiller : public ICategoryTree
{
public:
    explicit TreeFiller(QTreeWidget *tree) : m_tree(tree) {}
    void clear() override
    {
        // The key map is cleared with the tree so that parent lookups never reach deleted items.
        m_tree->clear();
        m_byKey.clear();
    }
    void addRoot(const QString &key, const QString &text, const QString &iconKey) override
    {
        // Roots are bold with tag 0 and get no editable or drag flags.
        auto *item = new QTreeWidgetItem(m_tree, {text});
        QFont f = item->font(0);
        f.setBold(true);
        item->setFont(0, f);
        decorate(item, key, 0, iconKey);
    }
    void addNode(const QString &parentKey, const QString &key, const QString &text, int32_t tag,
                 const QString &iconKey) override
    {
        // Parents must be added before their children; a child whose parent key is unknown is
        // placed at the top level.
        QTreeWidgetItem *parent = m_byKey.value(parentKey);
        auto *item = parent ? new QTreeWidgetItem(parent, {text}) : new QTreeWidgetItem(m_tree, {text});
        item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled);
        decorate(item, key, tag, iconKey);
    }

private:
    void decorate(QTreeWidgetItem *item, const QString &key, int32_t tag, const QString &iconKey)
    {
        item->setData(0, kKeyRole, key);
        item->setData(0, kTagRole, tag);
        item->setIcon(0, iconLibrary().icon(iconKey));
        item->setForeground(0, nodeColour());
        // The map lets later addNode calls find this item as a parent.
        m_byKey.insert(key, item);
    }
    QTreeWidget *m_tree;
    QHash<QString, QTreeWidgetItem *> m_byKey;
};

} // namespace

// The tree with its keys and the drag-and-drop of category nodes.
class CategoryTreeWidget : public QTreeWidget
{
public:
    explicit CategoryTreeWidget(frmCategorySelect *owner) : QTreeWidget(owner), m_owner(owner)
    {
        setHeaderHidden(true);
        setDragEnabled(true);
        setAcceptDrops(true);
        setDropIndicatorShown(true);
        // Qt's own move never happens, because dropEvent sets IgnoreAction; the tree is refilled
        // after CategoryEdits::move instead.
        setDragDropMode(QAbstractItemView::InternalMove);
        setEditTriggers(QAbstractItemView::EditKeyPressed);
        // Sorted by text, so added and renamed nodes fall into alphabetical place.
        setSortingEnabled(true);
        sortByColumn(0, Qt::AscendingOrder);
    }

protected:
    void startDrag(Qt::DropActions actions) override
    {
        QTreeWidgetItem *item = currentItem();
        // Nodes with tag 0 (the roots) cannot be dragged.
        if (item && item->data(0, kTagRole).toInt() == 0) {
            basMsgBox::uMsgBox(QStringLiteral("Drag && Drop is only avaiable for the categories"), zz::OkOnly, 14);
            return;
        }
        QTreeWidget::startDrag(actions);
    }
    void dropEvent(QDropEvent *event) override
    {
        // The node under the drop point becomes the new parent, and the current item is the one
        // dragged.
        QTreeWidgetItem *target = itemAt(event->position().toPoint());
        QTreeWidgetItem *dragged = currentItem();
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
        if (dragged && target)
            m_owner->dropNode(dragged, target);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        switch (event->key()) {
        // Insert, Delete, F2 and F10 act as the Add, Remove, Rename and Properties buttons; other
        // keys keep the tree's handling.
        case Qt::Key_Insert: m_owner->btnAdd_Click(); return;
        case Qt::Key_Delete: m_owner->btnRemove_Click(); return;
        case Qt::Key_F2: m_owner->btnRename_Click(); return;
        case Qt::Key_F10: m_owner->btnProperties_Click(); return;
        default: QTreeWidget::keyPressEvent(event);
        }
    }

private:
    frmCategorySelect *m_owner;
};

void frmCategorySelect::setCategoriesChangedHook(std::function<void()> hook) { g_categoriesChanged = std::move(hook); }

frmCategorySelect::frmCategorySelect(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmCategorySelect"));
    setWindowTitle(QStringLiteral("Select a category"));
    m_tree = new CategoryTreeWidget(this);
    m_tree->setIconSize(QSize(16, 16));
    m_btnOK = new QPushButton(QStringLiteral("OK"), this);
    m_btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_btnAdd = new QPushButton(QStringLiteral("&Add"), this);
    m_btnRemove = new QPushButton(QStringLiteral("&Remove"), this);
    m_btnRename = new QPushButton(QStringLiteral("Re&name"), this);
    m_btnProperties = new QPushButton(QStringLiteral("&Properties"), this);
    QFont bold = m_btnOK->font();
    bold.setBold(true);
    for (QPushButton *b : {m_btnOK, m_btnCancel}) {
        b->setFont(bold);
    }
    for (QPushButton *b : {m_btnOK, m_btnCancel, m_btnAdd, m_btnRemove, m_btnRename, m_btnProperties}) {
        b->setAutoDefault(false);
        // 975 twips converted to pixels for the current screen.
        b->setMinimumWidth(zz::twipsToPixels(975));
    }
    m_btnOK->setDefault(true);
    auto *grid = new QGridLayout(this);
    grid->addWidget(m_tree, 0, 0, 7, 1);
    grid->addWidget(m_btnOK, 0, 1);
    grid->addWidget(m_btnCancel, 1, 1);
    grid->setRowStretch(2, 1);
    grid->addWidget(m_btnAdd, 3, 1);
    grid->addWidget(m_btnRemove, 4, 1);
    grid->addWidget(m_btnRename, 5, 1);
    grid->addWidget(m_btnProperties, 6, 1);
    grid->setColumnStretch(0, 1);
    connect(m_btnOK, &QPushButton::clicked, this, &frmCategorySelect::btnOK_Click);
    connect(m_btnCancel, &QPushButton::clicked, this, &frmCategorySelect::btnCancel_Click);
    connect(m_btnAdd, &QPushButton::clicked, this, &frmCategorySelect::btnAdd_Click);
    connect(m_btnRemove, &QPushButton::clicked, this, &frmCategorySelect::btnRemove_Click);
    connect(m_btnRename, &QPushButton::clicked, this, &frmCategorySelect::btnRename_Click);
    connect(m_btnProperties, &QPushButton::clicked, this, &frmCategorySelect::btnProperties_Click);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this] { btnOK_Click(); });
    // itemChanged also fires for setText, setIcon and setData from code, which afterLabelEdit
    // ignores while m_filling is set.
    connect(m_tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item) { afterLabelEdit(item); });
    resize(zz::twipsToPixels(5500), zz::twipsToPixels(4500));
}

frmCategorySelect::~frmCategorySelect() = default;

QTreeWidget *frmCategorySelect::tree() const { return m_tree; }

QTreeWidgetItem *frmCategorySelect::selected() const
{
    const QList<QTreeWidgetItem *> items = m_tree->selectedItems();
    // When nothing is selected, falls back to the current item, which may also be null.
    return items.isEmpty() ? m_tree->currentItem() : items.front();
}

QTreeWidgetItem *frmCategorySelect::findNode(int32_t tag) const
{
    // Walks the whole tree and returns the first node with that tag; findNode(0) therefore finds
    // the first root.
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if ((*it)->data(0, kTagRole).toInt() == tag)
            return *it;
    return nullptr;
}

void frmCategorySelect::RefillTree()
{
    basError::trap("frmCategorySelect.RefillTree", zz::LogAndPassOn, QString(), [&] {
        // Suppresses afterLabelEdit for every item the filler creates.
        m_filling = true;
        TreeFiller filler(m_tree);
        basClasses::FillTreeWithCategories(filler, false);
        m_tree->expandAll();
        // The first root becomes current, so Add has a parent even before the user clicks.
        if (m_tree->topLevelItemCount() > 0)
            m_tree->setCurrentItem(m_tree->topLevelItem(0));
        m_filling = false;
    });
}

void frmCategorySelect::setupMode(bool picker)
{
    // Picker mode shows Select and Cancel; edit mode shows only Close.
    m_btnOK->setText(picker ? QStringLiteral("Select") : QStringLiteral("Close"));
    m_btnCancel->setVisible(picker);
    applyUiFont(this);
    restoreWindowSize(this, kPrefix, "frmCategorySelect.RestoreSettings");
    prepareDialog(this, 4000, 3000);
    RefillTree();
}

bool frmCategorySelect::ShowCategory(QWidget *parent)
{
    frmCategorySelect dlg(parent);
    dlg.setupMode(false);
    dlg.m_changed = false;
    zz::runModal(dlg);
    return dlg.m_changed;
}

int32_t frmCategorySelect::SelectCategory(int32_t categoryId, QWidget *parent)
{
    frmCategorySelect dlg(parent);
    dlg.setupMode(true);
    // Preset to the caller's id, so OK with no node keeps it unchanged.
    dlg.m_result = categoryId;
    zz::runModal(dlg);
    return dlg.m_result;
}

void frmCategorySelect::btnOK_Click()
{
    if (QTreeWidgetItem *node = selected())
        m_result = node->data(0, kTagRole).toInt();
    // Lets done tell a button from a close through the frame.
    m_byButton = true;
    accept();
}

void frmCategorySelect::btnCancel_Click()
{
    m_result = -1;
    m_byButton = true;
    reject();
}

void frmCategorySelect::done(int r)
{
    if (!m_byButton)
        m_result = -1; // closed from the frame: as Cancel
    // The window size is saved on every close, whatever the outcome.
    saveWindowSize(this, kPrefix, "frmCategorySelect.SaveSettings");
    QDialog::done(r);
}

void frmCategorySelect::btnAdd_Click()
{
    QTreeWidgetItem *parent = selected();
    if (!parent)
        return;
    basError::trap("frmCategorySelect.btnAdd_Click", zz::LogOnly, QString(), [&] {
        m_changed = true;
        // The id of the selected node becomes the parent; a root gives 0.
        const int32_t parentId = parent->data(0, kTagRole).toInt();
        const int32_t id = CategoryEdits::add(parentId);
        m_filling = true;
        // Created while m_filling is set, so the item's own setData and setIcon calls do not reach
        // rename.
        auto *item = new QTreeWidgetItem(parent, {QStringLiteral("New Category")});
        item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled);
        // The parent's key plus "\T:" and the id; for example, id 42 appends "\T:42".
        item->setData(0, kKeyRole, parent->data(0, kKeyRole).toString() + QStringLiteral("\\T:%1").arg(id));
        item->setData(0, kTagRole, id);
        item->setIcon(0, iconLibrary().icon(QStringLiteral("i_0006")));
        item->setForeground(0, nodeColour());
        QFont f = item->font(0);
        f.setBold(true);
        item->setFont(0, f);
        m_filling = false;
        parent->setExpanded(true);
        m_tree->setCurrentItem(item);
        zz::lRefillBrowse2 = true;
        // The typed name is stored later through itemChanged and afterLabelEdit.
        m_tree->editItem(item);
    });
}

void frmCategorySelect::btnRename_Click()
{
    QTreeWidgetItem *node = selected();
    // Only real categories (tag above 0) can be renamed; roots cannot.
    if (node && node->data(0, kTagRole).toInt() > 0)
        m_tree->editItem(node);
}

void frmCategorySelect::afterLabelEdit(QTreeWidgetItem *item)
{
    if (m_filling)
        return;
    basError::trap("frmCategorySelect.TreeView1_AfterLabelEdit", zz::LogOnly, QString(), [&] {
        const int32_t id = item->data(0, kTagRole).toInt();
        const QString name = item->text(0);
        // Edits to roots or untagged items are ignored.
        if (id < 1)
            return;
        if (!CategoryEdits::rename(id, name)) {
            // An empty name is refused: the node shows the stored name again.
            m_filling = true;
            // Restored from the store under m_filling, so this setText does not call rename again.
            item->setText(0, basClasses::GetCatName(id));
            m_filling = false;
            return;
        }
        m_changed = true;
        zz::lRefillBrowse2 = true;
    });
}

void frmCategorySelect::btnRemove_Click()
{
    QTreeWidgetItem *node = selected();
    if (!node)
        return;
    basError::trap("frmCategorySelect.btnRemove_Click", zz::LogOnly, QString(), [&] {
        const int32_t id = node->data(0, kTagRole).toInt();
        // A non-empty text is the reason the category may not be removed, and it is shown instead
        // of removing.
        const QString refusal = CategoryEdits::removeRefusal(id, node->text(0));
        if (!refusal.isEmpty()) {
            basMsgBox::uMsgBox(refusal, zz::OkOnly, 14);
            return;
        }
        if (basMsgBox::uMsgBox(QStringLiteral("Remove category\r\n[") + node->text(0) + QStringLiteral("]"),
                               zz::YesNoCancel, 14)
            != QLatin1String("6"))
            return;
        CategoryEdits::remove(id);
        // Deleting the item also drops its child items from the tree.
        delete node;
        m_changed = true;
        notifyViews();
    });
}

void frmCategorySelect::btnProperties_Click()
{
    QTreeWidgetItem *node = selected();
    if (!node)
        return;
    basError::trap("frmCategorySelect.btnProperties_Click", zz::LogOnly, QString(), [&] {
        const int32_t id = node->data(0, kTagRole).toInt();
        // The first argument is 0 for a root (id 0) and 1 for a category. Nothing is refreshed
        // when the properties dialog returns false.
        if (!frmProperties::ShowProperties(id == 0 ? 0 : 1, id, this))
            return;
        m_filling = true;
        // Name and icon are reread from the store under m_filling so that no rename is triggered.
        node->setText(0, basClasses::GetCatName(id));
        node->setIcon(0, iconLibrary().icon(basClasses::GetCatIconKey(id)));
        m_filling = false;
        m_changed = true;
    });
}

void frmCategorySelect::dropNode(QTreeWidgetItem *dragged, QTreeWidgetItem *target)
{
    basError::trap("frmCategorySelect.OLEDragDrop", zz::LogOnly, QString(), [&] {
        // Set before the checks, so even a refused move counts as a change.
        m_changed = true;
        const int32_t id = dragged->data(0, kTagRole).toInt();
        // Dropping on a root gives parent id 0.
        const int32_t parent = target->data(0, kTagRole).toInt();
        if (id < 1)
            return;
        // move returns false when the target lies inside the dragged subtree.
        if (!CategoryEdits::move(id, parent)) {
            basMsgBox::uMsgBox(QStringLiteral("A node can't be made a child of its own children."), zz::OkOnly, 14);
            return;
        }
        // The whole tree is rebuilt, because the subtree moved, and then the moved category is
        // made current again by its id.
        RefillTree();
        if (QTreeWidgetItem *moved = findNode(id))
            m_tree->setCurrentItem(moved);
        notifyViews();
    });
}

} // namespace zz::props
