// A window viewing a catalogue that another program changes: it stays live
// and says why while a change is being written, fills once the change is
// written, builds its views again from a file changed or replaced under it
// (no "damaged" line for a healthy file), and a search in it never keeps
// the other program's change waiting.

#include "support/SecondProgram.h"
#include "test_mainwindow_support.h"
#include "platform/MsgBox.h"
#include "platform/NodeKeys.h"
#include "platform/Settings.h"
#include "platform/basError.h"
#include "search/SearchRun.h"
#include "shell/ExplorerViewPart.h"
#include "shell/ProgramParts.h"
#include "shell/StoreHostImpl.h"
#include "shell/frmMenu.h"
#include "services/ModalRunner.h"
#include "shellbase/CatalogueHold.h"
#include "shellbase/PopupMenus.h"
#include "shellbase/ShellGlobals.h"
#include "store/CatalogFile.h"
#include "store/StoreHost.h"
#include "store/StoreNotice.h"
#include "store/basClasses.h"
#include "store/classData.h"
#include "support/TestSupport.h"
#include "support/WithoutLocks.h"
#include "store/Transaction.h"
#include "views/ExplorerCommands.h"
#include "maintenance/MaintenanceHost.h"
#include "controls/uStatusBar.h"
#include "views/ExplorerLogic.h"
#include "views/StandardLogic.h"
#include "views/frmBrowse2.h"
#include "views/frmBrowseCD.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QThread>
#include <QtCore/QPointer>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QMdiSubWindow>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <memory>

