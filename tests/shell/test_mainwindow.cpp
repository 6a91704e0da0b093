#include "test_mainwindow_support.h"

#include "controls/uButton.h"
#include "controls/uStatusBar.h"
#include "controls/uToolbar.h"
#include "platform/OleTypes.h"
#include "platform/Settings.h"
#include "platform/ZError.h"
#include "platform/basError.h"
#include "services/ImageSupport.h"
#include "shell/Backgrounds.h"
#include "shell/MenuTree.h"
#include "shell/ProgramParts.h"
#include "shell/RecentFiles.h"
#include "shell/StartUp.h"
#include "shell/WindowPlaces.h"
#include "shell/ProgramParts.h"
#include "shell/frmMenu.h"
#include "shellbase/CatalogueHold.h"
#include "shellbase/CommandState.h"
#include "store/CatalogFile.h"
#include "store/FileLocks.h"
#include "store/Journal.h"
#include "store/StoreHost.h"
#include "store/classData.h"
#include "support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QAction>
#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMdiSubWindow>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

using namespace zz;
using zz::test::callLog;

namespace
{

// A current, empty catalogue file (with a password when given).
QString makeCatalogue(const QString &path, const QString &password = {})
{
    const QString keep = zz::CatalogPath;
    zz::CatalogPath = path;
    {
        classData data;
        if (!password.isEmpty())
            data.SetDataPassword(password);
    }
    zz::CatalogPath = keep;
    return path;
}

void touch(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("x");
}

// One main window for a test, with the dialogs it would open answered.
struct Window {
    Window()
    {
        w.showTipOfTheDay = [](bool forced) { callLog() << QStringLiteral("Tip(%1)").arg(forced); };
        w.askPassword = [this](const QString &) {
            callLog() << "AskPassword";
            return passwordAnswer;
        };
    }
    frmMenu w;
    bool passwordAnswer = false;
};

} // namespace

// ---------------------------------------------------------------------------
// Recent files

TEST(RecentFiles, TableOfCases)
{
    struct Case {
        const char *name;
        QStringList stored;
        QString current;
        QStringList missing;
        QStringList expected;
    };
    const QList<Case> cases {
        { "current moves to the top", { "/A", "/B", "/C", "/D", "/E" }, "/B", {}, { "/B", "/A", "/C", "/D", "/E" } },
        { "new current pushes the last out", { "/A", "/B", "/C", "/D", "/E" }, "/F", {},
            { "/F", "/A", "/B", "/C", "/D" } },
        { "every copy of current is skipped", { "/A", "/A", "/B", "/C", "/D" }, "/A", {},
            { "/A", "/B", "/C", "/D", "" } },
        { "missing files close up", { "/A", "/B", "/C", "/D", "/E" }, "/F", { "/B", "/C" },
            { "/F", "/A", "/D", "", "" } },
        { "case makes different entries", { "/a", "/B", "", "", "" }, "/A", {}, { "/A", "/a", "/B", "", "" } },
        { "first start", {}, "/prog/Zozivo.cd", {}, { "/prog/Zozivo.cd", "", "", "", "" } },
        { "current itself missing", { "/A", "/B", "", "", "" }, "/F", { "/F" }, { "/A", "/B", "", "", "" } },
        // Left by an earlier build: a file of whatever folder the program
        // runs in, which the start passes over too.
        { "relative entries close up", { "rel.cd", "/A", "./b.cd", "sub/c.cd", "" }, "/F", {},
            { "/F", "/A", "", "", "" } },
    };
    for (const Case &c : cases) {
        zz::test::SandboxDir sandbox;
        for (int i = 0; i < c.stored.size(); ++i)
            settings().save("History", RecentFilesList::key(i + 1), c.stored.at(i));
        const auto exists = [&](const QString &p) { return !c.missing.contains(p); };
        const QStringList got = RecentFilesList::update(c.current, exists);
        EXPECT_EQ(got, c.expected) << c.name;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(settings().get("History", RecentFilesList::key(i + 1)), c.expected.at(i)) << c.name;
    }
}

TEST(RecentFiles, EmptyCurrentLeavesTheStoreAloneAndShownStopsAtAGap)
{
    zz::test::SandboxDir sandbox;
    settings().save("History", "HistoryMenu1", "A");
    settings().save("History", "HistoryMenu3", "C");
    RecentFilesList::update(QString(), [](const QString &) { return false; });
    EXPECT_EQ(settings().get("History", "HistoryMenu1"), "A");
    EXPECT_FALSE(settings().contains("History", "HistoryMenu2"));
    EXPECT_EQ(RecentFilesList::shown(5), QStringList { "A" });
}

TEST(RecentFiles, MenuShowsEntriesAndDisablesMissingFiles)
{
    zz::test::SandboxDir sandbox;
    const QString a = makeCatalogue(sandbox.file("a.cd"));
    const QString gone = sandbox.file("gone & away.cd");
    settings().save("History", "HistoryMenu1", a);
    settings().save("History", "HistoryMenu2", gone);
    Window win;
    win.w.DisplayHistoryMenus();
    QAction *first = win.w.item("mnuFileHist(1)");
    QAction *second = win.w.item("mnuFileHist(2)");
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(first->isEnabled());
    EXPECT_EQ(first->data().toString(), a);
    EXPECT_TRUE(second->isVisible());
    EXPECT_FALSE(second->isEnabled());
    EXPECT_EQ(second->text(), sandbox.file("gone && away.cd"));
    EXPECT_EQ(second->data().toString(), gone);
    EXPECT_FALSE(win.w.item("mnuFileHist(3)")->isVisible());

    // The command-state table keeps it greyed.
    basCommon::MenuState(StateBrowsing);
    EXPECT_TRUE(first->isEnabled());
    EXPECT_FALSE(second->isEnabled());

    // A click on an entry whose file went away (after the list was shown)
    // says so, and the catalogue open stays.
    zz::test::ScriptedMsgBox box;
    zz::CatalogPath = a;
    const int32_t state = currentCommandState();
    win.w.mnuFileHist_Click(2);
    EXPECT_EQ(zz::CatalogPath, a);
    ASSERT_EQ(box.asked.size(), 1u);
    EXPECT_TRUE(box.asked.front().prompt.contains(QLatin1String("is no longer there")))
        << box.asked.front().prompt.toStdString();
    EXPECT_TRUE(box.asked.front().prompt.contains(gone)) << box.asked.front().prompt.toStdString();
    EXPECT_EQ(currentCommandState(), state);
    zz::CatalogPath.clear();
}

