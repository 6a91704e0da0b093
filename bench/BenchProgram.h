#pragma once
// The program in a fresh process as a user starts it on a catalogue: main's
// own start (settings, fonts, icons, the main window and the chosen view),
// timed from the start of main until a widget the caller names has painted
// once. The settings are a user's who has seen the start-up notices and the
// tips, in a home of the benchmark's own.

#include "platform/Folders.h"
#include "platform/basError.h"
#include "shell/ProgramStart.h"
#include "shell/frmMenu.h"

#include <QtCore/QDir>
#include <QtCore/QSaveFile>
#include <QtCore/QTimer>
#include <QtGui/QScreen>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QWidget>

#include "BenchSupport.h"

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace zz::bench
{

// Prints the seconds and a check value and leaves at once: a fresh process
// is timed to its result, not to its tearing down.
[[noreturn]] inline void leave(double s, long long value)
{
    std::printf("%.9f %lld\n", s, value);
    std::fflush(stdout);
    std::_Exit(0);
}

inline bool writeProgramHome(const QString &home, bool explorerView, bool skinned = false)
{
    QDir().mkpath(home + QStringLiteral("/.config/Zozivo"));
    QDir().mkpath(home + QStringLiteral("/prog"));
    QSaveFile f(home + QStringLiteral("/.config/Zozivo/Zozivo.conf"));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(QStringLiteral("[Switches]\nlShowAutoUpdateNotice=False\nZozivo%1=False\nSkinName=____2222____\n"
                           "SkinSupportEnabled=%3\n[Startup]\nViewModeExplorer=%2\n[Options]\n"
                           "Show Tips at Startup=0\n")
                .arg(zz::programVersion(), explorerView ? QStringLiteral("True") : QStringLiteral("False"),
                     skinned ? QStringLiteral("True") : QStringLiteral("False"))
                .toUtf8());
    return f.commit();
}

// Returns the check value to print when `painted` is the widget awaited.
using PaintedCheck = std::function<long long(QWidget *painted)>;

class ProgramUntilPainted : public QApplication
{
public:
    ProgramUntilPainted(int &argc, char **argv, Clock::time_point start, PaintedCheck check)
        : QApplication(argc, argv), m_start(start), m_check(std::move(check))
    {
    }
    bool notify(QObject *receiver, QEvent *event) override
    {
        const bool paint = event->type() == QEvent::Paint;
        const bool done = QApplication::notify(receiver, event);
        if (paint && receiver->isWidgetType())
            if (const long long value = m_check(static_cast<QWidget *>(receiver)); value > 0)
                leave(seconds(m_start, Clock::now()), value);
        return done;
    }

private:
    Clock::time_point m_start;
    PaintedCheck m_check;
};

// Runs the program on `catalogue` with its settings in `home` (made by
// writeProgramHome); leaves when check accepts a painted widget. Returns
// only when the program could not start.
inline int runProgramUntilPainted(char *argv0, char *catalogue, const QByteArray &home, Clock::time_point start,
                                  PaintedCheck check)
{
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    qputenv("XDG_DATA_HOME", home + "/.local/share");
    // The command line is the catalogue's path alone.
    char *argv[] = { argv0, catalogue, nullptr };
    int argc = 2;
    ProgramUntilPainted app(argc, argv, start, std::move(check));
    zz::folders::setOverride({}, QString::fromLocal8Bit(home + "/prog"));
    if (!zz::startProgram(app))
        return 3;
    QTimer::singleShot(30000, &app, [] { std::_Exit(4); }); // never painted
    app.exec();
    return 5;
}

// Qt's own floor, the reference the program's start is read against: the
// least Qt Widgets program of the same shape (an application, a main window
// holding a tree view of a few rows), in the same home and on the same
// platform as runProgramUntilPainted, from the start of main until the tree
// has painted once. None of the program's own start is in it.
inline int runQtFloorUntilPainted(char *argv0, const QByteArray &home, Clock::time_point start)
{
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    qputenv("XDG_DATA_HOME", home + "/.local/share");
    char *argv[] = { argv0, nullptr };
    int argc = 1;
    QTreeView *tree = nullptr;
    ProgramUntilPainted app(argc, argv, start, [&tree](QWidget *w) -> long long {
        return tree && w == tree->viewport() ? tree->model()->rowCount() : 0;
    });
    QStandardItemModel model;
    for (int i = 0; i < 5; ++i)
        model.appendRow(new QStandardItem(QStringLiteral("Medium %1").arg(i)));
    QMainWindow window;
    tree = new QTreeView(&window);
    tree->setModel(&model);
    window.setCentralWidget(tree);
    // The main window's own first size.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        window.setGeometry(frmMenu::defaultPlacement(screen->availableGeometry()));
    window.show();
    QTimer::singleShot(30000, &app, [] { std::_Exit(4); }); // never painted
    app.exec();
    return 5;
}

} // namespace zz::bench
