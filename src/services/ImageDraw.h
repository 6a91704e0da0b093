#pragma once
// Small drawing and hit-testing operations from which owner-drawn controls
// build their look: rectangles, lines, pixels, text in rectangles, rectangle
// arithmetic, the access character of a caption, and hot tracking.

#include <QtCore/QRect>
#include <QtCore/QString>

#include <cstdint>

class QPainter;
class QWidget;

namespace zz {

// A rectangle as left, top, right, bottom; right and bottom lie just outside.
struct WinRect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    QRect toQRect() const { return QRect(left, top, right - left, bottom - top); }
    static WinRect fromQRect(const QRect &r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
    bool operator==(const WinRect &) const = default;
};

} // namespace zz

namespace basImageSupport {

// DrawText format flags callers pass.
enum DrawTextFlags : uint32_t {
    DT_LEFT = 0x0,
    DT_CENTER = 0x1,
    DT_RIGHT = 0x2,
    DT_VCENTER = 0x4,
    DT_BOTTOM = 0x8,
    DT_WORDBREAK = 0x10,
    DT_SINGLELINE = 0x20,
    DT_CALCRECT = 0x400,
    DT_NOPREFIX = 0x800,
    DT_PATH_ELLIPSIS = 0x4000,
    DT_END_ELLIPSIS = 0x8000,
};

// The OLE colour as RGB (0x00BBGGRR) with delta added to each channel, each
// clamped to 0..255 and handed back.
uint32_t TranslateColorToRGB(uint32_t colour, int32_t &red, int32_t &green, int32_t &blue, int32_t delta = 0);
// Fills the rectangle, or frames it one pixel inside; colour comes back as RGB.
void DrawASquare(QPainter &dc, const zz::WinRect &rect, uint32_t &colour, bool filled);
// The end point itself is not painted.
void DrawALine(QPainter &dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour, int32_t width = 1);
void DrawADot(QPainter &dc, int32_t x, int32_t y, uint32_t colour);
zz::WinRect GetRect(const QWidget *window);
void SetTheTextColor(QPainter &dc, uint32_t colour);
// length -1: the whole text.
void DrawTheText(QPainter &dc, const QString &text, int32_t length, const zz::WinRect &rect, uint32_t format);
// Sets right and bottom so that the text fits, broken at words within the width.
void GetTextRect(QPainter &dc, const QString &text, int32_t length, zz::WinRect &rect);
void CopyTheRect(zz::WinRect &destination, const zz::WinRect &source);
void PositionRect(zz::WinRect &rect, int32_t dx, int32_t dy);
zz::WinRect ResizeRect(zz::WinRect &rect, double dx, double dy);
void ClearRect(zz::WinRect &rect);
// The access character of a caption, lower-cased, or empty.
QString SetAccessKey(const QString &caption);
bool MouseCoordinatesIsOver(const QWidget *window);
// Hot tracking: holds the mouse while the pointer is over the window, so the
// window sees the move that leaves it.
bool MouseOver(QWidget *window);

} // namespace basImageSupport
