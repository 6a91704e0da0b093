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
#include <QtCore/QRegularExpression>
#include <QtCore/QSettings>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {
// The system's words for an errno value.
QString systemWords(int e);
// Whether the box says `words`, wherever it broke its lines.
bool boxSays(const QString &said, const QString &words);
QByteArray bytesOf(const QString &path);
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
        // The walk waits for "go", so the rename certainly comes during it.
        ASSERT_TRUE(program.ask("hold", "held"));
        ASSERT_TRUE(program.ask("press Start", "pressed"));
        ASSERT_TRUE(program.ask("scanning", "scanning"));
        ASSERT_TRUE(QFile::rename(catalogue, moved));
        program.step("go");
        const QString said = program.box();
        // (The box breaks long lines, a path among them, where it must.)
        EXPECT_TRUE(boxSays(said, QStringLiteral("; it is now "))) << said.toStdString();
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
// CD > Delete, and CD Properties (read as ever from the file the window has
// open, refused at its OK), are refused plainly and the program goes on.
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
        std::function<void(RealProgram &)> after;
    } cases[] = {
        {"CD > Delete", "mnuCdDelete",
         [](RealProgram &p) {
             ASSERT_TRUE(p.ask("modal", "modal"));
             ASSERT_TRUE(p.ask("press Yes", "pressed"));
         },
         [](RealProgram &) {}},
        {"CD Properties", "mnuCdProperties",
         [](RealProgram &p) {
             ASSERT_TRUE(p.ask("modal", "modal"));
             ASSERT_TRUE(p.ask("type Renamed", "typed"));
             ASSERT_TRUE(p.ask("press OK", "pressed"));
         },
         // The refused write leaves the dialog open with what was typed.
         [](RealProgram &p) { ASSERT_TRUE(p.ask("press Cancel", "pressed")); }},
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
        EXPECT_TRUE(boxSays(said, QStringLiteral("; it is now "))) << said.toStdString();
        EXPECT_TRUE(said.contains(QFileInfo(moved).fileName())) << said.toStdString();
        EXPECT_FALSE(said.contains(QLatin1String("An Error Has Occured"))) << said.toStdString();
        program.step("enter");
        c.after(program);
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
// size the program may not write beyond, or a disk with no room left), lock
// calls working or failing: said plainly in one box, naming the catalogue
// whose compacted copy did not fit (never the work file, whose name the user
// never chose), with what to do, never as an error to send; the catalogue
// stays as it was, the program goes on, and File > Exit leaves no lock file.
TEST(RefusalsInTheProgram, ACompactionWithoutRoomOnTheDiskIsToldPlainlyAndTheProgramGoesOn)
{
    zz::test::SandboxDir sandbox;
    const QString home = sandbox.file(QStringLiteral("home"));
    zz::test::makeRealProgramHome(home);
    const struct
    {
        const char *what;
        bool sizeLimit; // else the disk has no room left from the question on
        bool locksFail;
        const char *room;
    } cases[] = {
        {"past the size limit for files, lock calls fail", true, true, "size limit for files"},
        {"a full disk, locks work", false, false, "The disk is full"},
        {"a full disk, lock calls fail", false, true, "The disk is full"},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString disk = sandbox.file(QStringLiteral("disk%1").arg(++n));
        QDir().mkpath(disk);
        const QString catalogue = disk + QStringLiteral("/k.cd");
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
        ASSERT_GT(QFileInfo(catalogue).size(), 100000);
        const QString full = sandbox.file(QStringLiteral("full%1").arg(n));
        Start start{.arguments = {catalogue}, .locksFail = c.locksFail};
        if (c.sizeLimit) {
            // Less than the compacted copy needs.
            start.fileSizeLimit = rlim_t(4096);
        } else {
            start.fileFaults = {QStringLiteral("ZZ_FAULT_FOLDER=") + disk,
                                QStringLiteral("ZZ_FAULT_ERRNO=%1").arg(ENOSPC),
                                QStringLiteral("ZZ_FAULT_KIND=full"), QStringLiteral("ZZ_FAULT_WHEN=") + full};
        }
        RealProgram program(home, start);
        ASSERT_TRUE(program.ask("up", "up"));
        // As the window's opening left it (the date it was opened written).
        ASSERT_TRUE(program.ask("idle", "idle"));
        const QByteArray before = bytesOf(catalogue);
        program.step("open mnuFileCompact");
        ASSERT_TRUE(program.ask("modal", "modal"));
        {
            QFile mark(full);
            ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
        }
        ASSERT_TRUE(program.ask("press Yes", "pressed"));
        QString said = program.box();
        for (int i = 0; i < 100 && said.startsWith(QLatin1String("Compact Data Files")); ++i)
            said = program.box();
        EXPECT_TRUE(boxSays(said, QStringLiteral("The compacted copy of ") + catalogue)) << said.toStdString();
        EXPECT_FALSE(said.contains(QLatin1String("~Temp_cd"))) << said.toStdString();
        // A size limit is told as such, never as a full disk.
        EXPECT_TRUE(boxSays(said, QLatin1String(c.room))) << said.toStdString();
        EXPECT_EQ(boxSays(said, QStringLiteral("The disk is full")), !c.sizeLimit) << said.toStdString();
        EXPECT_FALSE(said.contains(QLatin1String("An Error Has Occured"))) << said.toStdString();
        EXPECT_FALSE(said.contains(QLatin1String("Zozivo Support"))) << said.toStdString();
        program.step("enter");
        // One box: a second one with other words would keep the window from
        // its idle state.
        ASSERT_TRUE(program.ask("idle", "idle"));
        QFile::remove(full);
        program.step("exit");
        EXPECT_TRUE(program.endedInOrder());
        EXPECT_EQ(bytesOf(catalogue), before);
        EXPECT_FALSE(QFile::exists(disk + QStringLiteral("/k.bak")));
        EXPECT_FALSE(QFile::exists(lockFile));
        EXPECT_FALSE(QFile::exists(home + QStringLiteral("/prog/Zozivo.err")));
        // Nothing of the program's work files is left beside it.
        EXPECT_EQ(QDir(disk).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("k.cd")});
        QFile::remove(home + QStringLiteral("/prog/Zozivo.err"));
    }
}

