#include "shell/EndSignals.h"

#include "platform/ProgramEnd.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSocketNotifier>
#include <QtCore/QThread>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <sys/socket.h>
#include <unistd.h>

namespace zz {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The self-pipe: the handler writes the signal's number into one end; the
// window's thread reads it at the other.
int s_pipe[2] = {-1, -1};
std::function<void()> *s_end = nullptr;
// Counted on the window's thread only.
thread_local int t_depth = 0;
bool s_counting = false;

void onSignal(int sig)
{
    const int saved = errno;
    setProgramEnding();
    const char byte = char(sig);
    // A full pipe already carries a signal: nothing is lost.
    [[maybe_unused]] const ssize_t n = ::write(s_pipe[0], &byte, 1);
    errno = saved;
}

void setHandler(int sig, void (*handler)(int))
{
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(sig, &sa, nullptr);
}

void signalCame()
{
    char bytes[16];
    while (::read(s_pipe[1], bytes, sizeof bytes) > 0) {
    }
    // A second signal (Ctrl+C pressed twice, a session manager repeating
    // itself) ends the program as the first does: the end under way goes
    // on, and the handlers stay, so that no default death skips the exit
    // handlers that take this process's lock files away.
    static bool ending = false;
    if (ending)
        return;
    ending = true;
    if (s_end && *s_end)
        (*s_end)();
}

QtMessageHandler s_previousHandler = nullptr;
std::function<void()> *s_displayEnd = nullptr;

void onQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (s_previousHandler)
        s_previousHandler(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
    // Qt's words when the display went; only the window's thread may end
    // what runs on it.
    static bool ended = false;
    QCoreApplication *app = QCoreApplication::instance();
    if (ended || !text.startsWith(QLatin1String("The X11 connection broke")) || !app
        || QThread::currentThread() != app->thread())
        return;
    ended = true;
    setProgramEnding();
    if (s_displayEnd && *s_displayEnd)
        (*s_displayEnd)();
    // As Qt ends it: nothing below may run on without its display. But
    // without the destructors of the program's statics, which would take
    // windows down (the splash, say, in the middle of its paint) through a
    // display that is gone; the handlers that take this process's lock
    // files away still run.
    std::fflush(nullptr);
    std::quick_exit(1);
}

} // namespace

void installDisplayEnd(std::function<void()> end)
{
    if (s_displayEnd) {
        *s_displayEnd = std::move(end);
        return;
    }
    s_displayEnd = new std::function<void()>(std::move(end));
    s_previousHandler = qInstallMessageHandler(onQtMessage);
}

bool ProgramApplication::notify(QObject *receiver, QEvent *event)
{
    s_counting = true;
    struct Level
    {
        Level() { ++t_depth; }
        ~Level() { --t_depth; }
    } level;
    return QApplication::notify(receiver, event);
}

int eventDepth() { return s_counting ? t_depth : -1; }

void installEndSignals(std::function<void()> end)
{
    if (s_end) {
        *s_end = std::move(end);
        return;
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, s_pipe) != 0)
        return;
    s_end = new std::function<void()>(std::move(end));
    auto *notifier = new QSocketNotifier(s_pipe[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { signalCame(); });
    for (int sig : kSignals) {
        struct sigaction was {};
        if (::sigaction(sig, nullptr, &was) == 0 && was.sa_handler == SIG_IGN)
            continue;
        setHandler(sig, onSignal);
    }
}

} // namespace zz