// An entry kept as a relative path is greyed, as the start passes it over:
// it would open a namesake in whatever folder the program runs in.
TEST(RecentFiles, ARelativeEntryIsGreyedAndOpensNothing)
{
    zz::test::SandboxDir sandbox;
    zz::test::ScriptedMsgBox box;
    const QString kept = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(sandbox.path()));
    const QString namesake = makeCatalogue(sandbox.file("rel.cd"));
    const QString open = makeCatalogue(sandbox.file("open.cd"));
    settings().save("History", "HistoryMenu1", "rel.cd");
    settings().save("History", "HistoryMenu2", open);
    Window win;
    win.w.DisplayHistoryMenus();
    QAction *first = win.w.item("mnuFileHist(1)");
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(first->isEnabled());
    EXPECT_TRUE(win.w.item("mnuFileHist(2)")->isEnabled());
    // Greyed in every state the command-state table sets, as a user sees it.
    for (const int32_t state : {StateNoCatalog, StateBrowsing, StateSearch, StatePreview}) {
        basCommon::MenuState(state);
        EXPECT_FALSE(first->isEnabled()) << state;
        EXPECT_TRUE(win.w.item("mnuFileHist(2)")->isEnabled()) << state;
    }

    zz::CatalogPath = open;
    win.w.mnuFileHist_Click(1);
    EXPECT_EQ(zz::CatalogPath, open);
    EXPECT_TRUE(box.asked.empty());
    EXPECT_EQ(frmMenu::newCatalogueFolder(QString(), "rel.cd", sandbox.file("home")), sandbox.file("home"));
    zz::CatalogPath.clear();
    QDir::setCurrent(kept);
}

// ---------------------------------------------------------------------------
// Placement

TEST(MainWindow, PlacementRestoreRules)
{
    const QSize screen(19200, 14400);
    struct Case {
        QRect r;
        bool fits;
    };
    const QList<Case> cases {
        { QRect(0, 0, 19200, 14400), true }, // fits exactly
        { QRect(1, 0, 19200, 14400), false }, // leaves by one twip
        { QRect(100, 200, 9000, 6000), true },
        { QRect(0, 1, 9000, 14400), false },
        { QRect(-48000, -48000, 2880, 600), false }, // saved while minimised
        { QRect(19200, 0, 0, 0), true },
    };
    for (const Case &c : cases)
        EXPECT_EQ(frmMenu::placementFits(c.r, screen), c.fits) << c.r.x() << "," << c.r.y();
}

TEST(MainWindow, FirstStartIsCentredAndShowsBothPanes)
{
    const QRect areas[] = { QRect(0, 0, 1600, 1000), QRect(0, 32, 1280, 768), QRect(1920, 0, 1366, 728),
        QRect(0, 0, 800, 600), QRect(0, 0, 300, 200) };
    for (const QRect &area : areas) {
        const QRect r = frmMenu::defaultPlacement(area);
        EXPECT_EQ(r.center(), area.center()) << area.width();
        // At least the window's minimum size, and on a usual screen larger
        // than the old 760 x 560, which hid the second pane.
        EXPECT_GE(r.width(), 400);
        EXPECT_GE(r.height(), 300);
        if (area.width() >= 1024 && area.height() >= 720) {
            EXPECT_TRUE(area.contains(r)) << area.width();
            EXPECT_GE(r.width(), 900);
            EXPECT_GE(r.height(), 640);
        }
    }
}

// A second window of the program opens a step down and right of the first,
// up or left along an axis without room down or right. An axis out of room
// stops while the other steps on, so that no window opens over another
// before neither has room; then the cascade starts again.
TEST(MainWindow, ASecondWindowCascadesFromTheSavedPlace)
{
    using zz::shell::cascadedPlacement;
    const QRect area(0, 24, 1280, 776); // below a top panel
    const int step = 32;
    const QRect saved(100, 100, 800, 500);
    const QRect right(1280, 0, 1920, 1080); // a second screen
    const QRect fullHeight(100, 24, 800, 776);
    const struct
    {
        const char *what;
        QRect saved;
        int place;
        QRect area;
        QRect expected;
    } cases[] = {
        {"the first window", saved, 0, area, saved},
        {"a second", saved, 1, area, saved.translated(32, 32)},
        {"a third", saved, 2, area, saved.translated(64, 64)},
        // 200 pixels of room below, six steps; 380 to the right, eleven.
        {"past the bottom, on to the right", saved, 7, area, saved.translated(7 * 32, 6 * 32)},
        {"the last place with room", saved, 11, area, saved.translated(11 * 32, 6 * 32)},
        {"past both, starting again", saved, 12, area, saved},
        {"no room down and right", QRect(480, 300, 800, 500), 1, area, QRect(448, 268, 800, 500)},
        {"filling the area", area, 1, area, area},
        {"on a second screen", QRect(1380, 100, 800, 500), 1, right, QRect(1412, 132, 800, 500)},
        // As tall as the area, or as the screen (reaching under the panel):
        // the windows step sideways and never open over one another.
        {"full height, a second", fullHeight, 1, area, fullHeight.translated(32, 0)},
        {"full height, a third", fullHeight, 2, area, fullHeight.translated(64, 0)},
        {"as tall as the screen, a third", QRect(100, 0, 800, 800), 2, area, QRect(164, 0, 800, 800)},
        {"full height at the right edge", QRect(480, 24, 800, 776), 2, area, QRect(416, 24, 800, 776)},
        {"full width", QRect(0, 100, 1280, 500), 2, area, QRect(0, 164, 1280, 500)},
        {"one step of room below, a third", QRect(100, 100, 800, 668), 2, area, QRect(164, 132, 800, 668)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cascadedPlacement(c.saved, c.place, step, c.area), c.expected) << c.what;
    // However the saved window lies, the places before the cascade starts
    // again are all different.
    for (const QRect &s : {saved, fullHeight, QRect(480, 24, 800, 776), QRect(100, 100, 800, 668)}) {
        QList<QRect> seen{s};
        for (int place = 1; place < 40; ++place) {
            const QRect r = cascadedPlacement(s, place, step, area);
            if (r == s)
                break;
            EXPECT_FALSE(seen.contains(r)) << place;
            seen.append(r);
        }
        EXPECT_GE(seen.size(), 3);
    }
}

// A window holds its place while it is open; a place whose program ended
// without letting it go (its lock names a process that is gone) is free.
TEST(MainWindow, AWindowHoldsItsPlaceWhileItIsOpen)
{
    using zz::shell::WindowPlace;
    zz::test::SandboxDir sandbox;
    const QString folder = sandbox.file("places");
    auto first = std::make_unique<WindowPlace>(folder, "w");
    WindowPlace second(folder, "w");
    EXPECT_EQ(first->place(), 0);
    EXPECT_EQ(second.place(), 1);
    EXPECT_EQ(WindowPlace(folder, "other").place(), 0); // another settings file
    first.reset();
    EXPECT_EQ(WindowPlace(folder, "w").place(), 0);

    {
        QFile gone(folder + "/w-0.lock");
        ASSERT_TRUE(gone.open(QIODevice::WriteOnly));
        gone.write("999999999\nzozivo\n\n"); // beyond any process number
    }
    EXPECT_EQ(WindowPlace(folder, "w").place(), 0);

    EXPECT_NE(WindowPlace::stemFor(sandbox.file("a.conf")), WindowPlace::stemFor(sandbox.file("b.conf")));
    EXPECT_EQ(WindowPlace::stemFor(sandbox.file("a.conf")), WindowPlace::stemFor(sandbox.file("./a.conf")));
}

// Two windows of the program restoring the same saved position: the second
// opens a cascade step from the first, not over it.
TEST(MainWindow, TwoWindowsOnOneSavedPositionDoNotCover)
{
    zz::test::SandboxDir sandbox;
    zz::test::ScriptedMsgBox box;
    zz::CatalogPath.clear();
    auto &s = settings();
    s.saveInt("Startup", "Left", 1500);
    s.saveInt("Startup", "Top", 1500);
    s.saveInt("Startup", "Width", 6000);
    s.saveInt("Startup", "Height", 4500);
    Window first;
    first.w.MenuStart();
    const QPoint saved(zz::twipsToPixels(1500), zz::twipsToPixels(1500));
    EXPECT_EQ(first.w.pos(), saved);
    {
        Window second;
        second.w.MenuStart();
        const int step = zz::twipsToPixels(480);
        EXPECT_EQ(second.w.pos(), saved + QPoint(step, step));
        EXPECT_EQ(second.w.size(), first.w.size());
    }
    // With the second closed, a new one takes its place again.
    Window third;
    third.w.MenuStart();
    EXPECT_EQ(third.w.pos(), saved + QPoint(zz::twipsToPixels(480), zz::twipsToPixels(480)));
}

TEST(MainWindow, NewCatalogueDialogStartsBesideTheLastCatalogue)
{
    zz::test::SandboxDir sandbox;
    QDir(sandbox.path()).mkpath("open");
    QDir(sandbox.path()).mkpath("last");
    const QString home = sandbox.file("home");
    const struct {
        QString current, lastUsed, folder;
    } cases[] = {
        { sandbox.file("open/a.cd"), sandbox.file("last/b.cd"), sandbox.file("open") },
        { QString(), sandbox.file("last/b.cd"), sandbox.file("last") },
        { sandbox.file("gone/a.cd"), sandbox.file("last/b.cd"), sandbox.file("last") },
        { QString(), sandbox.file("gone/b.cd"), home },
        { QString(), QString(), home },
    };
    for (const auto &c : cases)
        EXPECT_EQ(frmMenu::newCatalogueFolder(c.current, c.lastUsed, home), c.folder) << c.current.toStdString();

    // The command passes it to the dialog.
    zz::test::ScriptedMsgBox box;
    zz::test::ScriptedFileDialogs dialogs;
    zz::CatalogPath.clear();
    zz::settings().save("History", "HistoryMenu1", sandbox.file("last/b.cd"));
    Window win;
    dialogs.answers = { QString() };
    win.w.mnuFileNew_Click();
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].initDir, sandbox.file("last"));
}

