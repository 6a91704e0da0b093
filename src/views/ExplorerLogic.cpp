/*
 * Fills the explorer's tree with the catalogue's categories and media, and its list with the
 * children of the node chosen in it, reading the catalogue through classData. RefillListCds and
 * Rebuild are the ways in from outside: while any Busy guard is alive they only note what was
 * asked, and the last guard to end queues the noted request on a zero-delay timer, so a fill never
 * runs inside another fill or inside an event it was asked from. A rebuild records the chosen
 * path, the open nodes and the focused row before the refill frees every node, then finds them
 * again in the new tree through ChosenItem and the records map it is given. The window takes part
 * only through the hooks (widths, focus, shown row, list filled) and the shared globals
 * ListFocused, SortColumn, NodeMoving and lRefillBrowse2.
 */
#include "views/ExplorerLogic.h"

#include "platform/MsgBox.h"
#include "platform/NodeKeys.h"
#include "platform/basError.h"
#include "services/basApiProgress.h"
#include "shellbase/CommandState.h"
#include "shellbase/ProgramSettings.h"
#include "shellbase/ShellGlobals.h"
#include "shellbase/basLanguage.h"
#include "store/StoreHost.h"
#include "store/basClasses.h"
#include "store/classData.h"
#include "views/BusyCursor.h"
#include "views/ChosenItem.h"
#include "views/basCommonViews.h"
#include "views/basTreeFunctions.h"

#include <QtCore/QScopedValueRollback>
#include <QtCore/QTimer>
#include <QtGui/QFont>

#include <algorithm>
#include <utility>

