/*
 * Works out where the text and progress panels and the caption go, and moves the progress value
 * either upward to the maximum or back and forth between the minimum and the maximum.
 */
#include "controls/StatusBarModel.h"

#include "platform/OleTypes.h"

#include <algorithm>

namespace zz
{

StatusBarLayout StatusBarModel::layout(int32_t innerWidth, int32_t innerHeight, int32_t panelProgressWidth)
{
    StatusBarLayout l;
    // Example: inner width 3000 and progress width 1000 give a text panel 3000 - 1000 - 24 = 1976
    // wide, with the progress panel starting at 2000.
    l.text = { 0, 0, std::max(0, innerWidth - panelProgressWidth - kPanelGap), innerHeight };
    l.progress = { innerWidth - panelProgressWidth, 0, panelProgressWidth, innerHeight };
    return l;
}

int32_t StatusBarModel::captionTop(double panelHeight, double textHeight)
{
    return static_cast<int32_t>(roundHalfEven(panelHeight - textHeight)) / 2;
}

void StatusBarModel::progressShow(int32_t maximum)
{
    m_min = 0;
    m_max = 10;
    m_value = 0;
    m_visible = true;
    // A maximum of zero or less becomes 1, so the range is never empty.
    m_max = maximum > 0 ? float(maximum) : 1.0f;
    m_direction = 1;
}

void StatusBarModel::progressNext()
{
    if (m_max > m_value)
        m_value += 1;
}

void StatusBarModel::progressLoop()
{
    // The value climbs while it is below the maximum and then turns at it, then falls while it is
    // above the minimum and turns again, one step per call.
    if (m_direction > 0) {
        if (m_max > m_value)
            m_value += m_direction;
        else
            m_direction = -1;
    } else {
        if (m_min < m_value)
            m_value += m_direction;
        else
            m_direction = 1;
    }
}

} // namespace zz
