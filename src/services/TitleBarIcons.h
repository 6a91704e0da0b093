#pragma once
// The small window buttons (the controls of a maximised child window in the
// menu bar) draw their glyphs from the style's standard icons, which are
// dark whatever the palette: on a dark desktop theme they vanish into the
// dark buttons. The application's style is wrapped so that, under a palette
// whose button text is light, these glyphs take that colour.

#include <QtGui/QColor>
#include <QtGui/QIcon>

namespace zz::services {

// The icon with every pixel's colour replaced by colour, its shape (alpha) kept.
QIcon tintedIcon(const QIcon &icon, const QColor &colour);
// Wraps the application's current style; call once the style is chosen.
void installReadableTitleBarIcons();

} // namespace zz::services
