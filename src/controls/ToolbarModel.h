#pragma once
// Places of the toolbar's buttons in twips: gaps from the previous button,
// vertical centring, the height from the tallest button, and which button
// lies under a point. Element 0 is the hidden template.

#include <cstdint>
#include <optional>
#include <vector>

namespace zz
{

struct TwipRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const TwipRect &) const = default;
};

class ToolbarModel
{
public:
    ToolbarModel();

    int32_t height() const { return m_height; }
    void setHeight(int32_t twips) { m_height = twips; }
    // Elements ever created, the template and removed ones included; a new
    // button takes this as its index.
    int32_t count() const { return static_cast<int32_t>(m_elements.size()); }
    bool exists(int32_t index) const;
    // The element's place; nullopt when no such element exists.
    std::optional<TwipRect> rect(int32_t index) const;
    // A button's size may change after it was placed (a skin picture sizes it).
    void setSize(int32_t index, int32_t width, int32_t height);

    // Template size for buttons created afterwards.
    void buttonSize(int32_t width, int32_t height);
    // Places a new button `gap` right of the last existing one (or `gap` from
    // the left edge) and returns its index.
    int32_t addButton(int32_t gap);
    // Removes one button; the others keep their indexes and places, and new
    // buttons never reuse an index.
    bool removeButton(int32_t index);
    // Height = tallest button + 20 (10 without buttons); buttons centred.
    void adjustToolbarHeight();
    // Template only, height 100.
    void clear();
    // The button under a point, or 0 when none.
    int32_t buttonAt(int32_t x, int32_t y) const;

    // (toolbar height - button height) made whole, halved toward zero.
    static int32_t centredTop(double toolbarHeight, double buttonHeight);

private:
    std::vector<std::optional<TwipRect>> m_elements;
    int32_t m_height = 500;
};

} // namespace zz
