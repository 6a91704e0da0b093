#include "views/TreeControl.h"

#include "views/NoCaseCompare.h"

#include "platform/NodeKeys.h"
#include "platform/ShownText.h"
#include "platform/ZError.h"

#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>

#include <algorithm>
#include <memory>
#include <new>
#include <ostream>
#include <utility>

namespace zz::views {

namespace {

IconSource &iconSource()
{
    static IconSource source;
    return source;
}

// Plain pictures of the style for the built-in keys, until the icon library
// plugs its own source.
QVariant styleIcon(const QString &key)
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return {};
    QStyle::StandardPixmap p = QStyle::SP_FileIcon;
    if (key == QLatin1String("i_0001"))
        p = QStyle::SP_ComputerIcon;
    else if (key == QLatin1String("i_0002"))
        p = QStyle::SP_DriveCDIcon;
    else if (key == QLatin1String("i_0003"))
        p = QStyle::SP_DriveHDIcon;
    else if (key == QLatin1String("i_0004") || key == QLatin1String("i_0006"))
        p = QStyle::SP_DirIcon;
    static QHash<int, QIcon> cache;
    auto it = cache.find(int(p));
    if (it == cache.end())
        it = cache.insert(int(p), QApplication::style()->standardIcon(p));
    return QVariant::fromValue(*it);
}

QColor fromOle(uint32_t ole)
{
    return QColor(int(ole & 0xFF), int((ole >> 8) & 0xFF), int((ole >> 16) & 0xFF));
}

} // namespace

// Nodes come from blocks the control owns: a tree of thousands of nodes is
// filled and let go each time another medium is shown, and a slot taken from
// or given back to a block costs far less than a heap call per node.
class TreeNodePool
{
public:
    TreeNodePool() = default;
    TreeNodePool(const TreeNodePool &) = delete;
    TreeNodePool &operator=(const TreeNodePool &) = delete;
    ~TreeNodePool() { freeBlocks(); }

    // Room for one node, not constructed: a slot given back, else the next
    // never used one of the newest block (so a fill lays nodes in order).
    TreeNode *take()
    {
        ++m_live;
        if (!m_free.empty()) {
            TreeNode *slot = m_free.back();
            m_free.pop_back();
            return slot;
        }
        if (m_blocks.empty() || m_used == m_blocks.back().size)
            grow();
        return m_blocks.back().nodes + m_used++;
    }
    void give(TreeNode *slot)
    {
        --m_live;
        m_free.push_back(slot);
    }
    // Once every node is back, the blocks go back to the heap: a cleared
    // tree holds no memory, and another window's tree can use it.
    void releaseIfEmpty()
    {
        if (m_live != 0)
            return;
        freeBlocks();
        m_blocks.clear();
        m_free.clear();
        m_free.shrink_to_fit();
        m_used = 0;
    }

private:
    // Blocks double up to a cap: a small tree stays small, and a large one
    // makes few large requests (each can make the heap tidy its small free
    // chunks first, which a window just opened would pay for).
    static constexpr size_t FirstBlock = 32, LargestBlock = 2048;
    void grow()
    {
        const size_t size = m_blocks.empty() ? FirstBlock : std::min(m_blocks.back().size * 2, LargestBlock);
        m_blocks.push_back({ std::allocator<TreeNode>().allocate(size), size });
        m_used = 0;
    }

    void freeBlocks()
    {
        for (const Block &block : m_blocks)
            std::allocator<TreeNode>().deallocate(block.nodes, block.size);
    }

    struct Block
    {
        TreeNode *nodes;
        size_t size;
    };
    std::vector<Block> m_blocks;
    size_t m_used = 0; // slots of the newest block handed out
    size_t m_live = 0; // nodes out of the pool
    std::vector<TreeNode *> m_free; // slots given back
};

void TreeNodeRelease::operator()(TreeNode *node) const noexcept
{
    TreeNodePool *pool = node->pool;
    node->~TreeNode();
    pool->give(node);
}

