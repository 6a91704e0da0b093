#pragma once
// The keyed tree the views, the zip viewer and the report builders fill:
// nodes with a key, a text, an icon key, a tag (the record id) and a kind,
// children kept in the order of their texts when the parent asks for it.
//
// Nodes are found by (kind, id) or by the pointer the caller holds, never by
// searching key text: two sibling folders whose keys come out the same ("a b"
// and "a_b"), a folder name holding ":" and re-parented nodes all stay
// reachable. A key index remains for the callers that only have a key.
//
// It is a Qt item model, so the same object serves a visible tree view and a
// hidden work tree built without a display (exports and reports).

#include "views/NoCaseCompare.h"

#include <QtCore/QAbstractItemModel>
#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <vector>

namespace zz::views {

struct TreeNode;
class TreeNodePool;

// Gives a node back to the pool of the control that made it.
struct TreeNodeRelease
{
    void operator()(TreeNode *node) const noexcept;
};
using TreeNodePtr = std::unique_ptr<TreeNode, TreeNodeRelease>;

// A node's key. Most keys of a loaded medium repeat their parent's key: a
// folder's is the parent's plus "/" and its name in key form (" " -> "_",
// "\" -> "/"), a placeholder's the medium's plus "...". Those are made when
// asked instead of held, which saves a string of the whole path per node;
// the tree writes them out before anything they derive from changes.
class NodeKey
{
public:
    enum Form : uint8_t {
        Stored,      // the string held
        PathChild,   // parent's key + "/" + the text in key form
        Placeholder, // parent's key + "..."
    };
    explicit NodeKey(const TreeNode *node) : m_node(node) {}
    NodeKey(const NodeKey &) = delete;
    NodeKey &operator=(const NodeKey &) = delete;
    NodeKey &operator=(const QString &key)
    {
        m_stored = key;
        m_form = Stored;
        return *this;
    }
    void setForm(Form form)
    {
        m_stored = QString();
        m_form = form;
    }
    Form form() const { return m_form; }

    QString value() const;
    operator QString() const { return value(); }
    bool isEmpty() const { return m_form == Stored ? m_stored.isEmpty() : false; }
    template<typename... A> bool endsWith(const A &...a) const { return value().endsWith(a...); }
    template<typename... A> bool startsWith(const A &...a) const { return value().startsWith(a...); }
    template<typename... A> QString mid(const A &...a) const { return value().mid(a...); }
    template<typename... A> QString section(const A &...a) const { return value().section(a...); }

    friend bool operator==(const NodeKey &a, const NodeKey &b) { return a.value() == b.value(); }
    template<typename T> friend bool operator==(const NodeKey &a, const T &b) { return a.value() == b; }
    template<typename T> friend QString operator+(const NodeKey &a, const T &b) { return a.value() + b; }
    template<typename T> friend QString operator+(const T &a, const NodeKey &b) { return a + b.value(); }

private:
    QString m_stored;
    const TreeNode *m_node;
    Form m_form = Stored;
};

void PrintTo(const NodeKey &key, std::ostream *out);

struct TreeNode
{
    NodeKey key{this};
    QString text;
    QString image;          // icon key
    int32_t tag = 0;        // record id
    int32_t index = 0;      // number in the node collection, from 1, never reused
    mutable int32_t rowHint = 0; // where it last stood among its siblings; checked before use
    uint32_t foreColor = 0; // OLE colour, used when hasForeColor
    int16_t kind = -1;      // NodeType
    bool hasForeColor = false;
    bool bold = false;
    bool sorted = false;
    bool expanded = false;
    bool placeholder = false; // the "..." child of a medium not loaded yet
    bool sortPending = false; // children appended during a bulk fill, sorted at its end
    TreeNode *parent = nullptr;
    std::vector<TreeNodePtr> children;
    TreeNodePool *pool = nullptr; // where the node goes back when dropped

    int childCount() const { return int(children.size()); }
    TreeNode *child(int i) const { return children[size_t(i)].get(); }
    TreeNode *firstChild() const { return children.empty() ? nullptr : children.front().get(); }
};

// Icons of the nodes and rows by icon key; the icon library plugs its own.
// Without one, a few plain pictures of the style stand in.
using IconSource = std::function<QVariant(const QString &iconKey, bool large)>;
void setIconSource(IconSource source);
QVariant iconFor(const QString &iconKey, bool large = false);

class TreeControl : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit TreeControl(QObject *parent = nullptr);
    ~TreeControl() override;