// File > Open starts where Backup and Save As start: beside the open
// catalogue, or in the home folder when there is none (or its folder is
// gone), never in the program's folder.
TEST(MainWindow, OpenDialogStartsBesideTheCatalogue)
{
    zz::test::SandboxDir sandbox;
    QDir(sandbox.path()).mkpath("shelf");
    zz::test::ScriptedMsgBox box;
    zz::test::ScriptedFileDialogs dialogs;
    const struct {
        QString current, folder;
    } cases[] = {
        { sandbox.file("shelf/a.cd"), sandbox.file("shelf") },
        { sandbox.file("gone/a.cd"), QDir::homePath() },
        { QString(), QDir::homePath() },
    };
    Window win;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.current.toStdString());
        zz::CatalogPath = c.current;
        dialogs.requests.clear();
        dialogs.answers = { QString() }; // cancelled
        win.w.mnuFileOpen_Click();
        ASSERT_EQ(dialogs.requests.size(), 1u);
        EXPECT_EQ(dialogs.requests[0].initDir, c.folder);
        EXPECT_NE(dialogs.requests[0].initDir, QCoreApplication::applicationDirPath());
    }
    zz::CatalogPath.clear();
}

// ---------------------------------------------------------------------------
// Command states

TEST(MainWindow, StateTableReachesEveryItemAndButton)
{
    zz::test::SandboxDir sandbox;
    zz::test::PluggedSubsystems plugged;
    Window win;
    const QStringList names = win.w.menus().itemNames();
    // A hidden action reads as disabled; show the recent-file items, each
    // a file that can be opened (one that cannot stays greyed).
    const QString recent = makeCatalogue(sandbox.file("recent.cd"));
    for (int i = 1; i <= 5; ++i) {
        win.w.item(QStringLiteral("mnuFileHist(%1)").arg(i))->setVisible(true);
        win.w.item(QStringLiteral("mnuFileHist(%1)").arg(i))->setData(recent);
    }
    for (int state = 0; state <= 5; ++state) {
        basCommon::MenuState(state);
        int checked = 0;
        for (const QString &name : names) {
            if (!isListedInStateTable(name))
                continue;
            ++checked;
            EXPECT_EQ(win.w.item(name)->isEnabled(), menuEnabledInState(name, state))
                << name.toStdString() << " state " << state;
        }
        EXPECT_EQ(checked, 38);
        for (int i = 1; i <= 12; ++i)
            EXPECT_EQ(win.w.toolbar()->GetButton(i)->Enabled(), toolbarEnabledInState(i, state))
                << "button " << i << " state " << state;
    }
}

TEST(MainWindow, CommandsWithoutTheirSubsystemStayDisabled)
{
    zz::test::SandboxDir sandbox;
    Window win;
    basCommon::MenuState(StateBrowsing);
    for (const char *off :
        { "mnuCdSearch", "mnuFileExport", "mnuFilePreview", "mnuFileBackup", "mnuFileCompact",
            "mnuFileSaveAs", "mnuFileMerge", "mnuCdCategories", "mnuViewOptions", "mnuViewSkinChange" })
        EXPECT_FALSE(win.w.item(off)->isEnabled()) << off;
    for (const char *on :
        { "mnuFileNew", "mnuFileOpen", "mnuFileClose", "mnuFilePassword", "mnuViewExplorer", "mnuHelpAbout",
            "mnuCdAdd", "mnuCdAddNoScan" })
        EXPECT_TRUE(win.w.item(on)->isEnabled()) << on;
    for (int i : { 7, 8, 9, 12 })
        EXPECT_FALSE(win.w.toolbar()->GetButton(i)->Enabled()) << i;
    // Adding a medium needs only the scan dialog, which is always there.
    EXPECT_TRUE(win.w.toolbar()->GetButton(1)->Enabled());
    EXPECT_TRUE(win.w.toolbar()->GetButton(5)->Enabled());

    // Reached anyway (a pop-up), the command says so instead of pretending.
    zz::test::ScriptedMsgBox box;
    win.w.mnuCdSearch_Click();
    ASSERT_EQ(box.asked.size(), 1u);
    EXPECT_EQ(box.asked[0].prompt, "Search is not available yet.");
}

TEST(MainWindow, ToolbarHasTwelveButtonsInOrderWithTheirTips)
{
    zz::test::SandboxDir sandbox;
    Window win;
    ASSERT_EQ(win.w.toolbar()->count(), 13); // with the hidden template
    const QStringList keys { "cdAdd", "cdRescan", "cdEdit", "cdDelete", "fileOpen", "fileNew", "Print",
        "Find", "Category", "ViewTraditional", "ViewExplorer", "Configuration" };
    for (int i = 1; i <= 12; ++i) {
        uButton *b = win.w.toolbar()->GetButton(i);
        EXPECT_EQ(b->objectName(), keys.at(i - 1));
        EXPECT_TRUE(b->picture().hasImage()) << i;
        EXPECT_TRUE(b->PictureDisabled().hasImage()) << i;
        EXPECT_TRUE(b->SkinOver().hasImage()) << i;
    }
    EXPECT_EQ(win.w.toolbar()->GetButton(3)->ToolTipText(), " Edit Item Properties");
    // Wider gaps before 5, 7, 8, 9, 10 and 12.
    const auto &m = win.w.toolbar()->model();
    for (int i = 2; i <= 12; ++i) {
        const int gap = m.rect(i)->left - (m.rect(i - 1)->left + m.rect(i - 1)->width);
        const bool wide = QList<int> { 5, 7, 8, 9, 10, 12 }.contains(i);
        EXPECT_EQ(gap, wide ? 200 : 50) << i;
    }
}

