/*
 * Works out a skinned window's frame geometry from the picture slots of a cSkinDefinition and the
 * window's FrameState, paints that frame, and maps points to hit codes. layoutFrame comes first:
 * paintFrame and hitTest both read the FrameLayout it returns, which fixes the band height, the
 * right caption piece, the buttons, the text box and the menu bar. Slots 0 and 1 are the caption's
 * left and right pieces and 2 its tiled middle. Slots 3 and 4 are the side borders, 5 to 7 the
 * bottom band, and the buttons use 9, 10, 12, 13, 15, 16, 18 and 19.
 */
#include "skins/SkinFrame.h"

#include "platform/gui/OleColors.h"
#include "skins/basSkin.h"
#include "skins/cSkinDefinition.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>

#include <algorithm>

namespace zz::skin {

namespace {

// Holds a reference into the skin, so it must not outlive the skin it came from.
struct Slot {
    const cSkinMemDC &dc;
    int32_t w() const { return dc.Width(); }
    int32_t h() const { return dc.Height(); }
};

Slot slot(const cSkinDefinition &skin, int index) { return {*skin.GetPictureWithDC(index)}; }

// A slot with no image draws nothing, here and in each helper below.
void draw(QPainter &p, const Slot &s, int32_t x, int32_t y)
{
    if (!s.dc.image().isNull())
        p.drawImage(x, y, s.dc.image());
}

// A piece's top rows, down to a height.
void drawTop(QPainter &p, const Slot &s, int32_t x, int32_t height)
{
    if (!s.dc.image().isNull())
        p.drawImage(QPoint(x, 0), s.dc.image(), QRect(0, 0, s.w(), std::min(height, s.h())));
}

// Repeats a piece along a band (its top rows, down to a height); a piece of
// no width steps by 16 as the original blit loop did, drawing nothing.
void tileAcross(QPainter &p, const Slot &s, int32_t from, int32_t to, int32_t y, int32_t height = INT32_MAX)
{
    // The step is at least 1, so the loop ends even for an empty piece, and the last tile is cut
    // at the band's end. Example: a 40-wide piece from 10 to 100 draws widths 40, 40 and 10.
    const int32_t step = s.w() < 1 ? 16 : s.w();
    for (int32_t x = from; x < to; x += step) {
        const int32_t w = std::min(step, to - x);
        if (!s.dc.image().isNull())
            p.drawImage(QPoint(x, y), s.dc.image(), QRect(0, 0, w, std::min(height, s.h())));
    }
}

void tileDown(QPainter &p, const Slot &s, int32_t x, int32_t from, int32_t to)
{
    // A piece with no height returns at once, because a step of 0 would never end the loop.
    if (s.h() < 1 || s.dc.image().isNull())
        return;
    for (int32_t y = from; y < to; y += s.h())
        p.drawImage(QPoint(x, y), s.dc.image(), QRect(0, 0, s.w(), std::min(s.h(), to - y)));
}

// Skin colours are stored as 32-bit OLE colour values; the cast keeps the bits as they are.
QColor ole(int32_t colour) { return zz::oleToColor(uint32_t(colour)); }

} // namespace

FrameMargins skinMargins(const cSkinDefinition &skin)
{
    // Right and bottom are trimmed by 2 and 1 from the piece sizes, and clientInsets adds 1 back.
    // Example: a 6-wide right border and a 5-high bottom tile give insets of 5 and 5.
    return {slot(skin, 3).w(), slot(skin, 2).h(), slot(skin, 4).w() - 2, slot(skin, 6).h() - 1};
}

int32_t captionBandHeight(const cSkinDefinition &skin, bool withMenuBar, int32_t captionTextHeight)
{
    // Example without a menu bar: caption text at y 4 and 16 high ends at 20, and a close button
    // at y 5 with a 14-high picture ends at 19. With a 50-high slot 2, the band is therefore 20.
    // If every bottom is 0 or less, the whole height is kept.
    const int32_t whole = slot(skin, 2).h();
    if (withMenuBar)
        return whole;
    // Every button counts, shown or not: the band is the same on every window.
    int32_t bottom = skin.CaptionPosY() > 0 ? skin.CaptionPosY() + captionTextHeight : 0;
    bottom = std::max({bottom, skin.btnCloseY() + slot(skin, 15).h(), skin.btnMaxY() + slot(skin, 12).h(),
                       skin.btnMinY() + slot(skin, 9).h()});
    return bottom > 0 ? std::min(bottom, whole) : whole;
}

FrameMargins clientInsets(const cSkinDefinition &skin, int32_t captionHeight)
{
    const FrameMargins m = skinMargins(skin);
    // Negative values from an odd skin are clamped to 0.
    return {std::max(m.left, 0), std::max(captionHeight, 0), std::max(m.right + 1, 0), std::max(m.bottom + 1, 0)};
}

int32_t buttonSlot(ButtonKind kind, int32_t buttonState, bool maximized)
{
    // Only hover changes the picture; pressed (1) draws like normal.
    const bool hover = buttonState == StateHover;
    switch (kind) {
    case ButtonClose:
        return hover ? 16 : 15;
    case ButtonMaximize:
        // When maximized, slots 18 and 19 show the restore button instead.
        return maximized ? (hover ? 19 : 18) : (hover ? 13 : 12);
    case ButtonMinimize:
        return hover ? 10 : 9;
    }
    // Reached only for a value outside the enum, which falls back to the normal close picture.
    return 15;
}

FrameLayout layoutFrame(const cSkinDefinition &skin, const FrameState &s, int32_t captionTextHeight)
{
    FrameLayout out;
    const int32_t W = s.width;
    out.captionHeight = captionBandHeight(skin, s.menuWidth > 0, captionTextHeight);
    const Slot s0 = slot(skin, 0), s1 = slot(skin, 1), s2 = slot(skin, 2), s3 = slot(skin, 3), s4 = slot(skin, 4),
               s6 = slot(skin, 6);
    // The right piece starts at W - width + 1: for W 300 and a 40-wide piece, xRight is 261. If
    // that start falls left of the piece's own width, it is held there and the caption text is
    // dropped.
    out.xRight = W - s1.w() + 1;
    if (out.xRight < s1.w()) {
        out.xRight = s1.w();
        out.captionTooNarrow = true;
    }
    struct B {
        ButtonKind kind;
        int32_t x, y, slot;
    };
    const B buttons[] = {{ButtonClose, skin.btnCloseX(), skin.btnCloseY(), 15},
                         {ButtonMaximize, skin.btnMaxX(), skin.btnMaxY(), 12},
                         {ButtonMinimize, skin.btnMinX(), skin.btnMinY(), 9}};
    for (const B &b : buttons) {
        if (!s.shown[b.kind])
            continue;
        const Slot img = slot(skin, b.slot);
        // A button's skin x counts from W minus the right piece's width. Example: a close button
        // at 20 on the 300-wide window above sits at x 280. Hidden buttons keep an empty QRect,
        // which later steps treat as absent.
        out.buttons[b.kind] = QRect(W - s1.w() + b.x, b.y, img.w(), img.h());
    }
    if (!out.captionTooNarrow && !s.title.isEmpty() && skin.CaptionPosY() > 0) {
        // The 6-pixel gaps keep the text clear of the left piece and of the buttons.
        const int32_t left = s0.w() + skin.CaptionPosX() + 6;
        // The text runs on over the caption's right piece up to the first
        // button the window has: a dialog without minimize and maximize
        // buttons has room there for its title, which a small dialog needs.
        int32_t right = W - s4.w() - 6;
        for (const QRect &b : out.buttons)
            if (!b.isEmpty())
                right = std::min(right, b.left() - 6);
        out.captionText = QRect(QPoint(left, skin.CaptionPosY()),
                                QPoint(right, skin.CaptionPosY() + captionTextHeight - 1));
    }
    // Both ends of the menu band are shifted by MenuPosX, and band is clamped so that a narrow
    // window gives width 0, not a negative one.
    const int32_t menuLeft = s0.w() + skin.MenuPosX();
    const int32_t menuRight = out.xRight + skin.MenuPosX();
    const int32_t band = std::max(menuRight - menuLeft + 1, 0);
    // A bar holding only menus takes its own width, cut to the band; a bar with right-end widgets
    // takes the whole band.
    const int32_t widgetWidth = s.menuFillsBand ? band : std::min(s.menuWidth, band);
    // The widget rectangle starts 5 pixels above MenuPosY, where the drawn band begins.
    out.menuWidget = QRect(menuLeft, skin.MenuPosY() - 5, widgetWidth, s2.h() - skin.MenuPosY() + 1);
    out.menuBar = QRect(QPoint(menuLeft, skin.MenuPosY()), QPoint(menuLeft + widgetWidth, s2.h()));
    // Both rectangles are computed first and then cleared when there is no menu bar, so hitTest's
    // menu check and the caller see empty rects.
    if (s.menuWidth <= 0) {
        out.menuBar = QRect();
        out.menuWidget = QRect();
    }
    // The area between the side borders, under the caption band and above the bottom tile.
    out.inner = QRect(QPoint(s3.w(), out.captionHeight), QPoint(W - s4.w(), s.height - s6.h()));
    return out;
}

void paintFrame(QPainter &p, const cSkinDefinition &skin, const FrameState &s, const FrameLayout &l)
{
    const int32_t W = s.width, H = s.height;
    const Slot s0 = slot(skin, 0), s1 = slot(skin, 1), s2 = slot(skin, 2), s3 = slot(skin, 3), s4 = slot(skin, 4),
               s5 = slot(skin, 5), s6 = slot(skin, 6), s7 = slot(skin, 7);
    // Caption band, as high as this window has it.
    const int32_t band = l.captionHeight;
    // The corner pieces are cut to this window's band height, so a window without a menu bar shows
    // only their caption part.
    drawTop(p, s0, 0, band);
    drawTop(p, s1, l.xRight, band);
    tileAcross(p, s2, s0.w(), l.xRight, 0, band);
    if (!l.captionText.isEmpty()) {
        QFont font = skin.CaptionFont();
        // The active window's caption is bold whatever weight the skin's font has.
        if (s.active)
            font.setBold(true);
        p.setFont(font);
        p.setPen(ole(s.active ? skin.CaptionColorActive() : skin.CaptionColorInactive()));
        // A title too long for the text box is cut and ends in an ellipsis.
        const QString text = QFontMetrics(font).elidedText(s.title, Qt::ElideRight, l.captionText.width());
        p.drawText(l.captionText, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    }
    // Side borders, below the caption's left and right pieces.
    tileDown(p, s3, 0, std::min(s0.h(), band), H);
    // Side borders start below the corner pieces, but no lower than the band, so a shortened band
    // leaves no gap above them.
    tileDown(p, s4, W + 1 - s4.w(), std::min(s1.h(), band), H);
    // Bottom band.
    const int32_t y = H - s5.h();
    draw(p, s5, 0, y);
    tileAcross(p, s6, s5.w(), W, y);
    draw(p, s7, W + 1 - s7.w(), y);
    // Caption buttons over the caption band.
    for (int kind = 0; kind < 3; ++kind) {
        if (!s.shown[kind] || l.buttons[kind].isEmpty())
            continue;
        const int32_t n = buttonSlot(ButtonKind(kind), s.buttonState[kind], s.maximized);
        const auto dc = skin.GetPictureWithDC(n);
        // Buttons are drawn last, over the caption band, through basSkin::TransparentBlt_New2
        // rather than drawImage.
        basSkin::TransparentBlt_New2(p, dc->image(), l.buttons[kind].left(), l.buttons[kind].top(), 0, 0,
                                     dc->Width(), dc->Height(), -1);
    }
}

int32_t hitTest(const cSkinDefinition &skin, const FrameState &s, const FrameLayout &l, int32_t x, int32_t y,
                int32_t C, std::array<bool, 3> *inside)
{
    const int32_t w = s.width, h = s.height;
    const FrameMargins m = skinMargins(skin);
    // code starts as client, and each later test may overwrite it. Later tests therefore win: the
    // skin's own zones and the buttons override the coarse pass.
    int32_t code = HitClient;
    // First pass: the coarse frame of the margins.
    if (x >= 0 && y >= 0 && x < w && y < h) {
        const int32_t L = m.left, T = m.top, R = m.right, B = m.bottom;
        const bool leftCol = x <= L, rightCol = x >= w - R;
        const bool topRow = y <= B, bottomRow = y >= h - B;
        if (leftCol || rightCol) {
            if (s.canSize)
                code = topRow ? (leftCol ? HitTopLeft : HitTopRight)
                     : bottomRow ? (leftCol ? HitBottomLeft : HitBottomRight)
                                 : (leftCol ? HitLeft : HitRight);
        } else if (topRow) {
            if (s.canSize)
                code = HitTop;
        } else if (bottomRow) {
            if (s.canSize)
                code = HitBottom;
        } else if (y <= std::min(T, l.captionHeight) && y <= B + C) {
            code = x <= C ? HitSysMenu : HitCaption;
        }
    }
    // Second pass: the skin's own caption, sizing band and buttons.
    const Slot s0 = slot(skin, 0), s3 = slot(skin, 3);
    // The box runs from the left border to the left caption piece's end and is made square when
    // wider than high. Example: a 4-wide border, a 60-wide piece and a 24-high band give x 4 to
    // 29, since QRect corners are inclusive.
    QRect sysBox(QPoint(s3.w(), 0), QPoint(s0.w(), l.captionHeight));
    if (sysBox.width() > sysBox.height())
        sysBox.setRight(sysBox.left() + sysBox.height());
    if (sysBox.contains(x, y))
        code = HitSysMenu;
    // The menu bar returns at once, so no later zone or button can override it.
    if (!l.menuBar.isEmpty() && l.menuBar.contains(x, y))
        return HitMenu;
    const int32_t sb = skin.SizingBorderWidth();
    // Rows from the sizing border width down to the band's bottom become caption, even inside the
    // system-menu box, which keeps only the rows above sb.
    if (y >= sb && y <= l.captionHeight)
        code = HitCaption;
    if (s.canSize) {
        // Edge tests include w and h, one past the last pixel, and corners are decided before
        // plain sides.
        const bool left = x >= 0 && x <= sb, right = x >= w - sb && x <= w;
        const bool top = y >= 0 && y <= sb, bottom = y >= h - sb && y <= h;
        if (left)
            code = top ? HitTopLeft : bottom ? HitBottomLeft : HitLeft;
        else if (right)
            code = top ? HitTopRight : bottom ? HitBottomRight : HitRight;
        else if (top)
            code = HitTop;
        else if (bottom)
            code = HitBottom;
    }
    for (int kind = 0; kind < 3; ++kind) {
        // Buttons are checked last, so a button lying over a border or the caption yields
        // HitSysMenu; inside records each shown button that holds the point.
        const bool in = s.shown[kind] && l.buttons[kind].contains(x, y);
        if (inside)
            (*inside)[kind] = in;
        if (in)
            code = HitSysMenu;
    }
    return code;
}

PopupColours popupColours(const cSkinDefinition &skin)
{
    PopupColours c;
    c.background = ole(skin.MenuColorBackground());
    c.text = ole(skin.MenuColorActive());
    c.over = ole(skin.MenuColorActiveOver());
    QRgb highlight, shadow;
    basSkin::GetEdgeColors(c.background.rgb(), highlight, shadow);
    c.highlight = QColor(highlight);
    c.shadow = QColor(shadow);
    // Disabled text is drawn in the edge colour farther from the background;
    // when neither stands out, half way between the text and the background.
    const int ground = qGray(c.background.rgb());
    // Example: with background grey 200, highlight 255 and shadow 130, the shadow (70 away) is
    // chosen over the highlight (55 away). Since 70 is under 80, the disabled text becomes the
    // mean of the text and background colours.
    const QColor edge = std::abs(qGray(highlight) - ground) > std::abs(qGray(shadow) - ground) ? c.highlight : c.shadow;
    if (std::abs(qGray(edge.rgb()) - ground) >= 80) {
        c.disabled = edge;
    } else {
        c.disabled = QColor((c.text.red() + c.background.red()) / 2, (c.text.green() + c.background.green()) / 2,
                            (c.text.blue() + c.background.blue()) / 2);
    }
    return c;
}

QRect fitInArea(const QRect &window, const QRect &available)
{
    // An invalid area or an empty window comes back unchanged.
    if (!available.isValid() || window.isEmpty())
        return window;
    // The size is cut first, then the rect is moved in. Example: a 400x300 window at (900, 50) in
    // a 1024x768 area at the origin ends at x 624, because its right edge is moved to 1023.
    QRect r(window.topLeft(), window.size().boundedTo(available.size()));
    if (r.right() > available.right())
        r.moveRight(available.right());
    if (r.bottom() > available.bottom())
        r.moveBottom(available.bottom());
    if (r.left() < available.left())
        r.moveLeft(available.left());
    if (r.top() < available.top())
        r.moveTop(available.top());
    return r;
}

} // namespace zz::skin