namespace {
// A catalogue of `count` media, each a root folder of a few files, without
// categories; a medium added and deleted last leaves its bytes at the end,
// which a cut may take away leaving the rest whole.
void makeCatalogueOfMedia(const QString &path, int count, const QString &name = QStringLiteral("Medium"))
{
    makeCatalogue(path);
    zz::CatalogPath = path;
    const auto addMedium = [](const QString &name) {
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
        for (int i = 0; i < 3; ++i) {
            FileTransfer f;
            f.Name = QStringLiteral("file %1.txt").arg(i);
            f.Size = 100;
            basClasses::recFileAppend(d, f);
        }
        dir.GetFileAppendFinish();
        d.GetCdCommit(id);
        return id;
    };
    for (int i = 1; i <= count; ++i)
        addMedium(QStringLiteral("%1 %2").arg(name).arg(i));
    EXPECT_TRUE(basDatabase::cmdDelCd(addMedium(QStringLiteral("Gone"))));
    zz::store::CatalogFile::flushAll();
    zz::CatalogPath.clear();
}

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Another program puts a different catalogue under the name as a
// compaction is about to start (its question open) or while it reads the
// one the window holds, locks working and failing: one box, the refusal's
// (nothing compacted, the catalogue as that program left it), never one
// that says the catalogue left its name, and the window shows what the
// name now leads to: its media are there, and a compaction asked again
// (right after, with the first box closed inside the first command) is
// refused in its own box, nothing written. File > Exit then leaves no lock
// file.
TEST(RefusalsInTheProgram, ACatalogueReplacedAsACompactionStartsOrReadsIsOneBoxAndTheWindowShowsTheFileNowThere)
{
    zz::test::SandboxDir sandbox;
    const QString home = sandbox.file(QStringLiteral("home"));
    zz::test::makeRealProgramHome(home);
    int n = 0;
    for (const bool duringTheCopy : {false, true}) {
        for (const bool locksFail : {false, true}) {
            SCOPED_TRACE(std::string(duringTheCopy ? "during the copy, " : "before the reading, ")
                         + (locksFail ? "lock calls fail" : "locks work"));
            const QString catalogue = sandbox.file(QStringLiteral("c%1.cd").arg(++n));
            const QString other = sandbox.file(QStringLiteral("other c%1.cd").arg(n));
            // Large enough to be read page by page.
            makeCatalogueOfMedia(catalogue, 40);
            makeCatalogueOfMedia(other, 50);
            RealProgram program(home, Start{{catalogue}, locksFail});
            ASSERT_TRUE(program.ask("up", "up"));
            ASSERT_TRUE(program.ask("idle", "idle"));
            ASSERT_TRUE(program.dialogOpen("mnuFileCompact"));
            const auto replace = [&] {
                return ::rename(QFile::encodeName(other).constData(), QFile::encodeName(catalogue).constData());
            };
            QByteArray put;
            if (duringTheCopy) {
                ASSERT_TRUE(program.ask("holdpage", "armed"));
                ASSERT_TRUE(program.ask("press Yes", "pressed"));
                ASSERT_TRUE(program.ask("readheld", "read held"));
                ASSERT_EQ(replace(), 0);
                put = bytesOf(catalogue);
                program.step("go");
            } else {
                ASSERT_EQ(replace(), 0);
                put = bytesOf(catalogue);
                ASSERT_TRUE(program.ask("press Yes", "pressed"));
            }
            const QString said = program.boxPast("Compact Data Files");
            EXPECT_TRUE(boxSays(said, QStringLiteral("was written over, made shorter, renamed, moved or deleted by "
                                                     "another program while this window had it open, so this was "
                                                     "not done")))
                << said.toStdString();
            EXPECT_FALSE(boxSays(said, QStringLiteral("; it is now"))) << said.toStdString();
            EXPECT_FALSE(said.contains(QLatin1String("An Error Has Occured"))) << said.toStdString();
            program.step("enter");
            // One box: a second would keep the window from its idle state.
            ASSERT_TRUE(program.ask("idle", "idle"));
            EXPECT_EQ(bytesOf(catalogue), put);
            // The last medium is the other program's catalogue's alone.
            ASSERT_TRUE(program.ask("click 0 49", "clicked"));
            ASSERT_TRUE(program.ask("idle", "idle"));
            // Nothing more is written to it from this window, as the box
            // said: a compaction asked again is refused in the same words.
            ASSERT_TRUE(program.dialogOpen("mnuFileCompact"));
            ASSERT_TRUE(program.ask("press Yes", "pressed"));
            const QString done = program.boxPast("Compact Data Files");
            EXPECT_TRUE(boxSays(done, QStringLiteral("so this was not done, and nothing more is written to it from "
                                                     "this window")))
                << done.toStdString();
            program.step("enter");
            ASSERT_TRUE(program.ask("idle", "idle"));
            EXPECT_EQ(bytesOf(catalogue), put);
            program.step("exit");
            EXPECT_TRUE(program.endedInOrder());
            EXPECT_FALSE(QFile::exists(zz::store::WriterLock::lockFileFor(catalogue)));
            EXPECT_FALSE(QFile::exists(home + QStringLiteral("/prog/Zozivo.err")));
            QFile::remove(home + QStringLiteral("/prog/Zozivo.err"));
            if (HasFailure())
                return;
        }
    }
}

// File > Export onto a disk with no room left, past the size limit for
// files or over a quota: one plain box in the refusal's own words, naming
// the file chosen and the room missing as what it is, never an error to
// send; nothing is left under the name, the dialog stays for another try,
// and the program goes on.
TEST(RefusalsInTheProgram, AnExportTheDiskRefusesIsOnePlainBoxInItsOwnWords)
{
    zz::test::SandboxDir sandbox;
    const QString home = sandbox.file(QStringLiteral("home"));
    zz::test::makeRealProgramHome(home);
    const QString catalogue = sandbox.file(QStringLiteral("x.cd"));
    makeCatalogueOfMedia(catalogue, 40);
    const struct
    {
        const char *what;
        int error; // 0: a size limit for files
        const char *says;
    } cases[] = {
        {"a full disk", ENOSPC, "The disk is full"},
        {"a quota", EDQUOT, "Your disk quota is used up"},
        {"a size limit", 0, "larger than the size limit for files"},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString disk = sandbox.file(QStringLiteral("disk%1").arg(++n));
        QDir().mkpath(disk);
        Start start{.arguments = {catalogue}};
        if (c.error == 0) {
            start.fileSizeLimit = rlim_t(4096);
        } else {
            start.fileFaults = {QStringLiteral("ZZ_FAULT_FOLDER=") + disk,
                                QStringLiteral("ZZ_FAULT_ERRNO=%1").arg(c.error),
                                QStringLiteral("ZZ_FAULT_KIND=full")};
        }
        // The dialog offers the file the last export wrote to.
        const QString target = disk + QStringLiteral("/t1-x.csv");
        {
            QSettings conf(home + QStringLiteral("/.config/Zozivo/Zozivo.conf"), QSettings::IniFormat);
            conf.setValue(QStringLiteral("Defaults/export_last"), target);
            conf.setValue(QStringLiteral("Defaults/export_type"), QStringLiteral("0"));
        }
        RealProgram program(home, start);
        ASSERT_TRUE(program.ask("up", "up"));
        ASSERT_TRUE(program.ask("idle", "idle"));
        ASSERT_TRUE(program.dialogOpen("mnuFileExport"));
        ASSERT_TRUE(program.ask("press Export", "pressed"));
        const QString said = program.box();
        // The file chosen, never the work file beside it.
        EXPECT_TRUE(boxSays(said, target + QStringLiteral(" could not be written"))) << said.toStdString();
        EXPECT_TRUE(boxSays(said, QLatin1String(c.says))) << said.toStdString();
        EXPECT_TRUE(boxSays(said, systemWords(c.error ? c.error : EFBIG))) << said.toStdString();
        EXPECT_FALSE(said.contains(QLatin1String("Export Failed"))) << said.toStdString();
        EXPECT_FALSE(said.contains(QLatin1String("Zozivo Support"))) << said.toStdString();
        program.step("enter");
        // The dialog is there for another file or disk.
        ASSERT_TRUE(program.ask("press Cancel", "pressed"));
        ASSERT_TRUE(program.ask("idle", "idle"));
        program.step("exit");
        EXPECT_TRUE(program.endedInOrder());
        EXPECT_EQ(QDir(disk).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList());
        EXPECT_FALSE(QFile::exists(home + QStringLiteral("/prog/Zozivo.err")));
        QFile::remove(home + QStringLiteral("/prog/Zozivo.err"));
        if (HasFailure())
            return;
    }
}

// File > Compact on a catalogue whose disk turned read-only or fails
// (every write there failing with that error, asking whether the file may
// be written too): said in a plain box in the disk's own words naming the
// catalogue, never offered to be made read-write (no mode change helps)
// and never an error to send; the catalogue stays as it was and the
// program goes on. Locks working and failing.
TEST(RefusalsInTheProgram, ACompactionOnADiskThatFailsIsToldInTheDisksOwnWords)
{
    zz::test::SandboxDir sandbox;
    const QString home = sandbox.file(QStringLiteral("home"));
    zz::test::makeRealProgramHome(home);
    const struct
    {
        int error;
        bool locksFail;
    } cases[] = {{EIO, false}, {EIO, true}, {EROFS, false}, {EBADMSG, true}};
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(std::strerror(c.error))
                     + (c.locksFail ? ", lock calls fail" : ", locks work"));
        const QString disk = sandbox.file(QStringLiteral("failing%1").arg(++n));
        QDir().mkpath(disk);
        const QString catalogue = disk + QStringLiteral("/k.cd");
        makeCatalogueOfMedia(catalogue, 2);
        const QString turned = sandbox.file(QStringLiteral("turned%1").arg(n));
        RealProgram program(home, Start{.arguments = {catalogue},
                                        .locksFail = c.locksFail,
                                        .fileFaults = {QStringLiteral("ZZ_FAULT_FOLDER=") + disk,
                                                       QStringLiteral("ZZ_FAULT_ERRNO=%1").arg(c.error),
                                                       QStringLiteral("ZZ_FAULT_KIND=disk"),
                                                       QStringLiteral("ZZ_FAULT_WHEN=") + turned}});
        ASSERT_TRUE(program.ask("up", "up"));
        ASSERT_TRUE(program.ask("idle", "idle"));
        const QByteArray before = bytesOf(catalogue);
        {
            QFile mark(turned);
            ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
        }
        ASSERT_TRUE(program.dialogOpen("mnuFileCompact"));
        ASSERT_TRUE(program.ask("press Yes", "pressed"));
        const QString said = program.boxPast("Compact Data Files");
        EXPECT_TRUE(boxSays(said, catalogue)) << said.toStdString();
        EXPECT_TRUE(boxSays(said, systemWords(c.error))) << said.toStdString();
        EXPECT_FALSE(said.contains(QLatin1String("read-write"))) << said.toStdString();
        EXPECT_FALSE(said.contains(QLatin1String("An Error Has Occured"))) << said.toStdString();
        EXPECT_FALSE(said.contains(QLatin1String("Zozivo Support"))) << said.toStdString();
        program.step("enter");
        // One box: another would keep the window from its idle state.
        ASSERT_TRUE(program.ask("idle", "idle"));
        QFile::remove(turned);
        program.step("exit");
        EXPECT_TRUE(program.endedInOrder()) << "exit code " << program.exitCode();
        EXPECT_EQ(bytesOf(catalogue), before);
        EXPECT_EQ(QDir(disk).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("k.cd")});
        EXPECT_FALSE(QFile::exists(home + QStringLiteral("/prog/Zozivo.err")));
        QFile::remove(home + QStringLiteral("/prog/Zozivo.err"));
        if (HasFailure())
            return;
    }
}


