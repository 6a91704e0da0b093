// The real views plugged into the main window: opening a catalogue with the
// explorer view mode shows the catalogue in it; a medium added for the file
// manager's folder command shows in the view on screen; the window keeps its
// place through its own compaction.

#include "test_mainwindow_support.h"
#include "controls/uStatusBar.h"
#include "maintenance/MaintenanceHost.h"
#include "platform/MsgBox.h"
#include "platform/basError.h"
#include "platform/Settings.h"
#include "shell/ExplorerViewPart.h"
#include "shell/ProgramParts.h"
#include "shell/StandardViewPart.h"
#include "shell/StoreHostImpl.h"
#include "shell/frmMenu.h"
#include "shellbase/CatalogueHold.h"
#include "shellbase/CommandState.h"
#include "shellbase/PopupMenus.h"
#include "shellbase/ShellGlobals.h"
#include "store/CatalogFile.h"
#include "store/FileLocks.h"
#include "store/StoreHost.h"
#include "store/Transaction.h"
#include "store/basClasses.h"
#include "store/classCd.h"
#include "store/classData.h"
#include "support/TestSupport.h"
#include "views/ExplorerCommands.h"
#include "views/ExplorerLogic.h"
#include "views/StandardLogic.h"
#include "views/frmBrowse2.h"
#include "views/frmBrowseCD.h"
#include "platform/NodeKeys.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QAction>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMdiSubWindow>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>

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

// A view's own close button (on the menu row while it is maximized) hides
// the view: it and its objects stay, and the View menu shows it again.
TEST(ExplorerViewPart, AViewsOwnCloseHidesItAndTheViewMenuShowsItAgain)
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
        const struct
        {
            const char *name;
            std::function<QWidget *()> show;
        } views[] = {
            {"the explorer view", [&] { w.mnuViewExplorer_Click(); return w.explorerView()->window(); }},
            {"the standard view", [&] { w.mnuViewPanels_Click(); return w.standardView()->window(); }},
        };
        for (const auto &v : views) {
            SCOPED_TRACE(v.name);
            QWidget *view = v.show();
            ASSERT_TRUE(view);
            auto *frame = qobject_cast<QMdiSubWindow *>(view->parentWidget());
            ASSERT_TRUE(frame);
            EXPECT_TRUE(frame->close());
            QCoreApplication::processEvents();
            EXPECT_FALSE(frame->isVisible());
            EXPECT_EQ(v.show(), view);
            EXPECT_TRUE(frame->isVisible());
            EXPECT_EQ(w.mdiArea()->activeSubWindow(), frame);
        }
        // Still the catalogue's views: they take a refill.
        zz::lRefillBrowse1 = zz::lRefillBrowse2 = true;
        w.explorerView()->RefillListCds(0, false);
        w.standardView()->RefillListCds(0, true);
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

namespace
{

// Appends a folder medium with a folder "Docs" to the category.
int32_t addDisc(const QString &name, int32_t category)
{
    classData d;
    CdTransfer cd;
    cd.Name = name;
    cd.Category = category;
    cd.MediaType = 3;
    cd.TypeExt = 3;
    cd.NumOfSubdirs = 1;
    cd.IconKey = QStringLiteral("i_0001");
    const int32_t id = basClasses::recCdAppend(d, cd);
    DirTransfer root;
    root.Path = QStringLiteral("\\");
    basClasses::recDirAppend(d, root);
    DirTransfer docs;
    docs.Path = QStringLiteral("\\");
    docs.Name = QStringLiteral("Docs");
    basClasses::recDirAppend(d, docs);
    d.GetCdCommit(id);
    return id;
}

int32_t archiveId()
{
    classData d;
    return d.GetCatFirst().GetCatId();
}

// The program's window with all its parts (both views, maintenance) on the
// catalogue at CatalogPath, open for changes, in the view chosen.
struct ProgramWindow {
    explicit ProgramWindow(bool explorer)
    {
        zz::settings().save("Switches", "lShowAutoUpdateNotice", "False");
        zz::CatalogReadOnly = false;
        zz::lRefillBrowse1 = zz::lRefillBrowse2 = true;
        window = std::make_unique<frmMenu>();
        window->showTipOfTheDay = [](bool) {};
        zz::installProgramParts(window.get());
        window->show();
        window->MenuStart();
        if (!explorer)
            window->mnuViewPanels_Click();
    }
    ~ProgramWindow()
    {
        window.reset();
        zz::setPopupMenus(nullptr);
        zz::maint::setHost(nullptr);
        zz::shell::resetSubsystems();
        zz::views::explorerServices() = {};
        zz::CatalogPath.clear();
    }
    frmMenu &w() { return *window; }
    zz::views::ExplorerLogic &explorer()
    {
        return qobject_cast<frmBrowse2 *>(window->explorerView()->window())->logic();
    }
    zz::views::StandardLogic &standard()
    {
        return qobject_cast<frmBrowseCD *>(window->standardView()->window())->logic();
    }
    // Where the user is: the explorer's selected node by its names; the
    // standard view's selected medium, then its folder tree's node.
    QString place(bool inExplorer)
    {
        if (inExplorer)
            return explorer().selectedPath().join('/');
        zz::views::StandardLogic &l = standard();
        const int row = l.selectedRow();
        return (row < 0 ? QString() : l.list().row(row).text) + ':' + l.tree().selectedPath().join('/');
    }
    std::unique_ptr<frmMenu> window;
};

} // namespace

