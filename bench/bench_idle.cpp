// links: zz_shell zz_views zz_scan zz_store
// The program at rest: the processor time a main window takes while nothing
// happens, wearing a skin and in the default look, each in a fresh process
// started on a small catalogue as a user starts it; with the layout passes
// its windows asked for meanwhile. A window that rests takes next to
// nothing in either look; the skinned one is read against the default look.
//
// Offscreen by default; under a real X server as a user meets it:
//   Xvfb :7 -screen 0 1400x900x24 & DISPLAY=:7 openbox &
//   DISPLAY=:7 QT_QPA_PLATFORM=xcb build/bench/bench_idle
// ZZ_BENCH_ROUNDS sets the rounds, ZZ_BENCH_IDLE_SECONDS the seconds measured.

#include "BenchCatalogue.h"
#include "BenchProgram.h"
#include "BenchSupport.h"
#include "store/CatalogFile.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

using zz::bench::Clock;
using zz::bench::seconds;

// Counts the layout passes that top-level windows ask for.
class CountingProgram : public QApplication
{
public:
    using QApplication::QApplication;
    long long layouts = 0;
    bool notify(QObject *receiver, QEvent *event) override
    {
        if (event->type() == QEvent::LayoutRequest && receiver->isWidgetType()
            && static_cast<QWidget *>(receiver)->isWindow())
            ++layouts;
        return QApplication::notify(receiver, event);
    }
};

// A fresh program on `catalogue` with its settings in `home`: after `settle`
// seconds for the start, prints the share of one processor it took over the
// next `idle` seconds and the layout passes asked for then.
int child(char *argv0, char *catalogue, const QByteArray &home, double settle, double idle)
{
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    qputenv("XDG_DATA_HOME", home + "/.local/share");
    char *argv[] = {argv0, catalogue, nullptr};
    int argc = 2;
    CountingProgram app(argc, argv);
    zz::folders::setOverride({}, QString::fromLocal8Bit(home + "/prog"));
    // Armed before the start, on a thread of its own: a start that shows a
    // box waits for an answer nobody gives here, in a loop of its own or
    // none, and the run would never end.
    const double limit = settle + idle + 60;
    std::thread([limit] {
        std::this_thread::sleep_for(std::chrono::duration<double>(limit));
        std::fprintf(stderr, "the program did not report within %g s\n", limit);
        std::_Exit(4);
    }).detach();
    if (!zz::startProgram(app))
        return 3;
    double cpu0 = 0;
    long long layouts0 = 0;
    Clock::time_point t0;
    QTimer::singleShot(int(settle * 1000), &app, [&] {
        cpu0 = zz::bench::cpuSeconds();
        layouts0 = app.layouts;
        t0 = Clock::now();
        QTimer::singleShot(int(idle * 1000), &app, [&] {
            const double wall = seconds(t0, Clock::now());
            std::printf("%.6f %lld\n", (zz::bench::cpuSeconds() - cpu0) / wall,
                        (long long)((app.layouts - layouts0) / wall));
            std::fflush(stdout);
            std::_Exit(0);
        });
    });
    app.exec();
    return 5;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 6 && std::string(argv[1]) == "--child")
        return child(argv[0], argv[2], argv[3], std::atof(argv[4]), std::atof(argv[5]));
    if (argc > 1)
        return 2;
    const bool tiny = qEnvironmentVariableIntValue("ZZ_BENCH_TINY") == 1;
    const double idleEnv = qEnvironmentVariable("ZZ_BENCH_IDLE_SECONDS").toDouble();
    const double idle = idleEnv > 0 ? idleEnv : tiny ? 0.3 : 5;
    const double settle = tiny ? 0.5 : 2;

    QTemporaryDir tmp;
    const QString catalogue = tmp.filePath(QStringLiteral("idle.cd"));
    {
        int argc0 = 1;
        char *argv0[] = {argv[0], nullptr};
        QCoreApplication app(argc0, argv0);
        zz::bench::appendCatalogue(catalogue, 20, 10, zz::bench::makeNames(200));
        zz::store::CatalogFile::flushAll();
    }
    const std::string cat = QFile::encodeName(catalogue).toStdString();
    std::string homes[2];
    bool ok = true;
    for (int skinned = 0; skinned < 2; ++skinned) {
        const QString home = tmp.filePath(skinned ? QStringLiteral("skinned") : QStringLiteral("plain"));
        ok = zz::bench::writeProgramHome(home, false, skinned) && ok;
        homes[skinned] = QFile::encodeName(home).toStdString();
    }
    char idleText[32], settleText[32];
    std::snprintf(idleText, sizeof idleText, "%g", idle);
    std::snprintf(settleText, sizeof settleText, "%g", settle);

    zz::bench::printLoad();
    std::printf("platform %s, %g s at rest after %g s of start\n", qgetenv("QT_QPA_PLATFORM").constData(), idle,
                settle);
    const int rounds = zz::bench::rounds(tiny, 3);
    zz::bench::Samples share[2], layouts[2];
    for (int r = 0; r < rounds; ++r) {
        const auto run = [&](int skinned) {
            return [&, skinned] {
                std::string out;
                double cpu = -1;
                long long passes = -1;
                const double t = zz::bench::timeFreshProcess({"--child", cat, homes[skinned], settleText, idleText},
                                                             &out);
                if (t < 0 || std::sscanf(out.c_str(), "%lf %lld", &cpu, &passes) != 2) {
                    ok = false;
                    return;
                }
                share[skinned].add(cpu * 100);
                layouts[skinned].add(double(passes));
            };
        };
        zz::bench::inTurn(r, {run(0), run(1)});
    }
    const char *names[2] = {"default look", "skinned (____2222____)"};
    for (int skinned = 0; skinned < 2; ++skinned) {
        std::printf("  %-28s processor at rest min %6.2f %%  median %6.2f %%   layout passes/s median %8.0f\n",
                    names[skinned], share[skinned].min(), share[skinned].median(), layouts[skinned].median());
    }
    // What the skin adds at rest, in points of one processor.
    const double added = share[1].median() - share[0].median();
    std::printf("  %-28s %+6.2f points of a processor  (goal <= +1.0: %s)\n", "the skin adds", added,
                added <= 1.0 ? "met" : "NOT met");
    if (!ok) {
        std::printf("a program did not start or report\n");
        return 1;
    }
    return 0;
}