    // Adds a node under parent (nullptr: top level), at its text's place
    // when the parent keeps its children sorted.
    TreeNode *add(TreeNode *parent, const QString &key, const QString &text, const QString &image = {},
                  int16_t kind = -1, int32_t tag = 0);
    // The same under the node with that key; error 35601 when there is none.
    TreeNode *add(const QString &parentKey, const QString &key, const QString &text, const QString &image = {},
                  int16_t kind = -1, int32_t tag = 0);
    // A node keyed parent's key + "/" + text in key form, the key made when
    // asked (a medium's folders, whose keys repeat their parents').
    TreeNode *addPathChild(TreeNode *parent, const QString &text, const QString &image, int16_t kind, int32_t tag);
    TreeNode *addPlaceholder(TreeNode *medium);
    void remove(TreeNode *node);
    void removeChildren(TreeNode *node);
    void clear();
    // Many nodes at once (a rebuild): one reset instead of a signal per node.
    void beginBulk();
    void endBulk();
    // A bulk change for as long as it lives: it ends however the scope is
    // left, so an error in the middle never leaves the model in a reset.
    class Bulk
    {
    public:
        explicit Bulk(TreeControl &tree) : m_tree(tree) { m_tree.beginBulk(); }
        ~Bulk() { m_tree.endBulk(); }
        Bulk(const Bulk &) = delete;
        Bulk &operator=(const Bulk &) = delete;

    private:
        TreeControl &m_tree;
    };

    // nullptr when absent (the control's "item by key" failure).
    TreeNode *item(const QString &key) const;
    // Categories, media and directories by their record id; the root by
    // (NodeRoot, 0). Placeholders are not indexed.
    TreeNode *find(int16_t kind, int32_t id) const;
    TreeNode *nodeByIndex(int32_t index) const;
    // The first top-level node (node 1 of the collection while it exists).
    TreeNode *firstNode() const;
    // The names from the first node down to the selected one (empty when
    // nothing is selected), as the user reads the place; a tree built anew
    // finds the node by what it is (ChosenItem), not by these.
    QStringList selectedPath() const;
    int32_t count() const { return m_count; }
    // Room for that many more nodes in the indexes (a load that knows its size).
    void reserve(int32_t nodes);

    void setSorted(TreeNode *node, bool sorted);
    void setText(TreeNode *node, const QString &text);
    void setImage(TreeNode *node, const QString &image);
    // Re-keys a node (its kind and id index stay).
    void setKey(TreeNode *node, const QString &key);
    // Moves the node with its subtree; error 35614 when the new parent lies
    // below the node (or is the node).
    void setParent(TreeNode *node, TreeNode *newParent);
    void changed(TreeNode *node);

    // Selection and expansion, as the program sets them; a view follows.
    TreeNode *selectedItem() const { return m_selected; }
    void setSelected(TreeNode *node);
    void setExpanded(TreeNode *node, bool expanded);
    // Expands every ancestor and asks the view to scroll to the node.
    void ensureVisible(TreeNode *node);

    QModelIndex indexOf(const TreeNode *node) const;
    TreeNode *nodeOf(const QModelIndex &index) const;
    TreeNode *invisibleRoot() const { return m_root.get(); }
    // True when node lies in the subtree of ancestor (or is it).
    static bool isWithin(const TreeNode *node, const TreeNode *ancestor);

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

signals:
    void selectionSet(zz::views::TreeNode *node);
    void expansionSet(zz::views::TreeNode *node, bool expanded);
    void visibleAsked(zz::views::TreeNode *node);

private:
    int insertPosition(const TreeNode *parent, const QString &text) const;
    // Where a new child of p goes; during a bulk fill a sorted parent takes
    // it at the end and is sorted once when the fill ends.
    int placeChild(TreeNode *p, const QString &text);
    void sortPending();
    void sortChildren(TreeNode *parent);
    int rowOf(const TreeNode *node) const;
    void forget(TreeNode *node);
    // Holds a made key as a string, before a change to the text, key or
    // parent it is made from; keys made from it then keep theirs too.
    static void holdKey(TreeNode *node);
    TreeNodePtr newNode();
    void indexNode(TreeNode *node);
    static uint64_t kindKey(int16_t kind, int32_t id) { return (uint64_t(uint16_t(kind)) << 32) | uint32_t(id); }

    // Before m_root: the nodes live in its blocks, so it must outlive them.
    std::unique_ptr<TreeNodePool> m_pool;
    std::unique_ptr<TreeNode> m_root;
    // Keys are indexed on the first look-up (a view that never asks by key
    // never pays for it): m_keysIndexed nodes, by index, are in m_byKey.
    // Removing and re-keying index the rest first, so the index stays what
    // indexing each node when added would give.
    void indexKeys() const;
    mutable QHash<QString, TreeNode *> m_byKey;
    mutable int32_t m_keysIndexed = 0;
    QHash<uint64_t, TreeNode *> m_byKind;
    std::vector<TreeNode *> m_byIndex; // by index - 1; nullptr once removed
    int32_t m_count = 0;
    int32_t m_nextIndex = 1;
    TreeNode *m_selected = nullptr;
    bool m_bulk = false;
    std::vector<TreeNode *> m_pendingSort;
    // Working room of sortChildren, kept between sorts.
    std::vector<SortItem> m_sortItems, m_sortWork;
    std::vector<int> m_order;
};

} // namespace zz::views