namespace {

using Helper = zz::test::SecondProgram;

struct Medium
{
    QString name;
    QStringList files; // in one folder "Photos" below the medium's root
};

// A catalogue at `path` with a category "Archive" holding the media (or,
// `inCategory` false, the media in none), in the order given (their ids
// follow it).
void makeCatalogue(const QString &path, const std::vector<Medium> &media, bool inCategory = true)
{
    const QString keepPath = zz::CatalogPath;
    const bool keepReadOnly = zz::CatalogReadOnly;
    zz::CatalogPath = path;
    zz::CatalogReadOnly = false;
    {
        classData d;
        d.SetDataName(QStringLiteral("Shelf"));
        CategoryTransfer c;
        c.Name = QStringLiteral("Archive");
        const int32_t cat = basClasses::recCatAppend(d, c);
        for (const Medium &m : media) {
            CdTransfer cd;
            cd.Name = m.name;
            cd.BasePath = QStringLiteral("/media/cdrom");
            cd.Category = inCategory ? cat : 0;
            cd.MediaType = 5;
            cd.NumOfFiles = int32_t(m.files.size());
            cd.NumOfSubdirs = 2;
            const int32_t cdId = basClasses::recCdAppend(d, cd);
            for (const QString &dirName : {QString(), QStringLiteral("Photos")}) {
                DirTransfer dt;
                dt.Name = dirName;
                dt.Path = QStringLiteral("\\");
                basClasses::recDirAppend(d, dt);
                classDir &dir = d.GetCdGoto(0).GetDirGoto(0);
                dir.GetFileAppendStart();
                for (const QString &name : dirName.isEmpty() ? QStringList() : m.files) {
                    FileTransfer ft;
                    ft.Name = name;
                    ft.Size = 100;
                    basClasses::recFileAppend(d, ft);
                }
                dir.GetFileAppendFinish();
            }
            d.GetCdCommit(cdId);
        }
    }
    zz::store::CatalogFile::flushAll();
    zz::CatalogPath = keepPath;
    zz::CatalogReadOnly = keepReadOnly;
}

QString logText()
{
    QFile f(zz::errorLogPath());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The program's window viewing `path` as a second window does, with the
// program's parts, its store host and the explorer view.
struct Viewer
{
    explicit Viewer(const QString &path)
    {
        zz::settings().save("Switches", "lShowAutoUpdateNotice", "False");
        zz::installStoreHost();
        zz::installCatalogueTexts();
        zz::CatalogPath = path;
        zz::CatalogReadOnly = true;
        zz::lRefillBrowse1 = true; // as the program starts
        zz::lRefillBrowse2 = true;
        window = std::make_unique<frmMenu>();
        window->showTipOfTheDay = [](bool) {};
        window->askPassword = [](const QString &) { return false; };
        zz::installProgramParts(window.get());
        zz::shell::subsystems().makeExplorerView = [](QWidget *main) { return zz::makeExplorerView(main); };
    }
    ~Viewer()
    {
        window.reset();
        zz::setPopupMenus(nullptr);
        zz::maint::setHost(nullptr);
        zz::shell::resetSubsystems();
        zz::store::setHost(nullptr);
        zz::CatalogPath.clear();
        zz::CatalogReadOnly = false;
    }
    frmMenu &w() { return *window; }
    QString status() { return window->statusBar1()->Caption1(); }
    zz::views::ExplorerLogic &explorer()
    {
        return qobject_cast<frmBrowse2 *>(window->explorerView()->window())->logic();
    }
    // The node of a medium in the category, by its name.
    zz::views::TreeNode *medium(const QString &name)
    {
        zz::views::TreeNode *root = explorer().tree().firstNode();
        if (!root || root->children.empty())
            return nullptr;
        for (const auto &c : root->firstChild()->children)
            if (c->text == name)
                return c.get();
        return nullptr;
    }
    // The texts of the media in the tree, in the category or outside.
    QStringList media()
    {
        QStringList names;
        if (zz::views::TreeNode *root = explorer().tree().firstNode())
            for (const auto &c : root->children) {
                if (c->text != QLatin1String("Archive"))
                    names << c->text;
                else
                    for (const auto &m : c->children)
                        names << m->text;
            }
        names.sort();
        return names;
    }
    std::unique_ptr<frmMenu> window;
};

// Events queued for when the store call has returned, run now.
void runQueued()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

} // namespace

TEST(ViewingWindow, OpenedBesideAChangeBeingWrittenSaysSoAndFillsOnceItIsWritten)
{
    zz::test::SandboxDir sandbox;
    zz::test::ScriptedMsgBox box;
    const QString path = sandbox.file(QStringLiteral("Shelf.cd"));
    makeCatalogue(path, {{QStringLiteral("Holidays"), {QStringLiteral("beach.jpg")}}});
    // Far enough into its change that its pages are being written.
    Helper writer({QStringLiteral("scan"), path, QStringLiteral("60"), QStringLiteral("50")});
    ASSERT_EQ(writer.line(), QStringLiteral("paused"));

    Viewer v(path);
    v.w().MenuStart();
    // The window is there and says why it is empty, with no error.
    EXPECT_TRUE(v.w().isVisible());
    EXPECT_TRUE(v.w().isEnabled());
    EXPECT_TRUE(v.w().openingPutOff());
    EXPECT_EQ(v.status().toStdString(), zz::beingChangedText(path).toStdString());
    v.w().watchCatalogue();
    EXPECT_EQ(v.status().toStdString(), zz::beingChangedText(path).toStdString());
    EXPECT_TRUE(v.w().openingPutOff());

    writer.go();
    ASSERT_EQ(writer.line(), QStringLiteral("committed"));
    v.w().watchCatalogue();
    EXPECT_FALSE(v.w().openingPutOff());
    EXPECT_EQ(v.status().toStdString(), "");
    EXPECT_EQ(v.media().size(), 61);
    EXPECT_TRUE(v.media().contains(QStringLiteral("scanned 59")));
    for (const auto &asked : box.asked)
        ADD_FAILURE() << "unexpected message: " << asked.prompt.toStdString();
    EXPECT_EQ(logText(), QString());
}

TEST(ViewingWindow, AFillThatMeetsAChangeBeingWrittenSaysSoAndFillsOnceItIsWritten)
{
    zz::test::SandboxDir sandbox;
    zz::test::ScriptedMsgBox box;
    const QString path = sandbox.file(QStringLiteral("Shelf.cd"));
    makeCatalogue(path, {{QStringLiteral("Holidays"), {QStringLiteral("beach.jpg")}}});
    Viewer v(path);
    v.w().MenuStart();
    ASSERT_EQ(v.media(), QStringList{"Holidays"});

    Helper writer({QStringLiteral("scan"), path, QStringLiteral("60"), QStringLiteral("50")});
    ASSERT_EQ(writer.line(), QStringLiteral("paused"));
    // A fill of the tree (F5, a view switched) while the change is written.
    v.explorer().Rebuild();
    runQueued();
    EXPECT_EQ(v.status().toStdString(), zz::beingChangedText(path).toStdString());
    v.w().watchCatalogue();
    EXPECT_EQ(v.status().toStdString(), zz::beingChangedText(path).toStdString());

    writer.go();
    ASSERT_EQ(writer.line(), QStringLiteral("committed"));
    v.w().watchCatalogue();
    EXPECT_EQ(v.status().toStdString(), "");
    EXPECT_EQ(v.media().size(), 61);
    EXPECT_TRUE(v.media().contains(QStringLiteral("scanned 59")));
    for (const auto &asked : box.asked)
        ADD_FAILURE() << "unexpected message: " << asked.prompt.toStdString();
    EXPECT_EQ(logText(), QString());
}

// A change that only waits for another program's views may yet be given
// up: a fill refused for it says nothing, and the next look fills.
TEST(ViewingWindow, AFillRefusedForAChangeThatOnlyWaitsSaysNothingAndFillsOnTheNextLook)
{
    zz::test::SandboxDir sandbox;
    zz::test::ScriptedMsgBox box;
    const QString path = sandbox.file(QStringLiteral("Shelf.cd"));
    makeCatalogue(path, {{QStringLiteral("Holidays"), {QStringLiteral("beach.jpg")}}});
    Viewer v(path);
    v.w().MenuStart();
    ASSERT_EQ(v.media(), QStringList{"Holidays"});
    const QString before = v.status();

    Helper reader({QStringLiteral("view"), path});
    ASSERT_EQ(reader.line(), QStringLiteral("viewing"));
    Helper writer({QStringLiteral("waitedit"), path});
    ASSERT_EQ(writer.line(), QStringLiteral("waiting"));
    v.explorer().Rebuild();
    runQueued();
    v.w().watchCatalogue();
    EXPECT_EQ(v.status().toStdString(), before.toStdString());

    reader.go();
    ASSERT_EQ(reader.line(), QStringLiteral("paused"));
    writer.go();
    ASSERT_EQ(writer.line(), QStringLiteral("committed"));
    v.w().watchCatalogue();
    runQueued();
    EXPECT_EQ(v.media().size(), 2); // the category the other program added
    for (const auto &asked : box.asked)
        ADD_FAILURE() << "unexpected message: " << asked.prompt.toStdString();
    EXPECT_EQ(logText(), QString());
}

TEST(ViewingWindow, BuildsItsViewsAgainFromAFileReplacedUnderItKeepingThePlace)
{
    const Medium holidays{QStringLiteral("Holidays"), {QStringLiteral("beach.jpg")}};
    // No map says where its records went: nothing of the old file stays
    // chosen, not even an item of the same name and place, nor the root
    // above it.
    const struct
    {
        const char *name;
        std::vector<Medium> after; // what the other program wrote in its place
        QStringList media;
        QStringList place;         // the selected node's path afterwards
    } cases[] = {
        // Compacted: every record id differs, the names are the same.
        {"renumbered",
         {{QStringLiteral("Garden"), {QStringLiteral("rose.jpg")}}, holidays},
         {"Garden", "Holidays"},
         {}},
        {"renamed",
         {{QStringLiteral("Summer"), {QStringLiteral("beach.jpg")}}},
         {"Summer"},
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        zz::test::SandboxDir sandbox;
        zz::test::ScriptedMsgBox box;
        const QString path = sandbox.file(QStringLiteral("Shelf.cd"));
        makeCatalogue(path, {holidays});
        Viewer v(path);
        v.w().MenuStart();
        zz::views::TreeControl &tree = v.explorer().tree();
        zz::views::TreeNode *disc = v.medium(QStringLiteral("Holidays"));
        ASSERT_TRUE(disc);
        tree.setSelected(disc);
        v.explorer().ExpandNode(disc);
        ASSERT_FALSE(disc->children.empty());
        zz::views::TreeNode *photos = nullptr;
        for (const auto &n : disc->children)
            if (n->text == QLatin1String("Photos"))
                photos = n.get();
        ASSERT_TRUE(photos);
        tree.setSelected(photos);
        v.explorer().ExpandNode(photos);

        // Another catalogue written elsewhere and renamed over this one.
        const QString other = sandbox.file(QStringLiteral("Other.cd"));
        makeCatalogue(other, c.after);
        ASSERT_TRUE(QFile::rename(path, sandbox.file(QStringLiteral("Old.cd"))));
        ASSERT_TRUE(QFile::rename(other, path));

        // A click on the selected node, of the old file, before the window
        // looked.
        v.explorer().ExpandNode(tree.selectedItem());
        runQueued();
        v.w().watchCatalogue();
        runQueued();
        EXPECT_EQ(v.media().join('/').toStdString(), c.media.join('/').toStdString());
        EXPECT_EQ(v.explorer().selectedPath().join('/').toStdString(), c.place.join('/').toStdString());
        EXPECT_FALSE(logText().contains(QLatin1String("damaged"))) << logText().toStdString();
        for (const auto &asked : box.asked)
            EXPECT_TRUE(asked.prompt.contains(QLatin1String("was replaced by another program")))
                << asked.prompt.toStdString();
    }
}

// Another window's compaction, and its undo of a change cut off, are read
// again as that window's other changes are: the views are built again and
// no box is shown. A file another program put in the catalog's place (here
// an earlier copy of it) is told in a box.
TEST(ViewingWindow, AnotherWindowsCompactionOrUndoIsReadAgainWithoutABox)
{
    enum What { Compaction, Undo, EarlierCopyPutBack, CopyChangedElsewhere };
    const struct
    {
        const char *name;
        What what;
        QStringList media;
        bool boxed;
    } cases[] = {
        {"compacted in another window", Compaction, {"Garden", "Holidays"}, false},
        {"a change cut off, undone in another window", Undo, {"Garden", "Holidays", "renamed 0"}, false},
        {"an earlier copy put back by another program", EarlierCopyPutBack, {"Garden", "Holidays"}, true},
        {"a copy made by another program, changed elsewhere and put in its place", CopyChangedElsewhere,
         {"Garden", "Holidays", "renamed 0"}, true},
    };
    // The line that ends the other window's edits (after what the store
    // told it, which goes to its own user).
    auto edited = [](Helper &edits) {
        QString line = edits.line();
        while (line.startsWith(QLatin1String("notice ")))
            line = edits.line();
        return line.section(QLatin1Char(' '), 0, 3);
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        zz::test::SandboxDir sandbox;
        zz::test::ScriptedMsgBox box;
        const QString path = sandbox.file(QStringLiteral("Shelf.cd"));
        makeCatalogue(path, {{QStringLiteral("Garden"), {QStringLiteral("rose.jpg")}},
                             {QStringLiteral("Holidays"), {QStringLiteral("beach.jpg")}}});
        QByteArray earlier;
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            earlier = f.readAll();
        }
        Viewer v(path);
        // Kept open between operations, as the viewing window's hold keeps
        // it: what sees the file replaced or cut under it.
        std::shared_ptr<zz::store::CatalogFile> hold = zz::store::CatalogFile::openReadOnly(path);
        v.w().MenuStart();
        ASSERT_EQ(v.media(), (QStringList{"Garden", "Holidays"}));
        switch (c.what) {
        case Compaction: {
            Helper compact({QStringLiteral("compact"), path});
            ASSERT_EQ(compact.line(), QStringLiteral("compacted"));
            break;
        }
        case Undo: {
            {
                Helper scan({QStringLiteral("scan"), path, QStringLiteral("60"), QStringLiteral("50")});
                ASSERT_EQ(scan.line(), QStringLiteral("paused"));
                scan.kill();
            }
            // Shown as it was before the change, its journal still there.
            v.w().watchCatalogue();
            runQueued();
            ASSERT_EQ(v.media(), (QStringList{"Garden", "Holidays"}));
            Helper edits({QStringLiteral("edits"), path, QStringLiteral("1")});
            ASSERT_EQ(edited(edits), QStringLiteral("done 1 0 0"));
            break;
        }
        case EarlierCopyPutBack: {
            Helper edits({QStringLiteral("edits"), path, QStringLiteral("1")});
            ASSERT_EQ(edited(edits), QStringLiteral("done 1 0 0"));
            v.w().watchCatalogue();
            runQueued();
            ASSERT_EQ(v.media(), (QStringList{"Garden", "Holidays", "renamed 0"}));
            const QString put = sandbox.file(QStringLiteral("Put.cd"));
            QFile f(put);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(earlier);
            f.close();
            ASSERT_EQ(::rename(QFile::encodeName(put).constData(), QFile::encodeName(path).constData()), 0);
            break;
        }
        case CopyChangedElsewhere: {
            const QString copy = sandbox.file(QStringLiteral("Copy.cd"));
            ASSERT_TRUE(QFile::copy(path, copy));
            Helper edits({QStringLiteral("edits"), copy, QStringLiteral("1")});
            ASSERT_EQ(edited(edits), QStringLiteral("done 1 0 0"));
            ASSERT_EQ(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(path).constData()), 0);
            break;
        }
        }
        v.w().watchCatalogue();
        runQueued();
        EXPECT_EQ(v.media().join('/').toStdString(), c.media.join('/').toStdString());
        if (c.boxed) {
            ASSERT_EQ(box.asked.size(), 1u);
            EXPECT_EQ(box.asked[0].prompt.toStdString(),
                      QStringLiteral("The catalog %1 was replaced by another program; it is read again.")
                          .arg(path)
                          .toStdString());
        } else {
            for (const auto &asked : box.asked)
                ADD_FAILURE() << "unexpected message: " << asked.prompt.toStdString();
        }
        EXPECT_EQ(logText(), QString());
    }
}

