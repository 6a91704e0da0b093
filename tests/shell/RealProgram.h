#pragma once
// The real program as a user runs it, for the shell's tests: started with
// the driver that answers the test's steps (and the shim that fails every
// lock-setting call, where asked), in a home of the test's own.

#include "store/StoreHost.h"
#include "store/classData.h"

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <gtest/gtest.h>

#include <csignal>

#include <grp.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// How the program is started.
struct Start
{
    QStringList arguments;
    bool locksFail = true; // the shim loaded: every lock-setting call fails
    QString display;       // an X display to show on (xcb); else offscreen
    bool asNobody = false; // run as the user nobody (from a test run as root)
    // Bytes no file of the program may grow past (0: none), as on a disk
    // without room for more: a write past it fails.
    rlim_t fileSizeLimit = 0;
    // Calls on a folder failing (FileFaultShim.c): its settings, NAME=value
    // (ZZ_FAULT_FOLDER, ZZ_FAULT_ERRNO, ZZ_FAULT_KIND, ZZ_FAULT_WHEN); none,
    // no shim.
    QStringList fileFaults;
};

// The program, with the driver (and the shim, where locks fail) loaded.
class RealProgram
{
public:
    RealProgram(const QString &home, const QString &catalogue) : RealProgram(home, Start{{catalogue}}) {}
    RealProgram(const QString &home, const Start &start)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        if (start.display.isEmpty()) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        } else {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            env.insert(QStringLiteral("DISPLAY"), start.display);
            env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        }
        QString preload = start.locksFail ? QStringLiteral(ZZ_NOLOCKS_SHIM " " ZZ_PROGRAM_DRIVER)
                                          : QStringLiteral(ZZ_PROGRAM_DRIVER);
        if (!start.fileFaults.isEmpty())
            preload = QStringLiteral(ZZ_FILEFAULT_SHIM " ") + preload;
        for (const QString &setting : start.fileFaults)
            env.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
        env.insert(QStringLiteral("LD_PRELOAD"), preload);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setChildProcessModifier([asNobody = start.asNobody, limit = start.fileSizeLimit] {
            if (limit > 0) {
                const rlimit size{limit, limit};
                ::setrlimit(RLIMIT_FSIZE, &size);
                ::signal(SIGXFSZ, SIG_IGN);
            }
            if (asNobody && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(127);
        });
        m_process.start(home + QStringLiteral("/prog/zozivo"), start.arguments);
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
    bool up() { return ask("up", "up"); }
    // Whether the dialog of the menu command `command` opened over the window.
    bool dialogOpen(const char *command)
    {
        step(QByteArray("open ") + command);
        return ask("modal", "modal");
    }
    // Passes the step on; whether the driver then answered `word`.
    bool ask(const QByteArray &what, const QByteArray &word)
    {
        const QByteArray said = this->said(what);
        if (said != word)
            ADD_FAILURE() << "the driver answered \"" << said.toStdString() << "\" to " << what.toStdString()
                          << "; " << howItIs();
        return said == word;
    }
    void step(const QByteArray &what)
    {
        m_process.write(QByteArray(what) + '\n');
        m_process.waitForBytesWritten();
    }
    // Passes the step on; the driver's answer (empty when none came).
    QByteArray said(const QByteArray &what)
    {
        step(what);
        const QByteArray line = nextLine(60000);
        m_said << QString::fromUtf8(what) + QStringLiteral(" -> ") + QString::fromUtf8(line);
        return line;
    }
    // What the program shows now and how it went, for a wait that failed:
    // the steps and answers so far, and its end (exit code or signal) or,
    // while it runs, what the driver says it shows.
    std::string howItIs()
    {
        QString text = QStringLiteral("steps: ") + m_said.join(QLatin1String(", "));
        if (m_process.state() == QProcess::NotRunning || m_process.waitForFinished(100)) {
            text += m_process.exitStatus() == QProcess::CrashExit
                ? QStringLiteral("; the program was killed by signal %1").arg(m_process.exitCode())
                : QStringLiteral("; the program ended with exit code %1").arg(m_process.exitCode());
        } else {
            step("state");
            const QByteArray state = nextLine(10000);
            text += QStringLiteral("; the program runs and shows: ")
                + (state.isEmpty() ? QStringLiteral("(no answer)") : QString::fromUtf8(state));
        }
        return text.toStdString();
    }
    // The texts of the next message box, once one shows.
    QString box()
    {
        const QByteArray text = said("message");
        return text.startsWith("message ") ? QString::fromUtf8(text.mid(8)) : QString();
    }
    // The next message box's text, past the question `question` still closing.
    QString boxPast(const char *question)
    {
        QString text = box();
        for (int i = 0; i < 100 && text.startsWith(QLatin1String(question)); ++i)
            text = box();
        return text;
    }
    void signal(int sig) { ::kill(pid_t(m_process.processId()), sig); }
    // Whether the program ended by itself, in order (not by a signal).
    bool endedInOrder()
    {
        const bool inOrder = m_process.waitForFinished(60000) && m_process.exitStatus() == QProcess::NormalExit
            && m_process.exitCode() == 0;
        if (!inOrder)
            ADD_FAILURE() << "the program did not end in order; " << howItIs();
        return inOrder;
    }
    // Whether it ended at all, whatever its exit code (not by a signal).
    bool ended()
    {
        const bool ended = m_process.waitForFinished(60000) && m_process.exitStatus() == QProcess::NormalExit;
        if (!ended)
            ADD_FAILURE() << "the program did not end by itself; " << howItIs();
        return ended;
    }
    qint64 pid() const { return m_process.processId(); }
    int exitCode() const { return m_process.exitCode(); }

private:
    // The driver's next line, or empty when none comes within `ms` (the
    // program ended, or hangs).
    QByteArray nextLine(int ms)
    {
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(ms))
                return QByteArray();
        return m_process.readLine().trimmed();
    }

    QProcess m_process;
    QStringList m_said;
};

// A catalogue made through a writable open, as the window makes one.
inline void makeCatalogue(const QString &path)
{
    zz::CatalogPath = path;
    {
        classData made;
        ASSERT_EQ(made.GetError(), 0);
    }
    zz::CatalogPath.clear();
}

// A folder of `folders` small folders, `filesEach` files in each: a slowed
// scan of it is still under way while a test acts.
inline QString makeTree(const QString &at, int folders, int filesEach = 3)
{
    for (int i = 0; i < folders; ++i) {
        const QString folder = at + QStringLiteral("/d%1").arg(i, 3, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        for (int j = 0; j < filesEach; ++j) {
            QFile f(folder + (filesEach == 1 ? QStringLiteral("/f.txt") : QStringLiteral("/f%1.txt").arg(j)));
            if (f.open(QIODevice::WriteOnly))
                f.write("x");
        }
    }
    return at;
}

} // namespace
