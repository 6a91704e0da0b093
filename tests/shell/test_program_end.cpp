// The real program, started as a user starts it, on a file system whose
// lock-setting calls fail (as NFS without its lock manager): its window
// keeps the catalogue with a lock file then, and every clean end of the
// program takes that file away, so that the next start opens the catalogue
// for changes again.

#include "test_mainwindow_support.h"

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
#include "store/FileLocks.h"
#include "store/StoreHost.h"
#include "store/classData.h"
#include "support/TestSupport.h"
#include "support/WithoutLocks.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <memory>

#include <sys/types.h>
#include <unistd.h>

namespace {

// A home of the test's own, with the start-up notices and tips answered,
// and the program in a folder of its own (it writes beside itself).
QString makeHome(const QString &home)
{
    QDir().mkpath(home + QStringLiteral("/.config/Zozivo"));
    QDir().mkpath(home + QStringLiteral("/prog"));
    QFile conf(home + QStringLiteral("/.config/Zozivo/Zozivo.conf"));
    if (conf.open(QIODevice::WriteOnly))
        conf.write(QStringLiteral("[Switches]\nlShowAutoUpdateNotice=False\nZozivo%1=False\nSkinName=____2222____\n"
                                  "SkinSupportEnabled=False\n[Options]\nShow Tips at Startup=0\n")
                       .arg(zz::programVersion())
                       .toUtf8());
    const QString program = home + QStringLiteral("/prog/zozivo");
    if (::link(ZZ_PROGRAM, QFile::encodeName(program).constData()) != 0)
        QFile::copy(QStringLiteral(ZZ_PROGRAM), program);
    return program;
}

// The program on `catalogue`, with the shim and the driver loaded.
class RealProgram
{
public:
    RealProgram(const QString &home, const QString &catalogue)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(ZZ_NOLOCKS_SHIM " " ZZ_PROGRAM_DRIVER));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(home + QStringLiteral("/prog/zozivo"), {catalogue});
        m_process.waitForStarted();
    }
    ~RealProgram()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    // Whether the main window showed, without a box before it.
    bool up()
    {
        step("up");
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(60000))
                return false;
        return m_process.readLine().trimmed() == "up";
    }
    // Whether the dialog of the menu command `command` opened over the window.
    bool dialogOpen(const char *command)
    {
        step(QByteArray("open ") + command);
        step("modal");
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(60000))
                return false;
        return m_process.readLine().trimmed() == "modal";
    }
    void step(const QByteArray &what)
    {
        m_process.write(QByteArray(what) + '\n');
        m_process.waitForBytesWritten();
    }
    void signal(int sig) { ::kill(pid_t(m_process.processId()), sig); }
    // Whether the program ended by itself, in order (not by a signal).
    bool endedInOrder()
    {
        return m_process.waitForFinished(60000) && m_process.exitStatus() == QProcess::NormalExit
            && m_process.exitCode() == 0;
    }
    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
};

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

// A catalogue made through a writable open, as the window makes one.
void makeCatalogue(const QString &path)
{
    zz::CatalogPath = path;
    {
        classData made;
        ASSERT_EQ(made.GetError(), 0);
    }
    zz::CatalogPath.clear();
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
    }
}

TEST(ProgramEnd, EveryCleanEndWhereLocksFailRemovesTheLockFileAndTheNextStartOpensForChanges)
{
    zz::test::SandboxDir sandbox;
    const QString home = sandbox.file(QStringLiteral("home"));
    makeHome(home);
    const QString catalogue = sandbox.file(QStringLiteral("g.cd"));
    makeCatalogue(catalogue);
    const QString lockFile = zz::store::WriterLock::lockFileFor(catalogue);
    const struct
    {
        const char *name;
        const char *dialog; // a command whose dialog is open at the end
        const char *step;   // a command of the window's that ends it, else
        int signal;         // a signal sent to the process
    } ends[] = {
        {"File > Exit", nullptr, "exit", 0},
        {"closing the main window", nullptr, "close", 0},
        {"the event loop ended with the window open", nullptr, "quit", 0},
        {"SIGTERM (a logout or shutdown)", nullptr, nullptr, SIGTERM},
        {"SIGTERM with File > Open's dialog open", "mnuFileOpen", nullptr, SIGTERM},
        {"SIGTERM with the Options dialog open", "mnuViewOptions", nullptr, SIGTERM},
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