// Another file put in the name's place, of the same names under other
// record ids: no map says where the records went, so no medium stays
// chosen (never the one of the same name), and a command on the chosen
// medium says none is.
TEST(ViewingWindow, TheStandardViewChoosesNothingWhenTheFileIsReplacedUnderIt)
{
    zz::test::SandboxDir sandbox;
    zz::test::ScriptedMsgBox box;
    const QString path = sandbox.file(QStringLiteral("Shelf.cd"));
    const Medium holidays{QStringLiteral("Holidays"), {QStringLiteral("beach.jpg")}};
    makeCatalogue(path, {{QStringLiteral("Garden"), {QStringLiteral("rose.jpg")}}, holidays});
    Viewer v(path);
    v.w().MenuStart();
    v.w().mnuViewPanels_Click();
    auto *standard = qobject_cast<frmBrowseCD *>(v.w().standardView()->window());
    ASSERT_TRUE(standard);
    zz::views::StandardLogic &logic = standard->logic();
    auto rowOf = [&](const QString &name) {
        for (int i = 0; i < logic.list().count(); ++i)
            if (logic.list().row(i).text == name)
                return i;
        return -1;
    };
    auto place = [&] {
        QStringList path;
        for (const zz::views::TreeNode *n = logic.tree().selectedItem(); n && n != logic.tree().invisibleRoot();
             n = n->parent)
            path.prepend(n->text);
        const int row = logic.selectedRow();
        return (row < 0 ? QString() : logic.list().row(row).text) + QLatin1Char(':') + path.join(QLatin1Char('/'));
    };
    ASSERT_GE(rowOf(QStringLiteral("Holidays")), 0);
    logic.ListView1_Click(rowOf(QStringLiteral("Holidays")));
    zz::views::TreeNode *photos = nullptr;
    for (const auto &n : logic.tree().firstNode()->children)
        if (n->text == QLatin1String("Photos"))
            photos = n.get();
    ASSERT_TRUE(photos);
    logic.TreeView1_NodeClick(photos);
    ASSERT_EQ(place().toStdString(), "Holidays:Holidays/Photos");

    // Compacted elsewhere: the same names under other record ids.
    const QString other = sandbox.file(QStringLiteral("Other.cd"));
    makeCatalogue(other, {holidays, {QStringLiteral("Zebra"), {}}, {QStringLiteral("Garden"), {QStringLiteral("rose.jpg")}}});
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(other, path));
    v.w().watchCatalogue();
    runQueued();
    EXPECT_GE(rowOf(QStringLiteral("Zebra")), 0);
    EXPECT_EQ(place().toStdString(), ":");
    EXPECT_FALSE(logText().contains(QLatin1String("damaged"))) << logText().toStdString();
    box.asked.clear();
    logic.MainMenu_CdDelete();
    ASSERT_EQ(box.asked.size(), 1u);
    EXPECT_EQ(box.asked[0].prompt.toStdString(), "No CD or folder is chosen: click one in the list first.");
}

// After a file put in the name's place cleared the choice, nothing is
// chosen until the user chooses: the view filled again later (another look
// at the file, the view shown again) chooses no first row nor the root, and
// CD > Properties says that nothing is chosen instead of opening one.
TEST(ViewingWindow, AChoiceClearedByAFileReplacedUnderItStaysClearedThroughLaterFills)
{
    const struct
    {
        const char *name;
        bool explorer;
        const char *nothingChosen;
    } views[] = {
        {"standard view", false, "No CD or folder is chosen: click one in the list first."},
        {"explorer view", true, "No CD or folder is chosen: click one in the tree first."},
    };
    for (const auto &view : views) {
        SCOPED_TRACE(view.name);
        zz::test::SandboxDir sandbox;
        zz::test::ScriptedMsgBox box;
        const QString path = sandbox.file(QStringLiteral("Shelf.cd"));
        makeCatalogue(path, {{QStringLiteral("Disc"), {QStringLiteral("a.txt")}},
                             {QStringLiteral("Disc"), {QStringLiteral("b.txt")}},
                             {QStringLiteral("Disc"), {QStringLiteral("c.txt")}}});
        Viewer v(path);
        v.w().MenuStart();
        int shownProperties = 0;
        zz::views::explorerServices().showProperties = [&](int16_t, int32_t) {
            ++shownProperties;
            return false;
        };
        std::function<QString()> chosen;
        if (view.explorer) {
            v.w().mnuViewExplorer_Click();
            zz::views::ExplorerLogic &logic = v.explorer();
            zz::views::TreeNode *third = logic.tree().firstNode()->firstChild()->child(2);
            ASSERT_TRUE(third);
            logic.TreeView1_NodeClick(third);
            chosen = [&logic] { return logic.selectedPath().join(QLatin1Char('/')); };
        } else {
            v.w().mnuViewPanels_Click();
            auto *standard = qobject_cast<frmBrowseCD *>(v.w().standardView()->window());
            ASSERT_TRUE(standard);
            zz::views::StandardLogic &logic = standard->logic();
            standard->logic().hooks.showProperties = [&](int16_t, int32_t, bool &) { ++shownProperties; };
            logic.ListView1_Click(2);
            chosen = [&logic] {
                const int row = logic.selectedRow();
                return row < 0 ? QString() : logic.list().row(row).text + QString::number(logic.list().row(row).tag);
            };
        }
        ASSERT_FALSE(chosen().isEmpty());

        // The first one removed and the file compacted in another window:
        // the others under other ids.
        const QString other = sandbox.file(QStringLiteral("Other.cd"));
        makeCatalogue(other, {{QStringLiteral("Disc"), {QStringLiteral("b.txt")}},
                              {QStringLiteral("Disc"), {QStringLiteral("c.txt")}}});
        ASSERT_TRUE(QFile::remove(path));
        ASSERT_TRUE(QFile::rename(other, path));
        v.w().watchCatalogue();
        runQueued();
        EXPECT_EQ(chosen().toStdString(), "");
        // Filled again: built again from the file, and the view shown again.
        v.w().RebuildActiveView(false);
        runQueued();
        EXPECT_EQ(chosen().toStdString(), "");
        if (view.explorer)
            v.w().mnuViewExplorer_Click();
        else
            v.w().mnuViewPanels_Click();
        runQueued();
        EXPECT_EQ(chosen().toStdString(), "");
        box.asked.clear();
        v.w().mnuCdProperties_Click();
        runQueued();
        EXPECT_EQ(shownProperties, 0);
        ASSERT_EQ(box.asked.size(), 1u);
        EXPECT_EQ(box.asked[0].prompt.toStdString(), view.nothingChosen);
        zz::views::explorerServices().showProperties = nullptr;
    }
}


