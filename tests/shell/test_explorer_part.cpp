// The real explorer view plugged into the main window: opening a catalogue
// with the explorer view mode shows the catalogue in it.

#include "shell/ExplorerViewPart.h"
#include "shell/frmMenu.h"
#include "shellbase/ShellGlobals.h"
#include "store/CatalogFile.h"
#include "store/StoreHost.h"
#include "store/basClasses.h"
#include "store/classData.h"
#include "support/TestSupport.h"
#include "views/frmBrowse2.h"

#include <QtGui/QAction>

#include <gtest/gtest.h>

TEST(ExplorerViewPart, OpeningACatalogueShowsItInTheExplorerView)
{
    zz::test::SandboxDir sandbox;
    zz::test::ScriptedMsgBox box;
    zz::CatalogPath = sandbox.file(QStringLiteral("Shelf.cd"));
    {
        classData d;
        d.SetDataName(QStringLiteral("Shelf"));
        CategoryTransfer t;
        t.Name = QStringLiteral("Archive");
        basClasses::recCatAppend(d, t);
    }
    zz::store::CatalogFile::flushAll();
    zz::shell::subsystems().makeExplorerView = [](QWidget *main) { return zz::makeExplorerView(main); };
    zz::lRefillBrowse2 = true;
    {
        frmMenu w;
        w.showTipOfTheDay = [](bool) {};
        ASSERT_TRUE(w.isExplorerChosen());
        w.MenuStart();
        zz::shell::IExplorerView *v = w.explorerView();
        ASSERT_TRUE(v);
        EXPECT_TRUE(v->window()->isVisible());
        const auto chain = v->selectedTreeChain();
        ASSERT_EQ(chain.size(), 1u);
        EXPECT_EQ(chain.front().key, QStringLiteral("R:"));
        EXPECT_EQ(chain.front().text, QStringLiteral("Shelf"));
        auto *form = qobject_cast<frmBrowse2 *>(v->window());
        ASSERT_TRUE(form);
        ASSERT_EQ(form->logic().list().count(), 1);
        EXPECT_EQ(form->logic().list().row(0).text, QStringLiteral("Archive"));
        EXPECT_FALSE(zz::lRefillBrowse2);

        // The View menu's list modes reach the view.
        w.item(QStringLiteral("mnuViewList"))->trigger();
        EXPECT_EQ(form->ListView1()->View(), 2);
    }
    zz::shell::resetSubsystems();
    zz::CatalogPath.clear();
}
