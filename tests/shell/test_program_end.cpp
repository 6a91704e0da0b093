// The real program, started as a user starts it, on a file system whose
// lock-setting calls fail (as NFS without its lock manager): its window
// keeps the catalogue with a lock file then, and every clean end of the
// program takes that file away, so that the next start opens the catalogue
// for changes again.

#include "test_mainwindow_support.h"

#include "platform/ProgramEnd.h"
#include "platform/Settings.h"
#include "platform/basError.h"
#include "shell/ExplorerViewPart.h"
#include "shell/ProgramParts.h"
#include "shell/StoreHostImpl.h"
#include "shell/frmMenu.h"
#include "shellbase/CatalogueHold.h"
#include "shellbase/PopupMenus.h"
#include "shellbase/ShellGlobals.h"
#include "maintenance/MaintenanceHost.h"
#include "store/CatalogFile.h"
#include "store/FileLocks.h"
#include "store/Journal.h"
#include "store/StoreHost.h"
#include "store/classCd.h"
#include "store/classData.h"
#include "support/TestSupport.h"
#include "RealProgram.h"
#include "RealProgramHome.h"
#include "XServer.h"
#include "support/WithoutLocks.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// The process the lock file says made it; 0 when there is none.
qint64 lockFileMaker(const QString &lockFile)
{
    QFile f(lockFile);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("pid "))
            return line.mid(4).toLongLong();
    return -1;
}

} // namespace

// The window's own ends, in this process: its close (File > Exit, the
// title bar's button, a signal) and a fatal error's, after which the
// process ends at once.
TEST(ProgramEnd, TheWindowsCloseAndAFatalErrorsEndTakeTheLockFileAway)
{
    zz::test::SandboxDir sandbox;
    zz::test::ScriptedMsgBox box;
    const QString path = sandbox.file(QStringLiteral("Shelf.cd"));
    makeCatalogue(path);
    const QString lockFile = zz::store::WriterLock::lockFileFor(path);
    zz::test::WithoutLocks noLocks;
    const struct
    {
        const char *name;
        std::function<void(frmMenu &)> end;
    } ends[] = {
        {"closed", [](frmMenu &w) { w.close(); }},
        {"ended by a signal, from the event loop",
         [](frmMenu &w) {
             // Until the window has closed (the program's quit ends only
             // its own event loop, which a test does not run).
             QEventLoop loop;
             QTimer::singleShot(0, &w, [&w] { w.endInOrder(); });
             QTimer closed;
             QObject::connect(&closed, &QTimer::timeout, &loop, [&] {
                 if (!w.isVisible())
                     loop.quit();
             });
             closed.start(10);
             QTimer::singleShot(60000, &loop, &QEventLoop::quit);
             loop.exec();
         }},
        {"a fatal error", [](frmMenu &w) { w.ForceQuit(); }},
    };
    for (const auto &end : ends) {
        SCOPED_TRACE(end.name);
        zz::settings().save("Switches", "lShowAutoUpdateNotice", "False");
        zz::installStoreHost();
        zz::installCatalogueTexts();
        auto window = std::make_unique<frmMenu>();
        window->showTipOfTheDay = [](bool) {};
        zz::installProgramParts(window.get());
        zz::shell::subsystems().makeExplorerView = [](QWidget *main) { return zz::makeExplorerView(main); };
        window->MenuStart();
        window->OpenCatalogue(path);
        QCoreApplication::processEvents();
        EXPECT_FALSE(zz::CatalogReadOnly);
        EXPECT_TRUE(QFile::exists(lockFile));
        end.end(*window);
        QCoreApplication::processEvents();
        EXPECT_FALSE(QFile::exists(lockFile));
        window.reset();
        zz::releaseCatalogue();
        QFile::remove(lockFile);
        zz::setPopupMenus(nullptr);
        zz::maint::setHost(nullptr);
        zz::shell::resetSubsystems();
        zz::store::setHost(nullptr);
        zz::CatalogPath.clear();
        zz::CatalogReadOnly = false;
        zz::setProgramEnding(false);
    }
}