// The buttons show their pictures exactly as drawing the SVGs at the button
// picture size gives them (the border over each when pointed at): the
// picture the build draws from the SVGs holds them in the buttons' order.
TEST(MainWindow, ToolbarPicturesAreTheSvgsDrawn)
{
    zz::test::SandboxDir sandbox;
    Window win;
    auto drawn = [](const QString &key) {
        QImage image(36, 36, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        QSvgRenderer(QStringLiteral(":/toolbar/%1.svg").arg(key)).render(&p);
        return image;
    };
    auto shown = [](const zz::Picture &picture) {
        return picture.pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    QStringList keys;
    bool same = true;
    for (int i = 1; i <= 12; ++i) {
        const uButton *b = win.w.toolbar()->GetButton(i);
        keys << b->objectName();
        same = same && shown(b->picture()) == drawn(keys.last()) && shown(b->SkinUp()) == drawn(keys.last());
        same = same && shown(b->SkinOver()) == drawn(QStringLiteral("Border"));
    }
    keys << QStringLiteral("Border");
    // Kept whole: a picture of the wrong size is not used at all.
    same = same
        && basImageSupport::ReadPng(QStringLiteral(":/toolbar/pictures.png")).size() == QSize(36 * int(keys.size()), 36);
    EXPECT_TRUE(same) << "the toolbar's pictures are not the SVGs drawn in the buttons' order: the build draws them "
                         "in the order src/resources/CMakeLists.txt lists them";
}

// ---------------------------------------------------------------------------
// Routing

TEST(MainWindow, ToolbarButtonsRouteToTheirCommands)
{
    zz::test::SandboxDir sandbox;
    zz::test::PluggedSubsystems plugged;
    zz::test::ScriptedMsgBox box;
    zz::test::ScriptedFileDialogs dialogs;
    zz::CatalogPath = makeCatalogue(sandbox.file("t.cd"));
    Window win;
    struct Case {
        int index;
        QStringList calls;
    };
    // The explorer view is the chosen one at creation; the empty catalogue
    // has no CD, so Preview and Find say so.
    const QList<Case> cases {
        { 1, { "frmBrowse2.MainMenu_CdAdd(False)" } },
        { 2, { "frmBrowse2.MainMenu_CdRescan" } },
        { 3, { "frmBrowse2.PropertiesMainMenu" } },
        { 4, { "frmBrowse2.MainMenu_CdDelete" } },
        { 9, { "ShowCategory" } },
        { 12, { "ShowOptions" } },
        { 13, {} },
        { 0, {} },
    };
    for (const Case &c : cases) {
        callLog().clear();
        win.w.uToolbar1_ButtonClick(int16_t(c.index));
        EXPECT_EQ(callLog(), c.calls) << c.index;
    }
    win.w.uToolbar1_ButtonClick(5);
    win.w.uToolbar1_ButtonClick(6);
    ASSERT_EQ(dialogs.requests.size(), 2u);
    EXPECT_EQ(dialogs.requests[0].title, "Select a Zozivo database to open");
    EXPECT_EQ(dialogs.requests[1].title, "Create a new Zozivo database");
    EXPECT_TRUE(dialogs.requests[1].save);
    win.w.uToolbar1_ButtonClick(7);
    win.w.uToolbar1_ButtonClick(8);
    ASSERT_EQ(box.asked.size(), 2u);
    EXPECT_EQ(box.asked[0].prompt, "You need to have at least one CD or folder scanned before you can print");
    EXPECT_EQ(box.asked[1].prompt,
        "You need at least one CD or folder scanned before you can search for something!!");

    win.w.uToolbar1_ButtonClick(10);
    EXPECT_TRUE(win.w.item("mnuViewPanels")->isChecked());
    EXPECT_FALSE(win.w.item("mnuViewExplorer")->isChecked());
    EXPECT_FALSE(win.w.item("mnuViewDetails")->isVisible());
    callLog().clear();
    win.w.uToolbar1_ButtonClick(1);
    EXPECT_EQ(callLog(), QStringList { "frmBrowseCD.MainMenu_CdAdd(False)" });
    win.w.uToolbar1_ButtonClick(11);
    EXPECT_TRUE(win.w.item("mnuViewExplorer")->isChecked());
    EXPECT_TRUE(win.w.item("mnuViewDetails")->isVisible());
    zz::CatalogPath.clear();
}

TEST(MainWindow, PopupItemsRouteToTheirTargets)
{
    zz::test::SandboxDir sandbox;
    zz::test::PluggedSubsystems plugged;
    zz::test::ScriptedMsgBox box;
    Window win;
    // The search window exists once searched; open it through its factory.
    struct Case {
        const char *item;
        QString call;
    };
    const QList<Case> cases {
        { "popCdProperties", "frmBrowseCD.PropertiesListItem" },
        { "popCdAdd", "frmBrowse2.MainMenu_CdAdd(False)" },
        { "popCdEdit", "frmBrowse2.PropertiesMainMenu" },
        { "popCdDelete", "frmBrowse2.MainMenu_CdDelete" },
        { "popCdRescan", "frmBrowse2.MainMenu_CdRescan" },
        { "popBrowse1Properties", "frmBrowseCD.PropertiesTreeItem" },
        { "popBrowse1Launch", "frmBrowseCD.TreeView1_DblClick" },
        { "popExpLaunch", "frmBrowse2.popMenuTreeLaunch" },
        { "popExpAddCdOrFolder", "frmBrowse2.MainMenu_CdAdd(False)" },
        { "popExpCatAdd", "frmBrowse2.popMenuTreeAdd" },
        { "popExpCatRemove", "frmBrowse2.popMenuTreeDelete" },
        { "popExpCatRename", "frmBrowse2.popMenuTreeRename" },
        { "popExpCatProperties", "frmBrowse2.popMenuTreeProperties" },
        { "popExpListLaunch", "frmBrowse2.popMenuListLaunch" },
        { "popExpListAddCdOrFolder", "frmBrowse2.MainMenu_CdAdd(False)" },
        { "popExpListCatAdd", "frmBrowse2.popMenuTreeAdd" },
        { "popExpListCatRemove", "frmBrowse2.popMenuListDelete" },
        { "popExpListCatRename", "frmBrowse2.popMenuListRename" },
        { "popExpListCatProperties", "frmBrowse2.popMenuListProperties" },
        { "popExpListViewList", "frmBrowse2.SwitchListViewModes" },
    };
    for (const Case &c : cases) {
        callLog().clear();
        win.w.item(c.item)->trigger();
        EXPECT_EQ(callLog(), QStringList { c.call }) << c.item;
    }
    // The list-mode mirror follows the menu bar.
    EXPECT_TRUE(win.w.item("mnuViewList")->isChecked());
    EXPECT_TRUE(win.w.item("popExpListViewList")->isChecked());
    EXPECT_FALSE(win.w.item("popExpListViewDetails")->isChecked());
    EXPECT_FALSE(win.w.item("mnuViewDetails")->isChecked());
    EXPECT_TRUE(box.asked.empty());
}

TEST(MainWindow, SearchPopupsAndTreeSearchPresetTheCategory)
{
    zz::test::SandboxDir sandbox;
    zz::test::PluggedSubsystems plugged;
    zz::test::ScriptedMsgBox box;
    zz::CatalogPath = makeCatalogue(sandbox.file("s.cd"));
    Window win;
    // No CD in the catalogue: the search window is not opened and the tree's
    // category is not preset.
    zz::test::FakeExplorerView::treeChain = { { "R:\\T:7", "Music", 7 } };
    callLog().clear();
    win.w.item("popExpTreeSearch")->trigger();
    EXPECT_TRUE(callLog().isEmpty());
    EXPECT_EQ(win.w.searchWindow(), nullptr);
    zz::test::FakeExplorerView::treeChain.clear();
    zz::CatalogPath.clear();
}

// ---------------------------------------------------------------------------
// Start and re-open

TEST(MainWindow, StartWithoutCatalogueIsStateOneWithoutTip)
{
    zz::test::SandboxDir sandbox;
    zz::test::ScriptedMsgBox box;
    zz::CatalogPath.clear();
    callLog().clear();
    Window win;
    win.w.MenuStart();
    EXPECT_EQ(currentCommandState(), StateNoCatalog);
    EXPECT_TRUE(win.w.isEnabled());
    EXPECT_TRUE(win.w.isVisible());
    EXPECT_FALSE(callLog().contains("Tip(0)"));
    EXPECT_EQ(win.w.windowTitle(), "Zozivo - ");
    EXPECT_TRUE(win.w.item("mnuFileNew")->isEnabled());
    EXPECT_FALSE(win.w.item("mnuFileClose")->isEnabled());
}

TEST(MainWindow, StartOnNewCatalogueBrowsesAndShowsTheTip)
{
    zz::test::SandboxDir sandbox;
    zz::test::PluggedSubsystems plugged;
    zz::test::ScriptedMsgBox box;
    zz::CatalogPath = makeCatalogue(sandbox.file("new.cd"));
    Window win;
    win.w.MenuStart();
    EXPECT_EQ(currentCommandState(), StateBrowsing);
    EXPECT_TRUE(QFile::exists(zz::CatalogPath));
    EXPECT_TRUE(callLog().contains("Tip(0)"));
    EXPECT_FALSE(callLog().contains("AskPassword"));
    ASSERT_NE(win.w.explorerView(), nullptr);
    EXPECT_TRUE(win.w.explorerView()->window()->isVisible());
    EXPECT_EQ(settings().get("History", "HistoryMenu1"), zz::CatalogPath);
    zz::CatalogPath.clear();
}

TEST(MainWindow, ReopenWithWrongPasswordIsRefused)
{
    zz::test::SandboxDir sandbox;
    zz::test::PluggedSubsystems plugged;
    zz::test::ScriptedMsgBox box;
    zz::CatalogPath = makeCatalogue(sandbox.file("first.cd"));
    const QString locked = makeCatalogue(sandbox.file("locked.cd"), "secret");
    Window win;
    win.w.MenuStart();
    ASSERT_EQ(currentCommandState(), StateBrowsing);
    const QString title = win.w.windowTitle();

    box.asked.clear();
    callLog().clear();
    zz::CatalogPath = locked;
    win.passwordAnswer = false;
    win.w.RefreshCDView();
    EXPECT_TRUE(callLog().contains("AskPassword"));
    ASSERT_FALSE(box.asked.empty());
    EXPECT_EQ(box.asked.back().prompt, "Logon Denied!!");
    EXPECT_EQ(box.asked.back().fontSize, 14);
    EXPECT_EQ(currentCommandState(), StateNoCatalog);
    // Nothing of the previous catalogue stays on view or in the title.
    EXPECT_NE(win.w.windowTitle(), title);
    EXPECT_EQ(win.w.windowTitle(), "Zozivo - ");
    EXPECT_TRUE(zz::CatalogPath.isEmpty());
    EXPECT_EQ(win.w.explorerView(), nullptr);
    EXPECT_TRUE(win.w.mdiArea()->subWindowList().isEmpty());

    // The right password opens it.
    win.passwordAnswer = true;
    zz::CatalogPath = locked;
    win.w.RefreshCDView();
    EXPECT_EQ(currentCommandState(), StateBrowsing);
    EXPECT_EQ(win.w.windowTitle(), "Zozivo - locked.cd");
    zz::CatalogPath.clear();
}

TEST(MainWindow, StartWithWrongPasswordStillShowsTheTip)
{
    zz::test::SandboxDir sandbox;
    zz::test::ScriptedMsgBox box;
    zz::CatalogPath = makeCatalogue(sandbox.file("locked.cd"), "pw");
    Window win;
    win.w.MenuStart();
    EXPECT_EQ(currentCommandState(), StateNoCatalog);
    EXPECT_TRUE(callLog().contains("Tip(0)"));
    bool denied = false;
    for (const auto &r : box.asked)
        denied |= r.prompt == "Logon Denied!!";
    EXPECT_TRUE(denied);
    EXPECT_TRUE(win.w.isEnabled());
    zz::CatalogPath.clear();
}

// What the start has to tell about the catalogue (another window changing
// it) waits for the window and comes before the tip of the day, however
// soon the catalogue is on view: one box at a time, never one over another.
TEST(MainWindow, TheStartsNoticeComesBeforeTheTipNotOverIt)
{
    zz::test::SandboxDir sandbox;
    zz::test::PluggedSubsystems plugged;
    zz::test::ScriptedMsgBox box;
    zz::CatalogPath = makeCatalogue(sandbox.file("shelf.cd"));
    Window win;
    std::vector<size_t> toldAtTheTip;
    win.w.showTipOfTheDay = [&](bool) { toldAtTheTip.push_back(box.asked.size()); };
    const QString notice = QStringLiteral("shelf.cd is open for changes in another Zozivo window, so it opens here "
                                          "for viewing.");
    basCommon::tellOnceTheWindowIsUp(notice);
    EXPECT_TRUE(box.asked.empty()); // not before the window is on screen
    win.w.MenuStart();
    ASSERT_EQ(toldAtTheTip.size(), 1u);
    EXPECT_EQ(toldAtTheTip[0], 1u);
    ASSERT_EQ(box.asked.size(), 1u);
    EXPECT_EQ(box.asked[0].prompt, notice);
    zz::CatalogPath.clear();
}

// A writable open that the store refuses at the window's start (here a
// journal beside the catalogue whose change's live writer cannot be told,
// its lock calls failing) opens the catalogue for viewing, said in the
// refusal's words: never "Logon Denied!!" and no catalogue at all.
TEST(MainWindow, ACatalogueRefusedForChangesAtTheStartOpensForViewingWithTheRefusalsWords)
{
    zz::test::SandboxDir sandbox;
    zz::test::ScriptedMsgBox box;
    zz::installCatalogueTexts();
    const QString path = makeCatalogue(sandbox.file("shelf.cd"));
    zz::store::CatalogFile::flushAll();
    const QString journal = path + QStringLiteral("-journal");
    {
        QFile f(journal);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("a journal left by a crash") + QByteArray(200, 'x'));
    }
    // The journal's lock cannot be asked about; the catalogue's can.
    zz::store::setLockCall([](int fd, int cmd, ::flock *lock) {
        char name[4096] = {};
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        if (::readlink(link.c_str(), name, sizeof name - 1) > 0 && QByteArray(name).endsWith("-journal")) {
            errno = ENOLCK;
            return -1;
        }
        return ::fcntl(fd, cmd, lock);
    });
    zz::CatalogPath = path;
    zz::CatalogReadOnly = false;
    {
        Window win;
        win.w.MenuStart();
        zz::store::setLockCall(nullptr);
        QStringList prompts;
        for (const auto &r : box.asked)
            prompts << r.prompt;
        const QString said = prompts.join(u'\n');
        EXPECT_FALSE(said.contains(QStringLiteral("Logon Denied!!"))) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("cannot say whether the change it holds is still being written"))
                    && said.contains(QStringLiteral("It opens for viewing only")))
            << said.toStdString();
        EXPECT_EQ(currentCommandState(), StateBrowsing);
        EXPECT_TRUE(zz::CatalogReadOnly);
        EXPECT_TRUE(QFile::exists(journal));
    }
    zz::setErrorWording(nullptr);
    zz::CatalogPath.clear();
    zz::CatalogReadOnly = false;
}