// Another Zozivo removes a medium, or removes one and compacts the file,
// while this window views it with a medium chosen (in a category or in
// none). Where the chosen medium is gone, or no map says where the records
// went (a compaction of another program), nothing is chosen: neither the
// first row, nor the root or the category above the medium, not when the
// user comes back to the window (its view takes the focus) nor when the
// views are filled again, and CD > Properties says that nothing is chosen.
// A medium another removed in place leaves the chosen one chosen.
TEST(ViewingWindow, NothingIsChosenAfterAnotherWindowRemovesTheChosenMediumOrCompacts)
{
    const struct
    {
        const char *name;
        const char *removed;
        bool compacted;
        const char *chosenAfter; // empty: nothing chosen
    } cases[] = {
        {"the chosen one removed", "Holidays", false, ""},
        {"the chosen one removed, then compacted", "Holidays", true, ""},
        {"another removed, then compacted", "Garden", true, ""},
        {"another removed", "Garden", false, "Holidays"},
    };
    const struct
    {
        const char *name;
        bool explorer;
        bool inCategory;
        const char *nothingChosen;
    } views[] = {
        {"standard view", false, true, "No CD or folder is chosen: click one in the list first."},
        {"explorer view, media in a category", true, true, "No CD or folder is chosen: click one in the tree first."},
        {"explorer view, media in none", true, false, "No CD or folder is chosen: click one in the tree first."},
    };
    for (const auto &view : views) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(view.name) + ", " + c.name);
            zz::test::SandboxDir sandbox;
            zz::test::ScriptedMsgBox box;
            const QString path = sandbox.file(QStringLiteral("Shelf.cd"));
            makeCatalogue(path,
                          {{QStringLiteral("Garden"), {QStringLiteral("rose.jpg")}},
                           {QStringLiteral("Holidays"), {QStringLiteral("beach.jpg")}},
                           {QStringLiteral("Winter"), {QStringLiteral("snow.jpg")}}},
                          view.inCategory);
            Viewer v(path);
            v.w().MenuStart();
            QApplication::setActiveWindow(&v.w());
            int shownProperties = 0;
            zz::views::explorerServices().showProperties = [&](int16_t, int32_t) {
                ++shownProperties;
                return false;
            };
            // What the view has chosen, and what its widgets show chosen.
            std::function<QString()> chosen;
            std::function<bool()> shownChosen;
            QAbstractItemView *focused = nullptr;
            if (view.explorer) {
                v.w().mnuViewExplorer_Click();
                auto *explorer = qobject_cast<frmBrowse2 *>(v.w().explorerView()->window());
                zz::views::ExplorerLogic &logic = explorer->logic();
                zz::views::TreeNode *holidays = nullptr;
                const auto find = [&](const auto &self, zz::views::TreeNode *n) -> void {
                    for (const auto &ch : n->children) {
                        if (ch->text == QLatin1String("Holidays"))
                            holidays = ch.get();
                        self(self, ch.get());
                    }
                };
                find(find, logic.tree().invisibleRoot());
                ASSERT_TRUE(holidays);
                logic.TreeView1_NodeClick(holidays);
                chosen = [&logic] {
                    const zz::views::TreeNode *n = logic.tree().selectedItem();
                    return n ? n->text : QString();
                };
                QTreeView *tree = explorer->TreeView1();
                shownChosen = [tree] {
                    return tree->currentIndex().isValid() || tree->selectionModel()->hasSelection();
                };
                focused = tree;
            } else {
                v.w().mnuViewPanels_Click();
                auto *standard = qobject_cast<frmBrowseCD *>(v.w().standardView()->window());
                ASSERT_TRUE(standard);
                zz::views::StandardLogic &logic = standard->logic();
                standard->logic().hooks.showProperties = [&](int16_t, int32_t, bool &) { ++shownProperties; };
                int row = -1;
                for (int i = 0; i < logic.list().count(); ++i)
                    if (logic.list().row(i).text == QLatin1String("Holidays"))
                        row = i;
                ASSERT_GE(row, 0);
                logic.ListView1_Click(row);
                chosen = [&logic] {
                    const int r = logic.selectedRow();
                    return r < 0 ? QString() : logic.list().row(r).text;
                };
                QTreeView *list = standard->ListView1();
                shownChosen = [list] {
                    return list->currentIndex().isValid() || list->selectionModel()->hasSelection();
                };
                focused = list;
            }
            ASSERT_EQ(chosen().toStdString(), "Holidays");

            // Another window's change, while this one is not the active one.
            QApplication::setActiveWindow(nullptr);
            {
                Helper remove({QStringLiteral("deletecd"), path, QString::fromLatin1(c.removed)});
                ASSERT_EQ(remove.line(), QStringLiteral("deleted"));
            }
            if (c.compacted) {
                Helper compact({QStringLiteral("compact"), path});
                ASSERT_EQ(compact.line(), QStringLiteral("compacted"));
            }
            v.w().watchCatalogue();
            runQueued();
            EXPECT_EQ(chosen().toStdString(), c.chosenAfter);
            // The user comes back to the window: its view has the focus again.
            QApplication::setActiveWindow(&v.w());
            focused->setFocus(Qt::ActiveWindowFocusReason);
            runQueued();
            EXPECT_EQ(chosen().toStdString(), c.chosenAfter);
            EXPECT_EQ(shownChosen(), *c.chosenAfter != 0);
            // Filled again: built again from the file, and the view shown again.
            v.w().RebuildActiveView(false);
            runQueued();
            if (view.explorer)
                v.w().mnuViewExplorer_Click();
            else
                v.w().mnuViewPanels_Click();
            runQueued();
            focused->setFocus(Qt::ActiveWindowFocusReason);
            runQueued();
            EXPECT_EQ(chosen().toStdString(), c.chosenAfter);
            EXPECT_EQ(shownChosen(), *c.chosenAfter != 0);
            for (const auto &asked : box.asked)
                ADD_FAILURE() << "unexpected message: " << asked.prompt.toStdString();
            box.asked.clear();
            if (!*c.chosenAfter) {
                v.w().mnuCdProperties_Click();
                runQueued();
                EXPECT_EQ(shownProperties, 0);
                EXPECT_EQ(box.asked.size(), 1u);
                if (!box.asked.empty()) {
                    EXPECT_EQ(box.asked[0].prompt.toStdString(), view.nothingChosen);
                }
            }
            EXPECT_EQ(logText(), QString());
            zz::views::explorerServices().showProperties = nullptr;
        }
    }
}

