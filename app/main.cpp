// Zozivo starts in its start routine, not in a window: it prepares settings,
// texts and the catalogue choice, then hands over to the main window.
#include "platform/FileSizeSignal.h"
#include "platform/ProgramEnd.h"
#include "shell/EndSignals.h"
#include "shell/ProgramStart.h"

#include <QtWidgets/QApplication>

int main(int argc, char **argv)
{
    // Before anything is written: under a file-size limit a write past it
    // would end the program on the spot (SIGXFSZ), window and all, leaving
    // work files behind. Ignored, the write fails with "File too large",
    // and the export or save that made it says so and cleans up, as it
    // does on a full disk.
    zz::ignoreFileSizeSignal();
    zz::ignoreBrokenPipeSignal();
    zz::ProgramApplication app(argc, argv);
    if (!zz::startProgram(app)) {
        zz::endProgramInOrder();
        // A start ended by a signal (a logout with a box of the start open)
        // is an end in order.
        return zz::programEnding() ? 0 : 1;
    }
    const int code = app.exec();
    zz::endProgramInOrder();
    return code;
}