TEST(ProgramEnd, EveryCleanEndWhereLocksFailRemovesTheLockFileAndTheNextStartOpensForChanges)
{
    zz::test::SandboxDir sandbox;
    const QString home = sandbox.file(QStringLiteral("home"));
    zz::test::makeRealProgramHome(home);
    const QString catalogue = sandbox.file(QStringLiteral("g.cd"));
    makeCatalogue(catalogue);
    const QString lockFile = zz::store::WriterLock::lockFileFor(catalogue);
    const struct
    {
        const char *name;
        const char *dialog; // a command whose dialog is open at the end
        const char *step;   // a command of the window's that ends it, else
        int signal;         // a signal sent to the process
        int contextMenus = 0; // right clicks on a view's tree before the end
    } ends[] = {
        {"File > Exit", nullptr, "exit", 0},
        {"closing the main window", nullptr, "close", 0},
        {"the event loop ended with the window open", nullptr, "quit", 0},
        {"SIGTERM (a logout or shutdown)", nullptr, nullptr, SIGTERM},
        {"SIGTERM with File > Open's dialog open", "mnuFileOpen", nullptr, SIGTERM},
        {"SIGTERM with the Options dialog open", "mnuViewOptions", nullptr, SIGTERM},
        {"SIGTERM with a view's context menu open", nullptr, nullptr, SIGTERM, 1},
        // A second click that came while the first menu opened.
        {"SIGTERM after a right click on a view's context menu's item", nullptr, nullptr, SIGTERM, 2},
        {"SIGINT (Ctrl+C in its terminal)", nullptr, nullptr, SIGINT},
        {"SIGHUP (its terminal closed)", nullptr, nullptr, SIGHUP},
    };
    for (const auto &end : ends) {
        SCOPED_TRACE(end.name);
        RealProgram program(home, catalogue);
        ASSERT_TRUE(program.up());
        // Opened for changes: the lock file is this start's own.
        ASSERT_EQ(lockFileMaker(lockFile), program.pid());
        if (end.dialog) {
            ASSERT_TRUE(program.dialogOpen(end.dialog));
        }
        if (end.contextMenus > 0) {
            ASSERT_TRUE(program.ask("popup", "popup"));
        }
        if (end.contextMenus > 1) {
            ASSERT_TRUE(program.ask("popup again", "popup"));
        }
        if (end.step)
            program.step(end.step);
        else
            program.signal(end.signal);
        EXPECT_TRUE(program.endedInOrder());
        EXPECT_FALSE(QFile::exists(lockFile));
        EXPECT_FALSE(QFile::exists(home + QStringLiteral("/prog/Zozivo.err")));
        // The next start must find the catalogue free.
        QFile::remove(lockFile);
    }
    RealProgram next(home, catalogue);
    ASSERT_TRUE(next.up());
    EXPECT_EQ(lockFileMaker(lockFile), next.pid());
    next.step("exit");
    EXPECT_TRUE(next.endedInOrder());
}