// The catalogue cut by another program under the window, locks working and
// failing: CD > Delete is refused as a cut with nothing written, and so is
// every later change (a rename by F2 among them) until the catalogue is
// opened again; the file stays as that program left it.
TEST(RefusalsInTheProgram, AfterACutIsRefusedEveryLaterChangeIsRefusedTheSameWayAndNothingIsWritten)
{
    zz::test::SandboxDir sandbox;
    const QString home = sandbox.file(QStringLiteral("home"));
    zz::test::makeRealProgramHome(home);
    for (const bool locksFail : {false, true}) {
        SCOPED_TRACE(locksFail ? "locks fail" : "locks work");
        const QString catalogue = sandbox.file(locksFail ? QStringLiteral("f.cd") : QStringLiteral("w.cd"));
        makeCatalogueOfMedia(catalogue, 3);
        RealProgram program(home, Start{{catalogue}, locksFail});
        ASSERT_TRUE(program.ask("up", "up"));
        ASSERT_TRUE(program.ask("idle", "idle"));
        ASSERT_TRUE(program.ask("click 0 0", "clicked"));
        ASSERT_TRUE(program.ask("idle", "idle"));
        ASSERT_TRUE(QFile::resize(catalogue, QFileInfo(catalogue).size() - 8));
        const QByteArray cut = bytesOf(catalogue);

        program.step("open mnuCdDelete");
        ASSERT_TRUE(program.ask("modal", "modal"));
        ASSERT_TRUE(program.ask("press Yes", "pressed"));
        QString said = program.boxPast("Remove Cd");
        EXPECT_TRUE(
            said.contains(QLatin1String("made shorter, renamed, moved or deleted by another program")))
            << said.toStdString();
        EXPECT_FALSE(said.contains(QLatin1String("An Error Has Occured"))) << said.toStdString();
        program.step("enter");
        ASSERT_TRUE(program.ask("idle", "idle"));
        EXPECT_EQ(bytesOf(catalogue), cut);

        // The views built again from the cut file choose nothing (no map
        // says where the medium went): the user chooses the catalogue.
        ASSERT_TRUE(program.ask("click 0", "clicked"));
        ASSERT_TRUE(program.ask("idle", "idle"));
        ASSERT_TRUE(program.ask("rename Renamed", "renamed"));
        said = program.box();
        EXPECT_TRUE(
            said.contains(QLatin1String("made shorter, renamed, moved or deleted by another program")))
            << said.toStdString();
        program.step("enter");
        ASSERT_TRUE(program.ask("idle", "idle"));
        EXPECT_EQ(bytesOf(catalogue), cut);

        program.step("exit");
        EXPECT_TRUE(program.endedInOrder());
        EXPECT_EQ(bytesOf(catalogue), cut);
        EXPECT_FALSE(QFile::exists(zz::store::WriterLock::lockFileFor(catalogue)));
        EXPECT_FALSE(QFile::exists(home + QStringLiteral("/prog/Zozivo.err")));
        QFile::remove(home + QStringLiteral("/prog/Zozivo.err"));
        if (HasFailure())
            return;
    }
}

// Another catalogue copied over the window's in place (as `cp` does: the
// same file, other bytes), shorter or longer than it, locks working and
// failing. The first command that meets it, a click on a medium, tells it
// in one plain box, and the views are built again from what that program
// wrote: its media are shown, and read without a box. Every change from
// then on (F2, CD > Delete, File > Compact) is refused in one plain box as
// that program's writing, never an error to send nor "Successful", and
// nothing is written: no .bak, the file byte for byte as that program wrote
// it, before File > Exit and after.
TEST(RefusalsInTheProgram, AnotherCatalogueCopiedOverTheWindowsIsToldOnceShownAndNotWritten)
{
    zz::test::SandboxDir sandbox;
    const QString home = sandbox.file(QStringLiteral("home"));
    zz::test::makeRealProgramHome(home);
    const struct
    {
        const char *name;
        int media; // the other catalogue's; the window's has four
        bool locksFail;
    } cases[] = {
        {"a shorter one, locks work", 2, false},
        {"a shorter one, lock calls fail", 2, true},
        {"a longer one, locks work", 7, false},
        {"a longer one, lock calls fail", 7, true},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString catalogue = sandbox.file(QStringLiteral("o%1.cd").arg(++n));
        const QString otherPath = sandbox.file(QStringLiteral("other%1.cd").arg(n));
        makeCatalogueOfMedia(catalogue, 4);
        makeCatalogueOfMedia(otherPath, c.media, QStringLiteral("Other"));
        const QByteArray other = bytesOf(otherPath);
        QStringList otherMedia;
        for (int i = 1; i <= c.media; ++i)
            otherMedia << QStringLiteral("Other %1").arg(i);
        RealProgram program(home, Start{{catalogue}, c.locksFail});
        ASSERT_TRUE(program.ask("up", "up"));
        ASSERT_TRUE(program.ask("idle", "idle"));
        ASSERT_TRUE(program.ask("click 0 0", "clicked"));
        ASSERT_TRUE(program.ask("idle", "idle"));
        ASSERT_EQ(program.said("media"), "media Medium 1,Medium 2,Medium 3,Medium 4");
        struct stat before {}, after {};
        ASSERT_EQ(::stat(QFile::encodeName(catalogue).constData(), &before), 0);
        {
            QFile f(catalogue);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(f.write(other), other.size());
        }
        ASSERT_EQ(::stat(QFile::encodeName(catalogue).constData(), &after), 0);
        ASSERT_EQ(after.st_ino, before.st_ino);

        // One box, in plain words; a second would keep the window from its
        // idle state.
        const auto toldOnce = [&](const QString &said) {
            if (said.isEmpty())
                ADD_FAILURE() << "no box; " << program.howItIs();
            EXPECT_TRUE(boxSays(said,
                QStringLiteral(
                    "was written over, made shorter, renamed, moved or deleted by another program")))
                << said.toStdString();
            EXPECT_FALSE(said.contains(QLatin1String("An Error Has Occured"))) << said.toStdString();
            EXPECT_FALSE(said.contains(QLatin1String("Send Error Log"))) << said.toStdString();
            EXPECT_FALSE(said.contains(QLatin1String("damaged"))) << said.toStdString();
            EXPECT_FALSE(said.contains(QLatin1String("Successful"))) << said.toStdString();
            program.step("enter");
            ASSERT_TRUE(program.ask("idle", "idle"));
            EXPECT_EQ(program.said("media").toStdString(), "media " + otherMedia.join(u',').toStdString());
            EXPECT_EQ(bytesOf(catalogue), other);
        };

        // A medium, read by the record the window holds.
        ASSERT_TRUE(program.ask("click 0 1", "clicked"));
        toldOnce(program.box());
        if (HasFailure())
            return;
        // What that program wrote is read as any catalogue is.
        ASSERT_TRUE(program.ask("click 0 0", "clicked"));
        ASSERT_TRUE(program.ask("idle", "idle"));
        const QByteArray children = program.said("children");
        EXPECT_TRUE(children.startsWith("children Other 1:") && !children.endsWith(" box")) << children.toStdString();

        ASSERT_TRUE(program.ask("rename Renamed", "renamed"));
        toldOnce(program.box());

        program.step("open mnuCdDelete");
        ASSERT_TRUE(program.ask("modal", "modal"));
        ASSERT_TRUE(program.ask("press Yes", "pressed"));
        toldOnce(program.boxPast("Remove Cd"));

        program.step("open mnuFileCompact");
        ASSERT_TRUE(program.ask("modal", "modal"));
        ASSERT_TRUE(program.ask("press Yes", "pressed"));
        toldOnce(program.boxPast("Compact Data Files"));

        program.step("exit");
        EXPECT_TRUE(program.endedInOrder());
        EXPECT_EQ(bytesOf(catalogue), other);
        EXPECT_FALSE(QFile::exists(sandbox.file(QStringLiteral("o%1.bak").arg(n))));
        EXPECT_FALSE(QFile::exists(zz::store::WriterLock::lockFileFor(catalogue)));
        EXPECT_FALSE(QFile::exists(home + QStringLiteral("/prog/Zozivo.err")));
        QFile::remove(home + QStringLiteral("/prog/Zozivo.err"));
        if (HasFailure())
            return;
    }
}

