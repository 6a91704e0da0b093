// The real explorer view plugged into the main window: opening a catalogue
// with the explorer view mode shows the catalogue in it.

#include "shell/ExplorerViewPart.h"
#include "shell/ProgramParts.h"
#include "shell/StandardViewPart.h"
#include "shell/frmMenu.h"
#include "shellbase/CommandState.h"
#include "shellbase/ShellGlobals.h"
#include "store/CatalogFile.h"
#include "store/StoreHost.h"
#include "store/basClasses.h"
#include "store/classData.h"
#include "support/TestSupport.h"
#include "views/frmBrowse2.h"
#include "views/frmBrowseCD.h"
#include "platform/NodeKeys.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QAction>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMdiSubWindow>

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

namespace {
// A catalogue with a category holding one medium with a folder.
int32_t shelfWithOneDisc(zz::test::SandboxDir &sandbox)
{
    zz::CatalogPath = sandbox.file(QStringLiteral("Shelf.cd"));
    int32_t cdId = 0;
    {
        classData d;
        d.SetDataName(QStringLiteral("Shelf"));
        CategoryTransfer t;
        t.Name = QStringLiteral("Archive");
        const int32_t cat = basClasses::recCatAppend(d, t);
        CdTransfer cd;
        cd.Name = QStringLiteral("Disc");
        cd.Category = cat;
        cd.MediaType = 3;
        cd.TypeExt = 3;
        cd.NumOfSubdirs = 1;
        cd.IconKey = QStringLiteral("i_0001");
        cdId = basClasses::recCdAppend(d, cd);
        DirTransfer root;
        root.Path = QStringLiteral("\\");
        basClasses::recDirAppend(d, root);
        DirTransfer docs;
        docs.Path = QStringLiteral("\\");
        docs.Name = QStringLiteral("Docs");
        basClasses::recDirAppend(d, docs);
        d.GetCdCommit(cdId);
    }
    zz::store::CatalogFile::flushAll();
    return cdId;
}
} // namespace

// Icons leaving the library only change icons: the explorer keeps its open
// nodes and its selection, and shows each record's icon as it is now.
TEST(ExplorerViewPart, RemovedIconsKeepWhatIsOpenAndSelected)
{
    zz::test::SandboxDir sandbox;
    zz::test::ScriptedMsgBox box;
    const int32_t cdId = shelfWithOneDisc(sandbox);
    zz::shell::subsystems().makeExplorerView = [](QWidget *main) { return zz::makeExplorerView(main); };
    zz::lRefillBrowse2 = true;
    {
        frmMenu w;
        w.showTipOfTheDay = [](bool) {};
        w.MenuStart();
        auto *form = qobject_cast<frmBrowse2 *>(w.explorerView()->window());
        ASSERT_TRUE(form);
        zz::views::TreeControl &t = form->logic().tree();
        zz::views::TreeNode *disc = t.find(zz::NodeFolder, cdId);
        ASSERT_TRUE(disc);
        form->logic().TreeView1_NodeClick(disc);
        ASSERT_EQ(t.selectedItem(), disc);
        ASSERT_EQ(disc->childCount(), 1);
        {
            classData d;
            d.GetCdGoto(cdId).setCdIconKey(QStringLiteral("i_0002"));
            d.GetCdGoto(cdId).recordWrite();
        }
        zz::refillViewIcons(&w);
        EXPECT_EQ(t.find(zz::NodeFolder, cdId), disc) << "the tree was not rebuilt";
        EXPECT_EQ(t.selectedItem(), disc);
        EXPECT_EQ(disc->childCount(), 1);
        EXPECT_EQ(disc->image, QStringLiteral("i_0002"));
    }
    zz::shell::resetSubsystems();
    zz::CatalogPath.clear();
}

// File > Close with both views loaded: unloading the first activates the
// other, which must not bring the catalogue's commands back.
TEST(ExplorerViewPart, CloseLeavesTheCatalogueCommandsOffWithBothViewsLoaded)
{
    zz::test::SandboxDir sandbox;
    zz::test::ScriptedMsgBox box;
    shelfWithOneDisc(sandbox);
    zz::shell::subsystems().makeExplorerView = [](QWidget *main) { return zz::makeExplorerView(main); };
    zz::installStandardView();
    zz::lRefillBrowse1 = zz::lRefillBrowse2 = true;
    {
        frmMenu w;
        w.showTipOfTheDay = [](bool) {};
        w.show();
        w.MenuStart();
        w.mnuViewPanels_Click();
        w.mnuViewExplorer_Click();
        w.mnuViewPanels_Click();
        ASSERT_TRUE(w.explorerView() && w.standardView());
        w.mnuFileClose_Click();
        QCoreApplication::processEvents();
        EXPECT_EQ(zz::currentCommandState(), zz::StateNoCatalog);
        for (const char *name : {"mnuFileSaveAs", "mnuFileClose", "mnuFileMerge", "mnuFilePreview", "mnuFileExport",
                                 "mnuFileBackup", "mnuFileCompact", "mnuFilePassword"})
            EXPECT_FALSE(w.item(QString::fromLatin1(name))->isEnabled()) << name;
    }
    zz::shell::resetSubsystems();
    zz::CatalogPath.clear();
}

// Each activation of the standard view's window rebuilds its list when the
// catalogue's media changed meanwhile.
TEST(ExplorerViewPart, ActivatingTheStandardViewShowsMediaAddedMeanwhile)
{
    zz::test::SandboxDir sandbox;
    zz::test::ScriptedMsgBox box;
    shelfWithOneDisc(sandbox);
    zz::shell::subsystems().makeExplorerView = [](QWidget *main) { return zz::makeExplorerView(main); };
    zz::installStandardView();
    zz::lRefillBrowse1 = zz::lRefillBrowse2 = true;
    {
        frmMenu w;
        w.showTipOfTheDay = [](bool) {};
        w.show();
        w.MenuStart();
        w.mnuViewPanels_Click();
        w.mnuViewExplorer_Click();
        auto *standard = qobject_cast<frmBrowseCD *>(w.standardView()->window());
        ASSERT_TRUE(standard);
        ASSERT_EQ(standard->logic().list().count(), 1);
        {
            classData d;
            CdTransfer cd;
            cd.Name = QStringLiteral("Second");
            cd.MediaType = 3;
            cd.TypeExt = 3;
            d.GetCdCommit(basClasses::recCdAppend(d, cd));
        }
        zz::lRefillBrowse1 = true;
        w.mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(standard->parentWidget()));
        EXPECT_EQ(standard->logic().list().count(), 2);
        EXPECT_FALSE(zz::lRefillBrowse1);
    }
    zz::shell::resetSubsystems();
    zz::CatalogPath.clear();
}
