#pragma once
// What the dialog services need from the program shell, which sits above
// them: the main window, the UI font, the background tile and the mouse
// pointer. The shell installs these at start-up; each works without it.

#include <QtCore/QString>
#include <QtGui/QPixmap>

#include <cstdint>
#include <functional>

class QWidget;

namespace zz::services {

// The main window (frmMenu): dialogs centre on it and take its icon. Setting
// it also stands for "the main window has loaded".
void setMainWindow(QWidget *window);
QWidget *mainWindow();
bool mainWindowLoaded();

// The program-wide UI font name (empty: the windows keep their own).
void setUiFontName(const QString &name);
QString uiFontName();

// The current background tile (frmResources.picBackTile) and whether a
// built-in background is chosen (CurrentBackground > 0). Installed by the
// background-tiling service; without it no window is tiled.
using BackgroundTileSource = std::function<QPixmap()>;
void setBackgroundTileSource(BackgroundTileSource source, std::function<bool()> backgroundChosen = {});
QPixmap backgroundTile();
bool backgroundChosen();

// Centres a dialog on the main window, or on the screen without one.
void centerForm(QWidget *dialog);

} // namespace zz::services

namespace zz {

// The program-wide mouse pointer (the runtime's Screen.MousePointer codes):
// 0 default, 11 hourglass, 13 arrow and hourglass; others show the arrow.
int16_t mousePointer();
void setMousePointer(int16_t pointer);

} // namespace zz
