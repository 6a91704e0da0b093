#pragma once
// What the dialogs of item properties, categories and icons share: their
// window size kept under "Defaults" ("<prefix>width", "<prefix>height", in
// twips), the interface font, and the main window's icon.

#include <QtCore/QString>

class QWidget;

namespace zz::props {

void restoreWindowSize(QWidget *window, const QString &prefix, const char *procName);
void saveWindowSize(QWidget *window, const QString &prefix, const char *procName);
// The interface font's family on the window and its children.
void applyUiFont(QWidget *window);
// Size limits (twips, no maximum), the main window's icon, centred.
void prepareDialog(QWidget *window, int minWidthTwips, int minHeightTwips);

} // namespace zz::props