namespace zz::views {

namespace {

// The translated text, or the built-in English words when the language file left that text empty.
QString lang(const QString &text, const char *english)
{
    return text.isEmpty() ? QString::fromLatin1(english) : text;
}

// The three node kinds a medium can have; directories, files, categories and the root are not
// media.
bool isMedium(int16_t kind)
{
    return kind == NodeCd || kind == NodeFolder || kind == NodeAudioCd;
}

} // namespace

// One width per column, in the order createColumns builds them; the last two match the zero widths
// it gives TreeNodeIndex and DateSorting.
const int32_t ExplorerLogic::kDefaultWidths[7] = {1600, 1200, 2000, 600, 2000, 0, 0};

ExplorerLogic::ExplorerLogic(QObject *parent) : QObject(parent), m_tree(this), m_list(this)
{
    // The columns must exist before the sort key below names one of them.
    createColumns();
    m_list.setLabelEdit(true); // items are renamed in place here
    // Every fill marks the Name column ascending: the list is in that order
    // from the first fill on, not in the catalogue's until a header click.
    m_list.setSortKey(ListControl::ColName);
    m_list.setSortOrder(Qt::AscendingOrder);
    m_list.setSorted(true);
    // Whatever chooses a node (the user, a command) ends a choice cleared.
    connect(&m_tree, &TreeControl::selectionSet, this, [this](TreeNode *node) {
        if (node)
            m_noneChosen = false;
    });
}

void ExplorerLogic::createColumns()
{
    const auto &ls = LanguageStrings;
    // Seven columns, as many as kDefaultWidths holds; the last two carry untranslated names and a
    // zero width.
    std::vector<ListColumn> c = {
        {lang(ls.ColumnName, "Name"), {}, 1600, 1600, Qt::AlignLeft},
        {lang(ls.ColumnSize, "Size"), {}, 1200, 1200, Qt::AlignRight},
        {lang(ls.ColumnDate, "Date"), QStringLiteral("dt_visible"), 2000, 2000, Qt::AlignHCenter},
        {lang(ls.ColumnAttr, "Attr"), {}, 600, 600, Qt::AlignHCenter},
        {lang(ls.ColumnNotes, "Notes"), {}, 2000, 2000, Qt::AlignLeft},
        {QStringLiteral("TreeNodeIndex"), {}, 0, 0, Qt::AlignLeft},
        {QStringLiteral("DateSorting"), QStringLiteral("dt_internal"), 0, 0, Qt::AlignLeft},
    };
    m_list.setColumns(std::move(c));
}

int32_t ExplorerLogic::width(int column) const
{
    // The window's real width when it supplies one, else the stored value; column is not
    // range-checked and must be 0 to 6.
    if (hooks.columnWidth)
        return hooks.columnWidth(column);
    return m_list.columns()[size_t(column)].width;
}

void ExplorerLogic::setWidth(int column, int32_t twips)
{
    // Stored first, then passed to the window, so width() gives the same value with or without the
    // hooks.
    m_list.columns()[size_t(column)].width = twips;
    if (hooks.setColumnWidth)
        hooks.setColumnWidth(column, twips);
}

// ---- tree ---------------------------------------------------------------

QString ExplorerLogic::categoryKey(int32_t catId, classData &data)
{
    // Zero or a negative id is the catalogue itself, whose key is "R:".
    if (catId <= 0)
        return QStringLiteral("R:");
    // The node itself knows its key, also after it was moved or re-keyed.
    if (TreeNode *n = m_tree.find(NodeCategory, catId))
        return n->key;
    // For a category the tree lacks the key is built from the catalogue, e.g. category 7 becomes
    // "R:" + its stored path + "\T:7", the form fillCategories gives its nodes.
    return QStringLiteral("R:") + data.GetCatGoto(catId).GetCategoryPath() + QStringLiteral("\\T:")
        + QString::number(catId);
}

namespace {

// The node of a medium's category: by id, so a stale key cannot lose it.
TreeNode *categoryNode(TreeControl &tree, int32_t catId, const QString &key)
{
    // Searched by id first, then by key; an empty key finds nothing, and a category not found
    // either way throws error 35601 to the caller.
    if (catId <= 0)
        return tree.find(NodeRoot, 0);
    if (TreeNode *n = tree.find(NodeCategory, catId))
        return n;
    if (TreeNode *n = tree.item(key))
        return n;
    throw ZError(35601, QStringLiteral("Element not found: category %1").arg(catId));
}

void styleCategoryNode(TreeNode *n)
{
    // Root and categories look alike: their children sorted, their text in the colour from the
    // program settings.
    n->sorted = true;
    n->hasForeColor = true;
    n->foreColor = uint32_t(ProgramSettings.htmlColor1);
}

// The node of a category, made (with any of its parents the tree lacks) from
// the store when the category was added since the tree was built: a
// category made in the scan dialog is in the catalogue, not yet in the tree.
TreeNode *ensureCategoryNode(TreeControl &tree, int32_t catId, classData &data)
{
    // Walks up from catId until a parent present in the tree (or the root id) is met. Example:
    // category 9 under 4 under the root, with 4 already shown: missing becomes [(9,4)], parent is
    // node 4, and one node keyed node4.key + "\T:9" is added and returned.
    std::vector<std::pair<int32_t, int32_t>> missing; // (id, parent id), child first
    TreeNode *parent = nullptr;
    for (int32_t id = catId;;) {
        parent = id <= 0 ? tree.find(NodeRoot, 0) : tree.find(NodeCategory, id);
        // Stops also at id zero or below, so a tree without its root node throws below instead of
        // walking on.
        if (parent || id <= 0)
            break;
        // A damaged chain of parents that loops is not followed for ever.
        if (missing.size() > 10000)
            throw ZError(35601, QStringLiteral("Element not found: category %1").arg(catId));
        const int32_t parentId = data.GetCatGoto(id).GetCatParentId();
        missing.emplace_back(id, parentId);
        id = parentId;
    }
    if (!parent)
        throw ZError(35601, QStringLiteral("Element not found: category %1").arg(catId));
    // Reversed so each parent is added before its child, and every new node becomes the parent of
    // the next.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        classCat &c = data.GetCatGoto(it->first);
        TreeNode *n = tree.add(parent, parent->key + QStringLiteral("\\T:") + QString::number(it->first),
                               c.GetCatName(), c.GetCatIconKey(), NodeCategory, it->first);
        styleCategoryNode(n);
        parent = n;
    }
    return parent;
}

// The root and every category, parents first, from the one root object the
// rebuild holds (the same nodes the store's category fill gives, without a
// root object per text). A category whose parent is missing or lies in a
// loop is a damaged record: logged and left out.
void fillCategories(TreeControl &tree, classData &data)
{
    // Clearing drops the media too; callers add every medium again after this.
    tree.clear();
    TreeNode *root = tree.add(nullptr, QStringLiteral("R:"), data.GetDataName(), data.GetDataIconKey(), NodeRoot, 0);
    root->bold = true;
    styleCategoryNode(root);
    struct Cat
    {
        int32_t id, parent;
        QString name, icon;
    };
    std::vector<Cat> cats;
    QHash<int32_t, std::vector<size_t>> byParent;
    // Grouped by parent in catalogue order; a parent id of zero or below counts as the root.
    for (classCat &c = data.GetCatFirst(); !c.isEof(); data.GetCatNext()) {
        byParent[c.GetCatParentId() > 0 ? c.GetCatParentId() : 0].push_back(cats.size());
        cats.push_back({c.GetCatId(), c.GetCatParentId(), c.GetCatName(), c.GetCatIconKey()});
    }
    // A depth-first stack from the root: a category is placed only when its parent has been
    // placed, so one whose parent is absent or part of a loop is never reached.
    std::vector<std::pair<TreeNode *, int32_t>> work{{root, 0}};
    size_t placed = 0;
    while (!work.empty()) {
        auto [parent, parentId] = work.back();
        work.pop_back();
        for (size_t i : byParent.value(parentId)) {
            const Cat &c = cats[i];
            // A second record with an id already placed is skipped, so each id has one node.
            if (tree.find(NodeCategory, c.id))
                continue;
            TreeNode *n = tree.add(parent, parent->key + QStringLiteral("\\T:") + QString::number(c.id), c.name, c.icon,
                                   NodeCategory, c.id);
            styleCategoryNode(n);
            work.push_back({n, c.id});
            ++placed;
        }
    }
    // The unreachable categories are counted and only logged; the tree still shows everything
    // else.
    if (placed < cats.size())
        basError::HandleError(ZError(35601, QStringLiteral("%1 categories without a parent in the catalogue")
                                                .arg(cats.size() - placed)),
                              QStringLiteral("frmBrowse2.RefillListCds"), LogOnly, QString());
}

} // namespace

// Nests: a count, not a flag, so only the outermost guard's end matters.
ExplorerLogic::Busy::Busy(ExplorerLogic &logic) : m_logic(logic) { ++m_logic.m_busy; }

ExplorerLogic::Busy::~Busy()
{
    // Runs nothing now: with the count back at zero, a request noted and none queued yet, it
    // schedules doAsked on the event loop after the current handler returns.
    if (--m_logic.m_busy > 0 || m_logic.m_asked == Asked::Nothing || m_logic.m_askQueued)
        return;
    m_logic.m_askQueued = true;
    QTimer::singleShot(0, &m_logic, [l = &m_logic] { l->doAsked(); });
}

