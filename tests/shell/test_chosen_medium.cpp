// The real program, used as a user uses it: of two media of one name, the
// one chosen is the one a command acts on after the view is built again
// (the window's own compaction gives every record a new id).

#include "store/CatalogFile.h"
#include "store/FileLocks.h"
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
#include "SearchCatalogue.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

namespace {

// The media the catalogue holds, in its order: "name notes" each.
QStringList mediaNotes(const QString &path)
{
    zz::CatalogPath = path;
    QStringList notes;
    {
        classData d;
        for (classCd &cd = d.GetCdFirst(); !cd.isEof(); d.GetCdNext()) {
            const CdTransfer t = basClasses::recCdGet(d, cd.GetCdId());
            notes << t.Name + QLatin1Char(' ') + t.Notes;
        }
    }
    zz::store::CatalogFile::flushAll();
    zz::CatalogPath.clear();
    return notes;
}

// CD > Delete, Yes: what the question asked (in `asked`), told removed, the
// window idle again.
void deleteWithYes(RealProgram &program, QByteArray *asked = nullptr)
{
    program.step("open mnuCdDelete");
    ASSERT_TRUE(program.ask("modal", "modal"));
    if (asked)
        *asked = program.said("state");
    ASSERT_TRUE(program.ask("press Yes", "pressed"));
    const QString said = program.boxPast("Remove Cd");
    EXPECT_TRUE(said.contains(QLatin1String("CD removed"))) << said.toStdString();
    program.step("enter");
    ASSERT_TRUE(program.ask("idle", "idle"));
}

} // namespace

// The second "Disc" chosen in the tree, File > Compact Data, Yes: CD >
// Delete then removes the second, F2 renames the second, and CD >
// Properties shows the second and writes its notes there, locks working
// and failing.
TEST(ChosenMediumInTheProgram, AfterACompactionTheCommandsActOnTheMediumChosenNotTheFirstOfItsName)
{
    zz::test::SandboxDir sandbox;
    const QString home = sandbox.file(QStringLiteral("home"));
    zz::test::makeRealProgramHome(home);
    enum class Command { Delete, Rename, Properties };
    const struct
    {
        Command command;
        const char *what;
        const char *leaves;
    } commands[] = {
        {Command::Delete, "CD > Delete", "Disc first"},
        {Command::Rename, "F2", "Disc first,Chosen second"},
        {Command::Properties, "CD > Properties", "Disc first,Disc edited"},
    };
    int n = 0;
    for (const bool locksFail : {false, true}) {
        for (const auto &c : commands) {
            SCOPED_TRACE(std::string(locksFail ? "locks fail, " : "locks work, ") + c.what);
            const QString catalogue = sandbox.file(QStringLiteral("c%1.cd").arg(++n));
            makeDiscs(catalogue, {QStringLiteral("first"), QStringLiteral("second")});
            ASSERT_EQ(mediaNotes(catalogue).join(u',').toStdString(), "Disc first,Disc second");
            RealProgram program(home, Start{{catalogue}, locksFail});
            ASSERT_TRUE(program.ask("up", "up"));
            ASSERT_TRUE(program.ask("idle", "idle"));
            ASSERT_TRUE(program.ask("click 0 1", "clicked"));
            ASSERT_TRUE(program.ask("idle", "idle"));

            ASSERT_NO_FATAL_FAILURE(compactWithYes(program));

            switch (c.command) {
            case Command::Rename:
                ASSERT_TRUE(program.ask("rename Chosen", "renamed"));
                break;
            case Command::Delete:
                ASSERT_NO_FATAL_FAILURE(deleteWithYes(program));
                break;
            case Command::Properties:
                // The dialog opens with the notes field focused.
                program.step("open mnuCdProperties");
                ASSERT_TRUE(program.ask("modal", "modal"));
                ASSERT_TRUE(program.ask("type edited", "typed"));
                ASSERT_TRUE(program.ask("press OK", "pressed"));
                break;
            }
            ASSERT_TRUE(program.ask("idle", "idle"));
            program.step("exit");
            EXPECT_TRUE(program.endedInOrder());
            EXPECT_EQ(mediaNotes(catalogue).join(u',').toStdString(), c.leaves);
            EXPECT_FALSE(QFile::exists(home + QStringLiteral("/prog/Zozivo.err")));
            QFile::remove(home + QStringLiteral("/prog/Zozivo.err"));
            if (HasFailure())
                return;
        }
    }
}

