#pragma once
// OLE colours as Qt colours. A system colour (high bit set) is a role of the
// desktop's palette, so this half of the OLE types needs Qt Gui and lives
// apart from the headless dates and twips.

#include "platform/OleTypes.h"

#include <QtGui/QColor>

#include <cstdint>

namespace zz {

// OLE colour to a QColor; system colours (high bit) resolve through the palette.
QColor oleToColor(uint32_t ole);
uint32_t colorToOle(const QColor &c);

} // namespace zz