void ExplorerLogic::doAsked()
{
    // Cleared first so a request noted during this run can be queued again.
    m_askQueued = false;
    // Busy again by now: its end asks once more.
    if (m_busy > 0)
        return;
    // Reset before running, so the run's own Busy guard ends with nothing asked and does not
    // schedule it again; the records map is reset to Records::Moved.
    const Asked asked = std::exchange(m_asked, Asked::Nothing);
    // The map asked with goes once followed.
    if (asked == Asked::Rebuild)
        Rebuild(std::exchange(m_askedRecords, Records::Moved));
    else if (asked == Asked::Refill)
        RefillListCds(m_askedCdId, m_askedNodeIndex);
}

void ExplorerLogic::RefillListCds(int32_t cdId, int32_t nodeIndex)
{
    // lRefillBrowse2 is the flag that a fill is wanted; without it the call does nothing.
    if (!lRefillBrowse2)
        return;
    if (m_busy > 0) {
        // While busy, only the first refill asked is kept with its ids; a later one does not
        // replace it, though a Rebuild does.
        if (m_asked == Asked::Nothing) {
            m_asked = Asked::Refill;
            m_askedCdId = cdId;
            m_askedNodeIndex = nodeIndex;
        }
        return;
    }
    const Busy busy(*this);
    // Whatever asks for the fill (the view's activation, a merge, a
    // category change), the node and row the user chose stay chosen.
    if (cdId == 0 && nodeIndex == 0 && m_tree.selectedItem() && m_filledFrom.sameCatalogue(CatalogPath))
        rebuild(m_filledFrom.since(CatalogPath));
    else
        refill(cdId, nodeIndex);
}

void ExplorerLogic::refill(int32_t cdId, int32_t nodeIndex)
{
    try {
        TreeNode *remembered = nullptr;
        // A choice the last rebuild cleared stays so: the root is chosen
        // only as a catalogue first shown here.
        const bool keepNone = m_noneChosen && !m_tree.selectedItem() && m_filledFrom.sameCatalogue(CatalogPath);
        // The old state is copied before take() replaces it with the current catalogue, for
        // openCatalogueForViews to compare with.
        const FilledFrom shown = m_filledFrom;
        m_filledFrom.take(CatalogPath);
        {
            // The catalogue is closed at the end of this block, before anything is chosen or
            // listed; FillList opens its own.
            const std::unique_ptr<classData> opened = openCatalogueForViews(shown);
            // Without a catalogue nothing of the one shown before stays.
            if (!opened) {
                m_filledFor = nullptr;
                m_list.clear();
                m_tree.clear();
            }
            // When the catalogue cannot be shown, the return leaves lRefillBrowse2 set, which
            // rebuild reads as a fill not done.
            if (!catalogueShownInViews(opened.get(), hooks.hideViews, hooks.resetFonts))
                return;
            classData &data = *opened;

            // Holds the tree's updates for the whole fill of categories and media.
            const TreeControl::Bulk bulk(m_tree);
            fillCategories(m_tree, data);

            for (classCd &cd = data.GetCdFirst(); !cd.isEof(); data.GetCdNext()) {
                // A medium that fails is logged and left out; the loop goes on with the next one.
                try {
                    const int32_t cat = cd.GetCdCategory();
                    TreeNode *parent = categoryNode(m_tree, cat, QString());
                    const int32_t id = cd.GetCdId();
                    const int32_t typeExt = cd.GetCdTypeExt();
                    // TypeExt 5 gives a CD node, 105 an audio CD node, any other value a folder
                    // node; the key is the category's key, a backslash, the prefix for that type
                    // and the id.
                    TreeNode *n = m_tree.add(parent,
                                             parent->key + QStringLiteral("\\")
                                                 + basCommon::DetermineCdKeyPrefix(typeExt) + QString::number(id),
                                             cd.GetCdName(false), cd.GetCdIconKey(),
                                             typeExt == 5 ? NodeCd : (typeExt == 105 ? NodeAudioCd : NodeFolder),
                                             id);
                    n->sorted = true;
                    // Every medium gets a placeholder child except one with no subfolders and
                    // media type 5, so the tree offers to open it and ExpandNode loads its folders
                    // then.
                    if (!(cd.GetCdNumOfSubdirs() <= 0 && cd.GetCdMediaType() == 5))
                        m_tree.addPlaceholder(n);
                    if (n->tag == cdId)
                        remembered = n;
                } catch (...) {
                    basError::HandleError(QStringLiteral("frmBrowse2.RefillListCds"), LogOnly, QString());
                }
            }
        }
        TreeNode *select = nullptr;
        // A medium asked for by id is chosen only when it was found above; when it is not, nothing
        // is chosen here.
        if (cdId > 0) {
            select = remembered;
        } else if (keepNone && nodeIndex == 0) {
            m_tree.setSelected(nullptr);
            m_filledFor = nullptr;
            m_list.clear();
        } else if (nodeIndex == 0) {
            // Else the first node (the root) is chosen and opened when it has children, or the
            // node with the given index.
            select = m_tree.firstNode();
            if (select && select->firstChild())
                m_tree.setExpanded(select, true);
        } else {
            select = m_tree.nodeByIndex(nodeIndex);
        }
        if (select) {
            m_tree.ensureVisible(select);
            m_tree.setSelected(select);
        }
        if (TreeNode *s = m_tree.selectedItem()) {
            // The Expand handler lists the node itself unless a move is under
            // way; listing the same node a second time would show the same.
            m_filledFor = nullptr;
            TreeView1_Expand(s);
            if (m_filledFor != m_tree.selectedItem())
                FillList(m_tree.selectedItem());
        }
        // Cleared only after a whole fill; rebuild reads it to know whether the tree is new.
        lRefillBrowse2 = false;
        basCommon::MenuState(StateBrowsing);
    } catch (...) {
        // Any failure outside one medium's entry prompts the user and ends the program.
        basError::HandleError(QStringLiteral("frmBrowse2.RefillListCds"), LogPromptAndEnd,
                              QStringLiteral("Data File Error (1001) !!! Please Start Zozivo Again. If the error "
                                             "persist, then use your data backup"));
    }
}

