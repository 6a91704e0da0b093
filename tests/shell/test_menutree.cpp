/*
 * Builds a MenuTree on a bare QMainWindow menu bar and checks the resulting structure: which menus
 * appear in the bar, that hidden popups can still be found by name, the initial check marks,
 * shortcuts, texts and visibility, and how many item names the command-state table recognises.
 */
#include "shell/MenuTree.h"
#include "shellbase/CommandState.h"

#include <QtGui/QAction>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

#include <gtest/gtest.h>

using namespace zz;

TEST(MenuTree, BarHoldsOnlyTheFourVisibleMenus)
{
    QMainWindow w;
    MenuTree tree(w.menuBar(), &w);
    QStringList titles;
    // The order of titles is checked too; hidden popup menus are not in the bar and are reached
    // only through menu().
    for (QAction *a : w.menuBar()->actions())
        titles << a->text();
    EXPECT_EQ(titles, (QStringList{"&File", "&CD", "&View", "&Help"}));
    for (const char *hidden : {"mnuDebug", "popCdMenu", "popTreeMenu", "mnuPopExpTree", "mnuPopExpList",
                               "popSearchMenu", "popBrowse1Menu"})
        ASSERT_NE(tree.menu(hidden), nullptr) << hidden;
}

TEST(MenuTree, InitialMarksShortcutsAndVisibility)
{
    QMainWindow w;
    MenuTree tree(w.menuBar(), &w);
    EXPECT_TRUE(tree.item("mnuViewExplorer")->isChecked());
    EXPECT_TRUE(tree.item("mnuViewDetails")->isChecked());
    EXPECT_FALSE(tree.item("mnuViewPanels")->isChecked());
    EXPECT_TRUE(tree.item("popExpListViewDetails")->isChecked());
    EXPECT_EQ(tree.item("mnuFileNew")->shortcut(), QKeySequence("Ctrl+N"));
    EXPECT_EQ(tree.item("mnuFileClose")->shortcut(), QKeySequence("Ctrl+F4"));
    // In Qt menu text "&&" is a literal ampersand, so the item reads "Preview & Print".
    EXPECT_EQ(tree.item("mnuFilePreview")->text(), "&Preview && Print");
    // The five file-history slots start hidden.
    for (int i = 1; i <= 5; ++i)
        EXPECT_FALSE(tree.item(QStringLiteral("mnuFileHist(%1)").arg(i))->isVisible());
    EXPECT_FALSE(tree.item("mnuViewSkinDesigner")->isVisible());
    EXPECT_FALSE(tree.item("mnuHelpIndex(1)")->isVisible());
    EXPECT_TRUE(tree.item("mnyView1")->isSeparator());
    EXPECT_EQ(tree.helpId("mnuHelpAbout"), 3005);
}

TEST(MenuTree, EveryItemOfTheStateTableExists)
{
    QMainWindow w;
    MenuTree tree(w.menuBar(), &w);
    int listed = 0;
    for (const QString &name : tree.itemNames()) {
        if (isListedInStateTable(name))
            ++listed;
    }
    // Counts the item names that isListedInStateTable accepts; adding or renaming an item in
    // either the menu or the table changes this number.
    EXPECT_EQ(listed, 38);
}
