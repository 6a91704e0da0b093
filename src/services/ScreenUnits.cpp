/*
 * Turns the primary screen's logical dpi into whole twips per pixel for each axis, and uses 96 dpi
 * when no GUI application exists.
 */
#include "services/ScreenUnits.h"

#include "platform/OleTypes.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

namespace zz::screen {

namespace {
int32_t perPixel(bool horizontal)
{
    const QScreen *s = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
                           ? QGuiApplication::primaryScreen()
                           : nullptr;
    const double dpi = s ? (horizontal ? s->logicalDotsPerInchX() : s->logicalDotsPerInchY()) : 96.0;
    if (dpi <= 0)
        return kTwipsPerPixel;
    // 1440 twips per inch divided by the dpi: 96 dpi gives exactly 15, and a result of 0 is raised
    // to 1.
    const auto t = static_cast<int32_t>(roundHalfEven(1440.0 / dpi));
    return t > 0 ? t : 1;
}
} // namespace

int32_t twipsPerPixelX() { return perPixel(true); }
int32_t twipsPerPixelY() { return perPixel(false); }

} // namespace zz::screen