// A window viewing a catalogue that another program saved over, opened and
// closed, opens it again for changes: its title and status bar say it
// writes, whether its document was maximized or not, as its commands do.
TEST(ViewingWindow, OpenedAgainForChangesItsTitleAndStatusSaySo)
{
    for (const bool maximized : { false, true }) {
        SCOPED_TRACE(maximized ? "maximized document" : "document in a frame");
        zz::test::SandboxDir sandbox;
        zz::test::ScriptedMsgBox box;
        const QString path = sandbox.file(QStringLiteral("Shelf.cd"));
        const Medium holidays { QStringLiteral("Holidays"), { QStringLiteral("beach.jpg") } };
        // With a password, asked for at each opening.
        auto makeLocked = [](const QString &file, const std::vector<Medium> &media) {
            makeCatalogue(file, media);
            const QString keepPath = zz::CatalogPath;
            const bool keepReadOnly = zz::CatalogReadOnly;
            zz::CatalogPath = file;
            zz::CatalogReadOnly = false;
            {
                classData d;
                d.SetDataPassword(QStringLiteral("secret"));
            }
            zz::store::CatalogFile::flushAll();
            zz::CatalogPath = keepPath;
            zz::CatalogReadOnly = keepReadOnly;
        };
        makeLocked(path, { holidays });
        auto other = std::make_unique<Helper>(QStringList { QStringLiteral("hold"), path });
        ASSERT_EQ(other->line(), QStringLiteral("changes"));

        Viewer v(path);
        zz::shell::subsystems().makeSearchWindow
            = [](QWidget *) { return std::make_unique<zz::test::ListingSearch>(); };
        // The title while the password is asked for, each time it is opened.
        QStringList titles;
        v.w().askPassword = [&](const QString &) {
            titles << v.w().windowTitle();
            return true;
        };
        v.w().MenuStart();
        v.w().OpenCatalogue(path);
        ASSERT_TRUE(zz::CatalogReadOnly);
        EXPECT_TRUE(v.w().windowTitle().startsWith(QLatin1String("Zozivo - Shelf.cd (read-only)")))
            << v.w().windowTitle().toStdString();
        auto *frame = qobject_cast<QMdiSubWindow *>(v.w().explorerView()->window()->parentWidget());
        ASSERT_TRUE(frame);
        if (maximized)
            frame->showMaximized();
        else
            frame->showNormal();
        v.w().mnuCdSearch_Click();

        // The other program saves another catalogue over it...
        const QString saved = sandbox.file(QStringLiteral("Saved.cd"));
        makeLocked(saved, { { QStringLiteral("Garden"), {} }, holidays });
        ASSERT_EQ(::rename(QFile::encodeName(saved).constData(), QFile::encodeName(path).constData()), 0);
        v.w().watchCatalogue();
        runQueued();
        EXPECT_EQ(v.status().toStdString(), zz::searchAgainText().toStdString());
        // ...and ends; here the file is opened again, now for changes.
        other.reset();
        v.w().OpenCatalogue(path);
        runQueued();
        EXPECT_FALSE(zz::CatalogReadOnly);
        EXPECT_FALSE(v.w().windowTitle().contains(QLatin1String("read-only")))
            << v.w().windowTitle().toStdString();
        EXPECT_TRUE(v.w().windowTitle().startsWith(QLatin1String("Zozivo - Shelf.cd")))
            << v.w().windowTitle().toStdString();
        EXPECT_EQ(v.status().toStdString(), "");
        ASSERT_FALSE(titles.isEmpty());
        EXPECT_FALSE(titles.last().contains(QLatin1String("read-only"))) << titles.last().toStdString();
        EXPECT_TRUE(v.w().item(QStringLiteral("mnuCdAdd"))->isEnabled());
        EXPECT_EQ(v.media(), (QStringList { "Garden", "Holidays" }));

        // Closed, taken by another program and opened here again: viewed.
        v.w().mnuFileClose_Click();
        Helper again({ QStringLiteral("hold"), path });
        ASSERT_EQ(again.line(), QStringLiteral("changes"));
        v.w().OpenCatalogue(path);
        EXPECT_TRUE(zz::CatalogReadOnly);
        EXPECT_TRUE(v.w().windowTitle().startsWith(QLatin1String("Zozivo - Shelf.cd (read-only)")))
            << v.w().windowTitle().toStdString();
        EXPECT_FALSE(v.w().item(QStringLiteral("mnuCdAdd"))->isEnabled());
        zz::releaseCatalogue();
    }
}