QString NodeKey::value() const
{
    if (m_form == Stored)
        return m_stored;
    // Up to the first key held, then the whole key in one string.
    const TreeNode *chain[64];
    std::vector<const TreeNode *> deep;
    size_t depth = 0;
    qsizetype size = 0;
    const TreeNode *n = m_node;
    for (; n->key.m_form != Stored; n = n->parent) {
        if (depth < std::size(chain))
            chain[depth] = n;
        else
            deep.push_back(n);
        ++depth;
        size += n->key.m_form == Placeholder ? 3 : 1 + n->text.size();
    }
    const QString &base = n->key.m_stored;
    QString out(base.size() + size, Qt::Uninitialized);
    QChar *o = std::copy(base.cbegin(), base.cend(), out.data());
    for (size_t i = depth; i-- > 0;) {
        const TreeNode *c = i < std::size(chain) ? chain[i] : deep[i - std::size(chain)];
        if (c->key.m_form == Placeholder) {
            *o++ = u'.';
            *o++ = u'.';
            *o++ = u'.';
            continue;
        }
        *o++ = u'/';
        for (QChar ch : c->text)
            *o++ = ch == u' ' ? QChar(u'_') : (ch == u'\\' ? QChar(u'/') : ch);
    }
    return out;
}

void PrintTo(const NodeKey &key, std::ostream *out)
{
    *out << key.value().toStdString();
}

void setIconSource(IconSource source)
{
    iconSource() = std::move(source);
}

QVariant iconFor(const QString &iconKey, bool large)
{
    if (iconKey.isEmpty())
        return {};
    if (iconSource())
        return iconSource()(iconKey, large);
    return styleIcon(iconKey);
}

TreeControl::TreeControl(QObject *parent)
    : QAbstractItemModel(parent), m_pool(std::make_unique<TreeNodePool>()), m_root(std::make_unique<TreeNode>())
{
}

TreeNodePtr TreeControl::newNode()
{
    TreeNode *node = new (m_pool->take()) TreeNode();
    node->pool = m_pool.get();
    return TreeNodePtr(node);
}

TreeControl::~TreeControl() = default;

int TreeControl::insertPosition(const TreeNode *parent, const QString &text) const
{
    if (!parent->sorted)
        return parent->childCount();
    // After the last child of an equal text, as the control adds them.
    auto it = std::upper_bound(parent->children.begin(), parent->children.end(), text,
                               [](const QString &t, const TreeNodePtr &n) {
                                   return compareNoCase(t, n->text) < 0;
                               });
    return int(it - parent->children.begin());
}

int TreeControl::placeChild(TreeNode *p, const QString &text)
{
    if (!m_bulk || !p->sorted)
        return insertPosition(p, text);
    // A binary search and a shift per child made a 10,000-folder load
    // quadratic; a stable sort at the end gives the same order (a child
    // after its equals, in the order added).
    if (!p->sortPending && !p->children.empty()) {
        p->sortPending = true;
        m_pendingSort.push_back(p);
    }
    return p->childCount();
}

// A parent's children in the order of their texts, a child after its equals
// in the order they stand.
void TreeControl::sortChildren(TreeNode *p)
{
    auto &c = p->children;
    if (c.size() < 2)
        return;
    auto text = [&c](int i) -> const QString & { return c[size_t(i)]->text; };
    sortPositions(m_sortItems, m_order, c.size(), text, compareNoCase, false, &m_sortWork);
    applyOrder(c, m_order);
}

void TreeControl::sortPending()
{
    for (TreeNode *p : m_pendingSort) {
        p->sortPending = false;
        if (p->sorted)
            sortChildren(p);
    }
    m_pendingSort.clear();
}

void TreeControl::indexNode(TreeNode *node)
{
    node->index = m_nextIndex++;
    m_byIndex.push_back(node);
    ++m_count;
    if (node->placeholder)
        return; // found through its medium, never by key or id
    // The first node with an id keeps it; keys are indexed when first asked.
    if (node->kind >= NodeRoot) {
        TreeNode *&byKind = m_byKind[kindKey(node->kind, node->tag)];
        if (!byKind)
            byKind = node;
    }
}