// A text file written over the window's catalogue in place (as an editor or
// `echo text > file` does: the same file, bytes of no catalogue), locks
// working and failing. The first click on a medium tells it in one plain
// box in the store's words (another program's writing, never an error to
// send), and the views are emptied: no medium of what the file held stays
// in the tree, and CD > Search can no longer be chosen. The window goes on:
// File > Exit ends it in order, the file as that program wrote it.
TEST(RefusalsInTheProgram, ATextFileWrittenOverTheWindowsCatalogueIsOneBoxAndTheViewsAreEmptied)
{
    zz::test::SandboxDir sandbox;
    const QString home = sandbox.file(QStringLiteral("home"));
    zz::test::makeRealProgramHome(home);
    const struct
    {
        const char *name;
        QByteArray text;
        bool locksFail;
    } cases[] = {
        {"a line, shorter than a header, locks work", "a note\n", false},
        {"a line, shorter than a header, lock calls fail", "a note\n", true},
        {"a page of text, locks work", QByteArray("plain text, no catalogue\n").repeated(40), false},
        {"a page of text, lock calls fail", QByteArray("plain text, no catalogue\n").repeated(40), true},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray &text = c.text;
        const bool locksFail = c.locksFail;
        const QString catalogue = sandbox.file(QStringLiteral("t%1.cd").arg(++n));
        makeCatalogueOfMedia(catalogue, 4);
        RealProgram program(home, Start{{catalogue}, locksFail});
        ASSERT_TRUE(program.ask("up", "up"));
        ASSERT_TRUE(program.ask("idle", "idle"));
        ASSERT_TRUE(program.ask("click 0 0", "clicked"));
        ASSERT_TRUE(program.ask("idle", "idle"));
        ASSERT_EQ(program.said("media"), "media Medium 1,Medium 2,Medium 3,Medium 4");
        {
            QFile f(catalogue);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(f.write(text), text.size());
        }

        ASSERT_TRUE(program.ask("click 0 1", "clicked"));
        const QString said = program.box();
        if (said.isEmpty())
            ADD_FAILURE() << "no box; " << program.howItIs();
        EXPECT_TRUE(boxSays(said,
            QStringLiteral("was written over, made shorter, renamed, moved or deleted by another program")))
            << said.toStdString();
        EXPECT_FALSE(said.contains(QLatin1String("An Error Has Occured"))) << said.toStdString();
        EXPECT_FALSE(said.contains(QLatin1String("Send Error Log"))) << said.toStdString();
        program.step("enter");
        // One box: a second would keep the window from its idle state.
        ASSERT_TRUE(program.ask("idle", "idle"));
        EXPECT_EQ(program.said("media"), "media");
        EXPECT_TRUE(program.ask("enabled mnuCdSearch", "enabled no"));

        program.step("exit");
        EXPECT_TRUE(program.endedInOrder());
        EXPECT_EQ(bytesOf(catalogue), text);
        EXPECT_FALSE(QFile::exists(zz::store::WriterLock::lockFileFor(catalogue)));
        EXPECT_FALSE(QFile::exists(home + QStringLiteral("/prog/Zozivo.err")));
        QFile::remove(home + QStringLiteral("/prog/Zozivo.err"));
        if (HasFailure())
            return;
    }
}

namespace {

// The command's dialog open, its reading held in the middle of a page; the
// dialog's button pressed and the question before the reading answered.
struct ReadingCommand
{
    const char *name, *command, *press;
    const char *question; // asked before the reading, answered Yes
    const char *after;    // the button that closes the command's dialog left open, if any
};
const ReadingCommand kReport{"report", "mnuFilePreview", "press OK", "preview all contents of the catalog", nullptr};
const ReadingCommand kCsv{"CSV", "mnuFileExport", "press Export", nullptr, "press Cancel"};

void holdInTheReading(RealProgram &program, const ReadingCommand &c)
{
    ASSERT_TRUE(program.dialogOpen(c.command));
    if (c.question) {
        ASSERT_TRUE(program.ask(c.press, "pressed"));
        const QString question = program.box();
        ASSERT_TRUE(boxSays(question, QLatin1String(c.question))) << question.toStdString();
        ASSERT_TRUE(program.ask("holdpage", "armed"));
        ASSERT_TRUE(program.ask("press Yes", "pressed"));
    } else {
        ASSERT_TRUE(program.ask("holdpage", "armed"));
        ASSERT_TRUE(program.ask(c.press, "pressed"));
    }
    ASSERT_TRUE(program.ask("readheld", "read held"));
}

} // namespace

// Another catalogue copied over the window's in place while a command reads
// the whole catalogue (File > Preview's report, File > Export), held in the
// middle of its reading, locks working and failing: one plain box in the
// refusal's own words, never followed by an error to send or a second box,
// and the views are built again from what that program wrote, its media
// shown and read without a box.
TEST(RefusalsInTheProgram, AnotherCatalogueCopiedOverDuringAReportIsToldOnceAndTheViewsShowIt)
{
    zz::test::SandboxDir sandbox;
    const QString home = sandbox.file(QStringLiteral("home"));
    zz::test::makeRealProgramHome(home);
    const QString out = sandbox.file(QStringLiteral("out"));
    QDir().mkpath(out);
    {
        QFile conf(home + QStringLiteral("/.config/Zozivo/Zozivo.conf"));
        ASSERT_TRUE(conf.open(QIODevice::Append));
        conf.write(QStringLiteral("[Defaults]\nexport_last=%1/export.csv\n").arg(out).toUtf8());
    }
    const ReadingCommand commands[] = {kReport, kCsv};
    int n = 0;
    for (const auto &c : commands)
        for (const bool locksFail : {false, true}) {
            SCOPED_TRACE(c.command);
            SCOPED_TRACE(locksFail ? "lock calls fail" : "locks work");
            const QString catalogue = sandbox.file(QStringLiteral("r%1.cd").arg(++n));
            const QString otherPath = sandbox.file(QStringLiteral("other r%1.cd").arg(n));
            // Large enough to be read page by page.
            makeCatalogueOfMedia(catalogue, 40);
            makeCatalogueOfMedia(otherPath, 45, QStringLiteral("Other"));
            const QByteArray other = bytesOf(otherPath);
            RealProgram program(home, Start{{catalogue}, locksFail});
            ASSERT_TRUE(program.ask("up", "up"));
            ASSERT_TRUE(program.ask("idle", "idle"));
            holdInTheReading(program, c);
            if (HasFatalFailure())
                return;
            {
                QFile f(catalogue);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                ASSERT_EQ(f.write(other), other.size());
            }
            program.step("go");
            const QString said = program.boxPast("You have selected");
            EXPECT_TRUE(boxSays(said,
                QStringLiteral(
                    "was written over, made shorter, renamed, moved or deleted by another program")))
                << said.toStdString();
            EXPECT_FALSE(said.contains(QLatin1String("An Error Has Occured"))) << said.toStdString();
            EXPECT_FALSE(said.contains(QLatin1String("Send Error Log"))) << said.toStdString();
            program.step("enter");
            if (c.after) {
                ASSERT_TRUE(program.ask(c.after, "pressed"));
            }
            // One box: a second would keep the window from its idle state.
            ASSERT_TRUE(program.ask("idle", "idle"));
            EXPECT_FALSE(QFile::exists(out + QStringLiteral("/export.csv")));
            const QByteArray media = program.said("media");
            EXPECT_TRUE(media.startsWith("media Other ") && media.count(',') == 44 && !media.contains("Medium"))
                << media.toStdString();
            ASSERT_TRUE(program.ask("click 0 44", "clicked"));
            ASSERT_TRUE(program.ask("idle", "idle"));
            const QByteArray children = program.said("children");
            EXPECT_TRUE(children.startsWith("children Other ") && !children.endsWith(" box"))
                << children.toStdString();
            EXPECT_EQ(bytesOf(catalogue), other);
            program.step("exit");
            EXPECT_TRUE(program.endedInOrder());
            EXPECT_FALSE(QFile::exists(zz::store::WriterLock::lockFileFor(catalogue)));
            EXPECT_FALSE(QFile::exists(home + QStringLiteral("/prog/Zozivo.err")));
            QFile::remove(home + QStringLiteral("/prog/Zozivo.err"));
            if (HasFailure())
                return;
        }
}