// Where lock calls fail, a lock file in the catalogue's folder that this
// user cannot read (another user's, made with umask 077): beside the
// catalogue it keeps, it keeps nothing from opening for changes; with no
// file of its name beside it, it may keep this catalogue, which then opens
// for viewing with words that name it. Never "Logon Denied!!" and an empty
// window; File > Exit leaves no lock file of this start's and never removes
// the other user's.
TEST(ProgramStart, ALockFileThisUserCannotReadIsJudgedByTheFileItKeeps)
{
    zz::test::SandboxDir sandbox;
    // Root reads every file: the program runs as nobody then, and the test's
    // files are made open to it.
    const bool root = ::geteuid() == 0;
    const QString home = sandbox.file(QStringLiteral("home"));
    zz::test::makeRealProgramHome(home);
    const QString folder = sandbox.file(QStringLiteral("discs"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString catalogue = folder + QStringLiteral("/Mine.cd");
    makeCatalogue(catalogue);
    const QString other = folder + QStringLiteral("/Theirs.cd");
    makeCatalogue(other);
    if (root) {
        for (const QString &path : {sandbox.path(), folder})
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0777), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(catalogue).constData(), 0666), 0);
        const QByteArray chown = "chown -R 65534:65534 '" + QFile::encodeName(home) + "'";
        ASSERT_EQ(std::system(chown.constData()), 0);
    }
    const QString ownLock = zz::store::WriterLock::lockFileFor(catalogue);
    const struct
    {
        const char *what;
        QString unreadable;
        bool viewing;
    } cases[] = {
        {"the lock file of another catalogue beside it", zz::store::WriterLock::lockFileFor(other), false},
        {"a lock file whose catalogue is not there", folder + QStringLiteral("/Gone.cd-lock"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        {
            QFile f(c.unreadable);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("Zozivo catalogue lock\nhost elsewhere\npid 1\ntaken 2026-01-02T03:04:05Z\nfile 1 1\n");
        }
        ASSERT_EQ(::chmod(QFile::encodeName(c.unreadable).constData(), root ? 0600 : 0), 0);
        RealProgram program(home, Start{{catalogue}, true, {}, root});
        if (c.viewing) {
            const QByteArray box = program.said("box");
            // The box breaks the lock file's path where it likes.
            EXPECT_TRUE(box.startsWith("box Mine.cd opens here for viewing only: the lock file ")
                        && box.contains("Gone.cd-lock in its folder cannot be read"))
                << box.toStdString();
            program.step("enter");
        }
        ASSERT_TRUE(program.up());
        EXPECT_EQ(QFile::exists(ownLock), !c.viewing);
        program.step("exit");
        EXPECT_TRUE(program.endedInOrder());
        EXPECT_FALSE(QFile::exists(ownLock));
        EXPECT_TRUE(QFile::exists(c.unreadable));
        EXPECT_FALSE(QFile::exists(home + QStringLiteral("/prog/Zozivo.err")));
        QFile::remove(c.unreadable);
    }
}

namespace {

// What the catalogue holds, as a viewer reads it after the program ended.
struct Held
{
    int media = -1;
    int files = -1;  // of the first medium
    QString notes;   // of the first medium
};

Held heldIn(const QString &path)
{
    Held held;
    classData d{classData::NoOpen{}};
    if (!d.OpenReadOnly(path))
        return held;
    held.media = d.GetCdCount();
    classCd &cd = d.GetCdFirst();
    if (!cd.isEof()) {
        held.files = cd.GetCdNumOfFiles();
        held.notes = cd.GetCdNotes();
    }
    return held;
}

const char *locksText(bool locksFail) { return locksFail ? "lock calls failing" : "lock calls working"; }

} // namespace

// A scan or a rescan under way when the program is asked to end (SIGTERM at
// a logout, or the close button answered "Stop Scanning Session? Yes"):
// the scan stops as its own Stop does, keeping nothing, and the program then
// ends as File > Exit does. Answered No, the scan goes on and the program
// keeps running.
TEST(ProgramEndDuring, AScanOrARescanStopsAsItsStopDoesAndTheProgramEndsInOrder)
{
    zz::test::SandboxDir sandbox;
    const QString home = sandbox.file(QStringLiteral("home"));
    zz::test::makeRealProgramHome(home);
    const QString tree = makeTree(sandbox.file(QStringLiteral("tree")), 300);
    const struct
    {
        const char *name;
        bool bySignal;     // else the main window's close button
        const char *press; // the answer to "Stop Scanning Session?"
        bool twice = false; // the signal again while the first stops the scan
    } ends[] = {
        {"SIGTERM", true, nullptr},
        {"SIGTERM twice, 0.1 s apart", true, nullptr, true},
        {"the close button, Stop? Yes", false, "Yes"},
        {"the close button, Stop? No", false, "No"},
    };
    int n = 0;
    for (const bool locksFail : {true, false})
        for (const bool rescan : {false, true})
            for (const auto &end : ends) {
                SCOPED_TRACE(locksText(locksFail));
                SCOPED_TRACE(rescan ? "a rescan" : "a scan");
                SCOPED_TRACE(end.name);
                const QString catalogue = sandbox.file(QStringLiteral("c%1.cd").arg(++n));
                makeCatalogue(catalogue);
                const QString lockFile = zz::store::WriterLock::lockFileFor(catalogue);
                const QString added = tree + QStringLiteral("/d000/added.txt");
                QFile::remove(added);
                RealProgram program(home, Start{{catalogue, QStringLiteral("/Scan"), tree}, locksFail});
                if (rescan) {
                    // The medium added whole, then rescanned with a file more.
                    ASSERT_TRUE(program.ask("press Start", "pressed"));
                    ASSERT_TRUE(program.ask("idle", "idle"));
                    ASSERT_EQ(heldIn(catalogue).files, 900);
                    QFile(added).open(QIODevice::WriteOnly);
                    ASSERT_TRUE(program.dialogOpen("mnuCdRescan"));
                }
                // Slowed, the walk lets events in many times before it ends.
                ASSERT_TRUE(program.ask("slow", "slow"));
                // However late the end comes, the scan waits for it: a
                // signal while the walk waits for its first folder, the close
                // button while it lets events in after one.
                ASSERT_TRUE(end.bySignal ? program.ask("hold", "held") : program.ask("pause", "armed"));
                ASSERT_TRUE(program.ask("press Start", "pressed"));
                ASSERT_TRUE(program.ask("scanning", "scanning"));
                const bool stopped = end.bySignal || QByteArray(end.press) == "Yes";
                if (end.bySignal) {
                    program.signal(SIGTERM);
                    if (end.twice) {
                        ::usleep(100000);
                        program.signal(SIGTERM);
                    }
                } else {
                    program.step("close");
                    ASSERT_TRUE(program.ask("shows " + QByteArray(end.press), "shows"));
                    ASSERT_TRUE(program.ask("press " + QByteArray(end.press), "pressed"));
                }
                program.step("go");
                if (!stopped) {
                    // The scan runs to its end, and the window is there to use.
                    ASSERT_TRUE(program.ask("idle", "idle"));
                    program.step("exit");
                }
                EXPECT_TRUE(program.endedInOrder());
                EXPECT_FALSE(QFile::exists(lockFile));
                EXPECT_FALSE(QFile::exists(home + QStringLiteral("/prog/Zozivo.err")));
                const Held held = heldIn(catalogue);
                EXPECT_EQ(held.media, rescan || !stopped ? 1 : 0);
                if (rescan) { // the medium as first scanned, or as rescanned
                    EXPECT_EQ(held.files, stopped ? 900 : 901);
                }
                QFile::remove(home + QStringLiteral("/prog/Zozivo.err"));
            }
    QFile::remove(tree + QStringLiteral("/d000/added.txt"));
}

// File > Exit, the close button or SIGTERM the moment a scan's window hides
// for the commit of its medium (a scan from the command line): the scan has
// ended, so nothing asks about it; its medium reaches the views, and then
// the program ends in order with the medium kept.
TEST(ProgramEndDuring, AnEndAsTheScansWindowHidesWaitsForItsMediumInTheViews)
{
    zz::test::SandboxDir sandbox;
    const QString home = sandbox.file(QStringLiteral("home"));
    zz::test::makeRealProgramHome(home);
    const QString tree = makeTree(sandbox.file(QStringLiteral("tree")), 5);
    int n = 0;
    for (const bool locksFail : {true, false})
        for (const char *act : {"exit", "close", "term"}) {
            SCOPED_TRACE(locksText(locksFail));
            SCOPED_TRACE(act);
            const QString catalogue = sandbox.file(QStringLiteral("h%1.cd").arg(++n));
            makeCatalogue(catalogue);
            const QString lockFile = zz::store::WriterLock::lockFileFor(catalogue);
            RealProgram program(home, Start{{catalogue, QStringLiteral("/Scan"), tree}, locksFail});
            ASSERT_TRUE(program.ask(QByteArray("when hides ") + act + " Processing Directories !! Please Wait",
                                    "armed"));
            ASSERT_TRUE(program.ask("press Start", "pressed"));
            EXPECT_TRUE(program.endedInOrder());
            EXPECT_FALSE(QFile::exists(lockFile));
            EXPECT_FALSE(QFile::exists(home + QStringLiteral("/prog/Zozivo.err")));
            const Held held = heldIn(catalogue);
            EXPECT_EQ(held.media, 1);
            EXPECT_EQ(held.files, 15);
            QFile::remove(home + QStringLiteral("/prog/Zozivo.err"));
        }
}

// The main window's close button, File > Exit or SIGTERM while a compaction
// or a backup runs (the window only greyed then): the operation runs to its
// end, its last box included, and the program then ends in order with the
// catalogue, its .bak and the backup whole.
TEST(ProgramEndDuring, AnEndDuringACompactionOrABackupWaitsForItsEnd)
{
    zz::test::SandboxDir sandbox;
    const QString home = sandbox.file(QStringLiteral("home"));
    zz::test::makeRealProgramHome(home);
    const QString tree = makeTree(sandbox.file(QStringLiteral("tree")), 40);
    const struct
    {
        const char *name;
        const char *command;
        const char *done; // the box at its end
        bool backup;      // else a compaction
    } operations[] = {
        {"a compaction", "mnuFileCompact", "Data Compaction Successful", false},
        {"a backup", "mnuFileBackup", "Data Backup Successful", true},
    };
    int n = 0;
    for (const bool locksFail : {true, false})
        for (const auto &op : operations)
            for (const char *act : {"close", "exit", "term"}) {
                SCOPED_TRACE(locksText(locksFail));
                SCOPED_TRACE(op.name);
                SCOPED_TRACE(act);
                const QString catalogue = sandbox.file(QStringLiteral("m%1.cd").arg(++n));
                makeCatalogue(catalogue);
                const QString lockFile = zz::store::WriterLock::lockFileFor(catalogue);
                const QString copy = sandbox.file(QStringLiteral("copy%1.cd").arg(n));
                RealProgram program(home, Start{{catalogue, QStringLiteral("/Scan"), tree}, locksFail});
                ASSERT_TRUE(program.ask("press Start", "pressed"));
                ASSERT_TRUE(program.ask("idle", "idle"));
                // The operation's own window (its progress) shows once it runs.
                ASSERT_TRUE(program.ask(QByteArray("when shows ") + act + " frmAnimation2", "armed"));
                ASSERT_TRUE(program.dialogOpen(op.command));
                if (op.backup) {
                    ASSERT_TRUE(program.ask("type " + copy.toUtf8(), "typed"));
                    ASSERT_TRUE(program.ask("press Save", "pressed"));
                } else {
                    ASSERT_TRUE(program.ask("press Yes", "pressed"));
                }
                // A signal ends what the box would ask as its Cancel; the
                // user's close leaves it to be answered.
                if (QByteArray(act) != "term") {
                    QString said = program.box();
                    // The question just answered, until it has gone.
                    for (int i = 0; i < 100 && said.startsWith(QLatin1String("Compact Data Files")); ++i)
                        said = program.box();
                    EXPECT_TRUE(said.contains(QLatin1String(op.done))) << said.toStdString();
                    program.step("enter");
                }
                EXPECT_TRUE(program.endedInOrder());
                EXPECT_FALSE(QFile::exists(lockFile));
                EXPECT_FALSE(QFile::exists(home + QStringLiteral("/prog/Zozivo.err")));
                const Held held = heldIn(catalogue);
                EXPECT_EQ(held.media, 1);
                EXPECT_EQ(held.files, 120);
                for (const QString &other : {catalogue.chopped(3) + QStringLiteral(".bak"), copy}) {
                    if (QFile::exists(other)) {
                        EXPECT_EQ(heldIn(other).media, 1) << other.toStdString();
                    }
                }
                if (QByteArray(act) != "term") {
                    EXPECT_EQ(heldIn(op.backup ? copy : catalogue).files, 120);
                }
                QFile::remove(home + QStringLiteral("/prog/Zozivo.err"));
            }
}

// The explorer view's own close button (on the menu row, the view being
// maximized) during a scan or a rescan started from it asks as the main
// window's close does: Yes stops the scan as its Stop does and the view
// closes once the command has returned; No lets the scan go on. The view
// comes back from the View menu, and the program ends in order.
TEST(ProgramEndDuring, TheViewsOwnCloseDuringAScanAsksAsTheWindowsCloseDoes)
{
    zz::test::SandboxDir sandbox;
    const QString home = sandbox.file(QStringLiteral("home"));
    zz::test::makeRealProgramHome(home);
    const QString tree = makeTree(sandbox.file(QStringLiteral("tree")), 300);
    int n = 0;
    for (const bool locksFail : {true, false})
        for (const bool rescan : {false, true})
            for (const char *press : {"Yes", "No"}) {
                SCOPED_TRACE(locksText(locksFail));
                SCOPED_TRACE(rescan ? "a rescan" : "a scan");
                SCOPED_TRACE(press);
                const QString catalogue = sandbox.file(QStringLiteral("v%1.cd").arg(++n));
                makeCatalogue(catalogue);
                const QString lockFile = zz::store::WriterLock::lockFileFor(catalogue);
                const QString added = tree + QStringLiteral("/d000/added.txt");
                QFile::remove(added);
                RealProgram program(home, Start{{catalogue, QStringLiteral("/Scan"), tree}, locksFail});
                if (rescan) {
                    ASSERT_TRUE(program.ask("press Start", "pressed"));
                    ASSERT_TRUE(program.ask("idle", "idle"));
                    QFile(added).open(QIODevice::WriteOnly);
                    ASSERT_TRUE(program.dialogOpen("mnuCdRescan"));
                }
                // The walk, slowed, lets events in many times; the close
                // comes while it lets them in after a folder read.
                ASSERT_TRUE(program.ask("slow", "slow"));
                ASSERT_TRUE(program.ask("pause", "armed"));
                ASSERT_TRUE(program.ask("press Start", "pressed"));
                ASSERT_TRUE(program.ask("scanning", "scanning"));
                ASSERT_TRUE(program.ask("closeview", "closed"));
                ASSERT_TRUE(program.ask("shows " + QByteArray(press), "shows"));
                ASSERT_TRUE(program.ask("box", "box Stop Scanning Session?"));
                ASSERT_TRUE(program.ask("press " + QByteArray(press), "pressed"));
                program.step("go");
                ASSERT_TRUE(program.ask("idle", "idle"));
                // The view again, and the program goes on with it.
                program.step("open mnuViewExplorer");
                ASSERT_TRUE(program.ask("idle", "idle"));
                program.step("exit");
                EXPECT_TRUE(program.endedInOrder());
                EXPECT_FALSE(QFile::exists(lockFile));
                EXPECT_FALSE(QFile::exists(home + QStringLiteral("/prog/Zozivo.err")));
                const bool stopped = QByteArray(press) == "Yes";
                const Held held = heldIn(catalogue);
                EXPECT_EQ(held.media, rescan || !stopped ? 1 : 0);
                if (rescan) {
                    EXPECT_EQ(held.files, stopped ? 900 : 901);
                }
                QFile::remove(home + QStringLiteral("/prog/Zozivo.err"));
            }
    QFile::remove(tree + QStringLiteral("/d000/added.txt"));
}

// A box or dialog of a command open when SIGTERM comes answers as its
// Cancel does: nothing the user did not confirm is added or written.
TEST(ProgramEndDuring, ABoxOrDialogOfACommandAnswersAsItsCancel)
{
    zz::test::SandboxDir sandbox;
    const QString home = sandbox.file(QStringLiteral("home"));
    zz::test::makeRealProgramHome(home);
    const QString tree = makeTree(sandbox.file(QStringLiteral("tree")), 5);
    const struct
    {
        const char *name;
        const char *command; // a menu command of the window with the medium chosen
        bool again;          // else the same folder is scanned again at the next start
    } cases[] = {
        {"CD Properties with notes typed", "mnuCdProperties", false},
        {"CD > Delete's question", "mnuCdDelete", false},
        {"\"CD or Folder Scanned Before!! Proceed ??\"", nullptr, true},
    };
    int n = 0;
    for (const bool locksFail : {true, false})
        for (const auto &c : cases) {
            SCOPED_TRACE(locksText(locksFail));
            SCOPED_TRACE(c.name);
            const QString catalogue = sandbox.file(QStringLiteral("b%1.cd").arg(++n));
            makeCatalogue(catalogue);
            const QString lockFile = zz::store::WriterLock::lockFileFor(catalogue);
            {
                RealProgram program(home, Start{{catalogue, QStringLiteral("/Scan"), tree}, locksFail});
                ASSERT_TRUE(program.ask("press Start", "pressed"));
                ASSERT_TRUE(program.ask("idle", "idle"));
                if (c.command) {
                    ASSERT_TRUE(program.dialogOpen(c.command));
                    if (std::string(c.command) == "mnuCdProperties") {
                        ASSERT_TRUE(program.ask("type Notes nobody confirmed", "typed"));
                    }
                    program.signal(SIGTERM);
                } else {
                    program.step("exit");
                }
                EXPECT_TRUE(program.endedInOrder());
            }
            if (c.again) {
                RealProgram program(home, Start{{catalogue, QStringLiteral("/Scan"), tree}, locksFail});
                ASSERT_TRUE(program.ask("press Start", "pressed"));
                ASSERT_TRUE(program.ask("shows View Existing", "shows"));
                program.signal(SIGTERM);
                EXPECT_TRUE(program.endedInOrder());
            }
            EXPECT_FALSE(QFile::exists(lockFile));
            EXPECT_FALSE(QFile::exists(home + QStringLiteral("/prog/Zozivo.err")));
            const Held held = heldIn(catalogue);
            EXPECT_EQ(held.media, 1);
            EXPECT_EQ(held.files, 15);
            EXPECT_FALSE(held.notes.contains(QLatin1String("nobody"))) << held.notes.toStdString();
            QFile::remove(home + QStringLiteral("/prog/Zozivo.err"));
        }
}

// SIGTERM while a box of the start is open ends the start (or, once the
// window is up, the program) in order: exit 0, nothing answered for the
// user, no lock file of this start left, another's never removed.
TEST(ProgramEndDuring, ABoxOfTheStartAnswersAsItsCancelAndTheStartEnds)
{
    zz::test::SandboxDir sandbox;
    const struct
    {
        const char *name;
        bool firstStart;       // no settings yet: the skins question
        bool readOnly;         // the catalogue's file read-only: the question to make it writable
        bool missingOnLine;    // the command line names a catalogue not there
        bool othersLockFile;   // another window's lock file beside it: opens for viewing, and says so
        bool fifo;             // that lock file a FIFO no program writes: said without waiting for one
        bool journalFifo;      // a FIFO no program writes under the journal's name: the same
        bool catalogueFifo;    // and under the catalogue's own
    } cases[] = {
        {"the first start's question", true, false, false, false, false, false, false},
        {"the question to make a read-only catalogue writable", false, true, false, false, false, false, false},
        {"the command line's notice", false, false, true, false, false, false, false},
        {"\"opens here for viewing\"", false, false, false, true, false, false, false},
        {"\"opens here for viewing\", the lock file a FIFO", false, false, false, true, true, false, false},
        {"the journal's name a FIFO", false, false, false, false, false, true, false},
        {"the catalogue's name a FIFO", false, false, false, false, false, false, true},
    };
    int n = 0;
    for (const bool locksFail : {true, false})
        for (const auto &c : cases) {
            SCOPED_TRACE(locksText(locksFail));
            SCOPED_TRACE(c.name);
            const QString home = sandbox.file(QStringLiteral("home%1").arg(++n));
            zz::test::makeRealProgramHome(home);
            const QString conf = home + QStringLiteral("/.config/Zozivo/Zozivo.conf");
            const QString catalogue = sandbox.file(QStringLiteral("s%1.cd").arg(n));
            makeCatalogue(catalogue);
            const QString lockFile = zz::store::WriterLock::lockFileFor(catalogue);
            QStringList arguments{catalogue};
            if (c.firstStart) {
                QFile::remove(conf);
            } else if (c.missingOnLine) {
                // The catalogue of the last start opens instead, after the notice.
                QFile f(conf);
                ASSERT_TRUE(f.open(QIODevice::Append));
                f.write(QStringLiteral("[History]\nHistoryMenu1=%1\n").arg(catalogue).toUtf8());
                arguments = {sandbox.file(QStringLiteral("missing.cd"))};
            }
            if (c.readOnly)
                QFile::setPermissions(catalogue, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
            const QString journal = zz::store::journal::pathFor(zz::store::CatalogFile::realPath(catalogue));
            if (c.journalFifo) {
                ASSERT_EQ(::mkfifo(QFile::encodeName(journal).constData(), 0600), 0);
            }
            if (c.catalogueFifo) {
                ASSERT_TRUE(QFile::remove(catalogue));
                ASSERT_EQ(::mkfifo(QFile::encodeName(catalogue).constData(), 0600), 0);
            }
            if (c.fifo) {
                ASSERT_EQ(::mkfifo(QFile::encodeName(lockFile).constData(), 0600), 0);
            } else if (c.othersLockFile) {
                QFile f(lockFile);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("Zozivo catalogue lock\nhost elsewhere\npid 1\n");
            }
            const QFile::Permissions permissions = QFile::permissions(catalogue);
            RealProgram program(home, Start{arguments, locksFail});
            if (c.journalFifo) {
                // The refusal's own words, naming what stands there (the box
                // may break a long path where it wraps).
                const QByteArray box = program.said("message");
                EXPECT_TRUE(box.contains(QFile::encodeName(QFileInfo(journal).fileName()))) << box.toStdString();
                EXPECT_TRUE(box.contains("not a plain file")) << box.toStdString();
                EXPECT_FALSE(box.contains("Upgrade Cancelled")) << box.toStdString();
            } else {
                ASSERT_TRUE(program.ask("modal", "modal"));
            }
            program.signal(SIGTERM);
            EXPECT_TRUE(program.endedInOrder());
            EXPECT_EQ(QFile::exists(lockFile), c.othersLockFile);
            EXPECT_EQ(QFile::permissions(catalogue), permissions);
            // A refusal is no error to send: nothing is logged.
            EXPECT_FALSE(QFile::exists(home + QStringLiteral("/prog/Zozivo.err")));
            if (c.firstStart) {
                // Not answered: the next start asks again.
                QFile f(conf);
                EXPECT_FALSE(f.open(QIODevice::ReadOnly) && f.readAll().contains("SkinName"));
            }
            // Left where it is, for the user to remove.
            EXPECT_EQ(QFileInfo::exists(journal), c.journalFifo);
            if (c.catalogueFifo) {
                struct stat st {};
                EXPECT_TRUE(::lstat(QFile::encodeName(catalogue).constData(), &st) == 0 && S_ISFIFO(st.st_mode));
                ASSERT_TRUE(QFile::remove(catalogue));
                makeCatalogue(catalogue);
            }
            QFile::remove(lockFile);
            QFile::remove(journal);
            QFile::setPermissions(catalogue, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
}

// The first start's question of update notices, over the window, closed by
// SIGTERM: the program ends in order and stores nothing, and the next start
// asks again.
TEST(ProgramEndDuring, TheUpdateQuestionTheEndClosedIsAskedAgain)
{
    zz::test::SandboxDir sandbox;
    const QString home = sandbox.file(QStringLiteral("home"));
    zz::test::makeRealProgramHome(home);
    const QString conf = home + QStringLiteral("/.config/Zozivo/Zozivo.conf");
    {
        QFile f(conf);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray without = f.readAll().replace("lShowAutoUpdateNotice=False\n", "");
        f.close();
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(without);
    }
    for (const bool locksFail : {true, false}) {
        SCOPED_TRACE(locksText(locksFail));
        const QString catalogue = sandbox.file(locksFail ? QStringLiteral("u1.cd") : QStringLiteral("u2.cd"));
        makeCatalogue(catalogue);
        const QString lockFile = zz::store::WriterLock::lockFileFor(catalogue);
        RealProgram program(home, Start{{catalogue}, locksFail});
        ASSERT_TRUE(program.ask("box", "box You can let Zozivo automatically notify you of new Zozivo updates "
                                       "when you are online!! Do want to enable this feature? You can always "
                                       "chnage your selection later in the Zozivo options!!"));
        program.signal(SIGTERM);
        EXPECT_TRUE(program.endedInOrder());
        EXPECT_FALSE(QFile::exists(lockFile));
        EXPECT_FALSE(QFile::exists(home + QStringLiteral("/prog/Zozivo.err")));
        QFile f(conf);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray stored = f.readAll();
        EXPECT_FALSE(stored.contains("lShowAutoUpdateNotice")) << stored.toStdString();
        EXPECT_FALSE(stored.contains("lNotifyNewVersion")) << stored.toStdString();
    }
}

// The display goes while the program shows on it (a logout that closes it
// before its clients, xkill, a dropped ssh -X): Qt ends the program at once
// with exit(1), and the lock file goes with it as a lock would. A scan under
// way then stops as its Stop does first, keeping nothing, and its command
// returns before the end: no crash.
TEST(ProgramEndDuring, TheDisplaysEndLeavesNoLockFile)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
    zz::test::SandboxDir sandbox;
    const QString home = sandbox.file(QStringLiteral("home"));
    zz::test::makeRealProgramHome(home);
    const QString tree = makeTree(sandbox.file(QStringLiteral("tree")), 300);
    int n = 0;
    for (const bool locksFail : {true, false})
        for (const bool scanning : {false, true}) {
            SCOPED_TRACE(locksText(locksFail));
            SCOPED_TRACE(scanning ? "during a scan" : "the window idle");
            const QString catalogue = sandbox.file(QStringLiteral("x%1.cd").arg(++n));
            makeCatalogue(catalogue);
            const QString lockFile = zz::store::WriterLock::lockFileFor(catalogue);
            zz::test::XServer x;
            ASSERT_FALSE(x.display().isEmpty()) << "no X server could be started";
            QStringList arguments{catalogue};
            if (scanning)
                arguments << QStringLiteral("/Scan") << tree;
            RealProgram program(home, Start{arguments, locksFail, x.display()});
            if (scanning) {
                // The display goes while the walk lets events in after a
                // folder read: Qt sees it there.
                ASSERT_TRUE(program.ask("slow", "slow"));
                ASSERT_TRUE(program.ask("pause", "armed"));
                ASSERT_TRUE(program.ask("press Start", "pressed"));
                ASSERT_TRUE(program.ask("scanning", "scanning"));
            } else {
                ASSERT_TRUE(program.up());
            }
            if (locksFail) {
                ASSERT_EQ(lockFileMaker(lockFile), program.pid());
            }
            x.end();
            EXPECT_TRUE(program.ended());
            EXPECT_EQ(program.exitCode(), 1);
            EXPECT_FALSE(QFile::exists(lockFile));
            EXPECT_EQ(heldIn(catalogue).media, 0);
            QFile::remove(lockFile);
        }
}