TreeNode *TreeControl::addPathChild(TreeNode *parent, const QString &text, const QString &image, int16_t kind,
                                    int32_t tag)
{
    TreeNode *n = add(parent, QString(), text, image, kind, tag);
    n->key.setForm(NodeKey::PathChild);
    return n;
}

TreeNode *TreeControl::add(TreeNode *parent, const QString &key, const QString &text, const QString &image,
                           int16_t kind, int32_t tag)
{
    TreeNode *p = parent ? parent : m_root.get();
    auto node = newNode();
    node->key = key;
    node->text = text;
    node->image = image;
    node->kind = kind;
    node->tag = tag;
    node->parent = p;
    const int row = placeChild(p, text);
    TreeNode *raw = node.get();
    if (!m_bulk)
        beginInsertRows(indexOf(p), row, row);
    p->children.insert(p->children.begin() + row, std::move(node));
    if (!m_bulk)
        endInsertRows();
    indexNode(raw);
    return raw;
}

TreeNode *TreeControl::add(const QString &parentKey, const QString &key, const QString &text, const QString &image,
                           int16_t kind, int32_t tag)
{
    TreeNode *p = item(parentKey);
    if (!p)
        throw ZError(35601, QStringLiteral("Element not found"));
    return add(p, key, text, image, kind, tag);
}

TreeNode *TreeControl::addPlaceholder(TreeNode *medium)
{
    auto node = newNode();
    node->key.setForm(NodeKey::Placeholder);
    node->text = QStringLiteral("...");
    node->kind = medium->kind;
    node->placeholder = true;
    node->parent = medium;
    TreeNode *raw = node.get();
    const int row = placeChild(medium, node->text);
    if (!m_bulk)
        beginInsertRows(indexOf(medium), row, row);
    medium->children.insert(medium->children.begin() + row, std::move(node));
    if (!m_bulk)
        endInsertRows();
    indexNode(raw);
    return raw;
}

void TreeControl::forget(TreeNode *node)
{
    for (auto &c : node->children)
        forget(c.get());
    if (node->sortPending)
        m_pendingSort.erase(std::find(m_pendingSort.begin(), m_pendingSort.end(), node));
    if (!node->placeholder && node->index > m_keysIndexed)
        indexKeys(); // with this node still in place
    m_byIndex[size_t(node->index - 1)] = nullptr;
    --m_count;
    auto k = m_byKey.find(node->key);
    if (k != m_byKey.end() && k.value() == node)
        m_byKey.erase(k);
    auto n = m_byKind.find(kindKey(node->kind, node->tag));
    if (n != m_byKind.end() && n.value() == node)
        m_byKind.erase(n);
    if (m_selected == node)
        m_selected = nullptr;
}

void TreeControl::remove(TreeNode *node)
{
    if (!node || node == m_root.get())
        return;
    TreeNode *p = node->parent;
    const int row = rowOf(node);
    beginRemoveRows(indexOf(p), row, row);
    forget(node);
    p->children.erase(p->children.begin() + row);
    endRemoveRows();
}

void TreeControl::removeChildren(TreeNode *node)
{
    if (!node || node->children.empty())
        return;
    beginRemoveRows(indexOf(node), 0, node->childCount() - 1);
    for (auto &c : node->children)
        forget(c.get());
    node->children.clear();
    endRemoveRows();
}

void TreeControl::clear()
{
    if (!m_bulk)
        beginResetModel();
    m_root->children.clear();
    m_pool->releaseIfEmpty();
    m_pendingSort.clear();
    m_byKey.clear();
    m_byKind.clear();
    m_byIndex.clear();
    m_count = 0;
    m_keysIndexed = 0;
    m_nextIndex = 1;
    m_selected = nullptr;
    if (!m_bulk)
        endResetModel();
}

void TreeControl::beginBulk()
{
    if (!m_bulk)
        beginResetModel();
    m_bulk = true;
}