// Another catalogue copied over the window's in place while the dialog of a
// command that reads the whole catalogue is open (File > Preview's report,
// File > Export as CSV, XML and a workbook), no other window open, locks
// working and failing: the command meets it as its reading starts and says
// so in one plain box in the refusal's own words (never as a change of
// another Zozivo window), and the views are built again from what that
// program wrote before the next click is answered.
TEST(RefusalsInTheProgram, AnotherCatalogueCopiedOverAsAReportOrAnExportStartsIsOneBoxAndTheViewsShowIt)
{
    zz::test::SandboxDir sandbox;
    const struct
    {
        const char *name, *command, *press;
        const char *question; // asked before the reading, answered Yes
        const char *after;    // the button that closes the command's dialog left open, if any
        int exportType;       // the kind chosen in the export dialog, and its file
        const char *file;
    } commands[] = {
        {"report", "mnuFilePreview", "press OK", "preview all contents of the catalog", nullptr, 0, ""},
        {"CSV", "mnuFileExport", "press Export", nullptr, "press Cancel", 0, "export.csv"},
        {"XML", "mnuFileExport", "press Export", nullptr, "press Cancel", 1, "export.xml"},
        {"workbook", "mnuFileExport", "press Export", nullptr, "press Cancel", 2, "export.xlsx"},
    };
    int n = 0;
    for (const auto &c : commands)
        for (const bool locksFail : {false, true}) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(locksFail ? "lock calls fail" : "locks work");
            ++n;
            const QString home = sandbox.file(QStringLiteral("home%1").arg(n));
            zz::test::makeRealProgramHome(home);
            const QString out = sandbox.file(QStringLiteral("out%1").arg(n));
            QDir().mkpath(out);
            {
                QFile conf(home + QStringLiteral("/.config/Zozivo/Zozivo.conf"));
                ASSERT_TRUE(conf.open(QIODevice::Append));
                conf.write(QStringLiteral("[Defaults]\nexport_last=%1/%2\nexport_type=%3\n")
                               .arg(out, QLatin1String(c.file))
                               .arg(c.exportType)
                               .toUtf8());
            }
            const QString catalogue = sandbox.file(QStringLiteral("s%1.cd").arg(n));
            const QString otherPath = sandbox.file(QStringLiteral("other s%1.cd").arg(n));
            makeCatalogueOfMedia(catalogue, 40);
            makeCatalogueOfMedia(otherPath, 45, QStringLiteral("Other"));
            const QByteArray other = bytesOf(otherPath);
            RealProgram program(home, Start{{catalogue}, locksFail});
            ASSERT_TRUE(program.ask("up", "up"));
            ASSERT_TRUE(program.ask("idle", "idle"));
            ASSERT_TRUE(program.dialogOpen(c.command));
            {
                QFile f(catalogue);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                ASSERT_EQ(f.write(other), other.size());
            }
            ASSERT_TRUE(program.ask(c.press, "pressed"));
            if (c.question) {
                const QString question = program.box();
                ASSERT_TRUE(boxSays(question, QLatin1String(c.question))) << question.toStdString();
                ASSERT_TRUE(program.ask("press Yes", "pressed"));
            }
            const QString said = program.boxPast("You have selected");
            EXPECT_TRUE(boxSays(said,
                QStringLiteral(
                    "was written over, made shorter, renamed, moved or deleted by another program")))
                << said.toStdString();
            EXPECT_FALSE(said.contains(QLatin1String("another Zozivo window"))) << said.toStdString();
            EXPECT_FALSE(said.contains(QLatin1String("Send Error Log"))) << said.toStdString();
            program.step("enter");
            if (c.after) {
                ASSERT_TRUE(program.ask(c.after, "pressed"));
            }
            // One box: a second would keep the window from its idle state.
            ASSERT_TRUE(program.ask("idle", "idle"));
            EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList());
            const QByteArray media = program.said("media");
            EXPECT_TRUE(media.startsWith("media Other ") && media.count(',') == 44 && !media.contains("Medium"))
                << media.toStdString();
            ASSERT_TRUE(program.ask("click 0 44", "clicked"));
            ASSERT_TRUE(program.ask("idle", "idle"));
            const QByteArray children = program.said("children");
            EXPECT_TRUE(children.startsWith("children Other ") && !children.endsWith(" box"))
                << children.toStdString();
            EXPECT_EQ(bytesOf(catalogue), other);
            program.step("exit");
            EXPECT_TRUE(program.endedInOrder());
            EXPECT_FALSE(QFile::exists(zz::store::WriterLock::lockFileFor(catalogue)));
            EXPECT_FALSE(QFile::exists(home + QStringLiteral("/prog/Zozivo.err")));
            if (HasFailure())
                return;
        }
}

namespace {

// A home for the real program whose File > Export writes `file` of the
// kind `type` into `out` (made).
QString homeExportingTo(zz::test::SandboxDir &sandbox, const QString &name, const QString &file, int type,
                        QString *out)
{
    const QString home = sandbox.file(name);
    zz::test::makeRealProgramHome(home);
    *out = sandbox.file(name + QStringLiteral(" out"));
    QDir().mkpath(*out);
    QFile conf(home + QStringLiteral("/.config/Zozivo/Zozivo.conf"));
    if (conf.open(QIODevice::Append))
        conf.write(QStringLiteral("[Defaults]\nexport_last=%1/%2\nexport_type=%3\n").arg(*out, file).arg(type).toUtf8());
    return home;
}

// Another catalogue's bytes put over the file at `path` in place, as `cp`
// writes them.
void copyOver(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}


} // namespace

// Another program goes on writing over the window's catalogue after a
// command's reading met its first write (a copy not finished when the box
// closed, or written again): the views were built from what the file held
// once the command ended, and the next click is answered by views built
// again from what it holds then, without a second box, locks working and
// failing.
TEST(RefusalsInTheProgram, AnotherProgramWritingOnAfterTheBoxIsFollowedBeforeTheNextClickWithoutASecondBox)
{
    zz::test::SandboxDir sandbox;
    int n = 0;
    for (const ReadingCommand &c : {kReport, kCsv})
        for (const bool locksFail : {false, true}) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(locksFail ? "lock calls fail" : "locks work");
            ++n;
            QString out;
            const QString home = homeExportingTo(sandbox, QStringLiteral("home f%1").arg(n),
                                                 QStringLiteral("export.csv"), 0, &out);
            const QString catalogue = sandbox.file(QStringLiteral("f%1.cd").arg(n));
            const QString firstPath = sandbox.file(QStringLiteral("first f%1.cd").arg(n));
            const QString finalPath = sandbox.file(QStringLiteral("final f%1.cd").arg(n));
            makeCatalogueOfMedia(catalogue, 40);
            makeCatalogueOfMedia(firstPath, 45, QStringLiteral("Other"));
            makeCatalogueOfMedia(finalPath, 46, QStringLiteral("Final"));
            RealProgram program(home, Start{{catalogue}, locksFail});
            ASSERT_TRUE(program.ask("up", "up"));
            ASSERT_TRUE(program.ask("idle", "idle"));
            holdInTheReading(program, c);
            copyOver(catalogue, bytesOf(firstPath));
            program.step("go");
            const QString said = program.boxPast("You have selected");
            EXPECT_TRUE(boxSays(said,
                QStringLiteral("was written over, made shorter, renamed, moved or deleted by another program")))
                << said.toStdString();
            program.step("enter");
            if (c.after) {
                ASSERT_TRUE(program.ask(c.after, "pressed"));
            }
            ASSERT_TRUE(program.ask("idle", "idle"));
            const QByteArray first = program.said("media");
            EXPECT_TRUE(first.startsWith("media Other ") && first.count(',') == 44) << first.toStdString();

            // That program writes on: the views wait for no command to meet it.
            copyOver(catalogue, bytesOf(finalPath));
            ASSERT_TRUE(program.ask("hit 0 3", "clicked"));
            const QByteArray children = program.said("children");
            EXPECT_TRUE(children.startsWith("children Final ") && !children.endsWith(" box"))
                << children.toStdString();
            const QByteArray media = program.said("media");
            EXPECT_TRUE(media.startsWith("media Final ") && media.count(',') == 45 && !media.contains("Other"))
                << media.toStdString();
            ASSERT_TRUE(program.ask("idle", "idle"));
            EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList());
            EXPECT_EQ(bytesOf(catalogue), bytesOf(finalPath));
            program.step("exit");
            EXPECT_TRUE(program.endedInOrder());
            EXPECT_FALSE(QFile::exists(zz::store::WriterLock::lockFileFor(catalogue)));
            EXPECT_FALSE(QFile::exists(home + QStringLiteral("/prog/Zozivo.err")));
            if (HasFailure())
                return;
        }
}

// A window viewing a catalogue another window holds for changes, whose
// report or export meets another program's copy over the file as its
// reading starts: one box, in that program's words (no Zozivo window
// stamped the change), and the views show what it wrote before the next
// click is answered, without a second box.
TEST(RefusalsInTheProgram, AViewingWindowsCommandMeetingAnotherProgramsCopyTellsItInItsWordsOnce)
{
    zz::test::SandboxDir sandbox;
    int n = 0;
    for (const ReadingCommand &c : {kReport, kCsv}) {
        SCOPED_TRACE(c.name);
        ++n;
        QString out;
        const QString home = homeExportingTo(sandbox, QStringLiteral("home v%1").arg(n),
                                             QStringLiteral("export.csv"), 0, &out);
        const QString catalogue = sandbox.file(QStringLiteral("v%1.cd").arg(n));
        const QString otherPath = sandbox.file(QStringLiteral("other v%1.cd").arg(n));
        makeCatalogueOfMedia(catalogue, 40);
        makeCatalogueOfMedia(otherPath, 5, QStringLiteral("Other"));
        RealProgram writer(home, Start{{catalogue}, false});
        ASSERT_TRUE(writer.ask("up", "up"));
        ASSERT_TRUE(writer.ask("idle", "idle"));
        RealProgram viewer(home, Start{{catalogue}, false});
        const QString opening = viewer.box();
        ASSERT_TRUE(boxSays(opening, QStringLiteral("is open for changes in another Zozivo window")))
            << opening.toStdString();
        viewer.step("enter");
        ASSERT_TRUE(viewer.ask("up", "up"));
        ASSERT_TRUE(viewer.ask("idle", "idle"));
        // Copied over while the command's dialog is open: met as its
        // reading starts.
        ASSERT_TRUE(viewer.dialogOpen(c.command));
        copyOver(catalogue, bytesOf(otherPath));
        ASSERT_TRUE(viewer.ask(c.press, "pressed"));
        if (c.question) {
            const QString question = viewer.box();
            ASSERT_TRUE(boxSays(question, QLatin1String(c.question))) << question.toStdString();
            ASSERT_TRUE(viewer.ask("press Yes", "pressed"));
        }
        const QString said = viewer.boxPast("You have selected");
        EXPECT_TRUE(boxSays(said, QStringLiteral("by another program during the"))) << said.toStdString();
        EXPECT_FALSE(said.contains(QLatin1String("another Zozivo window"))) << said.toStdString();
        viewer.step("enter");
        // One box, the command's dialog closed with it: a second would keep
        // the window from its idle state.
        ASSERT_TRUE(viewer.ask("idle", "idle"));
        ASSERT_TRUE(viewer.ask("hit 0 2", "clicked"));
        const QByteArray children = viewer.said("children");
        EXPECT_TRUE(children.startsWith("children Other ") && !children.endsWith(" box")) << children.toStdString();
        ASSERT_TRUE(viewer.ask("idle", "idle"));
        EXPECT_EQ(viewer.said("media").toStdString(), "media Other 1,Other 2,Other 3,Other 4,Other 5");
        EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList());
        viewer.step("exit");
        EXPECT_TRUE(viewer.endedInOrder());
        writer.step("exit");
        writer.ended();
        if (HasFailure())
            return;
    }
}

