/*
 * Converts between OLE colour numbers and QColor. A number with the high bit set names a system
 * colour, looked up in the application's palette by its low byte; any other number holds red,
 * green and blue in its three low bytes.
 */
#include "platform/gui/OleColors.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>

namespace zz {

QColor oleToColor(uint32_t ole)
{
    if (ole & 0x80000000u) {
        const uint32_t index = ole & 0xFFu;
        // Without an application object, a default palette is used.
        QPalette pal = QGuiApplication::instance() ? QGuiApplication::palette() : QPalette();
        switch (index) {
        case 5: return pal.color(QPalette::Base);            // window background
        case 8: return pal.color(QPalette::Text);            // window text
        case 13: return pal.color(QPalette::Highlight);
        case 14: return pal.color(QPalette::HighlightedText);
        case 15: return pal.color(QPalette::Button);         // button face
        case 16: return pal.color(QPalette::Dark);           // button shadow
        case 17: return pal.color(QPalette::Disabled, QPalette::Text);
        case 18: return pal.color(QPalette::ButtonText);
        case 20: return pal.color(QPalette::Light);          // 3D highlight
        case 21: return pal.color(QPalette::Shadow);         // 3D dark shadow
        case 22: return pal.color(QPalette::Midlight);
        case 23: return pal.color(QPalette::ToolTipText);
        case 24: return pal.color(QPalette::ToolTipBase);
        // Any other index falls back to the window colour.
        default: return pal.color(QPalette::Window);
        }
    }
    // Example: 0x00FF8000 gives red 0x00, green 0x80, blue 0xFF.
    return QColor(int(ole & 0xFF), int((ole >> 8) & 0xFF), int((ole >> 16) & 0xFF));
}

uint32_t colorToOle(const QColor &c)
{
    return rgbOle(c.red(), c.green(), c.blue());
}

} // namespace zz