QStringList ExplorerLogic::selectedPath() const { return m_tree.selectedPath(); }

void ExplorerLogic::Rebuild(Records records)
{
    // A rebuild takes the place of a refill asked before it; of two asked,
    // the one that trusts no id.
    if (m_busy > 0) {
        // Two rebuilds asked while busy combine their maps through worse(); a rebuild replaces any
        // refill asked before it.
        m_askedRecords = m_asked == Asked::Rebuild ? worse(m_askedRecords, records) : records;
        m_asked = Asked::Rebuild;
        return;
    }
    const Busy busy(*this);
    // The map given is combined with what changed since the last fill, and the worse of the two is
    // used.
    rebuild(worse(records, m_filledFrom.since(CatalogPath)));
}

void ExplorerLogic::rebuild(Records records)
{
    // Everything the user chose is recorded before refill frees the nodes: the chosen path, the
    // open nodes, whether the chosen node was open, and the focused row.
    const std::vector<ChosenItem> path = ChosenItem::selectedPath(m_tree);
    const std::vector<std::vector<ChosenItem>> open = ChosenItem::openPaths(m_tree);
    const bool wasOpen = m_tree.selectedItem() && m_tree.selectedItem()->expanded;
    // A row counts only while the list has the focus and the window reports its selected row.
    const int row = ListFocused != 0 && hooks.selectedRow ? hooks.selectedRow() : -1;
    const bool rowChosen = row >= 0 && row < m_list.count();
    const ChosenItem chosenRow = rowChosen ? ChosenItem::of(m_list, row) : ChosenItem();
    lRefillBrowse2 = true;
    refill(0, 0);
    // A fill refused (the catalogue being changed again) leaves the tree to
    // the next rebuild.
    if (lRefillBrowse2 || path.empty())
        return;
    // Clears the choice, the list and the list's focus, so no later command acts on an item found
    // wrongly.
    const auto chooseNone = [&] {
        m_tree.setSelected(nullptr);
        m_noneChosen = true;
        m_filledFor = nullptr;
        m_list.clear();
        if (ListFocused != 0) {
            ListFocused = 0;
            if (hooks.focusTree)
                hooks.focusTree();
        }
    };
    // No map says where the records went: nothing chosen is found, nor a
    // parent of it (the root aside, which is the catalogue itself), and
    // nothing is chosen until the user chooses.
    if (!records.found() && path.size() > 1) {
        chooseNone();
        return;
    }
    // The nodes the user left open are open again, off the chosen path too.
    for (const std::vector<ChosenItem> &p : open) {
        // Each open path is walked from the top, loading a medium's folders on the way so deeper
        // nodes exist; the walk stops at the first step not found, and only the path's last node
        // is opened.
        TreeNode *n = p.front().childOf(m_tree.invisibleRoot(), records);
        for (size_t i = 0; n; ++i) {
            // A medium's folders are loaded when it is opened.
            if (isMedium(basCommon::GetTreeNodeType(n))) {
                try {
                    basTreeFunctions::LoadCd(m_tree, n);
                } catch (...) {
                    // A medium that cannot load ends this path only; the other open paths are
                    // still followed.
                    break; // told where it was met
                }
            }
            if (i + 1 == p.size()) {
                m_tree.setExpanded(n, true);
                break;
            }
            n = p[i + 1].childOf(n, records);
        }
    }
    // The chosen path is walked the same way; whole stays true only when every step was found, and
    // at ends on the deepest node found.
    TreeNode *at = path.front().childOf(m_tree.invisibleRoot(), records);
    bool whole = at != nullptr;
    for (size_t i = 1; at && i < path.size(); ++i) {
        // A medium's folders are loaded when it is opened.
        if (isMedium(basCommon::GetTreeNodeType(at))) {
            try {
                basTreeFunctions::LoadCd(m_tree, at);
            } catch (...) {
                whole = false;
                break; // told where it was met
            }
        }
        TreeNode *next = path[i].childOf(at, records);
        if (!next) {
            whole = false;
            break;
        }
        m_tree.setExpanded(at, true);
        at = next;
    }
    // Gone with its medium or category, what is left above the chosen node
    // is a category or the catalogue, never what the user chose (a command
    // would act on it): nothing is chosen until the user chooses.
    if (at && !whole && !isMedium(basCommon::GetTreeNodeType(at))
        && basCommon::GetTreeNodeType(at) != NodeDirectory) {
        chooseNone();
        return;
    }
    if (at) {
        // The node as the user left it: listed, and open only if it was
        // (the nearest parent of one gone was open above it).
        m_tree.ensureVisible(at);
        m_tree.setSelected(at);
        ExpandNode(at);
        // A node found whole opens only if it was open; the parent of a lost node is opened.
        m_tree.setExpanded(at, whole ? wasOpen : true);
    }
    // The list's row chosen is chosen again when it is still there; else
    // the choice is the tree's node, which the tree shows, never a row of
    // another item.
    const int found = rowChosen && whole ? chosenRow.rowOf(m_list, records) : -1;
    if (found >= 0) {
        if (hooks.showRow)
            hooks.showRow(found);
    } else if (ListFocused != 0) {
        ListFocused = 0;
        if (hooks.focusTree)
            hooks.focusTree();
    }
}