// The file manager's folder command adds the medium as CD > Add does: the
// scan dialog opens on that folder, and the view on screen shows the new
// medium selected (it kept the old media until the view was switched).
TEST(ProgramWindow, AMediumAddedForTheFoldersCommandShowsInTheViewOnScreen)
{
    for (const bool inExplorer : { true, false }) {
        SCOPED_TRACE(inExplorer ? "explorer" : "standard view");
        zz::test::SandboxDir sandbox;
        zz::test::ScriptedMsgBox box;
        shelfWithOneDisc(sandbox);
        ProgramWindow p(inExplorer);
        QString askedFolder;
        int32_t added = 0;
        auto scan = [&] {
            added = addDisc(QStringLiteral("Photos"), archiveId());
            return added;
        };
        auto &explorerScan = zz::views::explorerServices();
        explorerScan.scanCd = [&](int32_t, int32_t, const QString &folder) {
            askedFolder = folder;
            return false;
        };
        explorerScan.runScan = scan;
        const auto keptHook = zz::standardViewScanHook();
        zz::standardViewScanHook() = [&](int32_t, int32_t, bool, const QString &folder) {
            askedFolder = folder;
            return scan();
        };

        p.w().addMedium(false, QStringLiteral("/home/ann/Photos"));
        zz::standardViewScanHook() = keptHook;

        EXPECT_EQ(askedFolder, QStringLiteral("/home/ann/Photos"));
        ASSERT_GT(added, 0);
        if (inExplorer) {
            zz::views::TreeNode *node = p.explorer().tree().find(zz::NodeFolder, added);
            ASSERT_TRUE(node) << "the new medium is not in the tree";
            EXPECT_EQ(p.explorer().tree().selectedItem(), node);
        } else {
            zz::views::StandardLogic &l = p.standard();
            ASSERT_GE(l.selectedRow(), 0) << "no medium selected";
            EXPECT_EQ(l.list().row(l.selectedRow()).tag, added);
        }
        EXPECT_EQ(
            p.w().statusBar1()->Caption1(), QStringLiteral("Added. The catalog holds 2 CDs or folders."));
        for (const auto &asked : box.asked)
            ADD_FAILURE() << "unexpected message: " << asked.prompt.toStdString();
    }
}

// "Added. The catalog holds n CDs or folders." tells of one change: it stays
// while the catalogue stays as it was, and goes with the next change (a
// rename, notes, a delete) or under the next message.
TEST(ProgramWindow, TheAddedNoteGoesWithTheNextChange)
{
    struct Change {
        const char *what;
        std::function<void(frmMenu &, int32_t)> make;
        QString left; // the status bar after the change
    };
    const auto inStore = [](const std::function<void(classData &)> &change) {
        classData d;
        zz::store::Transaction tx(d);
        change(d);
        tx.commit();
    };
    const Change changes[] = {
        {"rename",
            [&](frmMenu &, int32_t id) {
                inStore([&](classData &d) { d.GetCdGoto(id).SetCdName(QStringLiteral("data4"), true); });
            },
            QString()},
        {"notes",
            [&](frmMenu &, int32_t id) {
                inStore([&](classData &d) { d.GetCdGoto(id).SetCdNotes(QStringLiteral("lent to Bob"), true); });
            },
            QString()},
        {"delete", [&](frmMenu &, int32_t id) { inStore([&](classData &d) { d.GetCdDelete(id); }); }, QString()},
        {"another message", [](frmMenu &w, int32_t) { w.SetPanelText(QStringLiteral("CD Inserted!!"), 10); },
            QStringLiteral("CD Inserted!!")},
    };
    for (const Change &c : changes) {
        SCOPED_TRACE(c.what);
        zz::test::SandboxDir sandbox;
        zz::test::ScriptedMsgBox box;
        shelfWithOneDisc(sandbox);
        ProgramWindow p(true);
        int32_t added = 0;
        auto &explorerScan = zz::views::explorerServices();
        explorerScan.scanCd = [](int32_t, int32_t, const QString &) { return false; };
        explorerScan.runScan = [&] { return added = addDisc(QStringLiteral("Photos"), archiveId()); };
        p.w().addMedium(false, QStringLiteral("/home/ann/Photos"));
        ASSERT_GT(added, 0);
        const QString note = QStringLiteral("Added. The catalog holds 2 CDs or folders.");
        ASSERT_EQ(p.w().statusBar1()->Caption1(), note);
        ASSERT_TRUE(p.w().changeNoteTimer().isActive());
        p.w().changeNoteTimer_Timer();
        EXPECT_EQ(p.w().statusBar1()->Caption1(), note) << "nothing has changed since";

        c.make(p.w(), added);
        p.w().changeNoteTimer_Timer();
        EXPECT_EQ(p.w().statusBar1()->Caption1(), c.left);
        EXPECT_FALSE(p.w().changeNoteTimer().isActive());
        for (const auto &asked : box.asked)
            ADD_FAILURE() << "unexpected message: " << asked.prompt.toStdString();
    }
}

