/*
 * Keeps button rectangles in twips as optional slots. Slot 0 is a template whose size new buttons
 * copy, and a removed button leaves an empty slot, so the other indexes stay stable. addButton
 * places a button after the highest-indexed existing one, and adjustToolbarHeight then sets the
 * height from the tallest button and centres every button vertically.
 */
#include "controls/ToolbarModel.h"

#include "platform/OleTypes.h"

namespace zz
{

ToolbarModel::ToolbarModel()
{
    // The template starts 480 square until buttonSize changes it.
    m_elements.push_back(TwipRect { 0, 0, 480, 480 });
}

bool ToolbarModel::exists(int32_t index) const
{
    return index >= 0 && index < count() && m_elements[size_t(index)].has_value();
}

std::optional<TwipRect> ToolbarModel::rect(int32_t index) const
{
    if (!exists(index))
        return std::nullopt;
    return m_elements[size_t(index)];
}

void ToolbarModel::setSize(int32_t index, int32_t width, int32_t height)
{
    if (!exists(index))
        return;
    m_elements[size_t(index)]->width = width;
    m_elements[size_t(index)]->height = height;
}

void ToolbarModel::buttonSize(int32_t width, int32_t height)
{
    // Slot 0 always exists, because clear and removeButton never shrink the array below one slot.
    m_elements[0]->width = width;
    m_elements[0]->height = height;
}

int32_t ToolbarModel::centredTop(double toolbarHeight, double buttonHeight)
{
    // Example: toolbar 500 and button 375 give 125, which halved toward zero is 62.
    return static_cast<int32_t>(roundHalfEven(toolbarHeight - buttonHeight)) / 2;
}

int32_t ToolbarModel::addButton(int32_t gap)
{
    const int32_t n = count();
    TwipRect r = *m_elements[0];
    // Centred against the current height, which adjustToolbarHeight can change later.
    r.top = centredTop(m_height, r.height);
    r.left = gap;
    // Searches downward, so holes left by removed buttons are skipped and the gap counts from the
    // highest existing button.
    for (int32_t i = n - 1; i >= 1; --i) {
        if (exists(i)) {
            const TwipRect &prev = *m_elements[size_t(i)];
            r.left = prev.left + prev.width + gap;
            break;
        }
    }
    m_elements.push_back(r);
    return n;
}

bool ToolbarModel::removeButton(int32_t index)
{
    if (index < 1 || !exists(index))
        return false;
    m_elements[size_t(index)].reset();
    // Trailing holes go, so indexes stay consecutive when the last is removed.
    while (m_elements.size() > 1 && !m_elements.back())
        m_elements.pop_back();
    return true;
}

void ToolbarModel::adjustToolbarHeight()
{
    // With no buttons the height stays 10. For example, buttons 300 and 400 high give 420.
    m_height = 10;
    for (int32_t i = 1; i < count(); ++i) {
        if (exists(i) && m_elements[size_t(i)]->height + 10 + 10 > m_height)
            m_height = m_elements[size_t(i)]->height + 10 + 10;
    }
    for (int32_t i = 1; i < count(); ++i) {
        if (exists(i))
            m_elements[size_t(i)]->top = centredTop(m_height, m_elements[size_t(i)]->height);
    }
}

void ToolbarModel::clear()
{
    m_elements.resize(1);
    m_height = 100;
}

int32_t ToolbarModel::buttonAt(int32_t x, int32_t y) const
{
    for (int32_t i = 1; i < count(); ++i) {
        if (!exists(i))
            continue;
        const TwipRect &r = *m_elements[size_t(i)];
        // Right and bottom edges are exclusive. Where buttons overlap, the lowest index wins.
        if (x >= r.left && x < r.left + r.width && y >= r.top && y < r.top + r.height)
            return i;
    }
    return 0;
}

} // namespace zz
