#pragma once
// An X server of the test's own, on a display number it chose as free
// itself, once it says it takes connections (it writes the number then):
// no guessed number, no polling of lock files, no race with another test's
// server for a number.

#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>

namespace zz::test {

class XServer
{
public:
    XServer()
    {
        m_process.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                 QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                                 QStringLiteral("-screen"), QStringLiteral("0"),
                                                 QStringLiteral("1024x768x24")});
        while (m_process.waitForStarted() && !m_process.canReadLine())
            if (!m_process.waitForReadyRead(60000))
                break;
        bool number = false;
        const int n = m_process.readLine().trimmed().toInt(&number);
        if (number && m_process.state() == QProcess::Running)
            m_display = QStringLiteral(":%1").arg(n);
        else
            end();
    }
    ~XServer() { end(); }
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;
    // Empty when no server could be started.
    QString display() const { return m_display; }
    // As at a logout that closes the display before its clients; the
    // server takes its lock file and socket away.
    void end()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000)) {
                m_process.kill();
                m_process.waitForFinished();
            }
        }
    }

private:
    QProcess m_process;
    QString m_display;
};

// A window manager on a display (openbox), as a desktop has: it frames,
// places and activates the windows. Taken as running once it has run the
// command it runs at its start, which it does once it manages the screen.
class WindowManager
{
public:
    explicit WindowManager(const QString &display)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        m_process.setProcessEnvironment(env);
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(QStringLiteral("openbox"), {QStringLiteral("--startup"), QStringLiteral("echo managing")});
        // Its notes (a menu file missing, say) come on the same output.
        while (!m_running && m_process.waitForStarted()) {
            if (!m_process.canReadLine() && !m_process.waitForReadyRead(60000))
                break;
            while (m_process.canReadLine())
                m_running = m_running || m_process.readLine().trimmed() == "managing";
        }
        m_running = m_running && m_process.state() == QProcess::Running;
    }
    ~WindowManager()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000)) {
                m_process.kill();
                m_process.waitForFinished();
            }
        }
    }
    WindowManager(const WindowManager &) = delete;
    WindowManager &operator=(const WindowManager &) = delete;
    bool running() const { return m_running; }

private:
    QProcess m_process;
    bool m_running = false;
};

} // namespace zz::test