// Reads the medium's record, adds any category nodes it needs, then adds, chooses, loads and lists
// the medium; returns the new node's index, and failures are logged and passed on.
int32_t ExplorerLogic::AddCdToTree(int32_t cdId)
{
    const Busy busy(*this);
    return basError::trap("frmBrowse2.AddCdToTree", LogAndPassOn, {}, [&]() -> int32_t {
        CdTransfer cd;
        TreeNode *parent = nullptr;
        {
            // The catalogue opened here is closed before the node is added and loaded.
            classData data;
            cd = basClasses::recCdGet(data, cdId);
            parent = ensureCategoryNode(m_tree, cd.Category, data);
        }
        // The same TypeExt choice of node kind as refill makes.
        const int16_t kind = cd.TypeExt == 5 ? NodeCd : (cd.TypeExt == 105 ? NodeAudioCd : NodeFolder);
        TreeNode *n = m_tree.add(parent,
                                 parent->key + QStringLiteral("\\") + basCommon::DetermineCdKeyPrefix(cd.TypeExt)
                                     + QString::number(cd.Id),
                                 cd.Name, cd.IconKey, kind, cdId);
        n->sorted = true;
        m_tree.ensureVisible(n);
        m_tree.setSelected(n);
        basTreeFunctions::LoadCd(m_tree, m_tree.selectedItem());
        FillList(n);
        return n->index;
    });
}

// Root, categories and directories are listed as they are; a medium first loses its placeholder,
// loads its folders when it has no children, and is then listed; every kind is chosen at the end.
void ExplorerLogic::ExpandNode(TreeNode *node)
{
    const Busy busy(*this);
    basError::trap("frmBrowse2.ExpandNode", LogAndPassOn, {}, [&] {
        if (!node)
            return;
        const int16_t kind = basCommon::GetTreeNodeType(node);
        if (kind == NodeRoot || kind == NodeCategory || kind == NodeDirectory) {
            FillList(node);
        } else if (isMedium(kind)) {
            // A first child whose key ends in "..." is treated as a placeholder as well.
            if (!node->children.empty()
                && (node->firstChild()->placeholder
                    || node->firstChild()->key.endsWith(QLatin1String("..."), Qt::CaseInsensitive))) {
                m_tree.remove(node->firstChild());
                m_tree.setSelected(node);
            }
            // Loads into the chosen node, which is this one after the removal above.
            if (node->children.empty())
                basTreeFunctions::LoadCd(m_tree, m_tree.selectedItem() ? m_tree.selectedItem() : node);
            if (!node->children.empty())
                m_tree.ensureVisible(node->firstChild());
            FillList(node);
        }
        m_tree.setSelected(node);
    });
}

// A medium with one subfolder or none is left as it is; any other loses its loaded nodes and gets
// a placeholder back, so opening it loads again; node->tag must be a medium's id.
void ExplorerLogic::CloseCdNode(TreeNode *node, classData &data)
{
    basError::trap("frmBrowse2.CloseCdNode", LogAndPassOn, {}, [&] {
        if (data.GetCdGoto(node->tag).GetCdNumOfSubdirs() <= 1)
            return;
        m_tree.removeChildren(node);
        m_tree.addPlaceholder(node);
        m_tree.setExpanded(node, false);
    });
}

void ExplorerLogic::CloseCatNodes(TreeNode *node, classData &data)
{
    basError::trap("frmBrowse2.CloseCatNodes", LogAndPassOn, {}, [&] {
        // The children as they are now: closing a medium does not move it.
        std::vector<TreeNode *> children;
        // Pointers copied first, so the loop does not run over the children vector while the calls
        // below change the tree.
        for (auto &c : node->children)
            children.push_back(c.get());
        for (TreeNode *c : children) {
            const int16_t kind = basCommon::GetTreeNodeType(c);
            if (kind == NodeCategory)
                CloseCatNodes(c, data);
            else if (isMedium(kind))
                CloseCdNode(c, data);
        }
    });
}

void ExplorerLogic::NodesDeleteAllChildren(const QString &key)
{
    // A key not in the tree throws error 35601, logged and passed on; the node is chosen before
    // its children go.
    basError::trap("frmBrowse2.NodesDeleteAllChildren", LogAndPassOn, {}, [&] {
        TreeNode *n = m_tree.item(key);
        if (!n)
            throw ZError(35601, QStringLiteral("Element not found"));
        m_tree.setSelected(n);
        m_tree.removeChildren(n);
    });
}

QString ExplorerLogic::getNodeKey(int32_t cdId)
{
    return basError::trap("frmBrowse2.getNodeKey", LogAndPassOn, {}, [&] {
        CdTransfer cd;
        {
            classData data;
            cd = basClasses::recCdGet(data, cdId);
        }
        // The key of the category's node when the tree has it, else the category path stored with
        // the medium, which is also what a medium without a category gets.
        if (cd.Category > 0)
            if (TreeNode *n = m_tree.find(NodeCategory, cd.Category))
                return n->key.value();
        return cd.CategoryPath;
    });
}