// A text file written over the catalogue by another program while a
// window views it and another holds it for changes, both idle, locks
// working and failing: the viewing window says so in one plain box in that
// program's words (never that the file is damaged, never a second box,
// nothing logged to send) and shows nothing of it; the holding window tells
// it once, at the user's next click, and File > Exit ends each, whichever
// the user turns to first.
TEST(RefusalsInTheProgram, ATextFileWrittenOverAViewedCatalogueIsOneBoxInEachWindowAndBothEnd)
{
    zz::test::SandboxDir sandbox;
    const QString home = sandbox.file(QStringLiteral("home"));
    zz::test::makeRealProgramHome(home);
    const QByteArray text = QByteArray("plain text, no catalogue\n").repeated(40);
    int n = 0;
    for (const bool locksFail : {false, true}) {
        SCOPED_TRACE(locksFail ? "lock calls fail" : "locks work");
        const QString catalogue = sandbox.file(QStringLiteral("w%1.cd").arg(++n));
        makeCatalogueOfMedia(catalogue, 7);
        RealProgram holder(home, Start{{catalogue}, locksFail});
        ASSERT_TRUE(holder.ask("up", "up"));
        ASSERT_TRUE(holder.ask("idle", "idle"));
        RealProgram viewer(home, Start{{catalogue}, locksFail});
        const QString opening = viewer.box();
        // Where lock calls fail, only the holder's lock file tells, and it
        // cannot tell whether its window is still there.
        ASSERT_TRUE(boxSays(opening, locksFail ? QStringLiteral("may be open for changes in another Zozivo window "
                                                                "(its lock file ")
                                               : QStringLiteral("is open for changes in another Zozivo window")))
            << opening.toStdString();
        viewer.step("enter");
        ASSERT_TRUE(viewer.ask("up", "up"));
        ASSERT_TRUE(viewer.ask("idle", "idle"));
        ASSERT_EQ(viewer.said("media").toStdString(),
                  "media Medium 1,Medium 2,Medium 3,Medium 4,Medium 5,Medium 6,Medium 7");

        ASSERT_NO_FATAL_FAILURE(copyOver(catalogue, text));
        // The holding window tells it at the next click, once, and ends.
        const auto holderTellsAndEnds = [&] {
            ASSERT_TRUE(holder.ask("click 0 1", "clicked"));
            const QString held = holder.box();
            EXPECT_TRUE(boxSays(held,
                QStringLiteral("written over, made shorter, renamed, moved or deleted by another program")))
                << held.toStdString();
            holder.step("enter");
            ASSERT_TRUE(holder.ask("idle", "idle"));
            holder.step("exit");
            EXPECT_TRUE(holder.endedInOrder());
        };
        // The viewing window's own look at the file finds it.
        const auto viewerTellsAndEnds = [&] {
            const QString said = viewer.box();
            EXPECT_TRUE(boxSays(said, QStringLiteral("by another program"))) << said.toStdString();
            EXPECT_FALSE(said.contains(QLatin1String("damaged"))) << said.toStdString();
            EXPECT_FALSE(said.contains(QLatin1String("Send Error Log"))) << said.toStdString();
            viewer.step("enter");
            // One box: a second would keep the window from its idle state.
            ASSERT_TRUE(viewer.ask("idle", "idle"));
            EXPECT_EQ(viewer.said("media").toStdString(), "media");
            viewer.step("exit");
            EXPECT_TRUE(viewer.endedInOrder());
        };
        // Either window first.
        if (locksFail) {
            ASSERT_NO_FATAL_FAILURE(viewerTellsAndEnds());
            ASSERT_NO_FATAL_FAILURE(holderTellsAndEnds());
        } else {
            ASSERT_NO_FATAL_FAILURE(holderTellsAndEnds());
            ASSERT_NO_FATAL_FAILURE(viewerTellsAndEnds());
        }
        EXPECT_EQ(bytesOf(catalogue), text);
        EXPECT_FALSE(QFile::exists(home + QStringLiteral("/prog/Zozivo.err")))
            << bytesOf(home + QStringLiteral("/prog/Zozivo.err")).toStdString();
        QFile::remove(home + QStringLiteral("/prog/Zozivo.err"));
        if (HasFailure())
            return;
    }
}

// Another catalogue copied over the window's in place while CD Properties
// is open on a medium, locks working and failing: its OK is refused in one
// plain box in the refusal's own words, never followed by an error to send,
// nothing is written, and once the dialog is closed the views show what
// that program wrote.
TEST(RefusalsInTheProgram, AnotherCatalogueCopiedOverUnderCdPropertiesIsToldOnceAndTheViewsShowIt)
{
    zz::test::SandboxDir sandbox;
    const QString home = sandbox.file(QStringLiteral("home"));
    zz::test::makeRealProgramHome(home);
    int n = 0;
    for (const bool locksFail : {false, true}) {
        SCOPED_TRACE(locksFail ? "lock calls fail" : "locks work");
        const QString catalogue = sandbox.file(QStringLiteral("p%1.cd").arg(++n));
        const QString otherPath = sandbox.file(QStringLiteral("other p%1.cd").arg(n));
        makeCatalogueOfMedia(catalogue, 4);
        makeCatalogueOfMedia(otherPath, 6, QStringLiteral("Other"));
        const QByteArray other = bytesOf(otherPath);
        RealProgram program(home, Start{{catalogue}, locksFail});
        ASSERT_TRUE(program.ask("up", "up"));
        ASSERT_TRUE(program.ask("idle", "idle"));
        ASSERT_TRUE(program.ask("click 0 1", "clicked"));
        ASSERT_TRUE(program.ask("idle", "idle"));
        program.step("open mnuCdProperties");
        ASSERT_TRUE(program.ask("modal", "modal"));
        {
            QFile f(catalogue);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(f.write(other), other.size());
        }
        ASSERT_TRUE(program.ask("type Renamed", "typed"));
        ASSERT_TRUE(program.ask("press OK", "pressed"));
        const QString said = program.box();
        EXPECT_TRUE(boxSays(said,
            QStringLiteral("was written over, made shorter, renamed, moved or deleted by another program")))
            << said.toStdString();
        EXPECT_FALSE(said.contains(QLatin1String("An Error Has Occured"))) << said.toStdString();
        EXPECT_FALSE(said.contains(QLatin1String("Send Error Log"))) << said.toStdString();
        EXPECT_FALSE(said.contains(QLatin1String("damaged"))) << said.toStdString();
        program.step("enter");
        ASSERT_TRUE(program.ask("press Cancel", "pressed"));
        // One box: a second would keep the window from its idle state.
        ASSERT_TRUE(program.ask("idle", "idle"));
        EXPECT_EQ(program.said("media").toStdString(), "media Other 1,Other 2,Other 3,Other 4,Other 5,Other 6");
        EXPECT_EQ(bytesOf(catalogue), other);
        program.step("exit");
        EXPECT_TRUE(program.endedInOrder());
        EXPECT_EQ(bytesOf(catalogue), other);
        EXPECT_FALSE(QFile::exists(zz::store::WriterLock::lockFileFor(catalogue)));
        EXPECT_FALSE(QFile::exists(home + QStringLiteral("/prog/Zozivo.err")));
        QFile::remove(home + QStringLiteral("/prog/Zozivo.err"));
        if (HasFailure())
            return;
    }
}

