/*
 * Computes pane and bar rectangles from a split fraction and moves that fraction during a drag;
 * the fraction is the only state, shared by layout, drag and the percentage.
 */
#include "controls/SplitModel.h"

#include "platform/OleTypes.h"

#include <algorithm>

namespace zz
{

SplitLayout SplitModel::layout(double width, double height) const
{
    // Example, vertical split, width 1080, fraction 0.5: space 1000, first pane 0..500, bar
    // 500..580, second pane from 580 and 500 wide.
    const double f = std::clamp(double(fraction), 0.0, 1.0);
    SplitLayout l;
    if (horizontal) {
        const double a = std::max(0.0, height - kBar);
        const double h1 = a * f;
        const double h2 = a * (1 - f);
        l.control1 = { 0, 0, width, h1 };
        l.control2 = { 0, h1 + kBar, width, h2 };
        l.bar = { 0, h1, width, double(kBar) };
    } else {
        const double a = std::max(0.0, width - kBar);
        const double w1 = a * f;
        const double w2 = a * (1 - f);
        l.control1 = { 0, 0, w1, height };
        l.control2 = { w1 + kBar, 0, w2, height };
        l.bar = { w1, 0, double(kBar), height };
    }
    return l;
}

double SplitModel::drag(double p, double edge, double width, double height)
{
    const double newEdge = edge + p - kBar;
    const double extent = horizontal ? height : width;
    // A zero extent keeps the old fraction, which is still limited to 0.1..0.9.
    if (extent > 0)
        fraction = float(newEdge / extent);
    if (fraction < 0.1f)
        fraction = 0.1f;
    if (fraction > 0.9f)
        fraction = 0.9f;
    return newEdge;
}

uint8_t SplitModel::splitPercent() const
{
    // Example: 0.125 gives 12.5, which rounds to 12; the clamp covers a fraction set outside 0..1.
    return static_cast<uint8_t>(std::clamp<int64_t>(roundHalfEven(double(fraction * 100.0f)), 0, 100));
}

void SplitModel::setSplitPercent(int value)
{
    fraction = float(std::clamp(value, 0, 100)) / 100.0f;
}

} // namespace zz