int32_t ExplorerLogic::GetCdNumberFromPath(const QString &key)
{
    // By the key's parts: a directory part may hold "C:" in a folder name.
    for (const QString &part : key.split(QLatin1Char('\\'))) {
        if (part.size() < 2 || part.at(1) != QLatin1Char(':'))
            continue;
        const QChar letter = part.at(0).toUpper();
        if (letter != QLatin1Char('C') && letter != QLatin1Char('A'))
            continue;
        int32_t value = 0;
        // Digits end at the first other character; stopping below 214748364 keeps value * 10 + 9
        // inside int32_t, so a longer number is cut short, and "C:" alone gives 0.
        for (qsizetype i = 2; i < part.size() && part.at(i).isDigit() && value < 214748364; ++i)
            value = value * 10 + part.at(i).digitValue();
        return value;
    }
    return 0;
}

void ExplorerLogic::HighlightTreeNode(int32_t catId, int32_t cdId, int32_t dirId, int32_t fileId)
{
    const Busy busy(*this);
    // Category, then medium, then directory, then file row, each found under the one before; a
    // missing piece throws error 91, logged and passed on.
    basError::trap("frmBrowse2.HighlightTreeNode", LogAndPassOn, {}, [&] {
        TreeNode *start = catId > 0 ? HighlightCategory(catId) : m_tree.firstNode();
        if (!start)
            throw ZError(91, QStringLiteral("Object variable or With block variable not set"));
        TreeNode *medium = nullptr;
        if (cdId >= 1) {
            if (start->children.empty())
                throw ZError(91, QStringLiteral("Object variable or With block variable not set"));
            // Only the start node's direct children are searched, so a medium must sit right under
            // its category.
            for (auto &c : start->children)
                if (!c->placeholder && isMedium(c->kind) && c->tag == cdId) {
                    medium = c.get();
                    break;
                }
            if (!medium) {
                // The user is told, and the call ends with the list unchanged.
                basMsgBox::uMsgBox(QStringLiteral("CD or Directory is not in the catalog"), OkOnly, 14);
                return;
            }
            m_tree.setSelected(medium);
            basTreeFunctions::LoadCd(m_tree, medium);
            m_tree.setSelected(medium);
            // The list shows what the tree selects, not what it showed before.
            if (dirId <= 0)
                FillList(medium);
        }
        if (dirId > 0) {
            if (!medium)
                throw ZError(91, QStringLiteral("Object variable or With block variable not set"));
            HighlightTreeDir(medium, dirId);
            // The list shows the directory when it was found, else the medium.
            FillList(m_tree.selectedItem() ? m_tree.selectedItem() : medium);
        }
        if (fileId > 0) {
            // The first row with the file's id is shown and the list gets the focus.
            for (int i = 0; i < m_list.count(); ++i)
                if (m_list.tag(i) == fileId) {
                    if (hooks.showRow)
                        hooks.showRow(i);
                    ListFocused = 1;
                    if (hooks.focusList)
                        hooks.focusList();
                    break;
                }
        }
        if (TreeNode *s = m_tree.selectedItem()) {
            m_tree.ensureVisible(s);
            m_tree.setSelected(s);
        }
    });
}

TreeNode *ExplorerLogic::HighlightCategory(int32_t catId)
{
    // Walks up through the catalogue's parent ids to the root (id 0: the first node) and back
    // down, returning the child category with catId or nullptr; it chooses and opens nothing.
    return basError::trap("frmBrowse2.HighlightCategory", LogAndPassOn, {}, [&]() -> TreeNode * {
        int32_t parentId = 0;
        {
            // Each level opens the catalogue for one parent id and closes it again.
            classData data;
            parentId = data.GetCatGoto(catId).GetCatParentId();
        }
        TreeNode *parent = parentId != 0 ? HighlightCategory(parentId) : m_tree.firstNode();
        if (!parent)
            return nullptr;
        for (auto &c : parent->children)
            if (c->kind == NodeCategory && c->tag == catId)
                return c.get();
        return nullptr;
    });
}

bool ExplorerLogic::HighlightTreeDir(TreeNode *node, int32_t dirId)
{
    // Depth first through the nodes loaded so far; the first directory with the id is chosen and
    // listed, and the tree gets the focus.
    return basError::trap("frmBrowse2.HighlightTreeDir", LogAndPassOn, {}, [&]() -> bool {
        if (node->kind == NodeDirectory && node->tag == dirId) {
            m_tree.ensureVisible(node);
            ListFocused = 0;
            m_tree.setSelected(node);
            FillList(node);
            return true;
        }
        for (auto &c : node->children)
            if (HighlightTreeDir(c.get(), dirId))
                return true;
        return false;
    });
}

void ExplorerLogic::TreeView1_NodeClick(TreeNode *node)
{
    const Busy busy(*this);
    // Failures are only logged here; a medium is loaded and listed, any other node goes through
    // ExpandNode.
    basError::trap("frmBrowse2.TreeView1_NodeClick", LogOnly, {}, [&] {
        if (!node)
            return;
        m_tree.setSelected(node);
        if (isMedium(basCommon::GetTreeNodeType(node))) {
            basTreeFunctions::LoadCd(m_tree, m_tree.selectedItem());
            FillList(node);
        } else {
            ExpandNode(node);
        }
    });
}

