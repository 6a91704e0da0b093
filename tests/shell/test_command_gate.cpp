// One gate for every command of the real program, whatever starts it: a key
// or a typed label in a view while a search is in the middle of its reading
// (paused where it lets events in, so that it is under way for as long as
// the test acts) waits for the search's end or is refused; nothing is
// changed while it runs, and the menus of a view chosen meanwhile stay
// greyed.

#include "store/StoreHost.h"
#include "store/classCd.h"
#include "store/classData.h"
#include "support/TestSupport.h"
#include "RealProgram.h"
#include "RealProgramHome.h"
#include "SearchCatalogue.h"
#include "XServer.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <gtest/gtest.h>

namespace {

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The names of the catalogue's media, in their order.
QStringList mediaOf(const QString &path)
{
    zz::CatalogPath = path;
    QStringList names;
    {
        classData d;
        for (classCd &cd = d.GetCdFirst(); !d.GetCdEof(); d.GetCdNext())
            names << cd.GetCdName();
    }
    zz::CatalogPath.clear();
    return names;
}

// Whether the program still says a command is under way and shows no box:
// what the test did came while the search ran, and started nothing yet.
bool searchRunsAlone(RealProgram &program)
{
    const QByteArray state = program.said("state");
    const bool alone = state.contains("a command under way") && !state.contains("dialog \"");
    if (!alone)
        ADD_FAILURE() << "not while the search ran alone: " << state.toStdString();
    return alone;
}

} // namespace

// Each key of the explorer view that starts a command, pressed while a
// search is in the middle of its reading with the view chosen (as Ctrl+Tab
// chooses it) and a medium clicked: the menus stay greyed, no box shows and
// nothing is written while the search runs; once it has ended the key's
// command runs (its question or dialog shows, and is declined).
TEST(OneGateInTheProgram, AViewsKeyWaitsForASearchInTheMiddleOfItsReading)
{
    zz::test::SandboxDir sandbox;
    const QString home = sandbox.file(QStringLiteral("home"));
    zz::test::makeRealProgramHome(home);
    const QString catalogue = sandbox.file(QStringLiteral("big.cd"));
    zz::test::makeSearchCatalogue(catalogue, 2, 30000);
    // The key, the item clicked first (another each time: a click waits
    // for an item not current), and a word of the box its command
    // then shows and the button that declines it.
    const struct
    {
        const char *key, *click, *shows, *decline;
    } cases[] = {
        {"tree Delete", "click 0 1", "Remove Cd [Disc 1]", "No"},
        {"tree F10", "click 0 0", "Properties", "Cancel"},
        {"list Delete", "click 0", "Remove Cd", "No"},
        {"list F10", "click 0 1", "Properties", "Cancel"},
    };
    RealProgram program(home, Start{{catalogue}, false});
    ASSERT_TRUE(program.up());
    ASSERT_TRUE(program.ask("idle", "idle"));
    // What the open itself wrote (the date it was last opened) is written.
    const QByteArray before = bytesOf(catalogue);
    program.step("open mnuCdSearch");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        // Slowed, it lets events in after its first page; it stays there.
        ASSERT_TRUE(program.ask("slowread", "slow"));
        ASSERT_TRUE(program.ask("pause", "armed"));
        ASSERT_TRUE(program.ask("search photo", "searching"));
        ASSERT_TRUE(program.ask("paused", "paused"));
        ASSERT_TRUE(program.ask("activate frmBrowse2", "activated"));
        ASSERT_TRUE(program.ask(c.click, "clicked"));
        EXPECT_EQ(program.said("enabled mnuCdDelete"), "enabled no");
        ASSERT_TRUE(program.ask(QByteArray("key ") + c.key, "keyed"));
        ASSERT_TRUE(searchRunsAlone(program));
        EXPECT_EQ(program.said("enabled mnuCdDelete"), "enabled no");
        EXPECT_EQ(bytesOf(catalogue), before);
        program.step("go");
        // The search ends, then the key's command runs.
        ASSERT_TRUE(program.ask("modal", "modal"));
        const QByteArray shown = program.said("state");
        EXPECT_TRUE(shown.contains(c.shows)) << shown.toStdString();
        ASSERT_TRUE(program.ask(QByteArray("press ") + c.decline, "pressed"));
        ASSERT_TRUE(program.ask("idle", "idle"));
        EXPECT_EQ(bytesOf(catalogue), before);
        ASSERT_TRUE(program.ask("activate frmSearch", "activated"));
        if (HasFailure())
            break;
    }
    program.step("exit");
    EXPECT_TRUE(program.endedInOrder());
    EXPECT_EQ(mediaOf(catalogue), QStringList({QStringLiteral("Disc 0"), QStringLiteral("Disc 1")}));
}

