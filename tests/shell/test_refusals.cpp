// The real program, used as a user uses it, meeting what the store refuses
// while another program renames or writes its catalogue: a plain box in the
// refusal's own words, never an error to send, and the program goes on;
// File > Exit then ends it in order and leaves no lock file.

#include "platform/basError.h"
#include "store/FileLocks.h"
#include "store/StoreHost.h"
#include "store/CatalogFile.h"
#include "store/basClasses.h"
#include "store/basDatabase.h"
#include "store/classCd.h"
#include "store/classData.h"
#include "store/classDir.h"
#include "support/TestSupport.h"
#include "RealProgram.h"
#include "RealProgramHome.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

} // namespace

// A scan under way when another program renames the catalogue, where lock
// calls fail: the medium is not added, the user reads why and where the
// catalogue went in a plain box, and the program goes on.
TEST(RefusalsInTheProgram, AScanMeetingAnotherProgramsRenameIsToldPlainlyAndTheProgramGoesOn)
{
    zz::test::SandboxDir sandbox;
    const QString home = sandbox.file(QStringLiteral("home"));
    zz::test::makeRealProgramHome(home);
    const QString tree = makeTree(sandbox.file(QStringLiteral("tree")), 150, 1);
    // Into the same folder, and into another.
    QDir().mkpath(sandbox.file(QStringLiteral("elsewhere")));
    const QString movedTo[] = {sandbox.file(QStringLiteral("moved.cd")),
                               sandbox.file(QStringLiteral("elsewhere/moved.cd"))};
    int n = 0;
    for (const QString &moved : movedTo) {
        SCOPED_TRACE(moved.toStdString());
        const QString catalogue = sandbox.file(QStringLiteral("c%1.cd").arg(++n));
        makeCatalogue(catalogue);
        RealProgram program(home, Start{{catalogue, QStringLiteral("/Scan"), tree}, true});
        ASSERT_TRUE(program.ask("slow", "slow"));
        ASSERT_TRUE(program.ask("press Start", "pressed"));
        ASSERT_TRUE(program.ask("scanning", "scanning"));
        ASSERT_TRUE(QFile::rename(catalogue, moved));
        const QString said = program.box();
        // (The box breaks long lines, a path among them, where it must.)
        EXPECT_TRUE(said.contains(QLatin1String("was renamed or moved to"))) << said.toStdString();
        EXPECT_TRUE(said.contains(QFileInfo(moved).fileName())) << said.toStdString();
        EXPECT_FALSE(said.contains(QLatin1String("An Error Has Occured"))) << said.toStdString();
        EXPECT_FALSE(said.contains(QLatin1String("Error Adding CD"))) << said.toStdString();
        program.step("enter");
        // The window is there to use, and ends as File > Exit ends it.
        ASSERT_TRUE(program.ask("idle", "idle"));
        program.step("exit");
        EXPECT_TRUE(program.endedInOrder());
        EXPECT_FALSE(QFile::exists(zz::store::WriterLock::lockFileFor(catalogue)));
        EXPECT_FALSE(QFile::exists(zz::store::WriterLock::lockFileFor(moved)));
        EXPECT_FALSE(QFile::exists(home + QStringLiteral("/prog/Zozivo.err")));
        QFile::remove(home + QStringLiteral("/prog/Zozivo.err"));
    }
}

// Where lock calls fail, a catalogue renamed while its window holds it:
// CD > Delete, and CD Properties (refused as it reads the medium, before
// anything is typed), are refused plainly and the program goes on.
TEST(RefusalsInTheProgram, CommandsOnACatalogueRenamedUnderTheWindowAreRefusedPlainly)
{
    zz::test::SandboxDir sandbox;
    const QString home = sandbox.file(QStringLiteral("home"));
    zz::test::makeRealProgramHome(home);
    const QString tree = makeTree(sandbox.file(QStringLiteral("tree")), 3, 1);
    const struct
    {
        const char *name;
        const char *command;
        std::function<void(RealProgram &)> confirm;
    } cases[] = {
        {"CD > Delete", "mnuCdDelete",
         [](RealProgram &p) {
             ASSERT_TRUE(p.ask("modal", "modal"));
             ASSERT_TRUE(p.ask("press Yes", "pressed"));
         }},
        {"CD Properties", "mnuCdProperties", [](RealProgram &) {}},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString catalogue = sandbox.file(QStringLiteral("r%1.cd").arg(++n));
        const QString moved = sandbox.file(QStringLiteral("renamed%1.cd").arg(n));
        makeCatalogue(catalogue);
        RealProgram program(home, Start{{catalogue, QStringLiteral("/Scan"), tree}, true});
        ASSERT_TRUE(program.ask("press Start", "pressed"));
        ASSERT_TRUE(program.ask("idle", "idle"));
        ASSERT_TRUE(QFile::rename(catalogue, moved));
        program.step(QByteArray("open ") + c.command);
        c.confirm(program);
        // The question answered may still be closing.
        QString said = program.box();
        for (int i = 0; i < 100 && said.startsWith(QLatin1String("Remove Cd")); ++i)
            said = program.box();
        // (The box breaks long lines, a path among them, where it must.)
        EXPECT_TRUE(said.contains(QLatin1String("was renamed or moved to"))) << said.toStdString();
        EXPECT_TRUE(said.contains(QFileInfo(moved).fileName())) << said.toStdString();
        EXPECT_FALSE(said.contains(QLatin1String("An Error Has Occured"))) << said.toStdString();
        program.step("enter");
        ASSERT_TRUE(program.ask("idle", "idle"));
        program.step("exit");
        EXPECT_TRUE(program.endedInOrder());
        EXPECT_FALSE(QFile::exists(zz::store::WriterLock::lockFileFor(catalogue)));
        EXPECT_FALSE(QFile::exists(zz::store::WriterLock::lockFileFor(moved)));
        EXPECT_FALSE(QFile::exists(home + QStringLiteral("/prog/Zozivo.err")));
        QFile::remove(home + QStringLiteral("/prog/Zozivo.err"));
    }
}