TEST(MainWindow, DeclinedUpgradeStopsBeforeTheOtherChecks)
{
    zz::test::SandboxDir sandbox;
    zz::test::ScriptedMsgBox box;
    const QString path = sandbox.file("old.cd");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A catalogue of the older format: the (fake) upgrade declines.
    QByteArray header("PELK\x01\x00\x01\x00", 8);
    f.write(header + QByteArray(600, '\0'));
    f.close();
    zz::CatalogPath = path;
    Window win;
    win.w.MenuStart();
    EXPECT_EQ(currentCommandState(), StateNoCatalog);
    QStringList prompts;
    for (const auto &r : box.asked)
        prompts << r.prompt;
    EXPECT_TRUE(prompts.contains("Upgrade Cancelled!!\r\nNothing To Display?"));
    EXPECT_FALSE(prompts.contains("Logon Denied!!"));
    EXPECT_FALSE(prompts.contains("Recovery Cancelled!!\r\nNothing To Display?"));
    zz::CatalogPath.clear();
}

// ---------------------------------------------------------------------------
// File commands

TEST(MainWindow, NewNeverReusesAnExistingFile)
{
    zz::test::SandboxDir sandbox;
    zz::test::ScriptedMsgBox box;
    zz::test::ScriptedFileDialogs dialogs;
    const QString existing = sandbox.file("old.cd");
    touch(existing);
    zz::CatalogPath.clear();
    Window win;

    // Cancel at the question: nothing changes, the file is untouched.
    dialogs.answers = { existing };
    box.answer(2);
    win.w.mnuFileNew_Click();
    ASSERT_EQ(box.asked.size(), 1u);
    EXPECT_EQ(box.asked[0].kind, MsgBoxRequest::Custom);
    EXPECT_TRUE(zz::CatalogPath.isEmpty());
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("x"));
    f.close();

    // Another name: the dialog comes again and the new file is created.
    box.asked.clear();
    const QString fresh = sandbox.file("fresh.cd");
    dialogs.answers = { existing, fresh };
    box.answer(4);
    win.w.mnuFileNew_Click();
    EXPECT_EQ(dialogs.requests.size(), 3u);
    EXPECT_EQ(zz::CatalogPath, fresh);
    EXPECT_TRUE(QFile::exists(fresh));
    EXPECT_EQ(currentCommandState(), StateBrowsing);
    zz::CatalogPath.clear();
}

