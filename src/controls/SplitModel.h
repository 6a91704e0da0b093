#pragma once
// The splitter panel's arithmetic in twips: the panes and the 80-twip bar for
// a split fraction, the bar drag with its 10-90 percent limit, and the
// percentage as read and written.

#include <cstdint>

namespace zz
{

struct SplitRect {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    bool operator==(const SplitRect &) const = default;
};

struct SplitLayout {
    SplitRect control1;
    SplitRect control2;
    SplitRect bar;
};

class SplitModel
{
public:
    static constexpr int32_t kBar = 80;

    bool horizontal = false; // true: first pane above the bar
    float fraction = 0.5f;

    // Panes never get a negative size, however small the panel.
    SplitLayout layout(double width, double height) const;

    // A move with the left button held: p is the pointer's position within
    // the bar across the split, edge the bar's current top or left. Returns
    // the bar's new edge (not limited); the fraction is limited to 0.1-0.9.
    double drag(double p, double edge, double width, double height);

    // Read: fraction x 100, halves to even. Write: limited to 0-100.
    uint8_t splitPercent() const;
    void setSplitPercent(int value);
};

} // namespace zz
