// The explorer view's drag and drop in the real program, by the mouse on an
// X display with a window manager, as a user's hand does it: a drag begun in
// another window of the program (a second process on the same catalogue)
// and dropped on this window's category moves nothing, and after a
// compaction the medium dragged onto a category is the one moved.

#include "store/CatalogFile.h"
#include "store/StoreHost.h"
#include "store/basClasses.h"
#include "store/basDatabase.h"
#include "store/classCd.h"
#include "store/classData.h"
#include "store/classDir.h"
#include "support/TestSupport.h"
#include "RealProgram.h"
#include "SameNamedDiscs.h"
#include "RealProgramHome.h"
#include "XServer.h"

#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Each medium's notes and where it is, in the catalogue's order: "first at
// the top", "second in Shelf".
std::string placesOf(const QString &path)
{
    zz::CatalogPath = path;
    QStringList places;
    {
        classData d;
        for (classCd &cd = d.GetCdFirst(); !cd.isEof(); d.GetCdNext()) {
            const CdTransfer t = basClasses::recCdGet(d, cd.GetCdId());
            places << t.Notes
                    + (t.Category == 0 ? QStringLiteral(" at the top")
                                       : QStringLiteral(" in ") + basClasses::recCatGet(d, t.Category).Name);
        }
    }
    zz::store::CatalogFile::flushAll();
    zz::CatalogPath.clear();
    return places.join(QLatin1String(", ")).toStdString();
}

// The tree's rows under the catalogue, by name: the media in their order,
// then the category.
constexpr const char *kSecond = "0 1";
constexpr const char *kThird = "0 2";
constexpr const char *kShelf = "0 3";

// What a drag by the mouse needs: an X server of the test's own, xdotool
// for its input, and openbox where it is installed.
struct Desktop
{
    zz::test::XServer x;
    std::unique_ptr<zz::test::WindowManager> wm;
    Desktop()
    {
        if (!x.display().isEmpty() && !QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
            wm = std::make_unique<zz::test::WindowManager>(x.display());
    }
};

bool dragMissing()
{
    return QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
}

} // namespace

// Two windows of the program side by side. In the one on the right the
// third "Disc" is clicked; in the one on the left the second is dragged by
// the mouse onto the right one's "Shelf" and let go there: the drag reaches
// that window, which takes none of it, and every medium stays where it was,
// in both windows and in the files, with no box and no error. The left one
// on a copy of the catalogue, both open for changes; and both on one
// catalogue, the left one opened first (the second window on a file opens
// it for viewing, and a viewing window starts no drag).
TEST(DragInTheProgram, ADragFromAnotherWindowOfTheProgramMovesNothing)
{
    if (dragMissing())
        GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/setup installs them)";
    Desktop desktop;
    ASSERT_FALSE(desktop.x.display().isEmpty()) << "no X server could be started";
    ASSERT_TRUE(!desktop.wm || desktop.wm->running()) << "openbox did not start";
    zz::test::SandboxDir sandbox;
    const QString home = sandbox.file(QStringLiteral("home"));
    zz::test::makeRealProgramHome(home);
    const std::string atTheTop = "first at the top, second at the top, third at the top";
    int n = 0;
    for (const bool oneFile : {false, true}) {
        SCOPED_TRACE(oneFile ? "one catalogue" : "the other window on a copy");
        const QString catalogue = sandbox.file(QStringLiteral("t%1.cd").arg(++n));
        const QString sourceFile = oneFile ? catalogue : sandbox.file(QStringLiteral("s%1.cd").arg(n));
        makeDiscs(catalogue, {QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")},
                  QStringLiteral("Shelf"));
        if (!oneFile) {
            ASSERT_TRUE(QFile::copy(catalogue, sourceFile));
        }
        ASSERT_EQ(placesOf(catalogue), atTheTop);

        std::unique_ptr<RealProgram> source, target;
        const auto start = [&](std::unique_ptr<RealProgram> &program, const QString &file) {
            program = std::make_unique<RealProgram>(home, Start{{file}, false, desktop.x.display()});
            ASSERT_TRUE(program->up());
        };
        if (oneFile) {
            ASSERT_NO_FATAL_FAILURE(start(source, sourceFile));
            ASSERT_TRUE(source->ask("idle", "idle"));
            // Its box comes once its window is up, over it: the window is
            // still seen to have shown first when asked after the box.
            target = std::make_unique<RealProgram>(home, Start{{catalogue}, false, desktop.x.display()});
            const QString said = target->box();
            EXPECT_TRUE(said.contains(QLatin1String("opens here for viewing"))) << said.toStdString();
            ASSERT_TRUE(target->up());
            target->step("enter");
        } else {
            ASSERT_NO_FATAL_FAILURE(start(target, catalogue));
            ASSERT_NO_FATAL_FAILURE(start(source, sourceFile));
        }
        ASSERT_TRUE(target->ask("idle", "idle"));
        ASSERT_TRUE(source->ask("idle", "idle"));
        ASSERT_TRUE(target->ask("place 520 30 480 600", "placed"));
        ASSERT_TRUE(source->ask("place 10 30 480 600", "placed"));
        ASSERT_TRUE(target->ask(QByteArray("mouse ") + kThird, "clicked"));
        ASSERT_TRUE(target->ask("idle", "idle"));

        const QByteArray shelf = target->said(QByteArray("where ") + kShelf);
        ASSERT_TRUE(shelf.startsWith("at ")) << shelf.toStdString();
        ASSERT_TRUE(source->ask(QByteArray("drag ") + kSecond + " to " + shelf.mid(3), "over"));
        ASSERT_TRUE(target->ask("dragover", "over"));
        ASSERT_TRUE(source->ask("drop", "dropped"));
        ASSERT_TRUE(target->ask("dragdone", "done"));
        ASSERT_TRUE(target->ask("idle", "idle"));
        ASSERT_TRUE(source->ask("idle", "idle"));
        EXPECT_EQ(target->said("media"), "media Disc,Disc,Disc,Shelf");
        EXPECT_EQ(source->said("media"), "media Disc,Disc,Disc,Shelf");

        source->step("exit");
        EXPECT_TRUE(source->endedInOrder());
        target->step("exit");
        EXPECT_TRUE(target->endedInOrder());
        EXPECT_EQ(placesOf(catalogue), atTheTop);
        EXPECT_EQ(placesOf(sourceFile), atTheTop);
        EXPECT_FALSE(QFile::exists(home + QStringLiteral("/prog/Zozivo.err")));
        QFile::remove(home + QStringLiteral("/prog/Zozivo.err"));
        if (HasFailure())
            return;
    }
}

