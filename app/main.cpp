// Zozivo starts in its start routine, not in a window: it prepares settings,
// texts and the catalogue choice, then hands over to the main window.
#include "shell/ProgramStart.h"

#include <QtWidgets/QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (!zz::startProgram(app))
        return 1;
    return app.exec();
}
