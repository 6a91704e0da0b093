/*
 * Implements the command bar with m_buttons indexed like the ToolbarModel. Slot 0 is a hidden
 * template whose settings each new button copies. The model keeps every button's rectangle and the
 * bar's height in twips, and the widgets are only moved or resized from those values converted to
 * pixels. Before the model lays anything out, syncSizes pulls back any size a button gave itself.
 * Public operations run inside basError::trap with LogAndPassOn, and a bad index raises the
 * runtime's missing-element error.
 */
#include "controls/uToolbar.h"

#include "controls/uButton.h"
#include "platform/OleTypes.h"
#include "platform/gui/OleColors.h"
#include "platform/ZError.h"
#include "platform/basError.h"

#include <QtGui/QPainter>

namespace
{
// The runtime's error for a control-array element that does not exist.
constexpr int32_t kMissingElement = 340;
} // namespace

uToolbar::uToolbar(QWidget *parent)
    : QWidget(parent)
{
    // The template is never shown and keeps index 0, so the model's first added button gets index
    // 1 or higher.
    auto *tmpl = new uButton(this);
    tmpl->hide();
    tmpl->resize(zz::twipsToPixels(480), zz::twipsToPixels(480));
    m_buttons.push_back(tmpl);
    // Sets the fixed height from the model before any button exists.
    applyHeight();
}

uToolbar::~uToolbar() = default;

void uToolbar::missing(int32_t index, const char *where) const
{
    throw zz::ZError(kMissingElement, QStringLiteral("Control array element '%1' doesn't exist").arg(index),
        QString::fromLatin1(where));
}

void uToolbar::setBackPicture(const zz::Picture &v)
{
    m_backPicture = v;
    Redraw();
}

void uToolbar::setBackColor(uint32_t v)
{
    m_backColor = v;
    update();
}

void uToolbar::setForeColor(uint32_t v)
{
    m_foreColor = v;
    update();
}

void uToolbar::setBackStyle(int16_t v)
{
    m_backStyle = v;
    update();
}

void uToolbar::setBorderStyle(int16_t v)
{
    m_borderStyle = v;
    update();
}

void uToolbar::setBackgroundColor(uint32_t v)
{
    m_backgroundColor = v;
    Redraw();
}

void uToolbar::setBackgroundEnable(bool v)
{
    m_backgroundEnable = v;
    Redraw();
}

void uToolbar::applyHeight()
{
    setFixedHeight(zz::twipsToPixels(m_model.height()));
}

void uToolbar::place(int32_t index)
{
    const auto r = m_model.rect(index);
    uButton *b = m_buttons[size_t(index)];
    // Skips indexes with no model rectangle and removed slots, which hold nullptr.
    if (!r || !b)
        return;
    b->move(zz::twipsToPixels(r->left), zz::twipsToPixels(r->top));
}

void uToolbar::syncSizes()
{
    // Buttons may have sized themselves to their skin pictures.
    // Twips survive unless the pixel size really changed.
    for (int32_t i = 1; i < int32_t(m_buttons.size()); ++i) {
        uButton *b = m_buttons[size_t(i)];
        const auto r = m_model.rect(i);
        if (!b || !r)
            continue;
        const int32_t w
            = zz::twipsToPixels(r->width) == b->width() ? r->width : zz::pixelsToTwips(b->width());
        const int32_t h
            = zz::twipsToPixels(r->height) == b->height() ? r->height : zz::pixelsToTwips(b->height());
        m_model.setSize(i, w, h);
    }
}

void uToolbar::Clear()
{
    basError::trap("uToolbar.Clear", zz::LogAndPassOn, {}, [&] {
        // Walks down from the last slot to 1, so the template survives; with only the template
        // present the loop body never runs.
        for (size_t i = m_buttons.size() - 1; i >= 1; --i)
            delete m_buttons[i];
        m_buttons.resize(1);
        m_model.clear();
        applyHeight();
    });
}

void uToolbar::ButtonSize(int16_t Width, int16_t Height)
{
    basError::trap("uToolbar.ButtonSize", zz::LogAndPassOn, {}, [&] {
        m_model.buttonSize(Width, Height);
        // Resizing the template makes buttons added later copy the new size.
        m_buttons[0]->resize(zz::twipsToPixels(Width), zz::twipsToPixels(Height));
    });
}

uButton *uToolbar::AddButton(int16_t Gap)
{
    return basError::trap("uToolbar.AddButton", zz::LogAndPassOn, {}, [&] {
        // The model places the new button after the real sizes of the earlier ones.
        syncSizes();
        const int32_t index = m_model.addButton(Gap);
        auto *b = new uButton(this);
        b->copySettingsFrom(*m_buttons[0]);
        // Pads with nullptr in case the model's index lies beyond the current vector.
        m_buttons.resize(size_t(index) + 1, nullptr);
        m_buttons[size_t(index)] = b;
        // The index is captured by value, so the click reports the index the button was given when
        // added.
        connect(b, &uButton::Click, this, [this, b, index] { emit ButtonClick(b, int16_t(index)); });
        place(index);
        b->show();
        return b;
    });
}

void uToolbar::RemoveButton(int16_t Index)
{
    basError::trap("uToolbar.RemoveButton", zz::LogAndPassOn, {}, [&] {
        // Index 0 is the template and is refused the same way as an index the model rejects.
        if (Index < 1 || !m_model.removeButton(Index))
            missing(Index, "uToolbar.RemoveButton");
        delete m_buttons[size_t(Index)];
        m_buttons[size_t(Index)] = nullptr;
        m_buttons.resize(size_t(m_model.count()));
    });
}

uButton *uToolbar::GetButton(int32_t Index) const
{
    return basError::trap("uToolbar.GetButton", zz::LogAndPassOn, {}, [&] {
        // Unlike RemoveButton, index 0 is accepted here and returns the template.
        if (Index < 0 || Index >= int32_t(m_buttons.size()) || !m_buttons[size_t(Index)])
            missing(Index, "uToolbar.GetButton");
        return m_buttons[size_t(Index)];
    });
}

void uToolbar::AdjustToolbarHeight()
{
    basError::trap("uToolbar.AdjustToolbarHeight", zz::LogAndPassOn, {}, [&] {
        syncSizes();
        m_model.adjustToolbarHeight();
        // The widget height follows the model's recomputed height before the buttons are moved to
        // their new positions.
        applyHeight();
        for (int32_t i = 1; i < m_model.count(); ++i)
            place(i);
    });
}

void uToolbar::Redraw()
{
    basError::trap("uToolbar.Redraw", zz::LogAndPassOn, {}, [&] {
        // When either condition fails, m_windowPicture keeps whatever it last held.
        if (m_backPicture.hasImage() && m_backgroundEnable)
            m_windowPicture = m_backPicture.pixmap();
        update();
    });
}

void uToolbar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // BackStyle 0 leaves the background unfilled.
    if (m_backStyle != 0)
        p.fillRect(rect(), zz::oleToColor(m_backColor));
    if (!m_windowPicture.isNull())
        p.drawPixmap(0, 0, m_windowPicture);
    if (m_borderStyle == 1) {
        p.setPen(zz::oleToColor(0x80000012));
        // The rectangle is shrunk by one pixel so its right and bottom edges fall inside the
        // widget.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}
