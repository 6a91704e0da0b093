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
#include "RealProgramHome.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

namespace {

// Two media "Disc" told apart by their notes, after a medium removed (a gap
// the compaction closes, so that the second takes another id).
void makeTwoDiscs(const QString &path)
{
    makeCatalogue(path);
    zz::CatalogPath = path;
    const auto add = [](const QString &name, const QString &notes) {
        classData d;
        CdTransfer cd;
        cd.Name = name;
        cd.Notes = notes;
        cd.MediaType = 5;
        cd.NumOfSubdirs = 1;
        const int32_t id = basClasses::recCdAppend(d, cd);
        DirTransfer root;
        root.Path = QStringLiteral("\\");
        basClasses::recDirAppend(d, root);
        classDir &dir = d.GetCdGoto(0).GetDirGoto(0);
        dir.GetFileAppendStart();
        FileTransfer f;
        f.Name = QStringLiteral("a.txt");
        f.Size = 100;
        basClasses::recFileAppend(d, f);
        dir.GetFileAppendFinish();
        d.GetCdCommit(id);
        return id;
    };
    EXPECT_TRUE(basDatabase::cmdDelCd(add(QStringLiteral("Gone"), QString())));
    add(QStringLiteral("Disc"), QStringLiteral("first"));
    add(QStringLiteral("Disc"), QStringLiteral("second"));
    zz::store::CatalogFile::flushAll();
    zz::CatalogPath.clear();
}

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

// The next message box's text, past a question still closing.
QString nextBox(RealProgram &program, const char *question)
{
    QString said = program.box();
    for (int i = 0; i < 100 && said.startsWith(QLatin1String(question)); ++i)
        said = program.box();
    return said;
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
            makeTwoDiscs(catalogue);
            ASSERT_EQ(mediaNotes(catalogue).join(u',').toStdString(), "Disc first,Disc second");
            RealProgram program(home, Start{{catalogue}, locksFail});
            ASSERT_TRUE(program.ask("up", "up"));
            ASSERT_TRUE(program.ask("idle", "idle"));
            ASSERT_TRUE(program.ask("click 0 1", "clicked"));
            ASSERT_TRUE(program.ask("idle", "idle"));

            program.step("open mnuFileCompact");
            ASSERT_TRUE(program.ask("modal", "modal"));
            ASSERT_TRUE(program.ask("press Yes", "pressed"));
            QString said = nextBox(program, "Compact Data Files");
            EXPECT_TRUE(said.contains(QLatin1String("Data Compaction Successful"))) << said.toStdString();
            program.step("enter");
            ASSERT_TRUE(program.ask("idle", "idle"));

            switch (c.command) {
            case Command::Rename:
                ASSERT_TRUE(program.ask("rename Chosen", "renamed"));
                break;
            case Command::Delete:
                program.step("open mnuCdDelete");
                ASSERT_TRUE(program.ask("modal", "modal"));
                ASSERT_TRUE(program.ask("press Yes", "pressed"));
                said = nextBox(program, "Remove Cd");
                EXPECT_TRUE(said.contains(QLatin1String("CD removed"))) << said.toStdString();
                program.step("enter");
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