// An error no disk, folder or other program gives (a call of the program's
// own made wrongly: EBADF, ESPIPE) met by a change the user asked for in the
// explorer view (F2 on a medium, the Delete key in the tree or the list):
// the error box with its log to send, the change not made, and the program
// goes on: the medium reads as before, and File > Exit ends it in order.
TEST(RefusalsInTheProgram, AnErrorToSendMetByAChangeInTheViewIsShownWithItsLogAndTheChangeIsNotMade)
{
    zz::test::SandboxDir sandbox;
    const QString home = sandbox.file(QStringLiteral("home"));
    zz::test::makeRealProgramHome(home);
    const struct
    {
        const char *what;
        const char *choose; // the tree's item chosen before
        const char *step, *answer;
        bool asked; // a question answered Yes first
    } changes[] = {
        {"F2 on a medium", "click 0 0", "rename Renamed", "renamed", false},
        // (The tree's removal opens the catalogue for the change before its
        // question.)
        {"Delete in the tree", "click 0 0", "key tree Delete", "keyed", false},
        {"Delete in the list", "click 0 0", "key list Delete", "keyed", true},
    };
    int n = 0;
    for (const int e : {EBADF, ESPIPE})
        for (const auto &c : changes) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(systemWords(e).toStdString());
            const QString disk = sandbox.file(QStringLiteral("disk%1").arg(++n));
            QDir().mkpath(disk);
            const QString catalogue = disk + QStringLiteral("/e.cd");
            const QString turned = sandbox.file(QStringLiteral("turned%1").arg(n));
            makeCatalogueOfMedia(catalogue, 3);
            Start start{{catalogue}, false};
            start.fileFaults = {QStringLiteral("ZZ_FAULT_FOLDER=") + disk, QStringLiteral("ZZ_FAULT_ERRNO=%1").arg(e),
                                QStringLiteral("ZZ_FAULT_KIND=disk"), QStringLiteral("ZZ_FAULT_WHEN=") + turned};
            RealProgram program(home, start);
            ASSERT_TRUE(program.ask("up", "up"));
            ASSERT_TRUE(program.ask("idle", "idle"));
            ASSERT_TRUE(program.ask(c.choose, "clicked"));
            ASSERT_TRUE(program.ask("idle", "idle"));
            const QByteArray before = bytesOf(catalogue);
            {
                QFile mark(turned);
                ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
            }
            ASSERT_TRUE(program.ask(c.step, c.answer));
            QString said = program.box();
            if (c.asked) {
                ASSERT_TRUE(program.ask("press Yes", "pressed")) << said.toStdString();
                said = program.boxPast(said.left(9).toUtf8().constData());
            }
            EXPECT_TRUE(said.contains(QLatin1String("An Error Has Occured"))) << said.toStdString();
            EXPECT_TRUE(said.contains(QLatin1String("inform the Zozivo Support"))) << said.toStdString();
            ASSERT_TRUE(program.ask("press Do Not Send Log", "pressed"));
            ASSERT_TRUE(program.ask("idle", "idle"));
            EXPECT_EQ(program.said("media").toStdString(), "media Medium 1,Medium 2,Medium 3");
            QFile::remove(turned);
            program.step("exit");
            EXPECT_TRUE(program.endedInOrder());
            EXPECT_EQ(bytesOf(catalogue), before);
            EXPECT_FALSE(QFile::exists(zz::store::WriterLock::lockFileFor(catalogue)));
            EXPECT_TRUE(QFile::exists(home + QStringLiteral("/prog/Zozivo.err")));
            QFile::remove(home + QStringLiteral("/prog/Zozivo.err"));
            if (HasFailure())
                return;
        }
}

// What becomes of the catalogue's file under the window: moved by another
// program, its folder renamed, its disk turned read-only (every write there
// failing, as the kernel's emergency remount makes them).
enum class Under { Moved, FolderRenamed, DiskReadOnly };

// The catalogue can no longer be written under the window, locks working
// and failing: a change is refused in words that say what happened (where
// the catalogue went, or the disk's own words), and nothing is written to
// it; a click in a medium's branch, CD > Search and File > Export read it
// from the file the window has open, before the refusal and after, with no
// box.
TEST(RefusalsInTheProgram, AfterTheCatalogueIsMovedOrCannotBeWrittenReadsGoOnAndOnlyChangesAreRefused)
{
    zz::test::SandboxDir sandbox;
    const QString home = sandbox.file(QStringLiteral("home"));
    zz::test::makeRealProgramHome(home);
    const QString out = sandbox.file(QStringLiteral("out"));
    QDir().mkpath(out);
    {
        QFile conf(home + QStringLiteral("/.config/Zozivo/Zozivo.conf"));
        ASSERT_TRUE(conf.open(QIODevice::Append));
        conf.write(QStringLiteral("[Defaults]\nexport_last=%1/export.csv\n").arg(out).toUtf8());
    }
    const QString tree = makeTree(sandbox.file(QStringLiteral("tree")), 3, 1);
    const struct
    {
        const char *what;
        Under under;
        bool locksFail;
    } cases[] = {
        {"moved in its folder, locks work", Under::Moved, false},
        {"moved in its folder, lock calls fail", Under::Moved, true},
        {"its folder renamed, locks work", Under::FolderRenamed, false},
        {"its folder renamed, lock calls fail", Under::FolderRenamed, true},
        {"its disk turned read-only, locks work", Under::DiskReadOnly, false},
        {"its disk turned read-only, lock calls fail", Under::DiskReadOnly, true},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = sandbox.file(QStringLiteral("d%1").arg(++n));
        QDir().mkpath(folder);
        const QString catalogue = folder + QStringLiteral("/c.cd");
        const QString turned = sandbox.file(QStringLiteral("turned%1").arg(n));
        const QString at = c.under == Under::Moved           ? folder + QStringLiteral("/moved c.cd")
                           : c.under == Under::FolderRenamed ? folder + QStringLiteral(" renamed/c.cd")
                                                             : catalogue;
        makeCatalogue(catalogue);
        Start start{{catalogue, QStringLiteral("/Scan"), tree}, c.locksFail};
        if (c.under == Under::DiskReadOnly)
            start.fileFaults = {QStringLiteral("ZZ_FAULT_FOLDER=") + folder,
                                QStringLiteral("ZZ_FAULT_ERRNO=%1").arg(EROFS), QStringLiteral("ZZ_FAULT_KIND=disk"),
                                QStringLiteral("ZZ_FAULT_WHEN=") + turned};
        RealProgram program(home, start);
        ASSERT_TRUE(program.ask("press Start", "pressed"));
        ASSERT_TRUE(program.ask("idle", "idle"));
        zz::store::CatalogFile::flushAll();
        const QByteArray before = bytesOf(catalogue);
        if (c.under == Under::Moved) {
            ASSERT_TRUE(QFile::rename(catalogue, at));
        } else if (c.under == Under::FolderRenamed) {
            ASSERT_TRUE(QDir().rename(folder, QFileInfo(at).absolutePath()));
        } else {
            QFile mark(turned);
            ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
        }
        // The medium's root folder (the medium itself is the current item
        // since its scan): read afresh, its branch filled, and no box.
        ASSERT_TRUE(program.ask("click 0 0 0", "clicked"));
        ASSERT_TRUE(program.ask("idle", "idle"));
        EXPECT_EQ(program.said("children").toStdString(), "children tree: 3 d000");

        program.step("open mnuCdDelete");
        ASSERT_TRUE(program.ask("modal", "modal"));
        ASSERT_TRUE(program.ask("press Yes", "pressed"));
        QString said = program.boxPast("Remove Cd");
        if (c.under == Under::DiskReadOnly) {
            EXPECT_TRUE(boxSays(said, QStringLiteral("c.cd could not be written: ") + systemWords(EROFS)))
                << said.toStdString();
        } else {
            EXPECT_TRUE(boxSays(said, QStringLiteral("; it is now ") + at)) << said.toStdString();
        }
        EXPECT_FALSE(said.contains(QLatin1String("An Error Has Occured"))) << said.toStdString();
        program.step("enter");
        ASSERT_TRUE(program.ask("idle", "idle"));
        if (HasFailure())
            return;

        program.step("open mnuCdSearch");
        ASSERT_TRUE(program.ask("search f.txt", "searching"));
        EXPECT_EQ(program.said("searched").toStdString(), "searched 3");
        ASSERT_TRUE(program.ask("closeview", "closed"));
        ASSERT_TRUE(program.ask("idle", "idle"));

        program.step("open mnuFileExport");
        ASSERT_TRUE(program.ask("modal", "modal"));
        ASSERT_TRUE(program.ask("press Export", "pressed"));
        said = program.box();
        EXPECT_TRUE(said.contains(QLatin1String("Export Finished Successfully"))) << said.toStdString();
        ASSERT_TRUE(program.ask("press No", "pressed"));
        ASSERT_TRUE(program.ask("idle", "idle"));
        EXPECT_TRUE(bytesOf(out + QStringLiteral("/export.csv")).contains("d000"));
        QFile::remove(out + QStringLiteral("/export.csv"));

        // The disk back as it was: the lock file a window makes where lock
        // calls fail can go again.
        QFile::remove(turned);
        program.step("exit");
        EXPECT_TRUE(program.endedInOrder());
        EXPECT_EQ(bytesOf(at), before);
        EXPECT_EQ(QDir(QFileInfo(at).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QFileInfo(at).fileName()});
        EXPECT_FALSE(QFile::exists(zz::store::WriterLock::lockFileFor(catalogue)));
        EXPECT_FALSE(QFile::exists(home + QStringLiteral("/prog/Zozivo.err")));
        QFile::remove(home + QStringLiteral("/prog/Zozivo.err"));
        if (HasFailure())
            return;
    }
}

namespace {
QString systemWords(int e)
{
    return QString::fromLocal8Bit(std::strerror(e));
}

// Whether the box says `words`, wherever it broke its lines: where a line
// breaks depends on the whole text, which names the call that failed first.
bool boxSays(const QString &said, const QString &words)
{
    const auto unbroken = [](QString text) { return text.remove(QRegularExpression(QStringLiteral("\\s"))); };
    return unbroken(said).contains(unbroken(words));
}
} // namespace