// A compaction renumbers the records the views were filled from: the
// writing window builds its view again and finds the user's place by the
// names down to it, as a viewing window does after another window's
// compaction (the tree collapsed to its root).
TEST(ProgramWindow, KeepsItsPlaceThroughItsOwnCompaction)
{
    for (const bool inExplorer : { true, false }) {
        SCOPED_TRACE(inExplorer ? "explorer" : "standard view");
        zz::test::SandboxDir sandbox;
        zz::test::ScriptedMsgBox box;
        const int32_t first = shelfWithOneDisc(sandbox);
        const int32_t disc = addDisc(QStringLiteral("Disc 2"), archiveId());
        {
            // A hole before it, so that the compaction gives it another id.
            classData d;
            d.GetCdDelete(first);
        }
        zz::store::CatalogFile::flushAll();
        ProgramWindow p(inExplorer);
        if (inExplorer) {
            zz::views::ExplorerLogic &e = p.explorer();
            zz::views::TreeNode *node = e.tree().find(zz::NodeFolder, disc);
            ASSERT_TRUE(node);
            e.TreeView1_NodeClick(node);
            ASSERT_EQ(node->childCount(), 1);
            e.TreeView1_NodeClick(node->child(0));
        } else {
            zz::views::StandardLogic &s = p.standard();
            ASSERT_EQ(s.list().count(), 1);
            s.ListView1_Click(0);
            zz::views::TreeNode *root = s.tree().firstNode();
            ASSERT_TRUE(root && root->childCount() == 1);
            s.TreeView1_NodeClick(root->child(0));
        }
        const QString before = p.place(inExplorer);
        ASSERT_EQ(before,
            inExplorer ? QStringLiteral("Shelf/Archive/Disc 2/Docs") : QStringLiteral("Disc 2:Disc 2/Docs"));
        // The search's rows name records by their old ids: they go.
        int emptied = 0;
        const auto keptSearch = zz::shell::subsystems().makeSearchWindow;
        zz::shell::subsystems().makeSearchWindow
            = [&](QWidget *) { return std::make_unique<zz::test::ListingSearch>(&emptied); };
        p.w().mnuCdSearch_Click();

        box.answer(zz::ResultYes);
        p.w().mnuFileCompact_Click();
        zz::shell::subsystems().makeSearchWindow = keptSearch;
        EXPECT_EQ(emptied, 1);
        // Said as this window's own doing, not another window's.
        EXPECT_EQ(p.w().statusBar1()->Caption1().toStdString(), zz::compactedSearchAgainText().toStdString());
        EXPECT_FALSE(p.w().statusBar1()->Caption1().contains(QLatin1String("another Zozivo window")));
        {
            classData d;
            ASSERT_NE(d.GetCdFirst().GetCdId(), disc) << "the compaction kept the record ids";
        }
        EXPECT_EQ(p.place(inExplorer), before);
        ASSERT_FALSE(box.asked.empty());
        EXPECT_EQ(box.asked.back().prompt, QStringLiteral("Data Compaction Successful"));
    }
}

