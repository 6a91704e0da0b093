// Loaded into the real program beside its own libraries (LD_PRELOAD), it
// lets a test use the main window as a user does, one line on the
// program's standard input for each step:
//   up     answers "up" once the main window shows;
//   exit   chooses File > Exit;
//   close  closes the main window, as its title bar's button does;
//   quit   ends the event loop (QCoreApplication::quit), the window open;
//   open <command>  chooses the menu command of that name (a dialog's);
//   modal  answers "modal" once a dialog is open over the window.
//   box    answers "box " and the texts of its labels once a dialog is
//          open, the window up or not (a message at the start);
//   enter  presses the default button of the open dialog, as Enter does.
// The program itself knows nothing of it.

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QPushButton>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

QMainWindow *mainWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *m = qobject_cast<QMainWindow *>(w); m && m->objectName() == QLatin1String("frmMenu") && m->isVisible())
            return m;
    return nullptr;
}

// Runs on the window's thread: the step once the main window shows.
void step(const std::string &what)
{
    if (what == "modal") {
        if (!QApplication::activeModalWidget()) {
            QTimer::singleShot(50, qApp, [what] { step(what); });
            return;
        }
        std::printf("modal\n");
        std::fflush(stdout);
        return;
    }
    if (what == "box" || what == "enter") {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog) {
            QTimer::singleShot(50, qApp, [what] { step(what); });
            return;
        }
        if (what == "enter") {
            for (QPushButton *b : dialog->findChildren<QPushButton *>())
                if (b->isDefault() && b->isVisible() && b->isEnabled()) {
                    b->click();
                    break;
                }
            return;
        }
        QStringList texts;
        for (QLabel *l : dialog->findChildren<QLabel *>())
            if (l->isVisible() && !l->text().isEmpty())
                texts << l->text().simplified();
        std::printf("box %s\n", texts.join(QLatin1String(" | ")).toUtf8().constData());
        std::fflush(stdout);
        return;
    }
    QMainWindow *window = mainWindow();
    if (!window || QApplication::activeModalWidget()) {
        QTimer::singleShot(50, qApp, [what] { step(what); });
        return;
    }
    if (what == "up") {
        std::printf("up\n");
        std::fflush(stdout);
    } else if (what == "exit") {
        if (QAction *exit = window->findChild<QAction *>(QStringLiteral("mnuFileExit")))
            exit->trigger();
    } else if (what == "close") {
        window->close();
    } else if (what == "quit") {
        QCoreApplication::quit();
    } else if (what.rfind("open ", 0) == 0) {
        // From the event loop, as a click is: the dialog's own loop runs
        // inside it.
        if (QAction *command = window->findChild<QAction *>(QString::fromStdString(what.substr(5))))
            QTimer::singleShot(0, command, &QAction::trigger);
    }
}

void readSteps()
{
    // The application is there before any step is passed to it.
    while (!QCoreApplication::instance() || QCoreApplication::startingUp())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string line;
    char c = 0;
    for (;;) {
        const ssize_t n = ::read(0, &c, 1);
        if (n <= 0)
            return;
        if (c != '\n') {
            line += c;
            continue;
        }
        QMetaObject::invokeMethod(QCoreApplication::instance(), [what = line] { step(what); }, Qt::QueuedConnection);
        line.clear();
    }
}

const bool started = [] {
    std::thread(readSteps).detach();
    return true;
}();

} // namespace
