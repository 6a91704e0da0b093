#pragma once
// The store helper program as a second Zozivo on the same catalogue, for
// tests of two programs on one file. Each line it prints is waited for
// without a limit on the test's side but the helper's own (a line time-out,
// never a timed assertion). The including test defines ZZ_STORE_HELPER.

#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <csignal>

#include <sys/types.h>

namespace zz::test {

class SecondProgram
{
public:
    explicit SecondProgram(const QStringList &args)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(ZZ_STORE_HELPER), args);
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
    void kill()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    void signal(int sig) { ::kill(pid_t(m_process.processId()), sig); }

private:
    QProcess m_process;
};

} // namespace zz::test
