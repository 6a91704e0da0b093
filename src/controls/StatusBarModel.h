#pragma once
// Arithmetic of the two-panel status bar in twips: where the text and the
// progress panels go, where the caption is printed, and the progress bar's
// range, value and back-and-forth movement.

#include "controls/ToolbarModel.h"

#include <cstdint>

namespace zz
{

struct StatusBarLayout {
    TwipRect text;
    TwipRect progress;
};

class StatusBarModel
{
public:
    static constexpr int32_t kPanelGap = 24;
    static constexpr int32_t kCaptionLeft = 60;

    // The panels inside an inner area; a text panel that would be narrower
    // than nothing gets width 0.
    static StatusBarLayout layout(int32_t innerWidth, int32_t innerHeight, int32_t panelProgressWidth);
    // Top of the caption: (panel height - text height) made whole, halved toward zero.
    static int32_t captionTop(double panelHeight, double textHeight);

    // The progress bar.
    void progressShow(int32_t maximum);
    void progressHide() { m_visible = false; }
    void progressNext();
    void progressLoop();
    float min() const { return m_min; }
    float max() const { return m_max; }
    float value() const { return m_value; }
    bool visible() const { return m_visible; }
    int16_t direction() const { return m_direction; }

private:
    float m_min = 0;
    float m_max = 100;
    float m_value = 0;
    bool m_visible = false;
    int16_t m_direction = 0;
};

} // namespace zz