// A search in a viewing window never keeps the other program's change
// waiting; it goes on after an edit in place there, whose record ids its
// list keeps, and starts again only when another file took the
// catalogue's place.
TEST(ViewingSearch, GoesOnAfterAnEditElsewhereAndStartsAgainOnlyForAnotherFile)
{
    const struct
    {
        const char *name;
        bool replace; // else an edit in place by another program
        int restarts;
    } cases[] = {
        {"an edit in place", false, 0},
        {"another file put in its place", true, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        zz::test::SandboxDir sandbox;
        const QString path = sandbox.file(QStringLiteral("Shelf.cd"));
        QStringList files;
        for (int i = 0; i < 300; ++i)
            files << QStringLiteral("beach%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
        makeCatalogue(path, {{QStringLiteral("Holidays"), files}});
        zz::CatalogPath = path;
        zz::CatalogReadOnly = true;

        // The other program acts while the search's window runs its
        // events, once the search is well under way.
        struct Sink : zz::search::ISearchSink
        {
            QString path;
            bool replace = false;
            int hits = 0, restarts = 0;
            QString writer;
            void hit(zz::search::SearchHit &&) override { ++hits; }
            void restarted() override
            {
                ++restarts;
                hits = 0;
            }
            void yield() override
            {
                if (!writer.isEmpty() || hits < 100)
                    return;
                if (replace) {
                    const QString copy = path + QStringLiteral(".copy");
                    QFile::copy(path, copy);
                    writer = ::rename(QFile::encodeName(copy).constData(), QFile::encodeName(path).constData()) == 0
                                 ? QStringLiteral("replaced")
                                 : QStringLiteral("not replaced");
                    return;
                }
                Helper edits({QStringLiteral("edits"), path, QStringLiteral("1")});
                writer = edits.line();
            }
        } sink;
        sink.path = path;
        sink.replace = c.replace;
        zz::search::SearchCriteria criteria;
        criteria.text = QStringLiteral("beach");
        criteria.categoryText = QStringLiteral("All");
        zz::search::SearchRun run;
        run.setYieldInterval(0);
        EXPECT_EQ(run.run(criteria, sink), zz::search::SearchRun::Outcome::Completed) << run.message().toStdString();
        EXPECT_EQ(sink.writer.section(QLatin1Char(' '), 0, 3).toStdString(), c.replace ? "replaced" : "done 1 0 0");
        EXPECT_EQ(sink.restarts, c.restarts);
        EXPECT_EQ(sink.hits, 300);
        zz::CatalogPath.clear();
        zz::CatalogReadOnly = false;
    }
}

TEST(WritingWindow, AChangeRefusedWhileAnotherWindowReadsIsToldPlainlyOnceTheCallHasReturned)
{
    zz::test::SandboxDir sandbox;
    zz::test::ScriptedMsgBox box;
    const QString path = sandbox.file(QStringLiteral("Shelf.cd"));
    makeCatalogue(path, {{QStringLiteral("Holidays"), {}}});
    Helper reader({QStringLiteral("view"), path});
    ASSERT_EQ(reader.line(), QStringLiteral("viewing"));
    Viewer v(path);
    zz::CatalogReadOnly = false; // this window writes
    basError::trap("frmBrowse2.popMenuTreeAdd", zz::LogAndPrompt, QStringLiteral("Error adding a category"), [] {
        classData d;
        CategoryTransfer c;
        c.Name = QStringLiteral("Garden");
        basClasses::recCatAppend(d, c);
    });
    EXPECT_TRUE(box.asked.empty());
    runQueued();
    ASSERT_EQ(box.asked.size(), 1u);
    EXPECT_TRUE(box.asked[0].prompt.contains(QLatin1String("is being read in another Zozivo window")))
        << box.asked[0].prompt.toStdString();
    EXPECT_EQ(logText(), QString());
}

TEST(StoreNotices, AreShownOnlyOnceTheStoreCallThatToldThemHasReturned)
{
    zz::test::SandboxDir sandbox;
    zz::test::ScriptedMsgBox box;
    zz::installStoreHost();
    const QString path = sandbox.file(QStringLiteral("Shelf.cd"));
    makeCatalogue(path, {{QStringLiteral("Holidays"), {}}});
    zz::CatalogPath = path;
    zz::CatalogReadOnly = true;
    {
        // A viewer keeps the file, as the viewing window's hold does...
        classData kept;
        ASSERT_TRUE(kept.isOpen());
        kept.CloseFiles();
        std::shared_ptr<zz::store::CatalogFile> hold = zz::store::CatalogFile::openReadOnly(path);
        // ...when another program puts a copy in its place.
        const QString copy = sandbox.file(QStringLiteral("Copy.cd"));
        ASSERT_TRUE(QFile::copy(path, copy));
        ASSERT_EQ(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(path).constData()), 0);
        {
            // The view that finds it tells the user from inside the store,
            // holding the view's lock.
            classData d;
            EXPECT_EQ(d.GetCdFirst().GetCdName(false), QStringLiteral("Holidays"));
            EXPECT_TRUE(box.asked.empty());
        }
        EXPECT_TRUE(box.asked.empty());
        runQueued();
        ASSERT_EQ(box.asked.size(), 1u);
        EXPECT_TRUE(box.asked[0].prompt.contains(QLatin1String("was replaced by another program")))
            << box.asked[0].prompt.toStdString();
    }
    zz::store::setHost(nullptr);
    zz::CatalogPath.clear();
    zz::CatalogReadOnly = false;
}

// A command told that another program wrote the catalogue (an export that
// stopped for it): the views that read that same state next say it no
// more, but a later, different write of another program (another copy
// put in its place) is told, the note of the earlier one notwithstanding.
TEST(StoreNotices, AToldWriteOfAnotherProgramHidesOnlyTheStateItWasToldOf)
{
    const struct
    {
        const char *name;
        bool laterCopy; // another copy put in its place after the command told the first
        int boxes;
    } cases[] = {
        {"read in the state told", false, 0},
        {"another copy put in its place since", true, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        zz::test::SandboxDir sandbox;
        zz::test::ScriptedMsgBox box;
        zz::installStoreHost();
        const QString path = sandbox.file(QStringLiteral("Shelf.cd"));
        makeCatalogue(path, {{QStringLiteral("Holidays"), {}}});
        const QString first = sandbox.file(QStringLiteral("First.cd"));
        makeCatalogue(first, {{QStringLiteral("Garden"), {}}, {QStringLiteral("Winter"), {}}});
        const QString second = sandbox.file(QStringLiteral("Second.cd"));
        makeCatalogue(second, {{QStringLiteral("Spring"), {}}});
        zz::CatalogPath = path;
        zz::CatalogReadOnly = true;
        {
            std::shared_ptr<zz::store::CatalogFile> hold = zz::store::CatalogFile::openReadOnly(path);
            {
                classData d;
                ASSERT_EQ(d.GetCdFirst().GetCdName(false), QStringLiteral("Holidays"));
            }
            ASSERT_EQ(::rename(QFile::encodeName(first).constData(), QFile::encodeName(path).constData()), 0);
            // The command's box said so.
            zz::store::toldOtherProgram(path);
            if (c.laterCopy) {
                ASSERT_EQ(::rename(QFile::encodeName(second).constData(), QFile::encodeName(path).constData()), 0);
            }
            {
                classData d;
                EXPECT_EQ(d.GetCdFirst().GetCdName(false),
                          c.laterCopy ? QStringLiteral("Spring") : QStringLiteral("Garden"));
            }
            runQueued();
            ASSERT_EQ(int(box.asked.size()), c.boxes);
            for (const auto &asked : box.asked)
                EXPECT_EQ(asked.prompt.toStdString(),
                          QStringLiteral("The catalog %1 was replaced by another program; it is read again.")
                              .arg(path)
                              .toStdString());
        }
        zz::store::setHost(nullptr);
        zz::CatalogPath.clear();
        zz::CatalogReadOnly = false;
    }
}

// A box or dialog that waits for the user while this window reads the
// catalogue (a message that arrives in the middle of a fill) keeps no lock
// another window's change would wait for.
TEST(ViewingWindow, ADialogWaitingForTheUserKeepsNoViewsLock)
{
    zz::test::SandboxDir sandbox;
    const QString path = sandbox.file(QStringLiteral("Shelf.cd"));
    makeCatalogue(path, {{QStringLiteral("Holidays"), {QStringLiteral("beach.jpg")}}});
    classData reading{classData::NoOpen{}};
    ASSERT_TRUE(reading.OpenReadOnly(path));
    QString writer;
    zz::ScopedModalDriver driver([&](QDialog &dialog) {
        Helper edits({QStringLiteral("edits"), path, QStringLiteral("1")});
        writer = edits.line();
        dialog.accept();
    });
    QDialog box;
    zz::runModal(box);
    EXPECT_EQ(writer.section(QLatin1Char(' '), 0, 3), QStringLiteral("done 1 0 0")) << writer.toStdString();
    // The reader goes on with the file as the change left it.
    EXPECT_EQ(reading.GetCatCount(), 2);
}

// Another program cuts the catalogue under the window that writes it: the
// window's own refill meets the cut and says so in its words, never as a
// damaged file with an error to send, and the program goes on with the
// catalogue as that program left it.
TEST(WritingWindow, ItsOwnRefillMeetingACutByAnotherProgramSaysSoAndTheProgramGoesOn)
{
    zz::test::SandboxDir sandbox;
    zz::test::ScriptedMsgBox box;
    std::vector<int> exits;
    zz::setExitFunction([&](int code) { exits.push_back(code); });
    const QString path = sandbox.file(QStringLiteral("Shelf.cd"));
    std::vector<Medium> media;
    for (int i = 0; i < 8; ++i)
        media.push_back({QStringLiteral("Disc %1").arg(i), {QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}});
    makeCatalogue(path, media);
    {
        Viewer v(path);
        zz::CatalogReadOnly = false; // this window writes
        ASSERT_EQ(zz::holdCatalogue(path), zz::CatalogueHold::ForChanges);
        v.w().MenuStart();
        runQueued();
        ASSERT_EQ(v.media().size(), 8);

        QFile f(path);
        ASSERT_TRUE(f.resize(f.size() / 2));
        v.w().RebuildActiveView();
        runQueued();

        EXPECT_TRUE(exits.empty());
        bool told = false;
        for (const auto &asked : box.asked) {
            EXPECT_NE(asked.kind, zz::MsgBoxRequest::Custom) << asked.lines.value(2).text.toStdString();
            EXPECT_FALSE(asked.prompt.contains(QLatin1String("Data File Error"))) << asked.prompt.toStdString();
            told = told
                || asked.prompt.contains(QLatin1String(
                    "written over, made shorter, renamed, moved or deleted by another program"));
        }
        EXPECT_TRUE(told);
        EXPECT_FALSE(logText().contains(QLatin1String("damaged"))) << logText().toStdString();
    }
    zz::releaseCatalogue();
    zz::setExitFunction({});
}

// The window's own edits meeting another program: one that writes over the
// catalogue while a change is under way, and one that renames it where lock
// calls fail before a name is typed in the tree. Each is told once, in a
// plain box in its own words (the name typed is not taken back silently),
// nothing is logged as an error to send, and the program goes on. The
// views are built again only from the file the window holds, where it
// still stands under the name: another catalogue copied over it in place is
// shown, one renamed under the name it left never is.
TEST(WritingWindow, AnEditMeetingAnotherProgramsWriteOrRenameIsToldPlainlyAndTheProgramGoesOn)
{
    enum class Other { WritesSpareBytes, CopiesOverInPlace, Renames, RenamesAnotherUnder };
    const struct
    {
        const char *name;
        Other other;
        const char *words;
        QStringList shown; // the media the views show after it; none: not looked at
    } cases[] = {
        { "written over during a change", Other::WritesSpareBytes,
            "was written over, made shorter, renamed, moved or deleted by another program while this window "
            "had it open",
            {} },
        { "another catalogue copied over it in place during a change", Other::CopiesOverInPlace,
            "was written over, made shorter, renamed, moved or deleted by another program while this window "
            "had it open",
            { QStringLiteral("Elsewhere") } },
        { "renamed, then a name typed in the tree", Other::Renames, "; it is now ",
            { QStringLiteral("Holidays") } },
        { "renamed, another catalogue renamed under its name, then a name typed in the tree",
            Other::RenamesAnotherUnder, "; it is now ", { QStringLiteral("Holidays") } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const bool renamed = c.other == Other::Renames || c.other == Other::RenamesAnotherUnder;
        zz::test::SandboxDir sandbox;
        zz::test::ScriptedMsgBox box;
        std::unique_ptr<zz::test::WithoutLocks> noLocks;
        if (renamed)
            noLocks = std::make_unique<zz::test::WithoutLocks>();
        std::vector<int> exits;
        zz::setExitFunction([&](int code) { exits.push_back(code); });
        const QString path = sandbox.file(QStringLiteral("Shelf.cd"));
        const QString moved = sandbox.file(QStringLiteral("Moved.cd"));
        const QString elsewhere = sandbox.file(QStringLiteral("Elsewhere.cd"));
        makeCatalogue(elsewhere, { { QStringLiteral("Elsewhere"), { QStringLiteral("fern.jpg") } } });
        QByteArray otherBytes;
        {
            QFile f(elsewhere);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            otherBytes = f.readAll();
        }
        makeCatalogue(path, {{QStringLiteral("Holidays"), {QStringLiteral("beach.jpg")}}});
        {
            Viewer v(path);
            zz::CatalogReadOnly = false; // this window writes
            ASSERT_EQ(zz::holdCatalogue(path), zz::CatalogueHold::ForChanges);
            v.w().MenuStart();
            runQueued();
            zz::views::TreeNode *disc = v.medium(QStringLiteral("Holidays"));
            ASSERT_TRUE(disc);
            if (renamed) {
                ASSERT_TRUE(QFile::rename(path, moved));
                if (c.other == Other::RenamesAnotherUnder) {
                    ASSERT_TRUE(QFile::rename(elsewhere, path));
                }
                qobject_cast<frmBrowse2 *>(v.w().explorerView()->window())
                    ->commands()
                    .TreeView1_AfterLabelEdit(disc, QStringLiteral("Summer"));
            } else {
                basError::trap("frmBrowse2.popMenuTreeAdd", zz::LogAndPrompt, QStringLiteral("Error adding a category"),
                               [&] {
                                   classData d;
                                   zz::store::Transaction tx(d);
                                   CategoryTransfer cat;
                                   cat.Name = QStringLiteral("Garden");
                                   basClasses::recCatAppend(d, cat);
                                   QFile f(path);
                                   if (c.other == Other::CopiesOverInPlace) {
                                       // Another catalogue copied over it, in place (as cp does).
                                       ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                                       ASSERT_EQ(f.write(otherBytes), otherBytes.size());
                                   } else {
                                       // Another program writes the header's spare bytes meanwhile.
                                       ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.seek(50));
                                       ASSERT_EQ(f.write(QByteArray(16, 'x')), 16);
                                   }
                                   f.close();
                                   tx.commit();
                               });
            }
            runQueued();
            v.w().watchCatalogue();
            runQueued();
            EXPECT_TRUE(exits.empty());
            ASSERT_EQ(box.asked.size(), 1u);
            EXPECT_EQ(box.asked[0].kind, zz::MsgBoxRequest::General);
            EXPECT_TRUE(box.asked[0].prompt.contains(QLatin1String(c.words))) << box.asked[0].prompt.toStdString();
            if (renamed) {
                EXPECT_TRUE(box.asked[0].prompt.contains(QStringLiteral("; it is now ") + moved))
                    << box.asked[0].prompt.toStdString();
            }
            if (!c.shown.isEmpty()) {
                EXPECT_EQ(v.media().join('/').toStdString(), c.shown.join('/').toStdString());
            }
            EXPECT_EQ(logText(), QString());
            if (c.other == Other::Renames) {
                EXPECT_FALSE(QFile::exists(path)) << "a catalogue made by the old name";
            }
            if (c.other == Other::RenamesAnotherUnder) {
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::ReadOnly));
                EXPECT_TRUE(f.readAll() == otherBytes) << "the catalogue renamed under the old name written";
            }
        }
        zz::releaseCatalogue();
        zz::setExitFunction({});
    }
}