// A label typed in the explorer view's tree (as F2, typing and Enter do)
// while a search is in the middle of its reading is refused: the medium
// keeps its name in the view and in the file, and the window goes on.
TEST(OneGateInTheProgram, ALabelTypedWhileASearchReadsIsRefused)
{
    zz::test::SandboxDir sandbox;
    const QString home = sandbox.file(QStringLiteral("home"));
    zz::test::makeRealProgramHome(home);
    const QString catalogue = sandbox.file(QStringLiteral("big.cd"));
    zz::test::makeSearchCatalogue(catalogue, 2, 30000);
    RealProgram program(home, Start{{catalogue}, false});
    ASSERT_TRUE(program.up());
    ASSERT_TRUE(program.ask("idle", "idle"));
    const QByteArray before = bytesOf(catalogue);
    program.step("open mnuCdSearch");
    ASSERT_TRUE(program.ask("slowread", "slow"));
    ASSERT_TRUE(program.ask("pause", "armed"));
    ASSERT_TRUE(program.ask("search photo", "searching"));
    ASSERT_TRUE(program.ask("paused", "paused"));
    ASSERT_TRUE(program.ask("activate frmBrowse2", "activated"));
    ASSERT_TRUE(program.ask("click 0 1", "clicked"));
    ASSERT_TRUE(program.ask("rename Renamed", "renamed"));
    ASSERT_TRUE(searchRunsAlone(program));
    EXPECT_TRUE(program.said("children").startsWith("children Disc 1:"));
    program.step("go");
    ASSERT_TRUE(program.ask("idle", "idle"));
    EXPECT_TRUE(program.said("children").startsWith("children Disc 1:"));
    EXPECT_EQ(bytesOf(catalogue), before);
    program.step("exit");
    EXPECT_TRUE(program.endedInOrder());
    EXPECT_EQ(mediaOf(catalogue), QStringList({QStringLiteral("Disc 0"), QStringLiteral("Disc 1")}));
}

// The main window's close button pressed while a command shows its modal
// dialog (the Export dialog, Preview Options), on an X display: the close
// is held, said so, and done once the command has ended with its dialog.
TEST(OneGateInTheProgram, TheCloseButtonUnderACommandsDialogIsHeldThenDone)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
    zz::test::XServer x;
    ASSERT_FALSE(x.display().isEmpty()) << "no X server could be started";
    zz::test::SandboxDir sandbox;
    const QString home = sandbox.file(QStringLiteral("home"));
    zz::test::makeRealProgramHome(home);
    const QString catalogue = sandbox.file(QStringLiteral("small.cd"));
    zz::test::makeSearchCatalogue(catalogue, 2, 10);
    for (const char *command : {"mnuFileExport", "mnuFilePreview"}) {
        SCOPED_TRACE(command);
        RealProgram program(home, Start{{catalogue}, false, x.display()});
        ASSERT_TRUE(program.up());
        ASSERT_TRUE(program.ask("idle", "idle"));
        ASSERT_TRUE(program.dialogOpen(command));
        ASSERT_TRUE(program.ask("closebutton", "held"));
        const QByteArray state = program.said("state");
        EXPECT_TRUE(state.contains("dialog \"") && state.contains("a command under way")) << state.toStdString();
        ASSERT_TRUE(program.ask("press Cancel", "pressed"));
        EXPECT_TRUE(program.endedInOrder());
        if (HasFailure())
            return;
    }
}