// A new catalogue typed into a folder that is not there: the user is told
// so, nothing is made, and the window keeps the catalogue it has open.
TEST(MainWindow, NewInAMissingFolderSaysSoAndKeepsTheCatalogue)
{
    zz::test::SandboxDir sandbox;
    zz::test::PluggedSubsystems plugged;
    zz::test::ScriptedMsgBox box;
    zz::test::ScriptedFileDialogs dialogs;
    touch(sandbox.file("notes.txt"));
    const QString open = makeCatalogue(sandbox.file("open.cd"));
    zz::CatalogPath = open;
    Window win;
    win.w.MenuStart();
    ASSERT_EQ(currentCommandState(), StateBrowsing);
    const struct {
        const char *typed, *folder, *says;
    } cases[] = {
        { "nowhere/new.cd", "nowhere", "does not exist" },
        { "nowhere/deeper/new.cd", "nowhere/deeper", "does not exist" },
        { "notes.txt/new.cd", "notes.txt", "is not a folder" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        box.asked.clear();
        dialogs.answers = { sandbox.file(c.typed) };
        win.w.mnuFileNew_Click();
        ASSERT_EQ(box.asked.size(), 1u);
        const QString said = box.asked[0].prompt;
        EXPECT_TRUE(said.contains(c.says)) << said.toStdString();
        EXPECT_TRUE(said.contains("\"" + sandbox.file(c.folder) + "\"")) << said.toStdString();
        EXPECT_EQ(box.asked[0].kind, MsgBoxRequest::General);
        EXPECT_EQ(box.asked[0].style, zz::OkOnly);
        EXPECT_EQ(zz::CatalogPath, open);
        EXPECT_EQ(currentCommandState(), StateBrowsing);
        EXPECT_TRUE(win.w.explorerView() != nullptr || win.w.standardView() != nullptr);
    }
    EXPECT_FALSE(QFileInfo::exists(sandbox.file("nowhere")));
    zz::CatalogPath.clear();
}

TEST(MainWindow, DeclinedOpenLeavesStateOneAndNoViews)
{
    zz::test::SandboxDir sandbox;
    zz::test::PluggedSubsystems plugged;
    zz::test::ScriptedMsgBox box;
    zz::test::ScriptedFileDialogs dialogs;
    zz::CatalogPath = makeCatalogue(sandbox.file("first.cd"));
    Window win;
    win.w.MenuStart();
    ASSERT_EQ(currentCommandState(), StateBrowsing);
    // A file that cannot be used (gone since the dialog) is refused.
    dialogs.answers = { sandbox.file("missing.cd") };
    win.w.mnuFileOpen_Click();
    EXPECT_TRUE(zz::CatalogPath.isEmpty());
    EXPECT_EQ(currentCommandState(), StateNoCatalog);
    EXPECT_EQ(win.w.explorerView(), nullptr);
    EXPECT_EQ(win.w.standardView(), nullptr);
}

// A file that is not a catalogue, opened at start or from the File menu:
// one message, the file untouched, never a recent file.
TEST(MainWindow, NonCatalogueFileIsRefusedOnceAndNotRemembered)
{
    zz::test::SandboxDir sandbox;
    zz::test::PluggedSubsystems plugged;
    zz::test::ScriptedMsgBox box;
    zz::test::ScriptedFileDialogs dialogs;
    const QString junk = sandbox.file("notes.cd");
    const QByteArray bytes = QByteArray("plain text, no catalogue\n").repeated(10);
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    auto untouched = [&] {
        QFile f(junk);
        return f.open(QIODevice::ReadOnly) && f.readAll() == bytes;
    };
    for (const QString &given : { junk, sandbox.file("empty.cd") }) {
        if (given.endsWith("empty.cd"))
            QFile(given).open(QIODevice::WriteOnly);
        box.asked.clear();
        settings().remove("History");
        zz::CatalogPath = given;
        Window win;
        win.w.MenuStart();
        ASSERT_EQ(box.asked.size(), 1u) << given.toStdString();
        EXPECT_TRUE(box.asked[0].prompt.contains("is not a Zozivo catalog"));
        EXPECT_EQ(currentCommandState(), StateNoCatalog);
        EXPECT_TRUE(zz::CatalogPath.isEmpty());
        EXPECT_EQ(settings().get("History", "HistoryMenu1"), "");
        EXPECT_FALSE(win.w.windowTitle().contains("notes.cd"));
    }
    EXPECT_TRUE(untouched());
    EXPECT_EQ(QFileInfo(sandbox.file("empty.cd")).size(), 0);

    // From the File menu while a catalogue is open: that one stays open.
    const QString first = makeCatalogue(sandbox.file("first.cd"));
    zz::CatalogPath = first;
    Window win;
    win.w.MenuStart();
    ASSERT_EQ(currentCommandState(), StateBrowsing);
    box.asked.clear();
    dialogs.answers = { junk };
    win.w.mnuFileOpen_Click();
    ASSERT_EQ(box.asked.size(), 1u);
    EXPECT_TRUE(box.asked[0].prompt.contains("is not a Zozivo catalog"));
    EXPECT_EQ(zz::CatalogPath, first);
    EXPECT_EQ(currentCommandState(), StateBrowsing);
    EXPECT_EQ(settings().get("History", "HistoryMenu1"), first);
    EXPECT_NE(settings().get("History", "HistoryMenu2"), junk);
    EXPECT_TRUE(untouched());
    zz::CatalogPath.clear();
}

// A catalogue whose change was cut off and whose header's block the disk
// then lost (it reads as zeros) beside the journal that gives it back:
// opened as the last catalogue at the start, or from File > Open, it goes to
// the store, which gives it back; never "not a Zozivo catalog". The same
// zeros with no journal beside are still refused so.
TEST(MainWindow, ACatalogueWhoseHeaderTheDiskLostOpensFromItsJournalAtTheStartAndFromTheFileMenu)
{
    namespace j = zz::store::journal;
    zz::test::SandboxDir sandbox;
    zz::test::PluggedSubsystems plugged;
    zz::test::ScriptedMsgBox box;
    zz::test::ScriptedFileDialogs dialogs;
    const QString lost = sandbox.file("lost.cd");
    const QString notes = QStringLiteral("notes long enough to fill a second block ").repeated(200);
    // Returns what the file held before its header's block was lost.
    const auto loseHeader = [&](bool withJournal) {
        QFile::remove(lost);
        const QString keep = zz::CatalogPath;
        zz::CatalogPath = lost;
        {
            classData d;
            d.SetDataNotes(notes);
        }
        zz::CatalogPath = keep;
        zz::store::CatalogFile::flushAll();
        QFile f(lost);
        EXPECT_TRUE(f.open(QIODevice::ReadWrite));
        const QByteArray before = f.readAll();
        EXPECT_GT(before.size(), 2 * j::kBlockSize);
        j::Head head;
        head.salt = 0x5eedf00d;
        head.oldLength = before.size();
        head.began = QDateTime::currentMSecsSinceEpoch();
        std::memcpy(head.header, before.constData(), size_t(j::kHeaderSize));
        head.markLine = j::stampLine(before.constData(), j::kHeaderSize);
        qsizetype last = before.size() - 1;
        while (last >= j::kBlockSize && before[last] == 0)
            --last;
        EXPECT_GE(last, j::kBlockSize);
        head.witnessAt = last;
        head.witness = before[last];
        QByteArray journal;
        j::appendHead(journal, head);
        j::appendEntry(journal, head.salt, 0, before.constData(), int32_t(j::kBlockSize));
        if (withJournal) {
            QFile out(j::pathFor(zz::store::CatalogFile::realPath(lost)));
            EXPECT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(journal);
        }
        f.seek(0);
        f.write(QByteArray(qsizetype(j::kBlockSize), '\0'));
        return before;
    };
    const auto notesNow = [&] {
        classData d{classData::NoOpen{}};
        return d.OpenReadOnly(lost) ? d.GetDataNotes() : QString();
    };
    for (const bool fromMenu : {false, true}) {
        SCOPED_TRACE(fromMenu ? "from File > Open" : "the last catalogue at the start");
        settings().remove("History");
        loseHeader(true);
        box.asked.clear();
        zz::CatalogPath = fromMenu ? makeCatalogue(sandbox.file("first.cd")) : lost;
        Window win;
        win.w.MenuStart();
        if (fromMenu) {
            ASSERT_EQ(currentCommandState(), StateBrowsing);
            dialogs.answers = {lost};
            win.w.mnuFileOpen_Click();
        }
        for (const auto &asked : box.asked)
            EXPECT_FALSE(asked.prompt.contains("is not a Zozivo catalog")) << asked.prompt.toStdString();
        EXPECT_EQ(zz::CatalogPath, lost);
        EXPECT_EQ(currentCommandState(), StateBrowsing);
        EXPECT_FALSE(QFile::exists(j::pathFor(zz::store::CatalogFile::realPath(lost))));
        EXPECT_EQ(notesNow(), notes);
        win.w.mnuFileClose_Click();
    }
    // No journal beside it, nor a marker leading to one: refused as ever.
    settings().remove("History");
    const QByteArray zeros = [&] {
        loseHeader(false);
        QFile f(lost);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    box.asked.clear();
    zz::CatalogPath = lost;
    Window win;
    win.w.MenuStart();
    ASSERT_EQ(box.asked.size(), 1u);
    EXPECT_TRUE(box.asked[0].prompt.contains("is not a Zozivo catalog"));
    EXPECT_EQ(currentCommandState(), StateNoCatalog);
    QFile f(lost);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly) && f.readAll() == zeros);
    zz::CatalogPath.clear();
}