namespace {
// Three media "Disc" in the category, told apart by their notes (which a
// compaction keeps), and one other.
void threeDiscs(zz::test::SandboxDir &sandbox)
{
    const int32_t first = shelfWithOneDisc(sandbox);
    const int32_t archive = archiveId();
    const int32_t second = addDisc(QStringLiteral("Disc"), archive);
    const int32_t third = addDisc(QStringLiteral("Disc"), archive);
    addDisc(QStringLiteral("Other"), archive);
    {
        classData d;
        d.GetCdGoto(first).SetCdNotes(QStringLiteral("first"), true);
        d.GetCdGoto(second).SetCdNotes(QStringLiteral("second"), true);
        d.GetCdGoto(third).SetCdNotes(QStringLiteral("third"), true);
    }
    zz::store::CatalogFile::flushAll();
}

// The medium whose notes are `notes`; 0 when none is.
int32_t discNoted(const QString &notes)
{
    classData d;
    for (classCd &cd = d.GetCdFirst(); !cd.isEof(); d.GetCdNext())
        if (cd.GetCdNotes() == notes)
            return cd.GetCdId();
    return 0;
}

// The notes of the media named "Disc" the catalogue holds, in its order.
QString discsLeft()
{
    QStringList left;
    classData d;
    for (classCd &cd = d.GetCdFirst(); !cd.isEof(); d.GetCdNext())
        if (cd.GetCdName() == QLatin1String("Disc"))
            left << cd.GetCdNotes();
    zz::store::CatalogFile::flushAll();
    return left.join(u',');
}

// Chooses the medium noted so in the view on screen: its node in the
// explorer's tree, its row in the standard view's list.
void chooseDisc(ProgramWindow &p, bool inExplorer, const QString &notes)
{
    const int32_t id = discNoted(notes);
    ASSERT_NE(id, 0) << notes.toStdString();
    if (inExplorer) {
        zz::views::TreeNode *node = p.explorer().tree().find(zz::NodeFolder, id);
        ASSERT_TRUE(node) << notes.toStdString();
        p.explorer().TreeView1_NodeClick(node);
        p.explorer().TreeView1_GotFocus();
        return;
    }
    zz::views::StandardLogic &s = p.standard();
    for (int i = 0; i < s.list().count(); ++i)
        if (s.list().row(i).tag == id) {
            s.ListView1_Click(i);
            return;
        }
    FAIL() << "no row of " << notes.toStdString();
}

void showView(ProgramWindow &p, bool explorer)
{
    if (explorer)
        p.w().mnuViewExplorer_Click();
    else
        p.w().mnuViewPanels_Click();
    QCoreApplication::processEvents();
}
} // namespace

// Of three media "Disc", the second chosen in one view; in the other view
// the first removed, then File > Compact; back in the first view, CD >
// Delete asks about the second (now the first of the two of its name) and
// removes it, whichever view comes first: the view carries its choice
// through the compaction's map, though its own list still held the first.
TEST(ProgramWindow, AViewsChosenMediumIsItsRecordThroughACompactionAfterTheOtherViewRemovedOne)
{
    for (const bool chosenInExplorer : { false, true }) {
        SCOPED_TRACE(chosenInExplorer ? "chosen in the explorer" : "chosen in the standard view");
        zz::test::SandboxDir sandbox;
        zz::test::ScriptedMsgBox box;
        threeDiscs(sandbox);
        ProgramWindow p(chosenInExplorer);
        chooseDisc(p, chosenInExplorer, QStringLiteral("second"));

        showView(p, !chosenInExplorer);
        chooseDisc(p, !chosenInExplorer, QStringLiteral("first"));
        box.answer(zz::ResultYes);
        box.answer(zz::ResultOk);
        p.w().mnuCdDelete_Click();
        ASSERT_EQ(discsLeft().toStdString(), "second,third");

        box.answer(zz::ResultYes);
        p.w().mnuFileCompact_Click();
        ASSERT_FALSE(box.asked.empty());
        ASSERT_EQ(box.asked.back().prompt, QStringLiteral("Data Compaction Successful"));

        showView(p, chosenInExplorer);
        box.asked.clear();
        box.answer(zz::ResultYes);
        box.answer(zz::ResultOk);
        p.w().mnuCdDelete_Click();
        ASSERT_FALSE(box.asked.empty());
        const QString asked = box.asked.front().prompt;
        EXPECT_TRUE(asked.startsWith(QLatin1String("Remove Cd"))) << asked.toStdString();
        EXPECT_TRUE(asked.contains(QLatin1String("1 of the 2 of this name"))) << asked.toStdString();
        EXPECT_EQ(discsLeft().toStdString(), "third");
    }
}