void ExplorerLogic::TreeView1_Expand(TreeNode *node)
{
    const Busy busy(*this);
    basError::trap("frmBrowse2.TreeView1_Expand", LogOnly, {}, [&] {
        // Marked open even while a move is under way, which then lists nothing.
        if (node)
            node->expanded = true;
        if (NodeMoving)
            return;
        // A node opened below the chosen one by the keypad's "*" loads its
        // folders and chooses nothing: the chosen node, its list and every
        // command stay where the user put them.
        TreeNode *chosen = m_tree.selectedItem();
        if (m_openingBelowChosen && node && chosen && node != chosen) {
            if (isMedium(basCommon::GetTreeNodeType(node)))
                basTreeFunctions::LoadCd(m_tree, node, false);
            return;
        }
        ExpandNode(node);
    });
}

void ExplorerLogic::openAllBelowChosen(const std::function<void()> &open)
{
    // Set only for the length of open(), and restored even when open() throws.
    const QScopedValueRollback<bool> below(m_openingBelowChosen, true);
    open();
}

void ExplorerLogic::TreeView1_Collapse(TreeNode *node)
{
    basError::trap("frmBrowse2.TreeView1_Collapse", LogOnly, {}, [&] {
        if (!node)
            return;
        // The node is chosen, but the list keeps what it showed.
        node->expanded = false;
        m_tree.setSelected(node);
    });
}

// ---- list ---------------------------------------------------------------

void ExplorerLogic::addRow(TreeNode *child, classData &data)
{
    // The row starts from the node's own key, text, icon, kind, tag and index; the catalogue adds
    // details by kind.
    ListRow r;
    r.key = child->key;
    r.text = child->text;
    r.icon = child->image;
    r.kind = basCommon::GetTreeNodeType(child);
    r.tag = child->tag;
    r.nodeIndex = child->index;
    const auto &ls = LanguageStrings;
    try {
        // A failed lookup is logged, and the row is still appended with what the node gave.
        switch (r.kind) {
        case NodeCategory:
            r.sizeWord = lang(ls.KindCategory, "Category");
            r.attrWord = r.sizeWord;
            r.notes = data.GetCatGoto(child->tag).GetCatNotes();
            break;
        case NodeCd:
        case NodeFolder:
        case NodeAudioCd: {
            const CdTransfer cd = basClasses::recCdGet(data, child->tag);
            if (r.kind == NodeAudioCd) {
                // An audio CD shows a word in place of a size.
                r.sizeWord = QStringLiteral("Audio CD");
            } else {
                r.size = cd.TotalSize;
                r.hasSize = true;
            }
            r.date = cd.LastScanned;
            r.hasDate = true;
            r.attrWord = r.kind == NodeFolder ? lang(ls.KindFolder, "Folder") : lang(ls.KindCd, "CD");
            r.notes = cd.Notes;
            break;
        }
        case NodeDirectory:
            // A directory node without a positive id has no record; its row keeps only the node's
            // data.
            if (child->tag > 0) {
                const DirTransfer d = basClasses::recDirGet(data, child->tag);
                r.size = d.Size;
                r.hasSize = true;
                r.date = d.Date;
                r.hasDate = true;
                r.attr = d.Attr;
                r.hasAttr = true;
                r.notes = d.Notes;
            }
            break;
        default:
            break;
        }
    } catch (...) {
        basError::HandleError(QStringLiteral("frmBrowse2.FillList"), LogOnly, QString());
    }
    m_list.append(std::move(r));
}

