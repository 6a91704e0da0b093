/*
 * Fits one turned line of text into an area by trying point sizes from sizeMax down to sizeMin.
 * For each size, place calls the handed-in measure and startPosition, then tests the fit. Only the
 * first size that fits gets left and top added.
 */
#include "controls/AngleTextPlacer.h"

#include "platform/OleTypes.h"

#include <cmath>

namespace zz
{

// Example: 12 points is 240 twips, and at 15 twips per pixel that gives 16 pixels.
int32_t AngleTextPlacer::fontPixelsFor(int16_t size) const
{
    // A point is 20 twips.
    return int32_t(roundHalfEven(size * 20.0 / twipsPerPixelY));
}

void AngleTextPlacer::startPosition(
    const AngleTextMetrics &m, int32_t width, int32_t height, double &x, double &y) const
{
    // bw and bh form the fill box, a fraction share of the area; mx and my are the margin on each
    // side that centres it. Example: fraction 0.9 and width 1000 give bw 900 and mx 50.
    const double bw = double(roundHalfEven(fraction * width));
    const double bh = fraction * height;
    const double mx = (1 - fraction) / 2 * width;
    const double my = (1 - fraction) / 2 * height;
    const double tw = m.textWidth;
    const double th = m.textHeight;
    // The font's pixel height in twips, negated; each right angle shifts the start across the
    // line's height by it.
    const double ex = -m.fontPixels * twipsPerPixelX;
    const double ey = -m.fontPixels * twipsPerPixelY;
    // Normalised to 0..359, so -90 takes the 270 case.
    const int a = ((angle % 360) + 360) % 360;
    switch (a) {
    case 0:
        x = (bw - tw) / 2;
        y = (bh + th) / 2 + ey;
        break;
    case 90:
        x = (bw + th) / 2 + ex;
        y = bh - (bh - tw) / 2;
        break;
    case 180:
        x = bw - (bw - tw) / 2;
        y = (bh - th) / 2 - ex;
        break;
    case 270:
        x = (bw - th) / 2 - ex;
        y = (bh - tw) / 2;
        break;
    default: {
        // Any other angle: the turned cell centred on the box.
        const double r = a * M_PI / 180.0;
        const double cx = tw / 2 * std::cos(r) + th / 2 * std::sin(r);
        const double cy = -tw / 2 * std::sin(r) + th / 2 * std::cos(r);
        x = bw / 2 - cx;
        y = bh / 2 - cy;
        break;
    }
    }
    x += mx;
    y += my;
}

std::optional<AngleTextPlacement> AngleTextPlacer::place(const QString &text, int32_t left, int32_t top,
    int32_t width, int32_t height, const std::function<AngleTextMetrics(int16_t size)> &measure) const
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    const double mx = (1 - fraction) / 2 * width;
    const double my = (1 - fraction) / 2 * height;
    // If sizeMin is above sizeMax, the loop never runs and place returns nothing.
    for (int32_t size = sizeMax; size >= sizeMin; --size) {
        const AngleTextMetrics m = measure(int16_t(size));
        double x = 0, y = 0;
        startPosition(m, width, height, x, y);
        const int a = ((angle % 360) + 360) % 360;
        // At a right angle, only the start point is tested against the fill box.
        bool fits = x > mx && y > my && x < width - mx && y < height - my;
        if (a % 90 != 0) {
            // For a slanted text the whole turned box must lie inside.
            const double r = a * M_PI / 180.0;
            const double bw = std::abs(m.textWidth * std::cos(r)) + std::abs(m.textHeight * std::sin(r));
            const double bh = std::abs(m.textWidth * std::sin(r)) + std::abs(m.textHeight * std::cos(r));
            fits = bw < fraction * width && bh < fraction * height;
        }
        if (fits)
            return AngleTextPlacement { int16_t(size), x + left, y + top };
    }
    return std::nullopt;
}

} // namespace zz
