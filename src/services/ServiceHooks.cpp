/*
 * Holds the hooks the shell installs for the whole process: a guarded pointer to the main window,
 * the UI font name, a tile callback with its chosen-background test, and the current mouse-pointer
 * code. Each getter has a fallback when nothing was installed: a null window, an empty name or a
 * null pixmap. Changing the mouse pointer pops the override cursor pushed for the previous code
 * before pushing the new one.
 */
#include "services/ServiceHooks.h"

#include <QtCore/QPointer>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace zz::services {

namespace {
QPointer<QWidget> g_mainWindow;
QString g_uiFontName;
BackgroundTileSource g_tileSource;
std::function<bool()> g_backgroundChosen;
} // namespace

void setMainWindow(QWidget *window)
{
    g_mainWindow = window;
}

QWidget *mainWindow()
{
    return g_mainWindow.data();
}

bool mainWindowLoaded()
{
    // A QPointer turns null when its window is destroyed, so this reports false again once the
    // main window is gone.
    return !g_mainWindow.isNull();
}

void setUiFontName(const QString &name)
{
    g_uiFontName = name;
}

QString uiFontName()
{
    return g_uiFontName;
}

void setBackgroundTileSource(BackgroundTileSource source, std::function<bool()> chosen)
{
    g_tileSource = std::move(source);
    g_backgroundChosen = std::move(chosen);
}

QPixmap backgroundTile()
{
    return g_tileSource ? g_tileSource() : QPixmap();
}

bool backgroundChosen()
{
    if (g_backgroundChosen)
        return g_backgroundChosen();
    // When no chosen-test is installed, any non-null tile counts as a chosen background.
    return !backgroundTile().isNull();
}

void centerForm(QWidget *dialog)
{
    if (!dialog)
        return;
    QRect target;
    if (QWidget *main = mainWindow(); main && main->isVisible())
        target = main->frameGeometry();
    else if (QScreen *screen = QGuiApplication::primaryScreen())
        target = screen->availableGeometry();
    if (!target.isValid())
        return;
    const QSize size = dialog->frameGeometry().size();
    // Frame centre minus half the dialog's frame size: a 400-wide dialog on a target centred at x
    // 960 moves to x 760.
    dialog->move(target.center().x() - size.width() / 2, target.center().y() - size.height() / 2);
}

} // namespace zz::services

namespace zz {

namespace {
int16_t g_pointer = 0;

Qt::CursorShape shapeOf(int16_t pointer)
{
    switch (pointer) {
    case 11: return Qt::WaitCursor;
    case 13: return Qt::BusyCursor;
    default: return Qt::ArrowCursor;
    }
}
} // namespace

int16_t mousePointer()
{
    return g_pointer;
}

void setMousePointer(int16_t pointer)
{
    if (pointer == g_pointer)
        return;
    // Pops the override pushed for the previous nonzero code; code 0 never pushed one.
    if (g_pointer != 0 && QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    g_pointer = pointer;
    // Cursors are shown only in a widget application; elsewhere the code is still stored and
    // reported back.
    if (pointer != 0 && qobject_cast<QApplication *>(QCoreApplication::instance()))
        QGuiApplication::setOverrideCursor(QCursor(shapeOf(pointer)));
}

} // namespace zz
