// The whole program on a catalogue it must not write: one the user keeps
// read-only is browsed in both views and searched without a byte or its time
// changing, and a damaged one is copied before its recovery writes anything.

#include "test_mainwindow_support.h"

#include "maintenance/MaintenanceHost.h"
#include "maintenance/V11Fixture.h"
#include "platform/NodeKeys.h"
#include "platform/Settings.h"
#include "search/SearchRun.h"
#include "shell/ExplorerViewPart.h"
#include "shell/MenuTree.h"
#include "shell/ProgramParts.h"
#include "shell/frmMenu.h"
#include "shellbase/PopupMenus.h"
#include "shellbase/ShellGlobals.h"
#include "store/CatalogFile.h"
#include "store/StoreHost.h"
#include "store/basClasses.h"
#include "store/classData.h"
#include "support/TestSupport.h"
#include "views/ExplorerLogic.h"
#include "views/StandardLogic.h"
#include "views/frmBrowse2.h"
#include "views/frmBrowseCD.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>

#include <gtest/gtest.h>

#include <memory>

namespace {

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A catalogue with a category, and a medium in it with two folders of
// files; returns the medium's id.
int32_t buildCatalogue(const QString &path)
{
    const QString keep = zz::CatalogPath;
    zz::CatalogPath = path;
    int32_t cdId = 0;
    {
        classData d;
        CategoryTransfer c;
        c.Name = QStringLiteral("Archive");
        const int32_t cat = basClasses::recCatAppend(d, c);
        CdTransfer cd;
        cd.Name = QStringLiteral("Holidays");
        cd.Label = QStringLiteral("HOLIDAYS");
        cd.BasePath = QStringLiteral("/media/cdrom");
        cd.Category = cat;
        cd.MediaType = 5;
        cd.Notes = QStringLiteral("summer");
        cd.NumOfFiles = 3;
        cd.NumOfSubdirs = 2;
        cdId = basClasses::recCdAppend(d, cd);
        for (const QString &dirName : {QString(), QStringLiteral("Photos")}) {
            DirTransfer dt;
            dt.Name = dirName;
            dt.Path = QStringLiteral("\\");
            basClasses::recDirAppend(d, dt);
            classDir &dir = d.GetCdGoto(0).GetDirGoto(0);
            dir.GetFileAppendStart();
            for (const QString &name : {QStringLiteral("beach.jpg"), QStringLiteral("notes.txt")}) {
                FileTransfer ft;
                ft.Name = dirName + name;
                ft.Size = 100;
                basClasses::recFileAppend(d, ft);
            }
            dir.GetFileAppendFinish();
        }
        d.GetCdCommit(cdId);
    }
    zz::store::CatalogFile::flushAll();
    zz::CatalogPath = keep;
    return cdId;
}

// The program's parts as the program plugs them, undone at the end.
struct Program
{
    Program()
        : window(std::make_unique<frmMenu>())
        , w(*window)
    {
        w.showTipOfTheDay = [](bool) {};
        w.askPassword = [](const QString &) { return false; };
        zz::installProgramParts(&w);
        zz::shell::subsystems().makeExplorerView = [](QWidget *main) { return zz::makeExplorerView(main); };
    }
    ~Program()
    {
        window.reset();
        zz::setPopupMenus(nullptr);
        zz::maint::setHost(nullptr);
        zz::shell::resetSubsystems();
        zz::CatalogPath.clear();
        zz::CatalogReadOnly = false;
    }
    std::unique_ptr<frmMenu> window;
    frmMenu &w;
};

// Whether an item of a pop-up menu is enabled while the menu is up.
bool enabledWhilePoppedUp(frmMenu &w, const QString &menuName, const QString &itemName)
{
    bool enabled = true;
    QTimer::singleShot(0, [&] {
        enabled = w.item(itemName)->isEnabled();
        w.menus().menu(menuName)->close();
    });
    zz::popupMenus()->popupMenu(menuName, QPoint(10, 10));
    return enabled;
}

} // namespace

