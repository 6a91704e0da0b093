/*
 * Turns window and text sizes into pie-chart geometry: graphAngles splits the circle by the free
 * share, and graphGeometry centres and sizes the chart, turns the two limits into wedges and
 * places the captions.
 */
#include "controls/GraphModel.h"

#include "platform/OleTypes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zz
{

namespace
{

    constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

    int32_t whole(double v)
    {
        return static_cast<int32_t>(roundHalfEven(v));
    }

    float ccwSpan(float from, float to)
    {
        float span = to - from;
        while (span < 0)
            span += kTwoPi;
        return span;
    }

} // namespace

void graphAngles(double freeSpace, double totalSize, float &a1, float &a2, float &firstShare)
{
    // Sizes are never negative; inconsistent stored sizes must not turn the chart inside out.
    freeSpace = std::max(0.0, freeSpace);
    totalSize = std::max(0.0, totalSize);
    const double sum = freeSpace + totalSize;
    // Both sizes 0 give the first part the whole circle. Example: sizes 1 and 1 give share π, a1 =
    // 3π/4 and a2 = 7π/4.
    firstShare = sum > 0 ? float(freeSpace * 2 * std::numbers::pi / sum) : kTwoPi;
    // The eighth-turn shift centres the first wedge on π/4 and the second on 5π/4.
    a1 = firstShare / 2 + kTwoPi / 8;
    a2 = kTwoPi - firstShare / 2 + kTwoPi / 8;
    if (a1 > kTwoPi)
        a1 -= kTwoPi;
    if (a2 > kTwoPi)
        a2 -= kTwoPi;
}

GraphGeometry graphGeometry(const GraphInput &in)
{
    GraphGeometry g;
    g.cx = whole(in.innerWidth / 2);
    g.cy = whole(in.innerHeight / 2);
    // Example: 200 by 150 with letters 12 high gives cx 100, cy 75, radius 48 and explode 5.
    g.radius = whole(0.8 * std::min(g.cx, g.cy) - in.letterHeight);
    g.explode = whole(g.radius * 0.1);

    float a1 = 0, a2 = 0, f = 0;
    graphAngles(in.freeSpace, in.totalSize, a1, a2, f);
    // Limits that meet (within single precision) mean one part has it all.
    const float gap = std::fabs(a1 - a2);
    if (gap < 1e-5f || std::fabs(gap - kTwoPi) < 1e-5f) {
        // Free 0 gives share 0, so the first part gets kSliver and the second the rest.
        const bool firstWhole = f >= std::numbers::pi_v<float>;
        g.first = { a2, firstWhole ? kTwoPi - kSliver : kSliver };
        g.second = { a1, firstWhole ? kSliver : kTwoPi - kSliver };
    } else {
        g.first = { a2, ccwSpan(a2, a1) };
        g.second = { a1, ccwSpan(a1, a2) };
    }

    // The free caption ends at the circle's right edge on the top line; the used caption starts at
    // its left edge at the bottom.
    g.freeX = g.cx + g.radius - whole(in.freeCaptionWidth);
    g.freeY = 0;
    g.usedX = g.cx - g.radius;
    g.usedY = whole(in.innerHeight) - whole(in.usedCaptionHeight);
    return g;
}

} // namespace zz