// Of two media of one name, the second chosen: after another window
// deletes the first of that name in place, the view built again has the
// second chosen, never the first of its name nor its parent. After
// another window's compaction (every id new, and no map of it here) no
// medium stays chosen, never the first of its name.
TEST(ViewingWindow, KeepsTheMediumChosenAmongMediaOfOneNameWhenAnotherWindowChangesTheFile)
{
    const Medium beach{QStringLiteral("Holidays"), {QStringLiteral("beach.jpg")}};
    const Medium rose{QStringLiteral("Holidays"), {QStringLiteral("rose.jpg")}};
    for (const bool compaction : {true, false}) {
        SCOPED_TRACE(compaction ? "compacted in another window" : "the first deleted in another window");
        zz::test::SandboxDir sandbox;
        zz::test::ScriptedMsgBox box;
        const QString path = sandbox.file(QStringLiteral("Shelf.cd"));
        makeCatalogue(path, {beach, rose});
        Viewer v(path);
        std::shared_ptr<zz::store::CatalogFile> hold = zz::store::CatalogFile::openReadOnly(path);
        v.w().MenuStart();
        zz::views::TreeNode *archive = v.explorer().tree().firstNode()->firstChild();
        ASSERT_TRUE(archive && archive->childCount() == 2);
        v.explorer().TreeView1_NodeClick(archive->child(1));
        // The file in a medium's folder "Photos": what the medium is.
        const auto photoOfChosen = [&] {
            const zz::views::TreeNode *n = v.explorer().tree().selectedItem();
            if (!n || n->kind != zz::NodeCd)
                return QStringLiteral("no medium chosen");
            classData d;
            classDir &photos = d.GetCdGoto(n->tag).GetDirFirst();
            d.GetCdGoto(0).GetDirNext();
            return photos.GetFileFirst().GetFileName();
        };
        ASSERT_EQ(photoOfChosen(), QStringLiteral("rose.jpg"));

        Helper other(compaction ? QStringList{QStringLiteral("compact"), path}
                                : QStringList{QStringLiteral("deletecd"), path, QStringLiteral("Holidays")});
        ASSERT_EQ(other.line(), compaction ? QStringLiteral("compacted") : QStringLiteral("deleted"));
        v.w().watchCatalogue();
        runQueued();
        EXPECT_EQ(photoOfChosen().toStdString(), compaction ? "no medium chosen" : "rose.jpg");
        for (const auto &asked : box.asked)
            ADD_FAILURE() << "unexpected message: " << asked.prompt.toStdString();
    }
}

