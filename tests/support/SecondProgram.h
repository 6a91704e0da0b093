#pragma once
// The store helper program as a second Zozivo on the same catalogue, for
// tests of two programs on one file. Each line it prints is waited for
// without a limit on the test's side but the helper's own (a line time-out,
// never a timed assertion). The including test defines ZZ_STORE_HELPER.

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QThread>

#include <csignal>

#include <sys/types.h>

namespace zz::test {

class SecondProgram
{
public:
    // `launcher`: a program and its arguments that run the helper (such as
    // `unshare`), the helper's path and `args` following them.
    explicit SecondProgram(const QStringList &args, const QStringList &launcher = {})
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (launcher.isEmpty())
            m_process.start(QStringLiteral(ZZ_STORE_HELPER), args);
        else
            m_process.start(launcher.first(), launcher.mid(1) + QStringList{QStringLiteral(ZZ_STORE_HELPER)} + args);
        m_process.waitForStarted();
    }
    ~SecondProgram() { kill(); }
    SecondProgram(const SecondProgram &) = delete;
    SecondProgram &operator=(const SecondProgram &) = delete;
    QString line()
    {
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(120000))
                return QStringLiteral("(no answer)");
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }
    void go() { m_process.write("go\n"); }
    // Waits for the program to end by itself (its line time-out at most).
    void finish() { m_process.waitForFinished(120000); }
    void kill()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    void signal(int sig) { ::kill(pid_t(m_process.processId()), sig); }
    // Returns once the program has stopped itself (SIGSTOP), which it does
    // some time after the line that says it will: a SIGCONT sent before
    // would leave it stopped for good.
    void waitUntilStopped()
    {
        const QString stat = QStringLiteral("/proc/%1/stat").arg(m_process.processId());
        for (int i = 0; i < 120000; ++i) {
            QFile f(stat);
            if (!f.open(QIODevice::ReadOnly))
                return;
            // "pid (name) state ...": the state follows the last ')'.
            const QByteArray line = f.readAll();
            const qsizetype at = line.lastIndexOf(')');
            if (at < 0 || at + 2 >= line.size() || line[at + 2] == 'T' || line[at + 2] == 't')
                return;
            QThread::msleep(1);
        }
    }

private:
    QProcess m_process;
};

} // namespace zz::test
