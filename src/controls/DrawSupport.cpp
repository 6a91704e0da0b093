/*
 * Paints the classic two-tone edges and a dotted focus frame, and prepares pictures for drawing:
 * key-colour transparency cached in QPixmapCache, one-colour silhouettes, pixel sampling and mean
 * colour. It also maps pointer numbers to Qt cursors and picks caption colours by luminance
 * contrast, trying the wanted colour, then the palette's text colours, then black or white.
 * drawEdge and drawFocusRect save and restore the painter, so the caller's pen and brush survive.
 * Pixel loops work on ARGB32 or RGB32 images so each pixel is one 32-bit value read straight from
 * its scanline.
 */
#include "controls/DrawSupport.h"

#include "platform/gui/OleColors.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPalette>
#include <QtGui/QPen>
#include <QtGui/QPixmapCache>

#include <algorithm>
#include <cmath>

namespace zz
{

namespace
{

    // System colours of the classic 3D look.
    QColor hilight()
    {
        return oleToColor(0x80000014);
    }
    QColor light()
    {
        return oleToColor(0x80000016);
    }
    QColor shadow()
    {
        return oleToColor(0x80000010);
    }
    QColor darkShadow()
    {
        return oleToColor(0x80000015);
    }

    // One-pixel border: top and left in one colour, bottom and right in another.
    void border(QPainter &p, const QRect &r, const QColor &topLeft, const QColor &bottomRight)
    {
        // An empty or inverted rectangle draws nothing.
        if (r.width() <= 0 || r.height() <= 0)
            return;
        p.setPen(topLeft);
        p.drawLine(r.left(), r.bottom(), r.left(), r.top());
        p.drawLine(r.left(), r.top(), r.right(), r.top());
        p.setPen(bottomRight);
        p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        p.drawLine(r.right(), r.bottom(), r.right(), r.top());
    }

} // namespace

void drawEdge(QPainter &p, QRect &r, Edge edge)
{
    p.save();
    switch (edge) {
    case Edge::MonoFrame:
        // A one-pixel ring in one colour; r then moves in by one pixel on each side so the caller
        // draws inside it.
        border(p, r, darkShadow(), darkShadow());
        r.adjust(1, 1, -1, -1);
        break;
    case Edge::FlatSunkenOuter:
        border(p, r, shadow(), shadow());
        break;
    case Edge::Sunken:
        // Two nested rings, darker on the top and left, make the area look pressed in; the inner
        // ring sits one pixel inside the outer.
        border(p, r, shadow(), hilight());
        border(p, r.adjusted(1, 1, -1, -1), darkShadow(), light());
        break;
    case Edge::Raised:
        // The reverse shading, lighter top and left and darkest bottom and right, makes the area
        // stand out.
        border(p, r, light(), darkShadow());
        border(p, r.adjusted(1, 1, -1, -1), hilight(), shadow());
        break;
    }
    p.restore();
}

void drawFocusRect(QPainter &p, const QRect &r)
{
    p.save();
    QPen pen(Qt::black);
    pen.setStyle(Qt::DotLine);
    p.setPen(pen);
    // Without NoBrush, a brush left on the painter would fill the rectangle's inside.
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
    p.restore();
}

QPixmap keyedPixmap(const QPixmap &picture, const QColor &key)
{
    // A button keys the same pictures at each redraw; a changed picture has
    // a new cache key.
    const QString cacheKey
        = QStringLiteral("zz-keyed-%1-%2").arg(picture.cacheKey()).arg(key.rgb() & 0xFFFFFF, 0, 16);
    // Example: a picture with cache key 42 keyed on magenta uses "zz-keyed-42-ff00ff"; alpha is
    // masked off as in keyedPixmapOf, so colours differing only in alpha share an entry.
    QPixmap done;
    // A null picture is neither looked up nor stored, so it is worked out afresh each call; an
    // entry evicted by QPixmapCache is simply rebuilt.
    if (!picture.isNull() && QPixmapCache::find(cacheKey, &done))
        return done;
    done = keyedPixmapOf(picture, key);
    if (!picture.isNull())
        QPixmapCache::insert(cacheKey, done);
    return done;
}

QPixmap keyedPixmapOf(const QPixmap &picture, const QColor &key)
{
    // ARGB32 gives an alpha channel to write into even when the source has none; a null picture
    // yields an empty image, the loop does nothing and a null pixmap comes back.
    QImage img = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    const QRgb k = key.rgb() & 0xFFFFFF;
    for (int y = 0; y < img.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            // Only fully opaque pixels whose RGB equals the key become 0, transparent black;
            // partly transparent pixels keep their value.
            if ((line[x] & 0xFFFFFF) == k && qAlpha(line[x]) == 255)
                line[x] = 0;
        }
    }
    return QPixmap::fromImage(img);
}

