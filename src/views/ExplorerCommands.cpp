/*
 * Turns the explorer view's user actions (menu items, keys, right clicks, label edits, double
 * clicks, drag and drop) into changes to the catalogue store and matching changes to the tree and
 * list that ExplorerLogic holds. Each change is written first inside a Transaction on a fresh
 * classData, and only then does the tree or list follow. lRefillBrowse1 is set whenever something
 * another view shows has changed. Commands that may have to wait go through command(), which
 * records the tree path, list row and catalogue state at the moment of the request, and chooses
 * them again before a late run. Errors go through basError::trap in one of three modes (pass on,
 * log only, or prompt), so nested calls report through their outermost handler.
 */
#include "views/ExplorerCommands.h"

#include "platform/MsgBox.h"
#include "platform/NodeKeys.h"
#include "platform/OleTypes.h"
#include "platform/basApiFile.h"
#include "platform/basError.h"
#include "shellbase/PopupMenus.h"
#include "shellbase/ProgramSettings.h"
#include "shellbase/ShellGlobals.h"
#include "shellbase/basLaunch.h"
#include "store/basClasses.h"
#include "store/basDatabase.h"
#include "store/StoreHost.h"
#include "store/Transaction.h"
#include "store/classData.h"
#include "views/ExplorerLogic.h"
#include "views/basCommonViews.h"
#include "views/basTreeFunctions.h"

#include <QtCore/QLocale>
#include <QtCore/QPointer>
#include <QtCore/Qt>

#include <algorithm>
#include <memory>
#include <vector>

