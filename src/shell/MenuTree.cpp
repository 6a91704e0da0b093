/*
 * Builds the menu bar and the pop-up menus from one static table, then answers lookups by each
 * row's name. The constructor walks the table in order. A row without a parent opens a new QMenu,
 * and each row after it becomes an item, separator or check item in that menu. Every row's name is
 * recorded in table order together with its help id and its QAction; top-level menus are also
 * stored by their QMenu. Callers can therefore reach any item or pop-up by its name alone, and
 * menuTable exposes the same rows to other readers.
 */
#include "shell/MenuTree.h"

#include <QtGui/QAction>
#include <QtGui/QKeySequence>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

namespace zz {

namespace {

// Aliases for the two bool columns. V and C are both true and H and U are both false, so only the
// column a value sits in gives it meaning.
constexpr bool V = true;  // visible
constexpr bool H = false; // hidden
constexpr bool C = true;  // checked
constexpr bool U = false; // unchecked

// The columns are parent, name, caption, shortcut, help id, checked and visible. The constructor
// never reads the parent column: each item joins the nearest parentless row above it. So the first
// row must be parentless, and each menu's items must follow that menu directly. A caption of "-"
// makes a separator, "&" marks the mnemonic letter and "&&" shows a literal ampersand.
const QList<MenuDef> kTable = {
    {nullptr, "mnuFile", "&File", nullptr, 2000, U, V},
    {"mnuFile", "mnuFileNew", "&New", "Ctrl+N", 0, U, V},
    {"mnuFile", "mnuFileOpen", "&Open", nullptr, 0, U, V},
    {"mnuFile", "mnuFileSaveAs", "&Save as", nullptr, 2003, U, V},
    {"mnuFile", "mnuFileClose", "Close", "Ctrl+F4", 0, U, V},
    {"mnuFile", "mnuFileMerge", "&Merge", nullptr, 0, U, V},
    {"mnuFile", "mnuFileLine0", "-", nullptr, 0, U, V},
    {"mnuFile", "mnuFilePreview", "&Preview && Print", nullptr, 2001, U, V},
    {"mnuFile", "mnuFileExport", "Expor&t", nullptr, 0, U, V},
    {"mnuFile", "mnuFileLine1", "-", nullptr, 0, U, V},
    {"mnuFile", "mnuFileBackup", "&Backup", nullptr, 2004, U, V},
    {"mnuFile", "mnuFileCompact", "&Compact Data", nullptr, 2005, U, V},
    {"mnuFile", "mnuFilePassword", "Set Password", nullptr, 0, U, V},
    {"mnuFile", "mnuFileLine2", "-", nullptr, 0, U, V},
    {"mnuFile", "mnuFileHist(1)", "&1 - ", nullptr, 0, U, H},
    {"mnuFile", "mnuFileHist(2)", "&2 - ", nullptr, 0, U, H},
    {"mnuFile", "mnuFileHist(3)", "&3 - ", nullptr, 0, U, H},
    {"mnuFile", "mnuFileHist(4)", "&4 - ", nullptr, 0, U, H},
    {"mnuFile", "mnuFileHist(5)", "&5 - ", nullptr, 0, U, H},
    {"mnuFile", "mnuFileLine3", "-", nullptr, 0, U, V},
    {"mnuFile", "mnuFileExit", "E&xit", nullptr, 2006, U, V},

    {nullptr, "mnuCd", "&CD", nullptr, 1000, U, V},
    {"mnuCd", "mnuCDShowList", "&Back to CD Browsing", nullptr, 1001, U, V},
    {"mnuCd", "mnuCdLine0", "-", nullptr, 0, U, V},
    {"mnuCd", "mnuCdAdd", "&Add", nullptr, 1001, U, V},
    {"mnuCd", "mnuCdAddNoScan", "Add &Without Scan", nullptr, 0, U, V},
    {"mnuCd", "mnuCdDelete", "&Delete", nullptr, 1003, U, V},
    {"mnuCd", "mnuCdRescan", "&Rescan", nullptr, 1004, U, V},
    {"mnuCd", "mnuCdEject", "E&ject", nullptr, 0, U, V},
    {"mnuCd", "mnuCdLine1", "-", nullptr, 0, U, V},
    {"mnuCd", "mnuCdCategories", "&Categories", nullptr, 0, U, V},
    {"mnuCd", "mnuCdLine2", "-", nullptr, 0, U, V},
    {"mnuCd", "mnuCdSearch", "&Search", nullptr, 1005, U, V},
    {"mnuCd", "mnuCdLine3", "-", nullptr, 0, U, V},
    {"mnuCd", "mnuCdProperties", "&Properties", nullptr, 0, U, V},

    {nullptr, "mnuView", "&View", nullptr, 0, U, V},
    {"mnuView", "mnuViewExplorer", "&Explorer Style", nullptr, 0, C, V},
    {"mnuView", "mnuViewPanels", "&Traditional", nullptr, 0, U, V},
    {"mnuView", "mnuView0", "-", nullptr, 0, U, V},
    {"mnuView", "mnuViewLargeIcons", "L&arge Icons", nullptr, 0, U, V},
    {"mnuView", "mnuViewSmallIcons", "S&mall Icons", nullptr, 0, U, V},
    {"mnuView", "mnuViewList", "&List", nullptr, 0, U, V},
    {"mnuView", "mnuViewDetails", "&Details", nullptr, 0, C, V},
    {"mnuView", "mnyView1", "-", nullptr, 0, U, V},
    {"mnuView", "mnuViewDataOptions", "&Catalog Options", nullptr, 0, U, V},
    {"mnuView", "mnuViewIconMaint", "&Icon Maintenance", nullptr, 0, U, V},
    {"mnuView", "mnuViewSkinChange", "Change Ski&n", nullptr, 0, U, V},
    {"mnuView", "mnuViewSkinDesigner", "Skin Designer", nullptr, 0, U, H},
    {"mnuView", "mnuViewOptions", "&Options", nullptr, 0, U, V},

    {nullptr, "mnuDebug", "&Debug", nullptr, 0, U, H},
    {"mnuDebug", "mnuDebugData", "Class Data", nullptr, 0, U, V},
    {"mnuDebug", "mnuDebugCd", "CD Data", nullptr, 0, U, V},
    {"mnuDebug", "mnuDebugDir", "Dir Data", nullptr, 0, U, V},
    {"mnuDebug", "mnuDebugFile", "Files Data", nullptr, 0, U, V},
    {"mnuDebug", "mnuDebugCat", "Cat Data", nullptr, 0, U, V},

    {nullptr, "mnuHelp", "&Help", nullptr, 3000, U, V},
    {"mnuHelp", "mnuHelpContents", "&Contents", nullptr, 3001, U, V},
    {"mnuHelp", "mnuHelpIndex(1)", "&Index", nullptr, 3002, U, H},
    {"mnuHelp", "mnuHelpTip", "&Tip of the day", nullptr, 3004, U, V},
    {"mnuHelp", "mnuHelpLine1", "-", nullptr, 0, U, V},
    {"mnuHelp", "mnuHelpUpdate", "Check For &Upgrades", nullptr, 0, U, V},
    {"mnuHelp", "mnuHelpSendError", "&Send Error Report", nullptr, 0, U, V},
    {"mnuHelp", "mnuHelpLine3", "-", nullptr, 0, U, V},
    {"mnuHelp", "mnuHelpAbout", "&About", nullptr, 3005, U, V},

    {nullptr, "popCdMenu", "popCdMenu", nullptr, 1000, U, H},
    {"popCdMenu", "popCdProperties", "&Properties", nullptr, 0, U, V},
    {"popCdMenu", "popCdLine0", "-", nullptr, 0, U, V},
    {"popCdMenu", "popCdAdd", "&Add Cd", nullptr, 1001, U, V},
    {"popCdMenu", "popCdEdit", "&Edit CD Details", nullptr, 1002, U, V},
    {"popCdMenu", "popCdDelete", "&Delete Cd", nullptr, 1003, U, V},
    {"popCdMenu", "popCdRescan", "&Rescan CD", nullptr, 1004, U, V},
    {"popCdMenu", "popCdLine1", "-", nullptr, 0, U, V},
    {"popCdMenu", "popCdSearch", "&Search", nullptr, 1005, U, V},
    {"popCdMenu", "popCdLine2", "-", nullptr, 0, U, V},
    {"popCdMenu", "popCdPreview", "&Report Preview", nullptr, 2001, U, V},

    {nullptr, "popTreeMenu", "popTreeMenu", nullptr, 0, U, H},
    {"popTreeMenu", "popTreeProperties", "&Properties", nullptr, 0, U, V},
    {"popTreeMenu", "popTreeLine0", "-", nullptr, 0, U, V},
    {"popTreeMenu", "popTreeLaunch", "&Launch", nullptr, 0, U, V},
    {"popTreeMenu", "popTreeLine1", "-", nullptr, 0, U, V},
    {"popTreeMenu", "popTreeSearch", "&Search", nullptr, 1005, U, V},
    {"popTreeMenu", "popTreeLine2", "-", nullptr, 0, U, V},
    {"popTreeMenu", "popTreePreview", "&Report Preview", nullptr, 2001, U, V},

    {nullptr, "mnuPopExpTree", "popExpTree", nullptr, 0, U, H},
    {"mnuPopExpTree", "popExpLaunch", "&Launch", nullptr, 0, U, V},
    {"mnuPopExpTree", "popExpAddCdOrFolder", "Add Cd &or Folder", nullptr, 0, U, V},
    {"mnuPopExpTree", "popExpLine1", "-", nullptr, 0, U, V},
    {"mnuPopExpTree", "popExpCatAdd", "&Add Category", nullptr, 0, U, V},
    {"mnuPopExpTree", "popExpCatRemove", "&Remove", nullptr, 0, U, V},
    {"mnuPopExpTree", "popExpCatRename", "Re&name", nullptr, 0, U, V},
    {"mnuPopExpTree", "popExpCatProperties", "&Properties", nullptr, 0, U, V},
    {"mnuPopExpTree", "popExpLine2", "-", nullptr, 0, U, V},
    {"mnuPopExpTree", "popExpTreeSearch", "&Search", nullptr, 0, U, V},

    {nullptr, "mnuPopExpList", "popExpList", nullptr, 0, U, H},
    {"mnuPopExpList", "popExpListLaunch", "&Launch", nullptr, 0, U, V},
    {"mnuPopExpList", "popExpListAddCdOrFolder", "Add Cd &or Folder", nullptr, 0, U, V},
    {"mnuPopExpList", "popExpListLine1", "-", nullptr, 0, U, V},
    {"mnuPopExpList", "popExpListCatAdd", "&Add Category", nullptr, 0, U, V},
    {"mnuPopExpList", "popExpListCatRemove", "&Remove", nullptr, 0, U, V},
    {"mnuPopExpList", "popExpListCatRename", "Re&name", nullptr, 0, U, V},
    {"mnuPopExpList", "popExpListCatProperties", "&Properties", nullptr, 0, U, V},
    {"mnuPopExpList", "popExpListLine2", "-", nullptr, 0, U, V},
    {"mnuPopExpList", "popExpListViewLargeIcons", "Large Icons", nullptr, 0, U, V},
    {"mnuPopExpList", "popExpListViewSmallIcons", "Small Icons", nullptr, 0, U, V},
    {"mnuPopExpList", "popExpListViewList", "List", nullptr, 0, U, V},
    {"mnuPopExpList", "popExpListViewDetails", "Details", nullptr, 0, C, V},
    {"mnuPopExpList", "popExpListLine3", "-", nullptr, 0, U, V},
    {"mnuPopExpList", "popExpListSearch", "&Search", nullptr, 0, U, V},

    {nullptr, "popSearchMenu", "popSearchMenu", nullptr, 0, U, H},
    {"popSearchMenu", "popSearchProperties", "&Properties", nullptr, 0, U, V},
    {"popSearchMenu", "popSearchLine1", "-", nullptr, 0, U, V},
    {"popSearchMenu", "popSearchSyncDefault", "&Sync in Default View", nullptr, 0, U, V},
    {"popSearchMenu", "popSearchSyncExplorer", "Sync in &Explorer View", nullptr, 0, U, V},
    {"popSearchMenu", "popSearchSyncTraditional", "Sync in &Traditional View", nullptr, 0, U, V},
    {"popSearchMenu", "popSearchLine2", "-", nullptr, 0, U, V},
    {"popSearchMenu", "popSearchViewZip", "View &Zip Contents", nullptr, 0, U, V},
    {"popSearchMenu", "popSearchLaunch", "&Launch", nullptr, 0, U, V},
    {"popSearchMenu", "popSearchLine3", "-", nullptr, 0, U, V},
    {"popSearchMenu", "popSearchFieldChooser", "Field Chooser", nullptr, 0, U, V},

    {nullptr, "popBrowse1Menu", "popBrowse1Menu", nullptr, 0, U, H},
    {"popBrowse1Menu", "popBrowse1Properties", "&Properties", nullptr, 0, U, V},
    {"popBrowse1Menu", "popBrowse1Line1", "-", nullptr, 0, U, V},
    {"popBrowse1Menu", "popBrowse1Launch", "&Launch", nullptr, 0, U, V},
    {"popBrowse1Menu", "popBrowse1Line2", "-", nullptr, 0, U, V},
    {"popBrowse1Menu", "popBrowse1Search", "&Search", nullptr, 0, U, V},
    {"popBrowse1Menu", "popBrowse1Line3", "-", nullptr, 0, U, V},
    {"popBrowse1Menu", "popBrowse1Preview", "P&rint && Preview", nullptr, 0, U, V},
};

// Items that carry a check mark in the window's design.
bool isCheckable(const QString &name)
{
    // Built once, on the first call. These items get a check box even when their row says
    // unchecked. Rows marked checked are made checkable anyway, so popExpListViewDetails would be
    // checkable even without this list.
    static const QStringList names{"mnuViewExplorer", "mnuViewPanels", "mnuViewLargeIcons", "mnuViewSmallIcons",
                                   "mnuViewList", "mnuViewDetails", "popExpListViewLargeIcons",
                                   "popExpListViewSmallIcons", "popExpListViewList", "popExpListViewDetails"};
    return names.contains(name);
}

} // namespace

// The table is a static of this file, so the reference stays valid for the whole program.
const QList<MenuDef> &menuTable()
{
    return kTable;
}

MenuTree::MenuTree(QMenuBar *bar, QWidget *owner)
{
    // The menu that rows with a parent join; it changes only when a parentless row comes up.
    QMenu *current = nullptr;
    for (const MenuDef &d : kTable) {
        const QString name = QString::fromLatin1(d.name);
        // Every row goes into the order, top-level menus and separators included, so itemNames
        // follows the table exactly.
        m_order << name;
        m_help.insert(name, d.helpId);
        // A parentless row is a top-level menu, owned by owner. It is reachable by menu(name), and
        // by item(name) through its menuAction.
        if (!d.parent) {
            current = new QMenu(QString::fromLatin1(d.caption), owner);
            current->setObjectName(name);
            m_menus.insert(name, current);
            m_items.insert(name, current->menuAction());
            // Hidden menus (debug, pop-ups) never reach the bar.
            if (d.visible)
                bar->addMenu(current);
            continue;
        }
        QAction *a = nullptr;
        // Separators still get a name, a visibility and an entry in m_items, so they can be shown
        // or hidden by name like any other item.
        if (qstrcmp(d.caption, "-") == 0) {
            a = current->addSeparator();
        } else {
            a = current->addAction(QString::fromLatin1(d.caption));
            if (d.shortcut) {
                a->setShortcut(QKeySequence(QString::fromLatin1(d.shortcut)));
                // A window shortcut fires only while the window holding the action is active, for
                // example Ctrl+N for mnuFileNew.
                a->setShortcutContext(Qt::WindowShortcut);
            }
            // An item is checkable if it is listed in isCheckable or its row is marked checked,
            // and it starts in the state its row gives.
            if (isCheckable(name) || d.checked) {
                a->setCheckable(true);
                a->setChecked(d.checked);
            }
        }
        a->setObjectName(name);
        // Rows marked H, such as the five file history entries and mnuHelpIndex(1), start hidden
        // but stay in m_items, so they can be shown by name.
        a->setVisible(d.visible);
        m_items.insert(name, a);
    }
}

QAction *MenuTree::item(const QString &name) const
{
    // An unknown name gives nullptr, so callers must check the result.
    return m_items.value(name, nullptr);
}

QMenu *MenuTree::menu(const QString &name) const
{
    // Only parentless rows are in m_menus, so the name of an item or separator gives nullptr.
    return m_menus.value(name, nullptr);
}

QStringList MenuTree::itemNames() const
{
    // Returns the names in table order, with menus, items and separators alike.
    return m_order;
}

int MenuTree::helpId(const QString &name) const
{
    // For example, helpId("mnuFileSaveAs") is 2003. A row whose help id is 0 and a name not in the
    // table both give 0, so the result cannot tell them apart.
    return m_help.value(name, 0);
}

} // namespace zz