QPixmap silhouettePixmap(const QPixmap &picture, const QColor &colour)
{
    QImage img = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    if (img.isNull())
        return {};
    // The top-left pixel is the background, and a pixel must match it in all four channels to be
    // cleared.
    const QRgb background = img.pixel(0, 0);
    // The fill is forced opaque whatever alpha the colour carries.
    const QRgb fill = colour.rgb() | 0xFF000000u;
    for (int y = 0; y < img.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            line[x] = (line[x] == background || qAlpha(line[x]) == 0) ? 0 : fill;
    }
    return QPixmap::fromImage(img);
}

QColor pixelAt(const QPixmap &picture, int x, int y)
{
    const QImage img = picture.toImage();
    // Coordinates outside the picture fall back to the top-left pixel, so (20, 3) on a 16x16
    // picture gives pixel (0, 0); a null picture gives an invalid QColor.
    if (!img.valid(x, y))
        return img.isNull() ? QColor() : img.pixelColor(0, 0);
    return img.pixelColor(x, y);
}

QCursor cursorForPointer(int32_t pointer)
{
    // Numbers with no case, such as 0, 1 or 4, give the arrow, as does 99.
    switch (pointer) {
    case 2:
        return QCursor(Qt::CrossCursor);
    case 3:
        return QCursor(Qt::IBeamCursor);
    case 5:
        return QCursor(Qt::SizeAllCursor);
    case 6:
        return QCursor(Qt::SizeBDiagCursor);
    case 7:
        return QCursor(Qt::SizeVerCursor);
    case 8:
        return QCursor(Qt::SizeFDiagCursor);
    case 9:
        return QCursor(Qt::SizeHorCursor);
    case 10:
        return QCursor(Qt::UpArrowCursor);
    case 11:
        return QCursor(Qt::WaitCursor);
    case 12:
        return QCursor(Qt::ForbiddenCursor);
    case 13:
        return QCursor(Qt::BusyCursor);
    case 14:
        return QCursor(Qt::WhatsThisCursor);
    case 99: // custom without an icon
    default:
        return QCursor(Qt::ArrowCursor);
    }
}

namespace
{

    double relativeLuminance(const QColor &c)
    {
        // Each channel in 0..1 is linearised: small values are divided by 12.92, the rest follow a
        // 2.4 power; the weights then count green most and blue least.
        const auto channel
            = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        const QColor rgb = c.toRgb();
        return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
    }

} // namespace

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    // Symmetric in its arguments; the 0.05 offset keeps black from dividing by zero, so black on
    // white gives (1 + 0.05) / (0 + 0.05) = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor &wanted, const QColor &ground, const QPalette &palette)
{
    constexpr double kReadable = 4.5;
    if (contrastRatio(wanted, ground) >= kReadable)
        return wanted;
    // The Active group's WindowText, ButtonText and Text are tried in that order, and the first
    // readable one wins.
    for (QPalette::ColorRole role : { QPalette::WindowText, QPalette::ButtonText, QPalette::Text }) {
        const QColor c = palette.color(QPalette::Active, role);
        if (contrastRatio(c, ground) >= kReadable)
            return c;
    }
    const QColor black(Qt::black), white(Qt::white);
    // Ties go to black. Example: on grey 128,128,128, luminance about 0.216, black gives about 5.3
    // and white about 3.95, so black is chosen.
    return contrastRatio(black, ground) >= contrastRatio(white, ground) ? black : white;
}

QColor meanColour(const QPixmap &picture, const QRect &r)
{
    if (picture.isNull())
        return {};
    // An empty r means the whole picture; otherwise r is clipped to it, and no overlap gives an
    // invalid colour.
    const QRect area = r.isEmpty() ? picture.rect() : r.intersected(picture.rect());
    if (area.isEmpty())
        return {};
    const QImage img = picture.copy(area).toImage().convertToFormat(QImage::Format_RGB32);
    // Sums are kept in double so large pictures cannot overflow an integer.
    double red = 0, green = 0, blue = 0;
    for (int y = 0; y < img.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            red += qRed(line[x]);
            green += qGreen(line[x]);
            blue += qBlue(line[x]);
        }
    }
    const double n = double(img.width()) * img.height();
    // Adding 0.5 before truncation rounds to nearest with halves up: red values 10 and 11 average
    // 10.5 and give 11.
    return QColor(int(red / n + 0.5), int(green / n + 0.5), int(blue / n + 0.5));
}

} // namespace zz
