/*
 * Implements small painting helpers over a QPainter and WinRect. Colour arguments are OLE colours
 * reduced to their low 24 bits and turned into a QColor, and rectangles go through toQRect; the
 * painting and window queries run inside basError::trap so a failure is logged and passed on under
 * the function's name. Text drawing maps DrawText-style format bits onto Qt alignment and wrap
 * flags through one helper shared with the measuring call. Rectangle arithmetic changes a WinRect
 * in place, and hot tracking grabs the mouse while the pointer is over a widget.
 */
#include "services/ImageDraw.h"

#include "platform/OleTypes.h"
#include "platform/gui/OleColors.h"
#include "platform/basError.h"

#include <QtGui/QCursor>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <algorithm>

namespace basImageSupport {

namespace {
// The top byte is dropped before converting, so any value converts as its low 24 bits.
QColor rgb(uint32_t c) { return zz::oleToColor(c & 0x00FFFFFFu); }
// A negative length means the whole text; a length past the end also yields the whole text, as
// QString::left does.
QString leftOf(const QString &text, int32_t length) { return length < 0 ? text : text.left(length); }
} // namespace

uint32_t TranslateColorToRGB(uint32_t colour, int32_t &red, int32_t &green, int32_t &blue, int32_t delta)
{
    return basError::trap("basImageSupport.TranslateColorToRGB", zz::LogAndPassOn, {}, [&] {
        // Going through oleToColor and back brings any OLE form to plain 0x00BBGGRR, red in the
        // low byte. With delta -40, 0x00102030 gives red 8, green 0 and blue 0 after clamping.
        const uint32_t c = zz::colorToOle(zz::oleToColor(colour)) & 0x00FFFFFFu;
        red = std::clamp(int32_t(c & 0xFF) + delta, 0, 255);
        green = std::clamp(int32_t((c >> 8) & 0xFF) + delta, 0, 255);
        blue = std::clamp(int32_t((c >> 16) & 0xFF) + delta, 0, 255);
        return zz::rgbOle(red, green, blue);
    });
}

void DrawASquare(QPainter &dc, const zz::WinRect &rect, uint32_t &colour, bool filled)
{
    basError::trap("basImageSupport.DrawASquare", zz::LogAndPassOn, {}, [&] {
        int32_t r, g, b;
        // colour is rewritten to the normalised RGB first, so the caller sees it converted even
        // when the rectangle is empty and nothing is drawn.
        colour = TranslateColorToRGB(colour, r, g, b, 0);
        const QRect q = rect.toQRect();
        if (q.isEmpty())
            return;
        const QColor c = rgb(colour);
        if (filled) {
            dc.fillRect(q, c);
            return;
        }
        // The frame is four one-pixel strips inside the rectangle: QRect's bottom and right are
        // the last row and column, one less than WinRect's.
        dc.fillRect(QRect(q.left(), q.top(), q.width(), 1), c);
        dc.fillRect(QRect(q.left(), q.bottom(), q.width(), 1), c);
        dc.fillRect(QRect(q.left(), q.top(), 1, q.height()), c);
        dc.fillRect(QRect(q.right(), q.top(), 1, q.height()), c);
    });
}

void DrawALine(QPainter &dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour, int32_t width)
{
    basError::trap("basImageSupport.DrawALine", zz::LogAndPassOn, {}, [&] {
        const QPen old = dc.pen();
        QPen pen(rgb(colour));
        // Widths below 1 draw as 1; widths of 1 or less get a flat cap, wider pens a round cap.
        pen.setWidth(std::max(width, 1));
        pen.setCapStyle(width <= 1 ? Qt::FlatCap : Qt::RoundCap);
        dc.setPen(pen);
        // A flat cap leaves the end point unpainted, as the original's lines do.
        dc.drawLine(x1, y1, x2, y2);
        // Restoring the pen keeps a text colour set by SetTheTextColor in force after the line.
        dc.setPen(old);
    });
}

void DrawADot(QPainter &dc, int32_t x, int32_t y, uint32_t colour)
{
    // One filled pixel, independent of the pen.
    basError::trap("basImageSupport.DrawADot", zz::LogAndPassOn, {}, [&] { dc.fillRect(QRect(x, y, 1, 1), rgb(colour)); });
}

zz::WinRect GetRect(const QWidget *window)
{
    return basError::trap("basImageSupport.GetRect", zz::LogAndPassOn, {}, [&] {
        // The client area at the origin; a null window gives an all-zero rectangle.
        return window ? zz::WinRect{0, 0, window->width(), window->height()} : zz::WinRect{};
    });
}

void SetTheTextColor(QPainter &dc, uint32_t colour)
{
    // The text colour is the painter's pen, which DrawALine restores after drawing.
    basError::trap("basImageSupport.SetTheTextColor", zz::LogAndPassOn, {}, [&] { dc.setPen(rgb(colour)); });
}

namespace {
// Centre wins over right, else left; vertical centre wins over bottom, else top. Mnemonics are
// shown unless DT_NOPREFIX is set, so "&File" draws with F underlined. DT_CALCRECT has no mapping.
int qtFlags(uint32_t format)
{
    int f = 0;
    f |= (format & DT_CENTER) ? Qt::AlignHCenter : (format & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
    f |= (format & DT_VCENTER) ? Qt::AlignVCenter : (format & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
    if (format & DT_WORDBREAK)
        f |= Qt::TextWordWrap;
    if (format & DT_SINGLELINE)
        f |= Qt::TextSingleLine;
    if (!(format & DT_NOPREFIX))
        f |= Qt::TextShowMnemonic;
    return f;
}
} // namespace

void DrawTheText(QPainter &dc, const QString &text, int32_t length, const zz::WinRect &rect, uint32_t format)
{
    basError::trap("basImageSupport.DrawTheText", zz::LogAndPassOn, {}, [&] {
        QString t = leftOf(text, length);
        const QRect q = rect.toQRect();
        // Either ellipsis bit elides to the rectangle's width, path ellipsis taking precedence and
        // cutting the middle.
        if (format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS))
            t = dc.fontMetrics().elidedText(t, (format & DT_PATH_ELLIPSIS) ? Qt::ElideMiddle : Qt::ElideRight,
                                            q.width());
        dc.drawText(q, qtFlags(format), t);
    });
}

void GetTextRect(QPainter &dc, const QString &text, int32_t length, zz::WinRect &rect)
{
    basError::trap("basImageSupport.GetTextRect", zz::LogAndPassOn, {}, [&] {
        const QRect q = rect.toQRect();
        // Measured with word wrap at the rectangle's width (at least 1) and a practically
        // unbounded height; only right and bottom change.
        const QRect fit = dc.fontMetrics().boundingRect(QRect(q.left(), q.top(), std::max(q.width(), 1), 100000),
                                                        qtFlags(DT_WORDBREAK), leftOf(text, length));
        rect.right = rect.left + fit.width();
        rect.bottom = rect.top + fit.height();
    });
}

void CopyTheRect(zz::WinRect &destination, const zz::WinRect &source) { destination = source; }

void PositionRect(zz::WinRect &rect, int32_t dx, int32_t dy)
{
    rect.left += dx;
    rect.right += dx;
    rect.top += dy;
    rect.bottom += dy;
}

// Grows each side by the rounded amount, so width grows by twice it: dx 2.5 rounds half to even to
// 2 and widens by 4. Negative values shrink. rect is changed and also returned.
zz::WinRect ResizeRect(zz::WinRect &rect, double dx, double dy)
{
    const auto x = int32_t(zz::roundHalfEven(dx)), y = int32_t(zz::roundHalfEven(dy));
    rect.left -= x;
    rect.right += x;
    rect.top -= y;
    rect.bottom += y;
    return rect;
}

void ClearRect(zz::WinRect &rect) { rect = {}; }

// Only the first ampersands are examined: a leading "&&" is skipped once, then the next '&' must
// be followed by a non-ampersand. "Save &As" gives "a", "Fish && &Chips" gives "c", and a trailing
// '&' gives empty.
QString SetAccessKey(const QString &caption)
{
    const qsizetype p = caption.indexOf(QLatin1Char('&'));
    if (p < 0 || p + 1 >= caption.size())
        return {};
    if (caption.at(p + 1) != QLatin1Char('&'))
        return caption.mid(p + 1, 1).toLower();
    // "&&" is a literal ampersand: look once more behind it.
    const qsizetype q = caption.indexOf(QLatin1Char('&'), p + 2);
    if (q < 0 || q + 1 >= caption.size() || caption.at(q + 1) == QLatin1Char('&'))
        return {};
    return caption.mid(q + 1, 1).toLower();
}

bool MouseCoordinatesIsOver(const QWidget *window)
{
    // True only when the topmost widget under the cursor is this exact window; a child under the
    // pointer counts as not over.
    return basError::trap("basImageSupport.MouseCoordinatesIsOver", zz::LogAndPassOn, {},
                [&] { return window && QApplication::widgetAt(QCursor::pos()) == window; });
}

bool MouseOver(QWidget *window)
{
    return basError::trap("basImageSupport.MouseOver", zz::LogAndPassOn, {}, [&] {
        if (!window)
            return false;
        // The grab changes only when ownership would change, so repeated calls are cheap; while
        // grabbed the window keeps receiving moves after the pointer leaves, and the call on such
        // a move releases it.
        if (MouseCoordinatesIsOver(window)) {
            if (QWidget::mouseGrabber() != window)
                window->grabMouse();
            return true;
        }
        if (QWidget::mouseGrabber() == window)
            window->releaseMouse();
        return false;
    });
}

} // namespace basImageSupport