// The window's catalogue replaced by something that opens as no catalogue:
// an empty file or a text file copied over it in place, or a folder put
// under its name where the window only views it (a window that writes it
// reads on through the file it holds). One plain box says why it cannot be
// read, in the words of what another program did (the store's, where the
// window held the file for changes), never an error to send nor the
// program's end,
// however often the views are filled again; the views show nothing of what
// the file held, and the window goes on: File > Open opens another
// catalogue, and the window closes in order.
TEST(ViewingWindow, ACatalogueReplacedByNoCatalogueIsOneBoxAndTheWindowGoesOn)
{
    enum class Put { EmptyFile, TextFile, Folder };
    const QString byOther =
        QStringLiteral("was written over, made shorter, renamed, moved or deleted by another program");
    const struct
    {
        const char *name;
        Put put;
        bool writes;
        QString words; // %1: the catalogue
    } cases[] = {
        {"an empty file copied over it, viewing", Put::EmptyFile, false,
         QStringLiteral("The catalog %1 was written over by another program: what it holds now is not a catalog")},
        {"a text file copied over it, viewing", Put::TextFile, false,
         QStringLiteral("The catalog %1 was written over by another program: what it holds now is not a catalog")},
        {"a folder under its name, viewing", Put::Folder, false,
         QStringLiteral("%1 is not a file, so it cannot be opened as a catalog.")},
        {"an empty file copied over it, writing", Put::EmptyFile, true,
         QStringLiteral("The catalog %1 ") + byOther},
        {"a text file copied over it, writing", Put::TextFile, true,
         QStringLiteral("The catalog %1 ") + byOther},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        zz::test::SandboxDir sandbox;
        zz::test::ScriptedMsgBox box;
        zz::test::ScriptedFileDialogs dialogs;
        std::vector<int> exits;
        zz::setExitFunction([&](int code) { exits.push_back(code); });
        const QString path = sandbox.file(QStringLiteral("Shelf.cd"));
        const QString another = sandbox.file(QStringLiteral("Another.cd"));
        makeCatalogue(path, {{QStringLiteral("Holidays"), {QStringLiteral("beach.jpg")}}});
        makeCatalogue(another, {{QStringLiteral("Garden"), {QStringLiteral("rose.jpg")}}});
        {
            Viewer v(path);
            // Held as the program's window holds it, for changes or for viewing.
            std::shared_ptr<zz::store::CatalogFile> viewed;
            if (c.writes) {
                zz::CatalogReadOnly = false;
                ASSERT_EQ(zz::holdCatalogue(path), zz::CatalogueHold::ForChanges);
            } else {
                viewed = zz::store::CatalogFile::openReadOnly(path);
            }
            v.w().MenuStart();
            runQueued();
            ASSERT_EQ(v.media(), QStringList{QStringLiteral("Holidays")});

            if (c.put == Put::Folder) {
                ASSERT_TRUE(QFile::remove(path));
                ASSERT_TRUE(QDir().mkdir(path));
            } else {
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                if (c.put == Put::TextFile) {
                    f.write(QByteArray("plain text, no catalogue\n").repeated(40));
                }
            }
            // The window looks, and the views are filled again more than once.
            v.w().watchCatalogue();
            runQueued();
            v.w().RebuildActiveView();
            runQueued();
            v.w().RebuildActiveView();
            runQueued();
            // The box closed and the window idle, the user's next click on
            // the view fills it again from the file in the same state.
            if (!c.writes) {
                qobject_cast<frmBrowse2 *>(v.w().explorerView()->window())->Form_Activate();
                runQueued();
            }

            EXPECT_TRUE(exits.empty());
            ASSERT_EQ(box.asked.size(), 1u);
            EXPECT_EQ(box.asked[0].kind, zz::MsgBoxRequest::General);
            EXPECT_TRUE(box.asked[0].prompt.startsWith(c.words.arg(path)))
                << box.asked[0].prompt.toStdString();
            EXPECT_TRUE(v.media().isEmpty()) << v.media().join('/').toStdString();
            EXPECT_EQ(v.explorer().tree().count(), 0);
            EXPECT_EQ(logText().toStdString(), "");

            dialogs.answers = {another};
            v.w().mnuFileOpen_Click();
            runQueued();
            EXPECT_EQ(zz::CatalogPath, another);
            EXPECT_EQ(v.media(), QStringList{QStringLiteral("Garden")});
            EXPECT_EQ(box.asked.size(), 1u);
            EXPECT_TRUE(v.w().close());
            EXPECT_TRUE(exits.empty());
        }
        zz::releaseCatalogue();
        zz::setExitFunction({});
    }
}

// A viewing window whose file another program wrote over with something
// that is no catalogue, and then put a catalogue back in place: the window
// says so once more and shows that catalogue again in the view the user had
// chosen, rather than an empty window under a bar of enabled commands.
TEST(ViewingWindow, ACatalogueWrittenBackOverNoCatalogueIsShownAgain)
{
    for (const bool explorer : {true, false}) {
        SCOPED_TRACE(explorer ? "explorer view" : "standard view");
        zz::test::SandboxDir sandbox;
        zz::test::ScriptedMsgBox box;
        const QString path = sandbox.file(QStringLiteral("Shelf.cd"));
        const QString another = sandbox.file(QStringLiteral("Another.cd"));
        makeCatalogue(path, {{QStringLiteral("Holidays"), {QStringLiteral("beach.jpg")}}});
        makeCatalogue(another, {{QStringLiteral("Garden"), {QStringLiteral("rose.jpg")}}});
        QFile source(another);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        const QByteArray anotherBytes = source.readAll();
        const auto writeOver = [&](const QByteArray &bytes) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(f.write(bytes), bytes.size());
        };
        {
            Viewer v(path);
            const std::shared_ptr<zz::store::CatalogFile> viewed = zz::store::CatalogFile::openReadOnly(path);
            v.w().MenuStart();
            runQueued();
            if (explorer)
                v.w().mnuViewExplorer_Click();
            else
                v.w().mnuViewPanels_Click();
            runQueued();
            QWidget *view = explorer ? v.w().explorerView()->window() : v.w().standardView()->window();
            ASSERT_TRUE(view->isVisible());

            writeOver(QByteArray("plain text, no catalogue\n").repeated(40));
            v.w().watchCatalogue();
            runQueued();
            EXPECT_FALSE(view->isVisible());
            ASSERT_EQ(box.asked.size(), 1u);

            writeOver(anotherBytes);
            v.w().watchCatalogue();
            runQueued();
            EXPECT_TRUE(view->isVisible());
            if (explorer) {
                EXPECT_EQ(v.media(), QStringList{QStringLiteral("Garden")});
            } else {
                auto *standard = qobject_cast<frmBrowseCD *>(view);
                ASSERT_TRUE(standard);
                ASSERT_EQ(standard->logic().list().count(), 1);
                EXPECT_EQ(standard->logic().list().row(0).text.toStdString(), "Garden");
            }
            EXPECT_EQ(logText().toStdString(), "");
        }
        zz::releaseCatalogue();
    }
}