// Also run by CI as an ordinary user (scripts/unprivileged).
TEST(ReadOnlyCatalogue, IsBrowsedAndSearchedWithoutAnyWrite)
{
    zz::test::SandboxDir sandbox;
    zz::test::ScriptedMsgBox box;
    zz::test::ScriptedFileDialogs dialogs;
    zz::settings().save("Switches", "lShowAutoUpdateNotice", "False"); // the first-start notice
    const QString path = sandbox.file("Shelf.cd");
    const int32_t cdId = buildCatalogue(path);
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    const QByteArray before = contents(path);
    const QDateTime modified = QFileInfo(path).lastModified();
    {
        Program p;
        p.w.MenuStart();
        box.asked.clear();
        box.answer(zz::ResultNo); // keep it read-only
        dialogs.answers = {path};
        p.w.mnuFileOpen_Click();
        ASSERT_EQ(zz::CatalogPath, path);
        EXPECT_TRUE(p.w.windowTitle().startsWith("Zozivo - Shelf.cd (read-only)")) << p.w.windowTitle().toStdString();

        // The explorer view: the tree down to the files.
        ASSERT_TRUE(p.w.isExplorerChosen());
        auto *explorer = qobject_cast<frmBrowse2 *>(p.w.explorerView()->window());
        ASSERT_TRUE(explorer);
        zz::views::TreeControl &tree = explorer->logic().tree();
        zz::views::TreeNode *disc = tree.find(zz::NodeCd, cdId);
        ASSERT_TRUE(disc);
        explorer->logic().ExpandNode(disc);
        explorer->logic().FillList(disc);
        EXPECT_EQ(explorer->logic().list().count(), 3); // Photos, beach.jpg, notes.txt
        EXPECT_FALSE(enabledWhilePoppedUp(p.w, "mnuPopExpTree", "popExpCatRename"));
        EXPECT_FALSE(enabledWhilePoppedUp(p.w, "mnuPopExpList", "popExpListCatRemove"));
        EXPECT_TRUE(enabledWhilePoppedUp(p.w, "mnuPopExpTree", "popExpCatProperties"));

        // The standard view: the medium, its folders and its notes.
        p.w.mnuViewPanels_Click();
        auto *standard = qobject_cast<frmBrowseCD *>(p.w.standardView()->window());
        ASSERT_TRUE(standard);
        ASSERT_EQ(standard->logic().list().count(), 1);
        standard->logic().ListView1_Click(0);
        EXPECT_EQ(standard->fldNotes()->toPlainText(), "summer");
        EXPECT_TRUE(standard->fldNotes()->isReadOnly());
        standard->logic().TreeView1_NodeClick(standard->logic().tree().firstNode());

        // A search over the whole catalogue.
        struct Sink : zz::search::ISearchSink
        {
            void hit(zz::search::SearchHit &&) override { ++hits; }
            int hits = 0;
        } sink;
        zz::search::SearchCriteria c;
        c.text = QStringLiteral("beach");
        c.categoryText = QStringLiteral("All");
        zz::search::SearchRun run;
        EXPECT_EQ(run.run(c, sink), zz::search::SearchRun::Outcome::Completed);
        EXPECT_EQ(sink.hits, 2);

        p.w.mnuFileClose_Click();
        EXPECT_FALSE(zz::CatalogReadOnly);
    }
    for (size_t i = 1; i < box.asked.size(); ++i)
        ADD_FAILURE() << "unexpected message: " << box.asked[i].prompt.toStdString();
    EXPECT_EQ(contents(path), before);
    EXPECT_EQ(QFileInfo(path).lastModified(), modified);
}

TEST(DamagedCatalogue, IsCopiedBesideItBeforeItsRecoveryWritesAnything)
{
    zz::test::SandboxDir sandbox;
    zz::test::ScriptedMsgBox box;
    const QString path = sandbox.file("Discs.cd");
    zz::CatalogPath = path;
    {
        classData d;
        for (const char *name : {"One", "Two", "Three"}) {
            CategoryTransfer c;
            c.Name = QString::fromLatin1(name);
            c.Notes = QString(400, u'n'); // so that a cut falls inside the chain
            basClasses::recCatAppend(d, c);
        }
    }
    zz::store::CatalogFile::flushAll();
    zz::CatalogPath.clear();
    // The older file the recovery rebuilds from, and a copy kept by an
    // earlier recovery, which must stay as it is.
    zz::test::V11Builder old;
    old.addCategory(QStringLiteral("Old"), QString(), 3, 0);
    {
        QFile f(sandbox.file("Discs.v11"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old.bytes());
        QFile earlier(sandbox.file("Discs.damaged"));
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("an earlier copy");
    }
    QByteArray cut = contents(path);
    cut.chop(cut.size() / 3);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(cut);
    }
    zz::CatalogPath = path;
    {
        Program p;
        box.answer(zz::ResultRecover);
        p.w.MenuStart();
    }
    EXPECT_EQ(contents(sandbox.file("Discs.damaged")), "an earlier copy");
    const QString copy = sandbox.file("Discs.damaged-2");
    EXPECT_EQ(contents(copy), cut); // exactly what was opened
    bool told = false;
    for (const auto &r : box.asked)
        told = told || r.prompt.contains(QDir::toNativeSeparators(copy));
    EXPECT_TRUE(told) << "the user learns where the copy is";
    EXPECT_NE(contents(path), cut); // rebuilt from the older file
}