namespace zz::views {

using zz::store::Transaction;

namespace {

// The text of the check box that askRemoval offers; ticking it stores a switch so that the
// question is skipped from then on.
const QString kDontAsk = QStringLiteral("Don't display this prompt again");
const QString kOnlyContainers = QStringLiteral("You can only delete either a Category or a Folder Container");
// Shown by TreeDelete and ListDelete while the category's tree node still has child nodes; the
// record is left untouched.
const QString kHasChildren
    = QStringLiteral("Cannot delete category because it contains children!! remove all children and try again");
// Shown by both rename commands for directories, and for files outside an audio CD.
const QString kRenameRefused
    = QStringLiteral("You can only edit container names, cd names, folder names or the data name");
// A command of the list with no row of it chosen (a list built again, or
// one with no rows) acts on nothing, and says so.
const QString kNothingChosen = QStringLiteral("Nothing is chosen in the list: click one of its rows first.");
// The same of the tree, whose choice a rebuild with no map of the records
// cleared.
const QString kNoNodeChosen = QStringLiteral("No CD or folder is chosen: click one in the tree first.");
// Shown by keepChosen when a held command cannot reach its chosen node or row again; the command
// then does not run.
const QString kChosenGone
    = QStringLiteral("The item chosen for this command is no longer in the catalog: nothing was done.");

// The three kinds backed by a medium record, whose tag is a CD id. This decides what can be
// rescanned, what is opened with LoadCd, and what moves between categories.
bool isMedium(int16_t kind)
{
    return kind == NodeCd || kind == NodeFolder || kind == NodeAudioCd;
}

// An OK-only message box; the caller waits until it is dismissed.
void notice(const QString &text)
{
    basMsgBox::uMsgBox(text, OkOnly, 14);
}

// True only for a Yes answer; No, Cancel and closing the box all count as no. No check-box text is
// passed, and the check state is thrown away.
bool askYes(const QString &text, int32_t style)
{
    bool check = false;
    return basMsgBox::uMsgBox(text, style, QString(), check, 14).toInt() == ResultYes;
}

// Asks, then removes the category's record; true when it went.
bool removeCategoryRecord(int32_t id, const QString &name)
{
    // Nothing is written unless the user answers Yes to the prompt showing the name in brackets.
    if (!askYes(QStringLiteral("Remove category\r\n[") + name + QStringLiteral("]"), YesNoCancel))
        return false;
    // Commit is reached only when GetCatDelete returns normally.
    classData data;
    Transaction tx(data);
    data.GetCatDelete(id);
    tx.commit();
    return true;
}

// Stores a name typed over the label of the root, a category or a medium;
// true for a category or a medium, whose names other views show too.
bool storeLabelName(classData &data, int16_t kind, int32_t id, const QString &text)
{
    // The catalogue's own name is written here, yet the function still returns false, so callers
    // neither set a refill nor look for a twin node.
    if (kind == NodeRoot) {
        data.SetDataName(text);
    } else if (kind == NodeCategory) {
        data.GetCatGoto(id).SetCatName(text, true);
        return true;
    } else if (isMedium(kind)) {
        data.GetCdGoto(id).SetCdName(text, true);
        return true;
    }
    // Directories, files and unknown kinds write nothing here; listLabelEdited stores file names
    // itself.
    return false;
}

// Of items of one kind sharing the name where the user sees them, the one
// meant: its place among them, with its size and date where the list shows
// them. Empty for a name of one.
QString whichOfTheName(const ListControl &list, int row)
{
    // Rows count only when both kind and text match the chosen row. Example: directory rows "a",
    // "b", "a" with row 2 chosen give count 2 and place 2, producing "(2 of the 2 of this name
    // here…".
    const int16_t kind = basCommon::GetListItemType(list, row);
    int place = 0, count = 0;
    for (int i = 0; i < list.count(); ++i) {
        if (basCommon::GetListItemType(list, i) != kind || list.row(i).text != list.row(row).text)
            continue;
        ++count;
        if (i == row)
            place = count;
    }
    // A unique name adds nothing, so the prompt stays as short as before.
    if (count < 2)
        return QString();
    const ListRow &r = list.row(row);
    QString which = QStringLiteral("\r\n(%1 of the %2 of this name here").arg(place).arg(count);
    // The size is written in the C locale's binary units, whatever the user's locale.
    if (r.hasSize)
        which += QStringLiteral(", ") + QLocale::c().formattedDataSize(qint64(r.size));
    if (r.hasDate)
        which += QStringLiteral(", ") + fromOleDate(r.date).toString(QStringLiteral("yyyy-MM-dd hh:mm"));
    return which + QLatin1Char(')');
}

// Compares siblings of the same kind and text, skipping placeholders. A node with no parent counts
// 0 and gets an empty string.
QString whichOfTheName(const TreeNode *node)
{
    const TreeNode *parent = node->parent;
    int place = 0, count = 0;
    for (int i = 0; parent && i < parent->childCount(); ++i) {
        const TreeNode *s = parent->child(i);
        if (s->placeholder || s->text != node->text
            || basCommon::GetTreeNodeType(s) != basCommon::GetTreeNodeType(node))
            continue;
        ++count;
        if (s == node)
            place = count;
    }
    if (count < 2)
        return QString();
    return QStringLiteral("\r\n(%1 of the %2 of this name here)").arg(place).arg(count);
}

// Runs a command that logs under its name and passes the error on.
template <class F>
void passOn(const char *name, F &&body)
{
    // LogAndPassOn: the error goes on to the caller, so a command wrapped by a menu handler is
    // finally reported by that handler's trap.
    basError::trap(name, LogAndPassOn, {}, std::forward<F>(body));
}

// Runs a handler that logs under its name and ends.
template <class F>
void logOnly(const char *name, F &&body)
{
    // LogOnly: the error is logged and stops here; nothing reaches the caller.
    basError::trap(name, LogOnly, {}, std::forward<F>(body));
}

// Runs a change the user asked for (a removal, a new name): a refusal is
// told plainly, and a fault of the program's own is shown with its log to
// send, the change not made.
template <class F>
void change(const char *name, const QString &caption, F &&body)
{
    // LogAndPrompt with caption: the user sees the caption together with the error.
    basError::trap(name, LogAndPrompt, caption, std::forward<F>(body));
}

// A directory's full name without leading backslashes: the medium's root is
// "", and a directory lies below another when its name starts with the
// other's and a backslash.
QString plainFullName(const classDir &d)
{
    // Example: "\\Music\\Rock" becomes "Music\\Rock", and a stored "\\" becomes "".
    QString p = d.GetDirFullName();
    while (p.startsWith(QLatin1Char('\\')))
        p.remove(0, 1);
    return p;
}

// The directories of a medium that hold dirId below them (and dirId itself
// when asked), found by their names in the stored chain.
std::vector<int32_t> directoriesAbove(classCd &cd, int32_t dirId, bool withItself)
{
    // One pass over the chain keeps every id with its plain name and picks out the target's name.
    std::vector<std::pair<int32_t, QString>> all;
    QString target;
    bool found = false;
    for (classDir *d = &cd.GetDirFirst(); !cd.GetDirEof(); d = &cd.GetDirNext()) {
        all.emplace_back(d->GetDirId(), plainFullName(*d));
        if (d->GetDirId() == dirId) {
            target = all.back().second;
            found = true;
        }
    }
    std::vector<int32_t> above;
    // An id not in the chain yields an empty list, so no stored counts change.
    if (!found)
        return above;
    for (const auto &[id, name] : all) {
        if (id == dirId) {
            if (withItself)
                above.push_back(id);
        } else if (name.isEmpty() || target.startsWith(name + QLatin1Char('\\'))) {
            above.push_back(id);
        }
    }
    return above;
}

// The medium and the directories above a removed part keep counts of what
// lies below them (shown by the properties dialog); they shrink with the
// removal, through the same root object.
void lowerStoredCounts(classData &data, int32_t cdId, const std::vector<int32_t> &above, int32_t dirs,
                       int32_t files, int32_t directDirId)
{
    // Each count is clamped at 0 with std::max, so a stored count already too small never goes
    // negative.
    classCd &cd = data.GetCdGoto(cdId);
    cd.setCdNumOfSubdirs(std::max(0, cd.GetCdNumOfSubdirs() - dirs));
    cd.setCdNumOfFiles(std::max(0, cd.GetCdNumOfFiles() - files));
    // The medium record is written before the directories, each of which is reached again through
    // the same classData.
    cd.recordWrite();
    for (const int32_t id : above) {
        classDir &d = data.GetCdGoto(cdId).GetDirGoto(id);
        const int32_t direct = d.GetDirCountOfFilesDirect();
        // The stored size is passed back unchanged; only counts move. The direct file count drops
        // only for directDirId. Example: a file removed from directory 7 under 3 and the root
        // lowers all three total counts by 1 and only 7's direct count (5→4).
        d.updateDirSize(d.GetDirSize(), std::max(0, d.GetDirCountOfDirs() - dirs),
                        std::max(0, d.GetDirCountOfFiles() - files),
                        id == directDirId ? std::max(0, direct - files) : direct);
    }
}

} // namespace

ExplorerServices &explorerServices()
{
    // Built on first use and shared by every ExplorerCommands. Each member is checked for being
    // empty before it is called.
    static ExplorerServices services;
    return services;
}

ExplorerCommands::ExplorerCommands(ExplorerLogic &logic) : m_logic(logic) {}

bool ExplorerCommands::command(const std::function<void()> &body, WhenBusy whenBusy)
{
    // A held command waits no longer than the view it acts in, and acts on
    // what the user chose when giving it.
    auto now = std::make_shared<bool>(true);
    // keepChosen() is evaluated here, so the snapshot is taken at request time. If runCommand
    // calls the wrapper before returning, *now is still true and body runs directly; a call made
    // after that sees false and must first pass keep().
    const bool ran = runCommand(
        &m_logic,
        [body, now, keep = keepChosen()] {
            if (*now) {
                body();
                return;
            }
            // A late run has its own log-only trap, and keep() decides whether body runs at all.
            logOnly("frmBrowse2.HeldCommand", [&] {
                if (keep())
                    body();
            });
        },
        whenBusy);
    *now = false;
    // Whatever runCommand reported: run now, held, or refused.
    return ran;
}

std::function<bool()> ExplorerCommands::keepChosen()
{
    // The QPointer turns null once the ExplorerLogic object is destroyed, and the held command
    // then ends silently.
    return [this, alive = QPointer<ExplorerLogic>(&m_logic), g = given()] {
        if (!alive)
            return false;
        // Only when the choice cannot be restored is the user told, via kChosenGone.
        if (chooseAgain(g))
            return true;
        notice(kChosenGone);
        return false;
    };
}

ExplorerCommands::Given ExplorerCommands::given() const
{
    Given g;
    // The chosen node's path from the root, used by chooseAgain to walk down again.
    g.path = ChosenItem::selectedPath(m_logic.tree());
    // A list row is recorded only while the list has the focus and selectedRow finds a valid row.
    const int row = m_logic.ListFocused != 0 ? selectedRow() : -1;
    g.onList = row >= 0;
    if (g.onList)
        g.row = ChosenItem::of(m_logic.list(), row);
    // Records the catalogue's current state, so chooseAgain can tell whether it has been written
    // to since.
    g.seen.take(CatalogPath);
    return g;
}

bool ExplorerCommands::chooseAgain(const Given &g)
{
    TreeControl &tree = m_logic.tree();
    const Records records = g.seen.since(CatalogPath);
    // Written to meanwhile (by another window, say, before this one looked
    // again): the view shows the file as it is now before anything in it
    // is chosen, so that an item gone is not found.
    if (!g.seen.unchanged(CatalogPath))
        m_logic.Rebuild(records.said());
    // An empty path finds nothing, so the held command is dropped.
    TreeNode *at = g.path.empty() ? nullptr : g.path.front().childOf(tree.invisibleRoot(), records);
    for (size_t i = 1; at && i < g.path.size(); ++i) {
        // A medium's folders are in the tree once it is opened.
        if (isMedium(basCommon::GetTreeNodeType(at)))
            basTreeFunctions::LoadCd(tree, at);
        // Each step looks up the next path item among the current children, using the records map.
        at = g.path[i].childOf(at, records);
    }
    if (!at)
        return false;
    // Only a different node is clicked, so the list is not refilled when the selection already
    // matches.
    if (at != tree.selectedItem()) {
        tree.ensureVisible(at);
        m_logic.TreeView1_NodeClick(at);
    }
    // A command given on the tree gets the tree's focus back, so commands that branch on
    // ListFocused act on the node.
    if (!g.onList) {
        m_logic.ListFocused = 0;
        return true;
    }
    // The row is looked for in the list that the node click may just have refilled; -1 means it is
    // gone.
    const int row = g.row.rowOf(m_logic.list(), records);
    if (row < 0)
        return false;
    // Without a selectRow hook, the row is found but the list's selection is left as it is.
    if (row != selectedRow() && hooks.selectRow)
        hooks.selectRow(row);
    m_logic.ListFocused = 1;
    return true;
}

int ExplorerCommands::selectedRow() const
{
    // Without the hook, or with a row outside the list, the result is -1. Example: the hook says 5
    // with 3 rows, giving -1.
    const int row = hooks.selectedRow ? hooks.selectedRow() : -1;
    return row >= 0 && row < m_logic.list().count() ? row : -1;
}

// A node leaves the tree; a selection inside it moves to its parent first,
// so the tree never has a selection that no longer exists.
void ExplorerCommands::removeNode(TreeNode *node)
{
    TreeControl &tree = m_logic.tree();
    // isWithin covers the selected node itself and anything below it. A top-level node, whose
    // parent is the invisible root, is removed without moving the selection.
    if (TreeControl::isWithin(tree.selectedItem(), node) && node->parent != tree.invisibleRoot())
        tree.setSelected(node->parent);
    tree.remove(node);
}

// ---- add, rescan, properties ---------------------------------------------

int32_t ExplorerCommands::addTargetCategory(classData &data)
{
    ListControl &list = m_logic.list();
    // With the list focused, a root row yields 0 and a category row its own id. Any other row
    // falls through to the tree's selection.
    if (m_logic.ListFocused != 0) {
        const int row = selectedRow();
        const int16_t kind = basCommon::GetListItemType(list, row);
        if (kind == NodeRoot)
            return 0;
        if (kind == NodeCategory)
            return list.row(row).tag;
    }
    TreeNode *node = m_logic.tree().selectedItem();
    if (!node)
        return 0;
    // A category is the target itself, a medium gives its stored category, and a directory or file
    // is first traced to its CD. Any other kind, or no node, gives 0.
    switch (basCommon::GetTreeNodeType(node)) {
    case NodeCategory:
        return node->tag;
    case NodeCd:
    case NodeFolder:
    case NodeAudioCd:
        return data.GetCdGoto(node->tag).GetCdCategory();
    case NodeDirectory:
        return data.GetCdGoto(basClasses::recDirGet(data, node->tag).CdId).GetCdCategory();
    case NodeFile:
        return data.GetCdGoto(basClasses::recFileGet(data, node->tag).CdId).GetCdCategory();
    default:
        return 0;
    }
}

int32_t ExplorerCommands::MainMenu_CdAdd(bool noScan, const QString &folder)
{
    const QString name = QStringLiteral("frmBrowse2.MainMenu_CdAdd");
    // The scan lets events in: no refill clears the tree under the command.
    const ExplorerLogic::Busy busy(m_logic);
    try {
        int32_t category = 0;
        {
            // The classData is scoped so that it is gone before the scan starts.
            classData data;
            category = addTargetCategory(data);
        }
        const ExplorerServices &s = explorerServices();
        int32_t id = 0;
        if (!noScan) {
            // A missing scanCd, or a true result from it, ends with 0 and nothing added.
            if (!s.scanCd || s.scanCd(0, category, folder))
                return 0;
            // runScan gives the new medium's id; 0 or less adds nothing to the tree.
            id = s.runScan ? s.runScan() : 0;
        } else if (s.scanCdNoScan) {
            // Without scanning, only scanCdNoScan makes the record; if it is missing, id stays 0.
            id = s.scanCdNoScan(0, category);
        }
        if (id > 0) {
            m_logic.AddCdToTree(id);
            lRefillBrowse1 = true;
        }
        return id;
    } catch (...) {
        // The error is logged here and the scan window closed before it is thrown again, carrying
        // this method's name as source.
        ZError e = currentError();
        basError::HandleError(e, name, LogOnly, QString());
        if (explorerServices().unloadScanWindow)
            explorerServices().unloadScanWindow();
        throw e.withSource(name);
    }
}

void ExplorerCommands::MainMenu_CdRescan()
{
    passOn("frmBrowse2.MainMenu_CdRescan", [&] {
        // The scan lets events in: the node kept as `old` stays in the tree.
        const ExplorerLogic::Busy busy(m_logic);
        TreeControl &tree = m_logic.tree();
        ListControl &list = m_logic.list();
        int16_t kind = NodeNone;
        int32_t cdId = 0;
        // The medium comes from the tree's node when the tree has focus, otherwise from the list
        // row.
        if (m_logic.ListFocused == 0) {
            TreeNode *n = tree.selectedItem();
            kind = basCommon::GetTreeNodeType(n);
            cdId = n ? n->tag : 0;
        } else {
            const int row = selectedRow();
            kind = basCommon::GetListItemType(list, row);
            if (row >= 0) {
                if (isMedium(kind))
                    cdId = list.row(row).tag;
                // The row's twin node is selected so that `old` below is the medium's node, not
                // the container that lists it.
                if (list.row(row).nodeIndex > 0)
                    if (TreeNode *n = tree.nodeByIndex(list.row(row).nodeIndex))
                        tree.setSelected(n);
            }
        }
        if (!isMedium(kind)) {
            notice(QStringLiteral("You can only rescan a cd or a folder from this option"));
            return;
        }
        // A medium kind with no id ends quietly.
        if (cdId <= 0)
            return;
        TreeNode *old = tree.selectedItem();
        const ExplorerServices &s = explorerServices();
        // Passing the medium's id and category 0 asks for a rescan rather than a new medium; a
        // true result ends without change.
        if (!s.scanCd || s.scanCd(cdId, 0, QString()))
            return;
        const int32_t id = s.runScan ? s.runScan() : 0;
        if (id <= 0)
            return;
        // The new medium record may have another id, type and category: its
        // node is made anew in the right place under its own key.
        list.clear();
        // `old` is removed only if it is still a medium node; a list row with no twin leaves the
        // selection on its container.
        if (old && isMedium(basCommon::GetTreeNodeType(old)))
            removeNode(old);
        m_logic.AddCdToTree(id);
        lRefillBrowse1 = true;
    });
}

void ExplorerCommands::MainMenu_CdEdit()
{
    passOn("frmBrowse2.MainMenu_CdEdit", [&] {
        TreeControl &tree = m_logic.tree();
        ListControl &list = m_logic.list();
        const bool onList = m_logic.ListFocused != 0;
        const int row = onList ? selectedRow() : -1;
        TreeNode *node = onList ? nullptr : tree.selectedItem();
        if (onList && row < 0) {
            notice(kNothingChosen);
            return;
        }
        if (!onList && !node) {
            notice(kNoNodeChosen);
            return;
        }
        const int16_t kind = onList ? basCommon::GetListItemType(list, row) : basCommon::GetTreeNodeType(node);
        const int32_t id = onList ? list.row(row).tag : node->tag;
        const ExplorerServices &s = explorerServices();
        // A missing dialog, or a false result from it, ends with nothing refreshed.
        if (!s.showProperties || !s.showProperties(kind, id))
            return;

        // The edited values are read back from the store, not from the dialog, so the view shows
        // what was written.
        classData data;
        QString text, icon, notes;
        bool hasText = true, hasIcon = true;
        switch (kind) {
        case NodeRoot:
            text = data.GetDataName();
            icon = data.GetDataIconKey();
            notes = data.GetDataNotes();
            break;
        case NodeCategory: {
            const CategoryTransfer c = basClasses::recCatGet(data, id);
            text = c.Name, icon = c.IconKey, notes = c.Notes;
            break;
        }
        case NodeCd:
        case NodeFolder:
        case NodeAudioCd: {
            const CdTransfer c = basClasses::recCdGet(data, id);
            text = c.Name, icon = c.IconKey, notes = c.Notes;
            lRefillBrowse1 = true;
            break;
        }
        case NodeDirectory:
            // The tree never shows properties for directories or files; those kinds refresh only
            // from the list.
            if (!onList)
                return;
            notes = basClasses::recDirGet(data, id).Notes;
            // A directory row keeps its text and icon; only its notes change.
            hasText = hasIcon = false;
            lRefillBrowse1 = true;
            break;
        case NodeFile:
            if (!onList)
                return;
            {
                const FileTransfer f = basClasses::recFileGet(data, id);
                text = f.Name, notes = f.Notes;
            }
            hasIcon = false;
            lRefillBrowse1 = true;
            break;
        default:
            return;
        }
        // On the tree, the selected node takes the new text and icon.
        if (!onList) {
            tree.setText(node, text);
            tree.setImage(node, icon);
            return;
        }
        ListRow &r = list.row(row);
        if (hasText)
            r.text = text;
        if (hasIcon)
            r.icon = icon;
        r.notes = notes;
        list.rowChanged(row);
        // Relies on the enum order root, category, then the medium kinds, so only rows with a tree
        // twin reach this point.
        if (kind <= NodeAudioCd) {
            // The twin is found by node index, else by key. A root row with neither falls back to
            // the tree's first node.
            TreeNode *n = r.nodeIndex > 0 ? tree.nodeByIndex(r.nodeIndex) : tree.item(r.key);
            if (kind == NodeRoot && !n)
                n = tree.firstNode();
            if (n) {
                tree.setText(n, r.text);
                tree.setImage(n, r.icon);
            }
        }
    });
}

void ExplorerCommands::PropertiesMainMenu()
{
    passOn("frmBrowse2.PropertiesMainMenu", [&] {
        // Only an exact 1 means the list; any other value goes to the tree.
        if (m_logic.ListFocused == 1)
            popMenuListProperties();
        else
            popMenuTreeProperties();
    });
}

void ExplorerCommands::popMenuTreeProperties()
{
    // The control that was clicked or keyed has the focus, so ListFocused
    // already names it.
    logOnly("frmBrowse2.popMenuTreeProperties", [&] { MainMenu_CdEdit(); });
}

void ExplorerCommands::popMenuListProperties()
{
    // The control that was clicked or keyed has the focus, so ListFocused
    // already names it.
    logOnly("frmBrowse2.popMenuListProperties", [&] { MainMenu_CdEdit(); });
}

// ---- new category, delete, rename ----------------------------------------

void ExplorerCommands::CategoryAdd()
{
    passOn("frmBrowse2.CategoryAdd", [&] {
        TreeControl &tree = m_logic.tree();
        // The selected node becomes the parent, whatever its kind, and its tag is stored as
        // ParentId.
        TreeNode *parent = tree.selectedItem();
        if (!parent)
            throw ZError(91, QStringLiteral("No node is selected"));
        CategoryTransfer cat;
        cat.Name = QStringLiteral("New Category");
        cat.ParentId = parent->tag;
        cat.IconKey = QStringLiteral("i_0006");
        int32_t id = 0;
        {
            classData data;
            Transaction tx(data);
            // The record is committed before the node is made, so the key below can carry the new
            // id.
            id = basClasses::recCatAppend(data, cat);
            tx.commit();
        }
        // The key is the parent's key plus "\\T:" and the id, the form that moveTo and rekey build
        // too.
        TreeNode *n = tree.add(parent, parent->key + QStringLiteral("\\T:") + QString::number(id), cat.Name,
                               cat.IconKey, NodeCategory, id);
        n->sorted = true;
        n->hasForeColor = true;
        n->foreColor = uint32_t(ProgramSettings.htmlColor1);
        n->bold = true;
        tree.changed(n);
        tree.ensureVisible(n);
        tree.setSelected(n);
        // The list shows what the tree has selected, as after a click.
        m_logic.FillList(n);
        // The label opens for typing; the typed name is stored through TreeView1_AfterLabelEdit.
        if (hooks.editTreeLabel)
            hooks.editTreeLabel(n);
    });
}

void ExplorerCommands::popMenuTreeAdd()
{
    logOnly("frmBrowse2.popMenuTreeAdd", [&] { CategoryAdd(); });
}

void ExplorerCommands::popMenuListAdd()
{
    logOnly("frmBrowse2.popMenuListAdd", [&] { CategoryAdd(); });
}

void ExplorerCommands::MainMenu_CdDelete()
{
    passOn("frmBrowse2.MainMenu_CdDelete", [&] {
        // Only ListFocused 0 means the tree; any other value deletes from the list.
        if (m_logic.ListFocused == 0)
            TreeDelete();
        else
            ListDelete();
    });
}

void ExplorerCommands::popMenuTreeDelete()
{
    // Through `change`, a refusal is told plainly and a program error is shown with its log under
    // this caption.
    change("frmBrowse2.popMenuTreeDelete", QStringLiteral("Error Removing Item"), [&] { TreeDelete(); });
}

void ExplorerCommands::popMenuListDelete()
{
    change("frmBrowse2.popMenuListDelete", QStringLiteral("Error Removing Item"), [&] { ListDelete(); });
}

// The directory and file questions: a ticked box is kept whatever the answer.
bool ExplorerCommands::askRemoval(const QString &prompt, const QString &switchName)
{
    // Once the switch is stored, every later removal under it goes ahead with no question.
    if (basCommon::GetSwitchFromReg(switchName, false))
        return true;
    bool check = false;
    const QString answer = basMsgBox::uMsgBox(prompt, YesNo, kDontAsk, check, 12);
    if (check)
        basCommon::SetSwitchInReg(switchName, true);
    return answer.toInt() == ResultYes;
}

void ExplorerCommands::TreeDelete()
{
    passOn("frmBrowse2.TreeDelete", [&] {
        TreeControl &tree = m_logic.tree();
        TreeNode *node = tree.selectedItem();
        if (!node) {
            notice(kNoNodeChosen);
            return;
        }
        // A node with an empty key has no record behind it and is refused.
        if (node->key.isEmpty()) {
            notice(QStringLiteral("You have to select something to delete"));
            return;
        }
        switch (basCommon::GetTreeNodeType(node)) {
        case NodeRoot:
        case NodeFile:
            notice(kOnlyContainers);
            break;
        case NodeCategory:
            // Child nodes in the tree, not records, decide the refusal.
            if (node->childCount() > 0) {
                notice(kHasChildren);
                return;
            }
            if (!removeCategoryRecord(node->tag, node->text))
                return;
            removeNode(node);
            break;
        case NodeCd:
        case NodeFolder:
        case NodeAudioCd:
            // Only a true result from CdRemove removes the node. removeNode has already moved the
            // selection to the parent, which the list then shows.
            if (basDatabase::CdRemove(node->tag, node->text)) {
                removeNode(node);
                m_logic.FillList(tree.selectedItem());
                lRefillBrowse1 = true;
            }
            break;
        case NodeDirectory:
            if (!askRemoval(QStringLiteral("Remove The Directory [") + node->text + QStringLiteral("]")
                                + whichOfTheName(node),
                            QStringLiteral("ConfirmRemoveDirectory")))
                return;
            RemoveTreeNodeDir(node);
            break;
        default:
            break;
        }
    });
}

// The directory and every directory below it are one run of the medium's
// stored chain (the scan writes them in pre-order). The run is found in the
// store, not among the tree's sorted siblings, which need not be in chain
// order: linking by the tree's order could join the chain into a loop.
void ExplorerCommands::RemoveTreeNodeDir(TreeNode *node)
{
    passOn("frmBrowse2.RemoveTreeNodeDir", [&] {
        TreeNode *medium = node;
        // The nearest medium above the node gives the CD whose chain is searched.
        while (medium && !isMedium(basCommon::GetTreeNodeType(medium)))
            medium = medium->parent;
        if (!medium)
            throw ZError(35601, QStringLiteral("The directory's medium is not in the tree"));
        bool removed = false;
        {
            classData data;
            classCd &cd = data.GetCdGoto(medium->tag);
            int32_t prev = 0, next = 0, last = 0;
            int32_t dirsBelow = 0, filesBelow = 0;
            bool inRun = false, found = false;
            QString under;
            for (classDir *d = &cd.GetDirFirst(); !cd.GetDirEof(); d = &cd.GetDirNext()) {
                const int32_t id = d->GetDirId();
                if (!found) {
                    // On finding the target, prev takes the id just before it (0 if it is first)
                    // and `under` becomes its name plus a backslash.
                    if (id == node->tag) {
                        found = inRun = true;
                        prev = last;
                        under = plainFullName(*d) + QLatin1Char('\\');
                        dirsBelow = d->GetDirCountOfDirs();
                        filesBelow = d->GetDirCountOfFiles();
                    }
                    last = id;
                    continue;
                }
                // The first directory after the target whose name is not below it ends the run.
                // Example: chain A, A\\B, A\\B\\C, A\\D with A\\B removed gives prev=A, skips
                // A\\B\\C and gives next=A\\D. A run reaching the chain's end leaves next 0.
                if (inRun && !plainFullName(*d).startsWith(under)) {
                    next = id;
                    break;
                }
            }
            if (!found)
                throw ZError(35601, QStringLiteral("The directory is not in its medium's chain"));
            // Found before the removal, while the target is still in the chain for
            // directoriesAbove to locate by name.
            const std::vector<int32_t> above = directoriesAbove(data.GetCdGoto(medium->tag), node->tag, false);
            // The removal and the counts it changes are one change to the file.
            Transaction tx(data);
            removed = data.GetCdGoto(medium->tag).GetDirRemove(prev, next);
            if (removed)
                lowerStoredCounts(data, medium->tag, above, dirsBelow + 1, filesBelow, 0);
            tx.commit();
        }
        if (removed) {
            // The tree changes only when the store reported the removal.
            removeNode(node);
            m_logic.FillList(m_logic.tree().selectedItem());
            lRefillBrowse1 = true;
        }
    });
}

void ExplorerCommands::ListDelete()
{
    passOn("frmBrowse2.ListDelete", [&] {
        TreeControl &tree = m_logic.tree();
        ListControl &list = m_logic.list();
        const int row = selectedRow();
        if (row < 0) {
            notice(kNothingChosen);
            return;
        }
        // A copy of the row, so its fields stay readable after the list is refilled.
        const ListRow r = list.row(row);
        switch (basCommon::GetListItemType(list, row)) {
        case NodeRoot:
            notice(kOnlyContainers);
            break;
        case NodeCategory: {
            // The category's node may be missing from the tree; the record is then still removed
            // and the list refilled.
            TreeNode *t = tree.nodeByIndex(r.nodeIndex);
            if (t && t->childCount() > 0) {
                notice(kHasChildren);
                return;
            }
            if (!removeCategoryRecord(r.tag, r.text))
                return;
            if (t)
                removeNode(t);
            m_logic.FillList(tree.selectedItem());
            break;
        }
        case NodeCd:
        case NodeFolder:
        case NodeAudioCd:
            if (basDatabase::CdRemove(r.tag, r.text)) {
                if (TreeNode *t = tree.nodeByIndex(r.nodeIndex))
                    removeNode(t);
                m_logic.FillList(tree.selectedItem());
                lRefillBrowse1 = true;
            }
            break;
        case NodeDirectory: {
            if (!askRemoval(QStringLiteral("Remove The Directory [") + r.text + QStringLiteral("]")
                                + whichOfTheName(list, row),
                            QStringLiteral("ConfirmRemoveDirectory")))
                return;
            // Directory rows are children of the tree's selected node, and the matching child is
            // removed through RemoveTreeNodeDir without a further question. No match does nothing.
            TreeNode *sel = tree.selectedItem();
            if (!sel)
                return;
            for (auto &c : sel->children)
                if (!c->placeholder && c->tag == r.tag) {
                    RemoveTreeNodeDir(c.get());
                    return;
                }
            break;
        }
        case NodeFile: {
            if (!askRemoval(QStringLiteral("Remove The File [") + r.text + QStringLiteral("]")
                                + whichOfTheName(list, row),
                            QStringLiteral("ConfirmRemoveFile")))
                return;
            bool removed = false;
            {
                classData data;
                const FileTransfer f = basClasses::recFileGet(data, r.tag);
                // withItself is true, so the file's own directory is among those lowered, and its
                // direct count drops because it is passed as directDirId.
                const std::vector<int32_t> above = directoriesAbove(data.GetCdGoto(f.CdId), f.DirId, true);
                Transaction tx(data);
                removed = data.GetCdGoto(f.CdId).GetDirGoto(f.DirId).GetFileRemove(f.Id);
                if (removed)
                    lowerStoredCounts(data, f.CdId, above, 0, 1, f.DirId);
                tx.commit();
            }
            if (removed) {
                m_logic.FillList(tree.selectedItem());
                lRefillBrowse1 = true;
            }
            break;
        }
        default:
            break;
        }
    });
}

void ExplorerCommands::popMenuTreeRename()
{
    logOnly("frmBrowse2.popMenuTreeRename", [&] {
        TreeNode *node = m_logic.tree().selectedItem();
        if (!node) {
            notice(kNoNodeChosen);
            return;
        }
        const int16_t kind = basCommon::GetTreeNodeType(node);
        // Root, category and medium labels open for editing; directory and file labels do not.
        if (kind == NodeDirectory || kind == NodeFile) {
            notice(kRenameRefused);
            return;
        }
        if (hooks.editTreeLabel)
            hooks.editTreeLabel(node);
    });
}

void ExplorerCommands::popMenuListRename()
{
    logOnly("frmBrowse2.popMenuListRename", [&] {
        const int row = selectedRow();
        if (row < 0) {
            notice(kNothingChosen);
            return;
        }
        const int16_t kind = basCommon::GetListItemType(m_logic.list(), row);
        // A file row is an audio CD's track only while the tree shows the CD.
        const bool refused = kind == NodeDirectory
            || (kind == NodeFile && basCommon::GetTreeNodeType(m_logic.tree().selectedItem()) != NodeAudioCd);
        if (refused) {
            notice(kRenameRefused);
            return;
        }
        // The edit ends in ListView1_AfterLabelEdit, which writes the name.
        if (hooks.editListLabel)
            hooks.editListLabel(row);
    });
}

// A label typed while another command is under way is not written: what it
// names may be gone once that one ends. The label then keeps its old text.
void ExplorerCommands::TreeView1_AfterLabelEdit(TreeNode *node, const QString &text)
{
    command([&] { treeLabelEdited(node, text); }, WhenBusy::Refuse);
}

void ExplorerCommands::ListView1_AfterLabelEdit(int row, const QString &text)
{
    command([&] { listLabelEdited(row, text); }, WhenBusy::Refuse);
}

void ExplorerCommands::treeLabelEdited(TreeNode *node, const QString &text)
{
    change("frmBrowse2.TreeView1_AfterLabelEdit", QStringLiteral("Error Renaming Item"), [&] {
        if (!node)
            return;
        TreeControl &tree = m_logic.tree();
        const int16_t kind = basCommon::GetTreeNodeType(node);
        {
            classData data;
            Transaction tx(data);
            // The commit runs whether or not anything was written.
            if (storeLabelName(data, kind, node->tag, text))
                lRefillBrowse1 = true;
            tx.commit();
        }
        // The label keeps what was typed, written or not.
        tree.setText(node, text);
    });
}

void ExplorerCommands::listLabelEdited(int row, const QString &text)
{
    change("frmBrowse2.ListView1_AfterLabelEdit", QStringLiteral("Error Renaming Item"), [&] {
        ListControl &list = m_logic.list();
        // The row is checked again, since the list may have changed while the label was open.
        if (row < 0 || row >= list.count())
            return;
        ListRow &r = list.row(row);
        const int16_t kind = basCommon::GetListItemType(list, row);
        TreeNode *twin = nullptr;
        {
            classData data;
            Transaction tx(data);
            if (storeLabelName(data, kind, r.tag, text)) {
                // Category and medium rows also rename their twin node in the tree.
                twin = m_logic.tree().nodeByIndex(r.nodeIndex);
                lRefillBrowse1 = true;
            } else if (kind == NodeFile) {
                const FileTransfer f = basClasses::recFileGet(data, r.tag);
                data.GetCdGoto(f.CdId).GetDirGoto(f.DirId).GetFileGoto(f.Id).SetFileName(text, true);
                lRefillBrowse1 = true;
            }
            tx.commit();
        }
        if (twin)
            m_logic.tree().setText(twin, text);
        r.text = text;
        list.rowChanged(row);
    });
}

// ---- pop-up menus, keys, double-click, launch ----------------------------

ExplorerCommands::MenuVisibility ExplorerCommands::popupVisibility(bool listMenu, int16_t kind)
{
    // Kinds outside root to file give an empty list, so showPopupMenu leaves every item as it was.
    if (kind < NodeRoot || kind > NodeFile)
        return {};
    // Columns: root, category, medium, directory, file.
    const int c = kind <= NodeCategory ? kind : (kind <= NodeAudioCd ? 2 : kind - 2);
    struct Item
    {
        const char *tree;
        const char *list;
        bool shown[5];
    };
    // Each row holds the tree-menu name, the list-menu name and visibility per column. For
    // example, launch shows only for files, and category remove or rename only for categories and
    // media.
    static const Item items[] = {
        {"popExpLaunch", "popExpListLaunch", {false, false, false, false, true}},
        {"popExpAddCdOrFolder", "popExpListAddCdOrFolder", {true, true, false, false, false}},
        {"popExpLine1", "popExpListLine1", {true, true, false, false, true}},
        {"popExpCatAdd", "popExpListCatAdd", {true, true, false, false, false}},
        {"popExpCatRemove", "popExpListCatRemove", {false, true, true, false, false}},
        {"popExpCatRename", "popExpListCatRename", {false, true, true, false, false}},
        {"popExpCatProperties", "popExpListCatProperties", {true, true, true, true, true}},
        {"popExpLine2", "popExpListLine2", {true, true, true, true, true}},
        {"popExpTreeSearch", "popExpListSearch", {true, true, true, true, true}},
    };
    MenuVisibility v;
    for (const Item &i : items)
        v.emplace_back(QString::fromLatin1(listMenu ? i.list : i.tree), i.shown[c]);
    return v;
}

void ExplorerCommands::showPopupMenu(bool listMenu, const QPoint &globalPos)
{
    logOnly(listMenu ? "frmBrowse2.ListView1_MouseDown" : "frmBrowse2.TreeView1_MouseDown", [&] {
        // With no row, the list's kind comes from row -1; NodeNone raises error 91, which logOnly
        // logs, and no menu appears.
        const int16_t kind = listMenu ? basCommon::GetListItemType(m_logic.list(), selectedRow())
                                      : basCommon::GetTreeNodeType(m_logic.tree().selectedItem());
        if (kind == NodeNone)
            throw ZError(91, QStringLiteral("No item is selected"));
        IPopupMenus *menus = popupMenus();
        // Without a menu service, nothing is shown.
        if (!menus)
            return;
        for (const auto &[item, shown] : popupVisibility(listMenu, kind))
            menus->setItemVisible(item, shown);
        menus->popupMenu(listMenu ? QStringLiteral("mnuPopExpList") : QStringLiteral("mnuPopExpTree"), globalPos);
    });
}

void ExplorerCommands::rightButtonDown(bool listMenu, TreeNode *nodeUnder, int rowUnder, const QPoint &globalPos)
{
    logOnly(listMenu ? "frmBrowse2.ListView1_MouseDown" : "frmBrowse2.TreeView1_MouseDown", [&] {
        if (listMenu) {
            if (m_logic.list().count() == 0)
                return;
            // The row under the pointer is selected first, so the menu acts on what was clicked.
            if (rowUnder >= 0 && rowUnder < m_logic.list().count() && rowUnder != selectedRow() && hooks.selectRow)
                hooks.selectRow(rowUnder);
            m_logic.ListFocused = 1;
            if (selectedRow() < 0)
                return;
        } else {
            // A right click on the tree acts as a left click on the node under the pointer;
            // placeholders are skipped.
            if (nodeUnder && !nodeUnder->placeholder && nodeUnder != m_logic.tree().selectedItem())
                m_logic.TreeView1_NodeClick(nodeUnder);
            m_logic.ListFocused = 0;
            if (!m_logic.tree().selectedItem())
                return;
        }
        showPopupMenu(listMenu, globalPos);
    });
}

bool ExplorerCommands::TreeView1_KeyDown(int key)
{
    return basError::trap("frmBrowse2.TreeView1_KeyDown", LogOnly, {}, [&] {
        // Returning true consumes the key.
        if (CatalogReadOnly && (key == Qt::Key_Delete || key == Qt::Key_Insert || key == Qt::Key_F2))
            return true; // a catalogue viewed read-only is not changed
        switch (key) {
        case Qt::Key_Delete:
            command([this] { popMenuTreeDelete(); });
            return true;
        case Qt::Key_Insert:
            // Insert adds a category only below the root or a category; on other nodes it is
            // consumed and does nothing.
            command([this] {
                const int16_t kind = basCommon::GetTreeNodeType(m_logic.tree().selectedItem());
                if (kind == NodeRoot || kind == NodeCategory)
                    CategoryAdd();
            });
            return true;
        case Qt::Key_F2:
            command([this] { popMenuTreeRename(); });
            return true;
        case Qt::Key_F10:
            command([this] { popMenuTreeProperties(); });
            return true;
        default:
            return false;
        }
    });
}

bool ExplorerCommands::ListView1_KeyDown(int key)
{
    return basError::trap("frmBrowse2.ListView1_KeyDown", LogOnly, {}, [&] {
        // An empty list handles no keys; false lets them through.
        if (m_logic.list().count() == 0)
            return false;
        if (CatalogReadOnly && (key == Qt::Key_Delete || key == Qt::Key_F2))
            return true;
        switch (key) {
        case Qt::Key_Delete:
            command([this] { popMenuListDelete(); });
            return true;
        case Qt::Key_F2:
            command([this] { popMenuListRename(); });
            return true;
        case Qt::Key_F10:
            command([this] { popMenuListProperties(); });
            return true;
        default:
            return false;
        }
    });
}

bool ExplorerCommands::ListView1_KeyPress(int key)
{
    return basError::trap("frmBrowse2.ListView1_KeyPress", LogOnly, {}, [&] {
        // Backspace goes to the parent node, and the list is refilled only when the selection
        // moved.
        if (key == Qt::Key_Backspace) {
            if (basCommon::SelectParentNode(m_logic.tree()))
                m_logic.FillList(m_logic.tree().selectedItem());
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ListView1_DblClick();
            return true;
        }
        return false;
    });
}

void ExplorerCommands::ListView1_DblClick()
{
    command([this] { listItemOpened(); });
}

void ExplorerCommands::listItemOpened()
{
    logOnly("frmBrowse2.ListView1_DblClick", [&] {
        TreeControl &tree = m_logic.tree();
        ListControl &list = m_logic.list();
        if (list.count() == 0)
            return;
        const int row = selectedRow();
        if (row < 0)
            return;
        const ListRow r = list.row(row);
        const int16_t kind = basCommon::GetListItemType(list, row);
        // Containers open in the tree as a click would; a row with no twin node raises error
        // 35600.
        if (kind == NodeCategory || kind == NodeDirectory || isMedium(kind)) {
            TreeNode *n = tree.nodeByIndex(r.nodeIndex);
            if (!n)
                throw ZError(35600, QStringLiteral("Index out of bounds"));
            tree.setSelected(n);
            tree.ensureVisible(n);
            // A medium whose only child is a placeholder is loaded before its list is filled.
            if (isMedium(kind) && n->childCount() == 1 && n->firstChild()->placeholder)
                basTreeFunctions::LoadCd(tree, n);
            m_logic.FillList(n);
            tree.setSelected(n);
            // An empty category or directory gives the tree the focus, where the hook exists; a
            // medium keeps it on the list.
            if (!isMedium(kind) && list.count() == 0 && m_logic.hooks.focusTree)
                m_logic.hooks.focusTree();
        } else if (kind == NodeFile) {
            // A "zip" extension, in any letter case, opens through ExecuteZip; every other file
            // goes through ExecuteFile with the row's id.
            if (basApiFile::getFileExtension(r.text).compare(QLatin1String("zip"), Qt::CaseInsensitive) == 0)
                basCommon::ExecuteZip(r.tag);
            else
                basCommon::ExecuteFile(r.tag);
        }
    });
}

void ExplorerCommands::popMenuTreeLaunch()
{
    logOnly("frmBrowse2.popMenuTreeLaunch", [&] {
        TreeNode *n = m_logic.tree().selectedItem();
        if (!n)
            throw ZError(91, QStringLiteral("No node is selected"));
        // The node's tag is passed as the file id.
        basCommon::ExecuteFile(n->tag);
    });
}

void ExplorerCommands::popMenuListLaunch()
{
    logOnly("frmBrowse2.popMenuListLaunch", [&] {
        const int row = selectedRow();
        if (row < 0)
            throw ZError(91, QStringLiteral("No row is selected"));
        basCommon::ExecuteFile(m_logic.list().row(row).tag);
    });
}

// ---- drag and drop -------------------------------------------------------

void ExplorerCommands::TreeView1_MouseDown(TreeNode *underPointer)
{
    // During a drag, presses do not replace its source.
    if (m_dragging)
        return;
    m_pressed.reset();
    if (underPointer)
        m_pressed = DragSource{basCommon::GetTreeNodeType(underPointer), underPointer->tag};
}

void ExplorerCommands::ListView1_MouseDown(int rowUnderPointer)
{
    ListControl &list = m_logic.list();
    if (m_dragging)
        return;
    m_pressed.reset();
    if (rowUnderPointer < 0 || rowUnderPointer >= list.count())
        return;
    const int32_t index = list.row(rowUnderPointer).nodeIndex;
    // Rows with no twin node (file rows) leave no source, and OLEStartDrag then refuses.
    if (TreeNode *n = index > 0 ? m_logic.tree().nodeByIndex(index) : nullptr)
        m_pressed = DragSource{basCommon::GetTreeNodeType(n), n->tag};
}

bool ExplorerCommands::OLEStartDrag()
{
    bool may = false;
    // No drag starts while another command is under way: its drop would
    // move what that one may take away.
    command(
        [&] {
            may = basError::trap("frmBrowse2.OLEStartDrag", LogOnly, {}, [&] {
                if (CatalogReadOnly)
                    return false; // moving would change the catalogue
                // A file row names no node: told as a file is.
                const int16_t kind = m_pressed ? m_pressed->kind : int16_t(NodeNone);
                // Categories and the three medium kinds may be dragged.
                if (kind >= NodeCategory && kind <= NodeAudioCd)
                    return true;
                notice(QStringLiteral("Drag && Drop is only avaiable for the containers, and not the individual "
                                      "files or directories")
                           .replace(QLatin1String("&&"), QLatin1String("&")));
                return false;
            });
        },
        WhenBusy::Refuse);
    m_dragging = may;
    return may;
}

void ExplorerCommands::OLECompleteDrag()
{
    m_dragging = false;
    m_pressed.reset();
}

TreeNode *ExplorerCommands::dragSource() const
{
    // Null unless a drag is under way with a recorded source; the node is then looked up anew by
    // kind and id.
    if (!m_dragging || !m_pressed)
        return nullptr;
    return m_logic.tree().find(m_pressed->kind, m_pressed->id);
}

// Keys name the path from the root; a moved node and everything below it
// take the new path, so keys stay unique and tell where a node is.
void ExplorerCommands::rekey(TreeNode *node, const QString &key)
{
    const QString old = node->key;
    m_logic.tree().setKey(node, key);
    for (auto &c : node->children) {
        QString k = c->key;
        // Example: old "K\\T:3", new "K\\T:5\\T:3" turns child "K\\T:3\\C:9" into
        // "K\\T:5\\T:3\\C:9". A child key not starting with old is kept as is, but its own
        // children are still visited.
        if (k.startsWith(old))
            k = key + k.mid(old.size());
        rekey(c.get(), k);
    }
}

// Moves the drag source below target (the catalogue root or a category).
// The catalogue is written first; the tree follows only when it was.
// False when the move was refused.
bool ExplorerCommands::moveTo(TreeNode *source, TreeNode *target)
{
    TreeControl &tree = m_logic.tree();
    const int16_t kind = basCommon::GetTreeNodeType(source);
    // A category always takes "T:". Any other kind reuses the type part of its key's last segment,
    // so "…\\C:12" gives "C:".
    const QString prefix = kind == NodeCategory ? QStringLiteral("T:") : source->key.section(QLatin1Char('\\'), -1)
                                                                              .section(QLatin1Char(':'), 0, 0)
                                                                          + QLatin1Char(':');
    // A category cannot go below itself; the catalogue is not even opened.
    if (kind == NodeCategory && TreeControl::isWithin(target, source)) {
        notice(QStringLiteral("A node can't be made a child of its own children."));
        return false;
    }
    classData data;
    if (kind == NodeCategory) {
        Transaction tx(data);
        // The store is written and committed before the tree changes.
        data.GetCatGoto(source->tag).SetCatParentId(target->tag, true);
        tx.commit();
        m_logic.CloseCatNodes(source, data);
        m_logic.NodeMoving = true;
        // NodeMoving is true only while setParent runs; Done resets it on every exit, including a
        // throw.
        struct Done
        {
            bool &f;
            ~Done() { f = false; }
        } done{m_logic.NodeMoving};
        tree.setParent(source, target);
    } else if (isMedium(kind)) {
        Transaction tx(data);
        data.GetCdGoto(source->tag).setCdCategory(target->tag, true);
        tx.commit();
        m_logic.CloseCdNode(source, data);
        tree.setParent(source, target);
    } else {
        // Other kinds are not moved, yet true is returned, so the caller goes on to select and
        // refill.
        return true;
    }
    // The new key is the target's key, a backslash, the prefix and the node's id, matching the
    // form CategoryAdd builds.
    rekey(source, target->key + QStringLiteral("\\") + prefix + QString::number(source->tag));
    tree.setSorted(target, true);
    lRefillBrowse1 = true;
    return true;
}

void ExplorerCommands::TreeView1_OLEDragDrop(TreeNode *target)
{
    command([&] { treeDropped(target); }, WhenBusy::Refuse);
}

void ExplorerCommands::ListView1_OLEDragDrop(int rowUnderPointer)
{
    command([&] { listDropped(rowUnderPointer); }, WhenBusy::Refuse);
}

void ExplorerCommands::treeDropped(TreeNode *target)
{
    basError::trap("frmBrowse2.TreeView1_OLEDragDrop", LogOnly, {}, [&] {
        TreeNode *source = dragSource();
        // The source is taken before the drag is cleared, so each drag gives at most one drop.
        OLECompleteDrag(); // one drop per drag
        if (!target || !source)
            return;
        const int16_t kind = basCommon::GetTreeNodeType(target);
        if (kind == NodeRoot || kind == NodeCategory) {
            if (!moveTo(source, target))
                return;
        } else if (kind >= NodeCd && kind <= NodeFile)
            notice(QStringLiteral("You can only move a CD or folder between categories"));
        // Reached after a move, a refusal notice, or a target of another kind; only a refused move
        // returns before this.
        m_logic.tree().setSelected(target);
        m_logic.FillList(target);
    });
}

void ExplorerCommands::listDropped(int rowUnderPointer)
{
    basError::trap("frmBrowse2.ListView1_OLEDragDrop", LogOnly, {}, [&] {
        TreeControl &tree = m_logic.tree();
        ListControl &list = m_logic.list();
        TreeNode *source = dragSource();
        OLECompleteDrag(); // one drop per drag
        if (!source)
            return;
        TreeNode *target = nullptr;
        // A drop on a row targets that row's twin node; a drop outside the rows targets the tree's
        // selection.
        if (rowUnderPointer >= 0 && rowUnderPointer < list.count()) {
            const int32_t index = list.row(rowUnderPointer).nodeIndex;
            if (index <= 0)
                return; // a file row is no container
            target = tree.nodeByIndex(index);
        } else {
            target = tree.selectedItem();
        }
        if (!target)
            return;
        const int16_t kind = basCommon::GetTreeNodeType(target);
        if (kind == NodeRoot || kind == NodeCategory) {
            const int16_t sourceKind = basCommon::GetTreeNodeType(source);
            if (!moveTo(source, target))
                return;
            // A moved category selects its new parent. A moved medium leaves the selection as it
            // was, and the list is refilled from it.
            if (sourceKind == NodeCategory)
                tree.setSelected(target);
            m_logic.FillList(tree.selectedItem());
        } else if (kind >= NodeCd && kind <= NodeFile) {
            notice(QStringLiteral("You can only move a CD or folder between categories"));
        }
    });
}

} // namespace zz::views