// Three media "Disc"; the second chosen in the standard view, then the
// explorer shown and the file compacted there, then the standard view
// shown again: its fill on showing keeps the second, and CD > Delete
// removes that one, not the first of its name.
TEST(ChosenMediumInTheProgram, TheStandardViewShownAgainAfterACompactionKeepsTheMediumChosen)
{
    zz::test::SandboxDir sandbox;
    const QString home = sandbox.file(QStringLiteral("home"));
    zz::test::makeRealProgramHome(home);
    int n = 0;
    for (const bool locksFail : {false, true}) {
        SCOPED_TRACE(locksFail ? "locks fail" : "locks work");
        const QString catalogue = sandbox.file(QStringLiteral("s%1.cd").arg(++n));
        makeDiscs(catalogue, {QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")});
        RealProgram program(home, Start{{catalogue}, locksFail});
        ASSERT_TRUE(program.ask("up", "up"));
        ASSERT_TRUE(program.ask("idle", "idle"));
        program.step("open mnuViewPanels");
        ASSERT_TRUE(program.ask("idle", "idle"));
        ASSERT_TRUE(program.ask("pick 1", "picked"));
        ASSERT_TRUE(program.ask("idle", "idle"));
        program.step("open mnuViewExplorer");
        ASSERT_TRUE(program.ask("idle", "idle"));

        ASSERT_NO_FATAL_FAILURE(compactWithYes(program));
        program.step("open mnuViewPanels");
        ASSERT_TRUE(program.ask("idle", "idle"));

        ASSERT_NO_FATAL_FAILURE(deleteWithYes(program));
        program.step("exit");
        EXPECT_TRUE(program.endedInOrder());
        EXPECT_EQ(mediaNotes(catalogue).join(u',').toStdString(), "Disc first,Disc third");
        EXPECT_FALSE(QFile::exists(home + QStringLiteral("/prog/Zozivo.err")));
        QFile::remove(home + QStringLiteral("/prog/Zozivo.err"));
        if (HasFailure())
            return;
    }
}

// Three media "Disc"; the second chosen in the explorer, the first removed
// in the standard view (its first row, chosen as it fills), then File >
// Compact there; the explorer shown again, CD > Delete asks about the
// second (the first of the two of its name now) and removes it, never the
// third, though the tree it had held the first still.
TEST(ChosenMediumInTheProgram, AViewKeepsItsMediumThroughACompactionAfterTheOtherViewRemovedOne)
{
    zz::test::SandboxDir sandbox;
    const QString home = sandbox.file(QStringLiteral("home"));
    zz::test::makeRealProgramHome(home);
    const QString catalogue = sandbox.file(QStringLiteral("r.cd"));
    makeDiscs(catalogue, {QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")});
    RealProgram program(home, Start{{catalogue}, false});
    ASSERT_TRUE(program.ask("up", "up"));
    ASSERT_TRUE(program.ask("idle", "idle"));
    ASSERT_TRUE(program.ask("click 0 1", "clicked"));
    ASSERT_TRUE(program.ask("idle", "idle"));

    program.step("open mnuViewPanels");
    ASSERT_TRUE(program.ask("idle", "idle"));
    QByteArray asked;
    ASSERT_NO_FATAL_FAILURE(deleteWithYes(program, &asked));
    ASSERT_TRUE(asked.contains("1 of the 3 of this name")) << asked.toStdString();

    ASSERT_NO_FATAL_FAILURE(compactWithYes(program));

    program.step("open mnuViewExplorer");
    ASSERT_TRUE(program.ask("idle", "idle"));
    ASSERT_NO_FATAL_FAILURE(deleteWithYes(program, &asked));
    EXPECT_TRUE(asked.contains("1 of the 2 of this name")) << asked.toStdString();
    program.step("exit");
    EXPECT_TRUE(program.endedInOrder());
    EXPECT_EQ(mediaNotes(catalogue).join(u',').toStdString(), "Disc third");
    EXPECT_FALSE(QFile::exists(home + QStringLiteral("/prog/Zozivo.err")));
}

// The keyboard focus on the standard view's list of media, File > Compact
// Data: once the window is usable again the focus is where it was, not on
// the toolbar's first button.
TEST(ChosenMediumInTheProgram, AfterACompactionTheFocusIsWhereTheUserLeftIt)
{
    zz::test::SandboxDir sandbox;
    const QString home = sandbox.file(QStringLiteral("home"));
    zz::test::makeRealProgramHome(home);
    const QString catalogue = sandbox.file(QStringLiteral("f.cd"));
    makeDiscs(catalogue, {QStringLiteral("first"), QStringLiteral("second")});
    RealProgram program(home, Start{{catalogue}, false});
    ASSERT_TRUE(program.ask("up", "up"));
    ASSERT_TRUE(program.ask("idle", "idle"));
    program.step("open mnuViewPanels");
    ASSERT_TRUE(program.ask("idle", "idle"));
    ASSERT_TRUE(program.ask("pick 1", "picked"));
    ASSERT_TRUE(program.ask("idle", "idle"));
    ASSERT_TRUE(program.ask("focus", "focus ListView1"));

    ASSERT_NO_FATAL_FAILURE(compactWithYes(program));
    EXPECT_TRUE(program.ask("focus", "focus ListView1"));
    program.step("exit");
    EXPECT_TRUE(program.endedInOrder());
}

// A search in the middle of its reading (paused where it lets events in);
// in the explorer the second of three media "Disc" clicked and Delete
// pressed, held at the gate, then the third clicked to look at it: once the
// search ends, the held Delete asks about the second, naming which of the
// name it is, and removes it.
TEST(ChosenMediumInTheProgram, AHeldDeleteRemovesTheMediumGivenNotTheOneClickedSince)
{
    zz::test::SandboxDir sandbox;
    const QString home = sandbox.file(QStringLiteral("home"));
    zz::test::makeRealProgramHome(home);
    const QString catalogue = sandbox.file(QStringLiteral("h.cd"));
    zz::test::makeSearchCatalogue(catalogue, 3, 20000);
    zz::CatalogPath = catalogue;
    {
        const QStringList notes
            = {QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")};
        classData d;
        std::vector<int32_t> ids;
        for (classCd &cd = d.GetCdFirst(); !cd.isEof(); d.GetCdNext())
            ids.push_back(cd.GetCdId());
        ASSERT_EQ(ids.size(), 3u);
        for (size_t i = 0; i < ids.size(); ++i) {
            d.GetCdGoto(ids[i]).SetCdName(QStringLiteral("Disc"), true);
            d.GetCdGoto(ids[i]).SetCdNotes(notes[int(i)], true);
        }
    }
    zz::store::CatalogFile::flushAll();
    zz::CatalogPath.clear();
    ASSERT_EQ(mediaNotes(catalogue).join(u',').toStdString(), "Disc first,Disc second,Disc third");

    RealProgram program(home, Start{{catalogue}, false});
    ASSERT_TRUE(program.up());
    ASSERT_TRUE(program.ask("idle", "idle"));
    program.step("open mnuCdSearch");
    ASSERT_TRUE(program.ask("slowread", "slow"));
    ASSERT_TRUE(program.ask("pause", "armed"));
    ASSERT_TRUE(program.ask("search photo", "searching"));
    ASSERT_TRUE(program.ask("paused", "paused"));
    ASSERT_TRUE(program.ask("activate frmBrowse2", "activated"));
    ASSERT_TRUE(program.ask("click 0 1", "clicked"));
    ASSERT_EQ(program.said("focus"), "focus ListView1");
    // Answered once the key was handled (held at the gate): only then is
    // the third clicked.
    ASSERT_TRUE(program.ask("key tree Delete", "keyed"));
    ASSERT_EQ(program.said("focus"), "focus TreeView1");
    ASSERT_TRUE(program.ask("click 0 2", "clicked"));
    program.step("go");

    ASSERT_TRUE(program.ask("modal", "modal"));
    const QByteArray asked = program.said("state");
    EXPECT_TRUE(asked.contains("Remove Cd [Disc]")) << asked.toStdString();
    EXPECT_TRUE(asked.contains("2 of the 3 of this name")) << asked.toStdString();
    ASSERT_TRUE(program.ask("press Yes", "pressed"));
    const QString said = program.boxPast("Remove Cd");
    EXPECT_TRUE(said.contains(QLatin1String("CD removed"))) << said.toStdString();
    program.step("enter");
    ASSERT_TRUE(program.ask("idle", "idle"));
    program.step("exit");
    EXPECT_TRUE(program.endedInOrder());
    EXPECT_EQ(mediaNotes(catalogue).join(u',').toStdString(), "Disc first,Disc third");
}
