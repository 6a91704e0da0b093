#pragma once
// Fitting one line of text turned by a right angle into an area: font sizes
// are tried from a maximum down to a minimum, and the first whose start
// position lies inside the area's fill box wins. Lengths are twips of the
// target; the measuring is handed in, so the arithmetic runs without a display.

#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace zz
{

struct AngleTextMetrics {
    double textWidth; // the unturned text's advance, twips
    double textHeight; // the line's height, twips
    int32_t fontPixels; // the font's character height in pixels
};

struct AngleTextPlacement {
    int16_t size; // points
    double x; // start of the text's own cell (its top-left, turned with it), twips
    double y;
};

class AngleTextPlacer
{
public:
    int16_t angle = 90; // degrees counter-clockwise
    double fraction = 0.9; // share of the area the text's box may use
    int16_t sizeMax = 40;
    int16_t sizeMin = 8;
    double twipsPerPixelX = 15;
    double twipsPerPixelY = 15;

    // Character height in pixels for a point size on the target.
    int32_t fontPixelsFor(int16_t size) const;
    // The first size that fits, with its start position offset by left and
    // top; nothing for blank text, an empty size range, or when none fits.
    std::optional<AngleTextPlacement> place(const QString &text, int32_t left, int32_t top, int32_t width,
        int32_t height, const std::function<AngleTextMetrics(int16_t size)> &measure) const;

    // The unoffset start position of one size, before the fit test.
    void startPosition(const AngleTextMetrics &m, int32_t width, int32_t height, double &x, double &y) const;
};

} // namespace zz