void TreeControl::endBulk()
{
    if (m_bulk) {
        sortPending();
        m_bulk = false;
        endResetModel();
    }
}

void TreeControl::reserve(int32_t nodes)
{
    if (nodes <= 0)
        return;
    m_byIndex.reserve(m_byIndex.size() + size_t(nodes));
    m_byKind.reserve(m_byKind.size() + nodes);
}

void TreeControl::indexKeys() const
{
    // In the order the nodes were added, so the first node with a key keeps
    // it, as if each had been indexed when added.
    const size_t n = m_byIndex.size();
    if (size_t(m_keysIndexed) >= n)
        return;
    m_byKey.reserve(m_byKey.size() + qsizetype(n - size_t(m_keysIndexed)));
    for (size_t i = size_t(m_keysIndexed); i < n; ++i) {
        TreeNode *node = m_byIndex[i];
        if (!node || node->placeholder)
            continue;
        TreeNode *&byKey = m_byKey[node->key];
        if (!byKey)
            byKey = node;
    }
    m_keysIndexed = int32_t(n);
}

TreeNode *TreeControl::item(const QString &key) const
{
    indexKeys();
    return m_byKey.value(key, nullptr);
}

TreeNode *TreeControl::find(int16_t kind, int32_t id) const
{
    return m_byKind.value(kindKey(kind, id), nullptr);
}

TreeNode *TreeControl::nodeByIndex(int32_t index) const
{
    return index >= 1 && size_t(index) <= m_byIndex.size() ? m_byIndex[size_t(index - 1)] : nullptr;
}

QStringList TreeControl::selectedPath() const
{
    QStringList path;
    for (const TreeNode *n = selectedItem(); n && n != invisibleRoot(); n = n->parent)
        path.prepend(n->text);
    return path;
}

TreeNode *TreeControl::firstNode() const
{
    return m_root->firstChild();
}

void TreeControl::setSorted(TreeNode *node, bool sorted)
{
    node->sorted = sorted;
    if (!sorted || node->children.size() < 2)
        return;
    emit layoutAboutToBeChanged({indexOf(node)});
    const QModelIndexList before = persistentIndexList();
    std::vector<TreeNode *> order;
    for (const QModelIndex &i : before)
        order.push_back(nodeOf(i));
    sortChildren(node);
    QModelIndexList after;
    for (size_t i = 0; i < order.size(); ++i)
        after << (order[i] ? createIndex(rowOf(order[i]), before[int(i)].column(), order[i]) : QModelIndex());
    changePersistentIndexList(before, after);
    emit layoutChanged({indexOf(node)});
}

void TreeControl::holdKey(TreeNode *node)
{
    if (node->key.form() != NodeKey::Stored)
        node->key = node->key.value();
}

void TreeControl::setText(TreeNode *node, const QString &text)
{
    holdKey(node); // a key made from the text keeps its value
    node->text = text;
    changed(node);
    if (node->parent && node->parent->sorted)
        setSorted(node->parent, true);
}

void TreeControl::setImage(TreeNode *node, const QString &image)
{
    node->image = image;
    changed(node);
}

void TreeControl::setKey(TreeNode *node, const QString &key)
{
    indexKeys();
    // Keys made from this one keep theirs (and the ones made from those).
    for (auto &c : node->children)
        holdKey(c.get());
    auto k = m_byKey.find(node->key);
    if (k != m_byKey.end() && k.value() == node)
        m_byKey.erase(k);
    node->key = key;
    if (!m_byKey.contains(key))
        m_byKey.insert(key, node);
}

bool TreeControl::isWithin(const TreeNode *node, const TreeNode *ancestor)
{
    for (const TreeNode *n = node; n; n = n->parent)
        if (n == ancestor)
            return true;
    return false;
}