// The disk of the catalogue turns read-only, or fails, while a scan is
// under way (every write there failing from then on with that error, as a
// remount read-only or a failing disk makes them): the medium is not added,
// the user reads which file and why in a plain box, never an error to send;
// the program goes on, File > Exit ends it in order, and the catalogue is
// as it was. Locks working and failing.
TEST(RefusalsInTheProgram, ADiskTurningReadOnlyOrFailingDuringAScanIsToldPlainlyAndTheProgramGoesOn)
{
    zz::test::SandboxDir sandbox;
    const QString home = sandbox.file(QStringLiteral("home"));
    zz::test::makeRealProgramHome(home);
    const QString tree = makeTree(sandbox.file(QStringLiteral("tree")), 3, 1);
    const int errors[] = {EROFS, EACCES, EPERM, EIO, ENOSPC, EDQUOT, EFBIG, ENAMETOOLONG, EBADMSG};
    int n = 0;
    for (const int e : errors) {
        const bool locksFail = ++n % 2 == 0;
        SCOPED_TRACE(std::string(std::strerror(e)) + (locksFail ? ", lock calls fail" : ", locks work"));
        const QString disk = sandbox.file(QStringLiteral("disk%1").arg(n));
        QDir().mkpath(disk);
        const QString catalogue = disk + QStringLiteral("/onthedisk.cd");
        makeCatalogue(catalogue);
        const QString turned = sandbox.file(QStringLiteral("turned%1").arg(n));
        RealProgram program(home, Start{.arguments = {catalogue, QStringLiteral("/Scan"), tree},
                                        .locksFail = locksFail,
                                        .fileFaults = {QStringLiteral("ZZ_FAULT_FOLDER=") + disk,
                                                       QStringLiteral("ZZ_FAULT_ERRNO=%1").arg(e),
                                                       QStringLiteral("ZZ_FAULT_KIND=disk"),
                                                       QStringLiteral("ZZ_FAULT_WHEN=") + turned}});
        ASSERT_TRUE(program.ask("hold", "held"));
        ASSERT_TRUE(program.ask("press Start", "pressed"));
        ASSERT_TRUE(program.ask("scanning", "scanning"));
        // As the window's opening left it (the date it was opened written).
        const QByteArray before = bytesOf(catalogue);
        {
            QFile mark(turned);
            ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
        }
        program.step("go");
        const QString said = program.box();
        // (The box breaks long lines, a path among them, where it must.)
        EXPECT_TRUE(boxSays(said, QStringLiteral("onthedisk.cd"))) << said.toStdString();
        EXPECT_TRUE(boxSays(said, systemWords(e))) << said.toStdString();
        EXPECT_FALSE(said.contains(QLatin1String("An Error Has Occured"))) << said.toStdString();
        EXPECT_FALSE(said.contains(QLatin1String("Zozivo Support"))) << said.toStdString();
        program.step("enter");
        ASSERT_TRUE(program.ask("idle", "idle"));
        // The disk back as it was: the lock file a window makes where lock
        // calls fail can go again.
        QFile::remove(turned);
        program.step("exit");
        EXPECT_TRUE(program.endedInOrder()) << "exit code " << program.exitCode();
        EXPECT_EQ(bytesOf(catalogue), before);
        EXPECT_FALSE(QFile::exists(zz::store::WriterLock::lockFileFor(catalogue)));
        EXPECT_FALSE(QFile::exists(home + QStringLiteral("/prog/Zozivo.err")));
        QFile::remove(home + QStringLiteral("/prog/Zozivo.err"));
    }
}

// A catalogue whose folder the user may not write (the file itself
// writable), or that its disk keeps from being written: no journal can be
// made beside it, so it opens for viewing and the window says why at once; nothing is
// written to it, and File > Exit ends the program in order. Locks working
// and failing. (The test runs as the superuser, whom a folder's mode does
// not stop: the shim fails the calls as such a folder would.)
TEST(RefusalsInTheProgram, ACatalogueWhoseJournalCannotBeMadeBesideItOpensForViewingAndSaysWhy)
{
    zz::test::SandboxDir sandbox;
    const QString home = sandbox.file(QStringLiteral("home"));
    zz::test::makeRealProgramHome(home);
    const struct
    {
        const char *name;
        const char *kind;
        int error;
        bool locksFail;
    } cases[] = {
        {"a folder the user may not write, locks work", "folder", EACCES, false},
        {"a folder the user may not write, lock calls fail", "folder", EACCES, true},
        {"a folder on a disk that refuses it, locks work", "folder", EROFS, false},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = sandbox.file(QStringLiteral("folder%1").arg(++n));
        QDir().mkpath(folder);
        const QString catalogue = folder + QStringLiteral("/kept.cd");
        makeCatalogue(catalogue);
        const QByteArray before = bytesOf(catalogue);
        RealProgram program(home, Start{.arguments = {catalogue},
                                        .locksFail = c.locksFail,
                                        .fileFaults = {QStringLiteral("ZZ_FAULT_FOLDER=") + folder,
                                                       QStringLiteral("ZZ_FAULT_ERRNO=%1").arg(c.error),
                                                       QStringLiteral("ZZ_FAULT_KIND=") + QLatin1String(c.kind)}});
        const QString said = program.box();
        EXPECT_TRUE(said.contains(QLatin1String("kept.cd can only be viewed here"))) << said.toStdString();
        EXPECT_TRUE(boxSays(said, systemWords(c.error))) << said.toStdString();
        EXPECT_FALSE(said.contains(QLatin1String("An Error Has Occured"))) << said.toStdString();
        program.step("enter");
        ASSERT_TRUE(program.ask("idle", "idle"));
        program.step("exit");
        EXPECT_TRUE(program.endedInOrder()) << "exit code " << program.exitCode();
        EXPECT_EQ(bytesOf(catalogue), before);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kept.cd")});
        EXPECT_FALSE(QFile::exists(home + QStringLiteral("/prog/Zozivo.err")));
        QFile::remove(home + QStringLiteral("/prog/Zozivo.err"));
    }
}

// A write of a change that fails as no disk answers (a call of the
// program's own made wrongly: EBADF) ends the program: its box, with the
// log to send, and once it is answered the program ends as File > Exit
// ends it, with nothing more to answer: exit status 0, no lock file left,
// and the catalogue whole: the next start shows it as before the change.
// Locks working and failing.
TEST(RefusalsInTheProgram, AChangesWriteThatEndsTheProgramEndsItInOrderAndTheCatalogueOpensAsBefore)
{
    zz::test::SandboxDir sandbox;
    const QString home = sandbox.file(QStringLiteral("home"));
    zz::test::makeRealProgramHome(home);
    int n = 0;
    for (const bool locksFail : { false, true }) {
        SCOPED_TRACE(locksFail ? "lock calls fail" : "locks work");
        const QString disk = sandbox.file(QStringLiteral("ending%1").arg(++n));
        QDir().mkpath(disk);
        const QString catalogue = disk + QStringLiteral("/e.cd");
        const QString turned = sandbox.file(QStringLiteral("ending-turned%1").arg(n));
        makeCatalogueOfMedia(catalogue, 3);
        QByteArray before;
        {
            // Writes and syncs fail there, as a descriptor closed under the
            // program would make them; opens, reads and names do not.
            Start start { { catalogue }, locksFail };
            start.fileFaults
                = { QStringLiteral("ZZ_FAULT_FOLDER=") + disk, QStringLiteral("ZZ_FAULT_ERRNO=%1").arg(EBADF),
                      QStringLiteral("ZZ_FAULT_KIND=full"), QStringLiteral("ZZ_FAULT_WHEN=") + turned };
            RealProgram program(home, start);
            ASSERT_TRUE(program.ask("up", "up"));
            ASSERT_TRUE(program.ask("idle", "idle"));
            ASSERT_TRUE(program.ask("click 0 0", "clicked"));
            ASSERT_TRUE(program.ask("idle", "idle"));
            before = bytesOf(catalogue);
            {
                QFile mark(turned);
                ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
            }
            ASSERT_TRUE(program.ask("rename Renamed", "renamed"));
            const QString said = program.box();
            EXPECT_TRUE(said.contains(QLatin1String("An Error Has Occured"))) << said.toStdString();
            EXPECT_TRUE(said.contains(QLatin1String("Read Only Data Catalog or Path/File access error")))
                << said.toStdString();
            EXPECT_TRUE(said.contains(QLatin1String("inform the Zozivo Support"))) << said.toStdString();
            ASSERT_TRUE(program.ask("press Do Not Send Log", "pressed"));
            EXPECT_TRUE(program.endedInOrder());
            EXPECT_FALSE(QFile::exists(zz::store::WriterLock::lockFileFor(catalogue)));
            EXPECT_TRUE(QFile::exists(home + QStringLiteral("/prog/Zozivo.err")));
            QFile::remove(home + QStringLiteral("/prog/Zozivo.err"));
        }
        EXPECT_EQ(bytesOf(catalogue), before);
        QFile::remove(turned);
        RealProgram again(home, Start { { catalogue }, locksFail });
        ASSERT_TRUE(again.ask("up", "up"));
        ASSERT_TRUE(again.ask("idle", "idle"));
        EXPECT_EQ(again.said("media").toStdString(), "media Medium 1,Medium 2,Medium 3");
        again.step("exit");
        EXPECT_TRUE(again.endedInOrder());
        EXPECT_FALSE(QFile::exists(zz::store::WriterLock::lockFileFor(catalogue)));
        EXPECT_FALSE(QFile::exists(home + QStringLiteral("/prog/Zozivo.err")));
        if (HasFailure())
            return;
    }
}