namespace {
// Another program putting a file of its own under the catalogue's name
// as the compaction syncs its copy: after the compaction read it.
struct PutUnderTheNameAtTheSync : zz::maint::IFileOps
{
    std::function<void()> put;
    bool sync(const QString &path) override
    {
        if (put && QFileInfo(path).fileName().startsWith(QStringLiteral("~Temp_cd")))
            std::exchange(put, nullptr)();
        return IFileOps::sync(path);
    }
};

int noLockManager(int, int, struct flock *)
{
    errno = ENOLCK;
    return -1;
}

void runQueued()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

QStringList mediaShown(zz::views::ExplorerLogic &e)
{
    QStringList names;
    if (zz::views::TreeNode *root = e.tree().firstNode())
        for (const auto &category : root->children)
            for (const auto &medium : category->children)
                names << medium->text;
    names.sort();
    return names;
}
} // namespace

// A compaction refused because another program put another catalogue under
// the name after the compaction read it, locks working and failing: one
// box, the refusal's, and the views show what the file now under the name
// holds, of which nothing more is written from this window (a compaction
// again is refused in the same words); the lock file goes at the end.
TEST(ProgramWindow, ACompactionOfAFileReplacedMeanwhileIsOneBoxAndShowsTheFileNowThere)
{
    // The program's words and store host: the refusal as the program says it.
    zz::installCatalogueTexts();
    zz::installStoreHost();
    for (const bool locksFail : {false, true}) {
        SCOPED_TRACE(locksFail ? "lock calls fail" : "locks work");
        zz::test::SandboxDir sandbox;
        zz::test::ScriptedMsgBox box;
        zz::store::setLockCall(locksFail ? zz::store::LockCall(noLockManager) : nullptr);
        shelfWithOneDisc(sandbox);
        const QString path = zz::CatalogPath;
        // The other program's catalogue: the same shelf with another medium.
        const QString newer = sandbox.file(QStringLiteral("Newer.cd"));
        ASSERT_TRUE(QFile::copy(path, newer));
        zz::CatalogPath = newer;
        addDisc(QStringLiteral("Newer Disc"), archiveId());
        zz::store::CatalogFile::flushAll();
        zz::CatalogPath = path;
        ASSERT_EQ(zz::holdCatalogue(path), zz::CatalogueHold::ForChanges);
        {
            ProgramWindow p(true);
            ASSERT_EQ(mediaShown(p.explorer()), QStringList{QStringLiteral("Disc")});

            PutUnderTheNameAtTheSync other;
            other.put = [&] {
                ASSERT_EQ(::rename(QFile::encodeName(newer).constData(), QFile::encodeName(path).constData()), 0);
            };
            zz::maint::setFileOps(&other);
            box.answer(zz::ResultYes);
            p.w().mnuFileCompact_Click();
            runQueued();
            zz::maint::setFileOps(nullptr);

            ASSERT_GE(box.asked.size(), 2u);
            EXPECT_EQ(box.asked[0].prompt, QStringLiteral("Compact Data Files ??"));
            EXPECT_TRUE(box.asked[1].prompt.contains(
                QLatin1String("was written over, made shorter, renamed, moved or deleted by another program")))
                << box.asked[1].prompt.toStdString();
            for (size_t i = 2; i < box.asked.size(); ++i)
                ADD_FAILURE() << "a second box: " << box.asked[i].prompt.toStdString();
            EXPECT_EQ(mediaShown(p.explorer()), (QStringList{QStringLiteral("Disc"), QStringLiteral("Newer Disc")}));

            // Nothing more is written to it from this window, as the box
            // said: a compaction asked again is refused in the same words.
            box.asked.clear();
            box.answer(zz::ResultYes);
            p.w().mnuFileCompact_Click();
            runQueued();
            ASSERT_FALSE(box.asked.empty());
            EXPECT_TRUE(box.asked.back().prompt.contains(
                QLatin1String("so this was not done, and nothing more is written to it from this window")))
                << box.asked.back().prompt.toStdString();
            EXPECT_EQ(mediaShown(p.explorer()), (QStringList{QStringLiteral("Disc"), QStringLiteral("Newer Disc")}));
        }
        zz::releaseCatalogue();
        EXPECT_FALSE(QFile::exists(zz::store::WriterLock::lockFileFor(path)));
        QFile log(zz::errorLogPath());
        EXPECT_FALSE(log.exists()) << (log.open(QIODevice::ReadOnly) ? log.readAll().toStdString() : std::string());
        zz::store::setLockCall(nullptr);
        if (HasFailure())
            break;
    }
    zz::store::setHost(nullptr);
    zz::setErrorWording(nullptr);
}