void TreeControl::setParent(TreeNode *node, TreeNode *newParent)
{
    TreeNode *target = newParent ? newParent : m_root.get();
    if (isWithin(target, node))
        throw ZError(35614, QStringLiteral("Invalid parent: the new parent lies below the node"));
    TreeNode *old = node->parent;
    const int from = rowOf(node);
    holdKey(node); // a key made from the old parent's keeps its value
    int to = insertPosition(target, node->text);
    if (old == target && to > from)
        --to;
    // Qt's move: the destination row counts before the source is taken out.
    const int destRow = (old == target && to >= from) ? to + 1 : to;
    if (old == target && (destRow == from || destRow == from + 1))
        return;
    beginMoveRows(indexOf(old), from, from, indexOf(target), destRow);
    TreeNodePtr owned = std::move(old->children[size_t(from)]);
    old->children.erase(old->children.begin() + from);
    owned->parent = target;
    target->children.insert(target->children.begin() + to, std::move(owned));
    endMoveRows();
}

void TreeControl::changed(TreeNode *node)
{
    const QModelIndex i = indexOf(node);
    if (i.isValid())
        emit dataChanged(i, i);
}

void TreeControl::setSelected(TreeNode *node)
{
    m_selected = node;
    emit selectionSet(node);
}

void TreeControl::setExpanded(TreeNode *node, bool expanded)
{
    if (!node)
        return;
    node->expanded = expanded;
    emit expansionSet(node, expanded);
}

void TreeControl::ensureVisible(TreeNode *node)
{
    if (!node)
        return;
    for (TreeNode *p = node->parent; p && p != m_root.get(); p = p->parent)
        if (!p->expanded)
            setExpanded(p, true);
    emit visibleAsked(node);
}

int TreeControl::rowOf(const TreeNode *node) const
{
    const TreeNode *p = node->parent;
    if (!p)
        return 0;
    // A view asks for the parents of the rows it shows over and over: the
    // hint spares a walk through a wide folder's children each time.
    const size_t hint = size_t(node->rowHint);
    if (hint < p->children.size() && p->children[hint].get() == node)
        return int(hint);
    for (size_t i = 0; i < p->children.size(); ++i)
        if (p->children[i].get() == node) {
            node->rowHint = int32_t(i);
            return int(i);
        }
    return 0;
}

QModelIndex TreeControl::indexOf(const TreeNode *node) const
{
    if (!node || node == m_root.get() || !node->parent)
        return {};
    return createIndex(rowOf(node), 0, const_cast<TreeNode *>(node));
}

TreeNode *TreeControl::nodeOf(const QModelIndex &index) const
{
    if (!index.isValid())
        return nullptr;
    return static_cast<TreeNode *>(index.internalPointer());
}

QModelIndex TreeControl::index(int row, int column, const QModelIndex &parent) const
{
    const TreeNode *p = parent.isValid() ? nodeOf(parent) : m_root.get();
    if (column != 0 || row < 0 || row >= p->childCount())
        return {};
    p->child(row)->rowHint = row;
    return createIndex(row, 0, p->child(row));
}

QModelIndex TreeControl::parent(const QModelIndex &child) const
{
    const TreeNode *n = nodeOf(child);
    if (!n || !n->parent || n->parent == m_root.get())
        return {};
    return indexOf(n->parent);
}

int TreeControl::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    const TreeNode *p = parent.isValid() ? nodeOf(parent) : m_root.get();
    return p->childCount();
}

int TreeControl::columnCount(const QModelIndex &) const
{
    return 1;
}

bool TreeControl::hasChildren(const QModelIndex &parent) const
{
    const TreeNode *p = parent.isValid() ? nodeOf(parent) : m_root.get();
    return !p->children.empty();
}

QVariant TreeControl::data(const QModelIndex &index, int role) const
{
    const TreeNode *n = nodeOf(index);
    if (!n)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        // A line break in a name shows as a mark; editing works on the name.
        return zz::shownName(n->text);
    case Qt::EditRole:
        return n->text;
    case Qt::DecorationRole:
        return iconFor(n->image);
    case Qt::ForegroundRole:
        if (n->hasForeColor)
            return fromOle(n->foreColor);
        return {};
    case Qt::FontRole:
        if (n->bold) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags TreeControl::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Editable: the view starts label editing only when the program asks.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

} // namespace zz::views