// A compaction without room on the disk for what it writes (past a file
// size the program may not write beyond, as on a full disk), where lock
// calls fail: said plainly, with what to do, never as an error to send;
// the catalogue stays as it was, the program goes on, and File > Exit
// leaves no lock file.
TEST(RefusalsInTheProgram, ACompactionWithoutRoomOnTheDiskIsToldPlainlyAndTheProgramGoesOn)
{
    zz::test::SandboxDir sandbox;
    const QString home = sandbox.file(QStringLiteral("home"));
    zz::test::makeRealProgramHome(home);
    const QString catalogue = sandbox.file(QStringLiteral("k.cd"));
    makeCatalogue(catalogue);
    const QString lockFile = zz::store::WriterLock::lockFileFor(catalogue);
    {
        // A medium that stays, and one deleted: what compaction takes out.
        zz::CatalogPath = catalogue;
        const auto addMedium = [](const QString &name, int files) {
            classData d;
            CdTransfer cd;
            cd.Name = name;
            cd.MediaType = 5;
            cd.NumOfSubdirs = 1;
            const int32_t id = basClasses::recCdAppend(d, cd);
            DirTransfer root;
            root.Path = QStringLiteral("\\");
            basClasses::recDirAppend(d, root);
            classDir &dir = d.GetCdGoto(0).GetDirGoto(0);
            dir.GetFileAppendStart();
            for (int i = 0; i < files; ++i) {
                FileTransfer f;
                f.Name = QStringLiteral("file %1.txt").arg(i);
                f.Size = 100;
                basClasses::recFileAppend(d, f);
            }
            dir.GetFileAppendFinish();
            d.GetCdCommit(id);
            return id;
        };
        addMedium(QStringLiteral("Kept"), 300);
        ASSERT_TRUE(basDatabase::cmdDelCd(addMedium(QStringLiteral("Gone"), 2000)));
        zz::store::CatalogFile::flushAll();
        zz::CatalogPath.clear();
    }
    const QByteArray before = [&] {
        QFile f(catalogue);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ASSERT_GT(before.size(), 100000);
    // Less than the compacted copy needs.
    RealProgram program(home, Start{.arguments = {catalogue}, .locksFail = true, .fileSizeLimit = rlim_t(4096)});
    ASSERT_TRUE(program.ask("up", "up"));
    program.step("open mnuFileCompact");
    ASSERT_TRUE(program.ask("modal", "modal"));
    ASSERT_TRUE(program.ask("press Yes", "pressed"));
    QString said = program.box();
    for (int i = 0; i < 100 && said.startsWith(QLatin1String("Compact Data Files")); ++i)
        said = program.box();
    // The program's file-size limit is told as such, never as a full disk.
    EXPECT_TRUE(said.contains(QLatin1String("size limit for files"))) << said.toStdString();
    EXPECT_FALSE(said.contains(QLatin1String("The disk is full"))) << said.toStdString();
    EXPECT_FALSE(said.contains(QLatin1String("An Error Has Occured"))) << said.toStdString();
    EXPECT_FALSE(said.contains(QLatin1String("Zozivo Support"))) << said.toStdString();
    program.step("enter");
    ASSERT_TRUE(program.ask("idle", "idle"));
    program.step("exit");
    EXPECT_TRUE(program.endedInOrder());
    EXPECT_EQ(QFileInfo(catalogue).size(), before.size());
    EXPECT_FALSE(QFile::exists(sandbox.file(QStringLiteral("k.bak"))));
    EXPECT_FALSE(QFile::exists(lockFile));
    EXPECT_FALSE(QFile::exists(home + QStringLiteral("/prog/Zozivo.err")));
    // Nothing of the program's work files is left beside it.
    EXPECT_EQ(QDir(sandbox.path()).entryList({QStringLiteral("*~*")}, QDir::Files | QDir::Hidden), QStringList());
}