// One window: the third "Disc" clicked, File > Compact Data (every record
// takes a new id, every node of the tree is made anew), then the second
// dragged by the mouse onto "Shelf": the second is moved there, the others
// stay at the top, locks working and failing.
TEST(DragInTheProgram, AfterACompactionTheMediumDraggedOntoACategoryIsTheOneMoved)
{
    if (dragMissing())
        GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/setup installs them)";
    Desktop desktop;
    ASSERT_FALSE(desktop.x.display().isEmpty()) << "no X server could be started";
    ASSERT_TRUE(!desktop.wm || desktop.wm->running()) << "openbox did not start";
    zz::test::SandboxDir sandbox;
    const QString home = sandbox.file(QStringLiteral("home"));
    zz::test::makeRealProgramHome(home);
    int n = 0;
    for (const bool locksFail : {false, true}) {
        SCOPED_TRACE(locksFail ? "locks fail" : "locks work");
        const QString catalogue = sandbox.file(QStringLiteral("c%1.cd").arg(++n));
        makeDiscs(catalogue, {QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")},
                  QStringLiteral("Shelf"));
        RealProgram program(home, Start{{catalogue}, locksFail, desktop.x.display()});
        ASSERT_TRUE(program.up());
        ASSERT_TRUE(program.ask("idle", "idle"));
        ASSERT_TRUE(program.ask("place 40 30 640 600", "placed"));
        ASSERT_TRUE(program.ask(QByteArray("click ") + kThird, "clicked"));
        ASSERT_TRUE(program.ask("idle", "idle"));

        compactWithYes(program);

        const QByteArray shelf = program.said(QByteArray("where ") + kShelf);
        ASSERT_TRUE(shelf.startsWith("at ")) << shelf.toStdString();
        ASSERT_TRUE(program.ask(QByteArray("drag ") + kSecond + " to " + shelf.mid(3), "over"));
        ASSERT_TRUE(program.ask("drop", "dropped"));
        ASSERT_TRUE(program.ask("idle", "idle"));
        EXPECT_EQ(program.said("media"), "media Disc,Disc,Shelf");
        program.step("exit");
        EXPECT_TRUE(program.endedInOrder());
        EXPECT_EQ(placesOf(catalogue), "first at the top, second in Shelf, third at the top");
        EXPECT_FALSE(QFile::exists(home + QStringLiteral("/prog/Zozivo.err")));
        QFile::remove(home + QStringLiteral("/prog/Zozivo.err"));
        if (HasFailure())
            return;
    }
}
