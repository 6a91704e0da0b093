#pragma once
// Geometry of the two-part pie chart: centre, radius and explode distance
// from the window and text sizes, the two wedges' angles, and where the two
// captions go. Units are the caller's (the widget uses pixels).

#include <cstdint>

namespace zz
{

struct Wedge {
    float start = 0; // radians, counterclockwise from 3 o'clock
    float span = 0; // radians, counterclockwise
};

struct GraphGeometry {
    int32_t cx = 0;
    int32_t cy = 0;
    int32_t radius = 0;
    int32_t explode = 0;
    Wedge first; // the `FreeSpace` part, red, pulled toward the upper right
    Wedge second; // the `TotalSize` part, blue, pulled toward the lower left
    // Top-left corners of the captions.
    int32_t freeX = 0;
    int32_t freeY = 0;
    int32_t usedX = 0;
    int32_t usedY = 0;
};

struct GraphInput {
    double innerWidth = 0;
    double innerHeight = 0;
    double letterHeight = 0; // height of "H" in the caption font
    double freeSpace = 0;
    double totalSize = 0;
    double freeCaptionWidth = 0;
    double usedCaptionHeight = 0;
};

// The sliver given to the part that has nothing when the other has all.
constexpr float kSliver = 0.000001f;

// The two wedge limits a1 and a2 for the first part's share; negative sizes
// count as 0.
void graphAngles(double freeSpace, double totalSize, float &a1, float &a2, float &firstShare);
GraphGeometry graphGeometry(const GraphInput &in);

} // namespace zz