TEST(MainWindow, CloseLeavesNoNameInTitleOrStatusBar)
{
    zz::test::SandboxDir sandbox;
    zz::test::ScriptedMsgBox box;
    zz::CatalogPath = makeCatalogue(sandbox.file("first.cd"));
    Window win; // no views: the status bar names the open catalogue
    win.w.MenuStart();
    ASSERT_EQ(win.w.windowTitle(), "Zozivo - first.cd");
    ASSERT_TRUE(win.w.statusBar1()->Caption1().contains("first.cd"));
    win.w.mnuFileClose_Click();
    EXPECT_EQ(currentCommandState(), StateNoCatalog);
    EXPECT_EQ(win.w.windowTitle(), "Zozivo - ");
    EXPECT_FALSE(win.w.statusBar1()->Caption1().contains("first.cd"));
    EXPECT_TRUE(zz::CatalogPath.isEmpty());
}

// A catalogue kept read-only opens for viewing: the commands that would
// change it are off in every state, the title says so, nothing is written.
// Also run by CI as an ordinary user (scripts/unprivileged).
TEST(MainWindow, DeclinedReadOnlyOpenViewsTheCatalogue)
{
    zz::test::SandboxDir sandbox;
    zz::test::PluggedSubsystems plugged;
    zz::test::ScriptedMsgBox box;
    zz::test::ScriptedFileDialogs dialogs;
    const QString locked = makeCatalogue(sandbox.file("locked.cd"));
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    const QByteArray before = [&] {
        QFile f(locked);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const QDateTime modified = QFileInfo(locked).lastModified();
    const QString first = makeCatalogue(sandbox.file("first.cd"));
    zz::CatalogPath = first;
    Window win;
    win.w.MenuStart();
    ASSERT_EQ(currentCommandState(), StateBrowsing);
    box.asked.clear();
    box.answer(zz::ResultNo); // keep it read-only
    dialogs.answers = { locked };
    win.w.mnuFileOpen_Click();
    ASSERT_EQ(box.asked.size(), 1u);
    EXPECT_TRUE(box.asked[0].prompt.contains("read-only"));
    EXPECT_EQ(zz::CatalogPath, locked);
    EXPECT_EQ(win.w.windowTitle(), "Zozivo - locked.cd (read-only)");
    EXPECT_EQ(settings().get("History", "HistoryMenu1"), locked);

    const QStringList changing { "mnuCdAdd", "mnuCdAddNoScan", "mnuCdDelete", "mnuCdRescan", "mnuCdCategories",
        "mnuFileMerge", "mnuFileCompact", "mnuFilePassword" };
    const QStringList viewing { "mnuCdSearch", "mnuCdProperties", "mnuFilePreview", "mnuFileExport", "mnuFileBackup",
        "mnuFileSaveAs", "mnuFileClose", "mnuFileOpen", "mnuViewDataOptions", "mnuViewPanels" };
    for (int32_t state : { StateBrowsing, StateSearch, StateBrowsing }) {
        basCommon::MenuState(state);
        for (const QString &name : changing)
            EXPECT_FALSE(win.w.item(name)->isEnabled()) << name.toStdString() << " in " << state;
        for (const QString &name : viewing)
            EXPECT_EQ(win.w.item(name)->isEnabled(), menuEnabledInState(name, state))
                << name.toStdString() << " in " << state;
        for (int button : { 1, 2, 4, 9 }) // add, rescan, delete, categories
            EXPECT_FALSE(win.w.toolbar()->GetButton(button)->Enabled()) << button;
        for (int button : { 5, 6, 7, 8, 10, 11 })
            EXPECT_EQ(win.w.toolbar()->GetButton(button)->Enabled(), toolbarEnabledInState(button, state))
                << button;
    }
    win.w.mnuFileClose_Click();
    EXPECT_FALSE(zz::CatalogReadOnly);
    {
        QFile f(locked);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before);
    }
    EXPECT_EQ(QFileInfo(locked).lastModified(), modified);

    // A writable catalogue opened next can be changed again.
    dialogs.answers = { first };
    win.w.mnuFileOpen_Click();
    EXPECT_EQ(win.w.windowTitle(), "Zozivo - first.cd");
    EXPECT_TRUE(win.w.item("mnuCdAdd")->isEnabled());
    EXPECT_TRUE(win.w.toolbar()->GetButton(1)->Enabled());
    zz::CatalogPath.clear();
}