void ExplorerLogic::FillList(TreeNode *node)
{
    // Each step below is trapped alone: one that fails is logged, and the others, endFill and
    // m_filledFor still follow.
    if (!node)
        return;
    // The list lets events in once it is filled (listFilled).
    const Busy filling(*this);
    BusyCursor busy;
    auto step = [](const std::function<void()> &body) {
        basError::trap("frmBrowse2.FillList", LogOnly, {}, body);
    };
    step([&] { ShowColumnHeaderIcon(); });
    const int16_t kind = basCommon::GetTreeNodeType(node);
    classData data;
    step([&] {
        // A CD or folder has its folders loaded; for a directory the medium from its key is made
        // current, which later steps read through GetCdGoto(0).
        if (kind == NodeCd || kind == NodeFolder) {
            basTreeFunctions::LoadCd(m_tree, node);
        } else if (kind == NodeDirectory) {
            const int32_t cdId = GetCdNumberFromPath(node->key);
            if (cdId > 0)
                data.GetCdGoto(cdId);
        }
    });
    m_list.beginFill();
    step([&] {
        for (auto &c : node->children)
            if (!c->placeholder)
                addRow(c.get(), data);
    });
    step([&] {
        // Size and Attr, hidden by an audio listing, get back the widths kept in their tags; a tag
        // of zero leaves them hidden.
        for (int col : {1, 3}) {
            const int32_t tag = m_list.columns()[size_t(col)].tag;
            if (width(col) == 0 && tag != 0)
                setWidth(col, tag);
        }
        m_list.setColumnCaption(2, lang(LanguageStrings.ColumnDate, "Date"));
    });
    bool audio = kind == NodeAudioCd;
    classDir *dir = nullptr;
    step([&] {
        if (kind == NodeCd || kind == NodeFolder) {
            // For a CD or folder the files come from its first directory, only when that one has
            // an empty name.
            classDir &d = data.GetCdGoto(node->tag).GetDirFirst();
            if (!data.GetCdGoto(0).GetDirEof() && d.GetDirName().isEmpty())
                dir = &d;
        } else if (audio) {
            classDir &d = data.GetCdGoto(node->tag).GetDirFirst();
            if (!data.GetCdGoto(0).GetDirEof())
                dir = &d;
            // An audio CD keeps the Size and Attr widths in their tags, hides both columns and
            // titles the date column Length.
            for (int col : {1, 3}) {
                m_list.columns()[size_t(col)].tag = width(col);
                setWidth(col, 0);
            }
            m_list.setColumnCaption(2, QStringLiteral("Length"));
        } else if (kind == NodeDirectory) {
            dir = &data.GetCdGoto(0).GetDirGoto(node->tag);
        }
    });
    if (dir) {
        step([&] {
            // A negative file count is taken as zero.
            const int files = std::max(0, dir->GetDirCountOfFilesDirect());
            if (!audio) {
                // Small records, the names copied straight from the cursor
                // into the list's text store: no row object or string per
                // file.
                m_list.reserveFiles(files, 24);
                for (ClassFile &f = dir->GetFileFirst(); !f.isEof(); f.MoveNext()) {
                    const QString notes = f.GetFileNotes();
                    // The name's view lasts until the cursor's next call.
                    m_list.appendFile(f.GetFileId(), f.fileNameView(), notes, f.GetFileSize(), f.GetFileDate(),
                                      f.GetFileAttr());
                }
                return;
            }
            // Audio tracks take a full row each, built in place; nodeIndex -1 marks a row with no
            // node in the tree.
            m_list.reserve(m_list.count() + files);
            // One icon for every track, looked up once.
            const QString trackIcon = store::icons().GetFileExtensionIcon(QStringLiteral("*.cda"));
            for (ClassFile &f = dir->GetFileFirst(); !f.isEof(); f.MoveNext()) {
                ListRow &r = m_list.appendInPlace();
                r.kind = NodeFile;
                r.tag = f.GetFileId();
                r.text = f.GetFileName();
                r.notes = f.GetFileNotes();
                r.date = f.GetFileDate();
                r.hasDate = true;
                r.nodeIndex = -1;
                r.isTrack = true;
                r.sizeWord = QStringLiteral("Audio Track");
                r.length = f.GetFileAudioLength();
                r.icon = trackIcon;
            }
        });
    }
    m_list.endFill();
    // Set even when steps failed; refill compares it with the chosen node.
    m_filledFor = node;
    step([&] {
        basApiProgress::ProgressHide();
        if (hooks.listFilled)
            hooks.listFilled();
    });
}

void ExplorerLogic::ListView1_ColumnClick(int column1Based)
{
    basError::trap("frmBrowse2.ListView1_ColumnClick", LogOnly, {}, [&] {
        // The 1-based column and the current sort column; SortColumn changes only when the list
        // was sorted anew.
        if (!m_list.sortByColumnClick(column1Based, SortColumn))
            return;
        SortColumn = int16_t(column1Based);
    });
}

void ExplorerLogic::ListView1_GotFocus()
{
    basError::trap("frmBrowse2.ListView1_GotFocus", LogOnly, {}, [&] {
        // An empty list hands the focus back to the tree; otherwise the list is marked as focused.
        if (m_list.count() == 0) {
            if (hooks.focusTree)
                hooks.focusTree();
        } else {
            ListFocused = 1;
        }
    });
}

namespace {

QString currentIconKey(classData &data, int16_t kind, int32_t id)
{
    // Each kind's icon as stored now; a directory is read from the current medium, a file from the
    // current directory, and an unknown kind gives an empty key.
    switch (kind) {
    case NodeRoot:
        return data.GetDataIconKey();
    case NodeCategory:
        return data.GetCatGoto(id).GetCatIconKey();
    case NodeCd:
    case NodeFolder:
    case NodeAudioCd:
        return data.GetCdGoto(id).GetCdIconKey();
    case NodeDirectory:
        return data.GetCdGoto(0).GetDirGoto(id).GetDirIconKey();
    case NodeFile:
        return data.GetCdGoto(0).GetDirGoto(0).GetFileGoto(id).GetFileIconKey();
    default:
        return {};
    }
}

} // namespace

void ExplorerLogic::RefillIcons()
{
    classData data;
    for (int i = 0; i < m_list.count(); ++i)
        m_list.setIcon(i, currentIconKey(data, basCommon::GetListItemType(m_list, i), m_list.tag(i)));
    // One change signal for all rows of the first column.
    if (m_list.count() > 0)
        emit m_list.dataChanged(m_list.index(0, 0), m_list.index(m_list.count() - 1, 0));
    std::function<void(TreeNode *)> walk = [&](TreeNode *n) {
        for (auto &c : n->children) {
            // Placeholders and "..." nodes keep their image, but their children are still walked.
            if (!c->placeholder && !c->key.endsWith(QLatin1String("..."), Qt::CaseInsensitive))
                m_tree.setImage(c.get(), currentIconKey(data, basCommon::GetTreeNodeType(c.get()), c->tag));
            walk(c.get());
        }
    };
    walk(m_tree.invisibleRoot());
}

void ExplorerLogic::ShowColumnHeaderIcon()
{
    basError::trap("frmBrowse2.ShowColumnHeaderIcon", LogAndPassOn, {}, [&] {
        // SortColumn counts from 1, the header's columns from 0.
        m_list.setHeaderIcon(SortColumn - 1, m_list.sortOrder() == Qt::AscendingOrder ? QStringLiteral("ascending")
                                                                                       : QStringLiteral("descending"));
    });
}

} // namespace zz::views