TEST(MainWindow, SetPasswordWritesOnlyAChange)
{
    zz::test::SandboxDir sandbox;
    zz::CatalogPath = makeCatalogue(sandbox.file("p.cd"));
    Window win;
    win.w.changePassword = [](const QString &current) { return current; };
    win.w.mnuFilePassword_Click();
    {
        classData d;
        EXPECT_TRUE(d.GetDataPassword().isEmpty());
    }
    win.w.changePassword = [](const QString &) { return QStringLiteral("new"); };
    win.w.mnuFilePassword_Click();
    {
        classData d;
        EXPECT_EQ(d.GetDataPassword(), "new");
    }
    zz::CatalogPath.clear();
}

// ---------------------------------------------------------------------------
// Status bar, timers, background

TEST(MainWindow, PanelTextAndTimers)
{
    zz::test::SandboxDir sandbox;
    Window win;
    win.w.SetPanelText("CD Inserted!!", 10);
    EXPECT_EQ(win.w.statusBar1()->Caption1(), "CD Inserted!!");
    EXPECT_TRUE(win.w.panelTimer().isActive());
    EXPECT_EQ(win.w.panelTimer().interval(), 10000);
    win.w.SetPanelText("stays", 0);
    EXPECT_FALSE(win.w.panelTimer().isActive());
    win.w.SetPanelText("goes", 3);
    win.w.PanelTimer_Timer();
    EXPECT_TRUE(win.w.statusBar1()->Caption1().isEmpty());
    EXPECT_FALSE(win.w.panelTimer().isActive());

    // A repaint waits for the window to be visible.
    win.w.hide();
    win.w.ForcePaint();
    win.w.timerRefresh_Timer();
    EXPECT_TRUE(win.w.refreshTimer().isActive());
    win.w.show();
    win.w.timerRefresh_Timer();
    EXPECT_FALSE(win.w.refreshTimer().isActive());

    win.w.m_clsCdChanger_CDROMChanged(2);
    EXPECT_EQ(win.w.statusBar1()->Caption1(), "CD Removed!!");
}

TEST(MainWindow, BuiltInBackgroundsAndTheTile)
{
    zz::test::SandboxDir sandbox;
    // Each the picture its file holds, as Qt's own guess of the format reads it.
    for (int16_t n = 1; n <= 9; ++n) {
        const QImage img = basCommon::GetBackgroundImageFromResource(n);
        EXPECT_FALSE(img.isNull()) << n;
        const QImage file(QStringLiteral(":/backgrounds/back_%1.png").arg(n, 2, 10, QLatin1Char('0')));
        EXPECT_EQ(img, file.convertToFormat(QImage::Format_RGB32)) << n;
    }
    EXPECT_THROW(basCommon::GetBackgroundImageFromResource(10), ZError);

    installShellSettingsHost();
    auto &ps = ProgramSettings;
    const auto keep = ps;
    ps.SkinSupportEnabled = true; // no skin engine: the chosen tile is used
    ps.CurrentBackground = 3;
    basCommon::LoadPicBackTile();
    EXPECT_EQ(frmResources::picBackTile().size(), QSize(128, 128));
    ps.CurrentBackground = 0;
    basCommon::LoadPicBackTile();
    EXPECT_TRUE(frmResources::picBackTile().isNull());
    ps = keep;
    setSettingsHost(nullptr);
}

TEST(MainWindow, DiscoverNodeIdWalksDirectoriesAndFiles)
{
    int32_t cd = 0, dir = 0;
    QString name = "unchanged";
    const std::vector<shell::ViewNode> fileChain { { "R:\\C:3\\D:10\\D:11\\F:50", "a.txt", 50 },
        { "R:\\C:3\\D:10\\D:11", "inner", 11 }, { "R:\\C:3\\D:10", "outer", 10 }, { "R:\\C:3", "Disc", 3 },
        { "R:", "root", 0 } };
    frmMenu::DiscoverNodeId(fileChain, cd, dir, name);
    EXPECT_EQ(cd, 3);
    EXPECT_EQ(dir, 11);
    EXPECT_EQ(name, "inner");
    name = "unchanged";
    frmMenu::DiscoverNodeId({ { "R:\\C:3", "Disc", 3 }, { "R:", "root", 0 } }, cd, dir, name);
    EXPECT_EQ(cd, -1);
    EXPECT_EQ(dir, -1);
    EXPECT_EQ(name, "unchanged");
}
