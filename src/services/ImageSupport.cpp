/*
 * Keeps one shared back-tile cache, an image built by repeating frmResources::picBackTile from its
 * top-left corner, and hands window-sized copies of it to widgets as their persistent image, which
 * becomes the widget's background brush. TileBackground grows the cache through EnlargeBackTile
 * when a window is larger, then copies the window's piece and picks a text colour from the tile's
 * brightness; TiledImage and TilePicture do the same for any picture inside twip margins. Other
 * helpers read colours back from painted images to match controls to what lies under them, and the
 * stored-drawing pair carries premultiplied pixels through PNG unchanged.
 */
#include "services/ImageSupport.h"

#include "platform/OleTypes.h"
#include "platform/gui/OleColors.h"
#include "services/ScreenUnits.h"
#include "platform/basError.h"

#include <QtGui/QImageReader>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cstring>

namespace zz {

// Only grows: a smaller width is ignored, and growing discards the pixels for a transparent image
// of the new size.
void BackTileCache::setWidth(int32_t width)
{
    if (width > m_width) {
        m_width = width;
        recreate();
    }
}

void BackTileCache::setHeight(int32_t height)
{
    if (height > m_height) {
        m_height = height;
        recreate();
    }
}

// Sets size and image together without checking they agree; EnlargeBackTile relies on this to
// install a fully drawn image.
void BackTileCache::replace(int32_t width, int32_t height, QImage image)
{
    m_width = width;
    m_height = height;
    m_image = std::move(image);
}

void BackTileCache::recreate()
{
    // A zero or negative side leaves a null image.
    if (m_width > 0 && m_height > 0) {
        m_image = QImage(m_width, m_height, QImage::Format_ARGB32_Premultiplied);
        m_image.fill(Qt::transparent);
    } else {
        m_image = QImage();
    }
}

} // namespace zz

namespace frmResources {
QImage &picBackTile()
{
    // The single tile, null until assigned; every tiling here reads it through this reference.
    static QImage tile;
    return tile;
}
} // namespace frmResources

namespace basImageSupport {

namespace {
// Dynamic property name under which a widget's persistent image is kept.
const char *const kPersistent = "zzPersistentImage";

zz::BackTileCache *&cacheSlot()
{
    // Returns a reference to the pointer itself so NewBackTileDC can swap the object; allocated on
    // first use and not freed at exit.
    static zz::BackTileCache *c = new zz::BackTileCache;
    return c;
}

// Copies a block of an image onto another place of itself.
void copyWithin(QImage &img, const QRect &from, const QPoint &to)
{
    // Copying the block out first lets source and destination overlap; Source mode replaces
    // pixels, alpha included, instead of blending.
    const QImage block = img.copy(from);
    QPainter p(&img);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(to, block);
}

bool usable(const QImage &tile) { return !tile.isNull() && tile.width() > 0 && tile.height() > 0; }

// Repeats a usable tile over the whole image (ARGB32 premultiplied) from its
// top-left corner, as drawing it in Source mode and doubling copies of it
// would, writing each pixel once.
void tileFromOrigin(QImage &image, const QImage &tile)
{
    // Converted to the image's format so rows copy as raw 4-byte pixels; image must already be
    // ARGB32 premultiplied.
    const QImage source = tile.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int32_t w = image.width(), h = image.height();
    // A tile larger than the image is clipped to it.
    const int32_t tw = std::min(source.width(), w), th = std::min(source.height(), h);
    const qsizetype rowBytes = qsizetype(w) * 4;
    for (int32_t y = 0; y < th; ++y) {
        uchar *row = image.scanLine(y);
        std::memcpy(row, source.constScanLine(y), size_t(tw) * 4);
        // Each copy doubles the filled part of the row.
        for (qsizetype done = qsizetype(tw) * 4; done < rowBytes;) {
            // A 10-pixel tile in a 35-pixel row copies 10 pixels, then 15 (min of 20 filled and 15
            // left): done stays a multiple of the tile width until the last copy, so the pattern
            // continues, and the copy never overlaps its source.
            const qsizetype n = std::min(done, rowBytes - done);
            std::memcpy(row + done, row, size_t(n));
            done += n;
        }
    }
    for (int32_t y = th; y < h; ++y)
        std::memcpy(image.scanLine(y), image.constScanLine(y % th), size_t(rowBytes));
}
} // namespace

// The reference stops being valid once NewBackTileDC runs.
zz::BackTileCache &BackTileDC() { return *cacheSlot(); }

void NewBackTileDC()
{
    // Replaces the cache with an empty one; references taken earlier from BackTileDC dangle
    // afterwards.
    delete cacheSlot();
    cacheSlot() = new zz::BackTileCache;
}

QImage ReadPng(const QString &path)
{
    QImageReader reader(path, "png");
    // With detection off, only PNG content is read; anything else gives a null image.
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

QImage ReadStoredDrawing(const QString &path)
{
    QImage stored = ReadPng(path);
    if (stored.isNull())
        return stored;
    if (stored.format() != QImage::Format_ARGB32)
        stored.convertTo(QImage::Format_ARGB32);
    // Stored drawings hold premultiplied bytes in a PNG labelled straight alpha; reinterpreting
    // rather than converting keeps those bytes exactly.
    stored.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    return stored;
}

bool SaveStoredDrawing(const QImage &drawn, const QString &path)
{
    const QImage premultiplied = drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Wraps the premultiplied bytes as ARGB32 without conversion, the inverse of
    // ReadStoredDrawing; the wrapper borrows premultiplied's memory, which lives until the save
    // returns.
    return QImage(premultiplied.constBits(), premultiplied.width(), premultiplied.height(),
                  premultiplied.bytesPerLine(), QImage::Format_ARGB32)
        .save(path, "png");
}

void EnlargeBackTile(int32_t width, int32_t height)
{
    basError::trap("basImageSupport.EnlargeBackTile", zz::LogAndPassOn, {}, [&] {
        zz::BackTileCache &cache = BackTileDC();
        // Never shrinks: each side is the larger of the request and the current cache.
        const int32_t w = std::max(width, cache.Width()), h = std::max(height, cache.Height());
        const QImage &tile = frmResources::picBackTile();
        // A non-positive side is recorded with a null image.
        if (w <= 0 || h <= 0)
            return cache.replace(w, h, QImage());
        // Built whole here, every pixel written once: a cleared image drawn
        // over by doubling copies touched the memory three times over, and
        // at the main window's size that is most of what its first show costs.
        QImage image = w == cache.Width() && h == cache.Height() && !cache.image().isNull()
            ? std::move(cache.image())
            : QImage(w, h, QImage::Format_ARGB32_Premultiplied);
        // Without a tile there is nothing to repeat.
        if (!usable(tile)) {
            // The reused buffer may hold old pixels, so it is cleared explicitly.
            image.fill(Qt::transparent);
            return cache.replace(w, h, std::move(image));
        }
        // The cache's own buffer is reused only when the size is unchanged; either way every pixel
        // is rewritten here.
        tileFromOrigin(image, tile);
        cache.replace(w, h, std::move(image));
    });
}

QImage PersistentImage(const QWidget *window)
{
    // Null for a null window or one never given an image.
    return window ? window->property(kPersistent).value<QImage>() : QImage();
}

void SetPersistentImage(QWidget *window, const QImage &image)
{
    if (!window)
        return;
    // The image becomes the background brush, which Qt tiles from the widget origin if it is
    // smaller; a null image restores the application palette's window brush. Auto-fill is turned
    // on in both cases.
    window->setProperty(kPersistent, image);
    QPalette pal = window->palette();
    if (image.isNull())
        pal.setBrush(QPalette::Window, QApplication::palette(window).brush(QPalette::Window));
    else
        pal.setBrush(QPalette::Window, QBrush(image));
    window->setPalette(pal);
    window->setAutoFillBackground(true);
    window->update();
}

bool isLightPicture(const QImage &picture)
{
    // A null picture counts as light.
    if (picture.isNull())
        return true;
    // The same few tiles are asked about on every refill.
    static qint64 lastKey = 0;
    static bool lastLight = true;
    // Only the last answer is kept, keyed by cacheKey, so alternating between two pictures
    // recomputes each time.
    if (picture.cacheKey() == lastKey)
        return lastLight;
    const QImage small = picture.scaled(8, 8, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_RGB32);
    int sum = 0;
    for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x)
            sum += qGray(small.pixel(x, y));
    lastKey = picture.cacheKey();
    // The average qGray over the 8×8 sample; 128 or more counts as light.
    lastLight = sum / (small.width() * small.height()) >= 128;
    return lastLight;
}

QColor TextColourOver(const QImage &picture, const QColor &paletteText)
{
    if (picture.isNull())
        return paletteText;
    const bool light = isLightPicture(picture);
    // A dark theme's light text over a light picture (or the reverse) would
    // vanish: the palette's colour is kept only on the picture's other side.
    const bool textLight = qGray(paletteText.rgb()) >= 128;
    if (textLight != light)
        return paletteText;
    // White palette text over a dark picture stays white; over a light picture it becomes black.
    return light ? QColor(0, 0, 0) : QColor(255, 255, 255);
}

void SetListTextOverPicture(QAbstractItemView *view, const QImage &picture)
{
    if (!view)
        return;
    // Starts from the application palette, not the view's current one, so earlier calls don't
    // carry over; setPalette is skipped when nothing changes.
    const QColor own = QApplication::palette(view).color(QPalette::Text);
    const QColor text = TextColourOver(picture, own);
    if (view->palette().color(QPalette::Text) == text)
        return;
    QPalette pal = view->palette();
    pal.setColor(QPalette::Text, text);
    view->setPalette(pal);
}

void SetTextOverPicture(QWidget *target, const QImage &picture)
{
    if (!target)
        return;
    QPalette pal = target->palette();
    QColor text = QApplication::palette(target).color(QPalette::WindowText);
    if (!picture.isNull())
        text = isLightPicture(picture) ? QColor(0, 0, 0) : QColor(255, 255, 255);
    if (pal.color(QPalette::WindowText) == text)
        return;
    pal.setColor(QPalette::WindowText, text);
    target->setPalette(pal);
}

void TileBackground(QWidget *target)
{
    basError::trap("basImageSupport.TileBackground", zz::LogAndPassOn, {}, [&] {
        if (!target)
            return;
        const int32_t w = target->width(), h = target->height();
        // Needs a usable tile and a nonempty window.
        if (!usable(frmResources::picBackTile()) || w <= 0 || h <= 0) {
            // No background chosen: the window shows its own colour again.
            SetPersistentImage(target, QImage());
            SetTextOverPicture(target, QImage());
            return;
        }
        zz::BackTileCache &cache = BackTileDC();
        // The cache grows to the window's size if needed, so the copy below covers the whole
        // window.
        if (w > cache.Width() || h > cache.Height())
            EnlargeBackTile(w, h);
        SetPersistentImage(target, cache.image().copy(0, 0, w, h));
        SetTextOverPicture(target, frmResources::picBackTile());
    });
}

QImage GetSubPicture(QWidget *container, const QRect &rect)
{
    return basError::trap("basImageSupport.GetSubPicture", zz::LogAndPassOn, {}, [&] {
        // An empty rectangle gives a null image; a container without a persistent image gives a
        // transparent one of the requested size.
        if (rect.width() <= 0 || rect.height() <= 0)
            return QImage();
        const QImage src = PersistentImage(container);
        if (src.isNull()) {
            QImage empty(rect.size(), QImage::Format_ARGB32_Premultiplied);
            empty.fill(Qt::transparent);
            return empty;
        }
        return src.copy(rect); // outside the source: transparent
    });
}

QImage GetSubPictureFromTopLeft(int32_t widthTwips, int32_t heightTwips)
{
    return basError::trap("basImageSupport.GetSubPictureFromTopLeft", zz::LogAndPassOn, {}, [&] {
        // Integer division drops a sub-pixel remainder: 1000 twips at 15 twips per pixel give 66
        // pixels.
        const int32_t w = widthTwips / zz::screen::twipsPerPixelX();
        const int32_t h = heightTwips / zz::screen::twipsPerPixelY();
        if (w <= 0 || h <= 0)
            return QImage();
        const QImage &cache = BackTileDC().image();
        // A piece the cache already covers is copied from it; tileFromOrigin below yields the same
        // pixels, so both routes agree.
        if (cache.width() >= w && cache.height() >= h)
            return cache.copy(0, 0, w, h);
        // Beyond the cache the piece is tiled afresh, the same pixels the
        // cache would hold there: the cache need not grow to a whole window
        // for a strip along its top.
        QImage piece(w, h, QImage::Format_ARGB32_Premultiplied);
        if (usable(frmResources::picBackTile()))
            tileFromOrigin(piece, frmResources::picBackTile());
        else
            piece.fill(Qt::transparent);
        return piece;
    });
}

QImage TiledImage(const QImage &picture, const QSize &size, const QMargins &m)
{
    if (size.width() <= 0 || size.height() <= 0)
        return QImage();
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    // The area inside the margins; if it is empty or the picture unusable the result stays wholly
    // transparent.
    const int32_t W = size.width() - m.left() - m.right();
    const int32_t H = size.height() - m.top() - m.bottom();
    if (!usable(picture) || W <= 0 || H <= 0)
        return out;
    const int32_t R = m.left() + W, B = m.top() + H;
    // One tile is drawn, then the first tile row is doubled rightwards and the full-width band
    // doubled downwards, each copy at most the span already filled. With a 16×16 picture, size
    // 100×50 and margins of 10, W is 80: the row copies 16, 32 and 16 pixels after the first tile,
    // and the band copies 14 rows once.
    const int32_t fw = std::min(picture.width(), W), fh = std::min(picture.height(), H);
    {
        QPainter p(&out);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QPoint(m.left(), m.top()), picture, QRect(0, 0, fw, fh));
    }
    for (int32_t x = m.left() + fw, w = picture.width(); x < R; w *= 2) {
        w = std::min(w, R - x);
        copyWithin(out, QRect(m.left(), m.top(), w, fh), QPoint(x, m.top()));
        x += w;
    }
    for (int32_t y = m.top() + fh, h = picture.height(); y < B; h *= 2) {
        h = std::min(h, B - y);
        copyWithin(out, QRect(m.left(), m.top(), W, h), QPoint(m.left(), y));
        y += h;
    }
    return out;
}

namespace {
QMargins marginsPx(int32_t l, int32_t t, int32_t r, int32_t b)
{
    // Margins are given in twips and converted side by side.
    return QMargins(zz::twipsToPixels(l), zz::twipsToPixels(t), zz::twipsToPixels(r), zz::twipsToPixels(b));
}
} // namespace

void TilePicture(QWidget *target, const QImage &picture, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    basError::trap("basImageSupport.TilePicture", zz::LogAndPassOn, {}, [&] {
        if (!target)
            return;
        // The size is the contents rectangle, not the full widget.
        const QSize size(GetScaleWidth(target), GetScaleHeight(target));
        SetPersistentImage(target, TiledImage(picture, size, marginsPx(left, top, right, bottom)));
    });
}

void TilePicture(QPainter &printer, const QSize &area, const QImage &picture, int32_t left, int32_t top,
                 int32_t right, int32_t bottom)
{
    basError::trap("basImageSupport.TilePicture", zz::LogAndPassOn, {}, [&] {
        // The tiled area is drawn at the painter's origin; an empty area draws nothing.
        const QImage img = TiledImage(picture, area, marginsPx(left, top, right, bottom));
        if (!img.isNull())
            printer.drawImage(QPoint(0, 0), img);
    });
}

// Contents-rectangle size; a null widget gives 0.
int32_t GetScaleWidth(const QWidget *object) { return object ? object->contentsRect().width() : 0; }
int32_t GetScaleHeight(const QWidget *object) { return object ? object->contentsRect().height() : 0; }

uint32_t GetPixelColor(const QImage &dc, int32_t xTwips, int32_t yTwips)
{
    return basError::trap("basImageSupport.GetPixelColor", zz::LogAndPassOn, {}, [&] {
        // Twips go to pixels by integer division; a point outside the image gives CLR_INVALID.
        const int32_t x = xTwips / zz::screen::twipsPerPixelX();
        const int32_t y = yTwips / zz::screen::twipsPerPixelY();
        if (!dc.valid(x, y))
            return CLR_INVALID;
        return zz::colorToOle(dc.pixelColor(x, y));
    });
}

namespace {
// True when a colour was found and taken.
bool takeBackgroundColour(const QImage &dc, QWidget *control, std::initializer_list<QPalette::ColorRole> roles)
{
    if (!control)
        return false;
    // pos() is in the parent's coordinates, so dc is sampled at the control's top-left corner
    // there.
    const QPoint at = control->pos();
    const uint32_t c = GetPixelColor(dc, zz::pixelsToTwips(at.x()), zz::pixelsToTwips(at.y()));
    if (c == CLR_INVALID)
        return false; // nothing painted there: the control keeps its colour
    QPalette pal = control->palette();
    for (auto role : roles)
        pal.setColor(role, zz::oleToColor(c));
    control->setPalette(pal);
    control->setAutoFillBackground(true);
    return true;
}
} // namespace

void SetListBackcolor(const QImage &dc, QWidget *control)
{
    // Lists take the colour for their item area (Base) and their frame (Window).
    basError::trap("basImageSupport.SetListBackcolor", zz::LogAndPassOn, {},
         [&] { takeBackgroundColour(dc, control, {QPalette::Base, QPalette::Window}); });
}

void SetCheckboxBackcolor(const QImage &dc, QWidget *control)
{
    basError::trap("basImageSupport.SetCheckboxBackcolor", zz::LogAndPassOn, {}, [&] {
        // After taking the colour, the indicator is recoloured to stay visible against it.
        if (takeBackgroundColour(dc, control, {QPalette::Window, QPalette::Button}))
            SetIndicatorOver(control, control->palette().color(QPalette::Window));
    });
}

void SetOptionButtonBackcolor(const QImage &dc, QWidget *control)
{
    basError::trap("basImageSupport.SetOptionButtonBackcolor", zz::LogAndPassOn, {}, [&] {
        // Same as for check boxes: the indicator follows the taken colour.
        if (takeBackgroundColour(dc, control, {QPalette::Window, QPalette::Button}))
            SetIndicatorOver(control, control->palette().color(QPalette::Window));
    });
}

void SetIndicatorOver(QWidget *control, const QColor &ground)
{
    if (!control)
        return;
    // The application palette's indicator colours are kept when their brightness already matches
    // the ground; otherwise a light ground gets a white box with a black mark and a dark ground a
    // dark grey box with a white mark.
    const bool light = qGray(ground.rgb()) >= 128;
    const QPalette own = QApplication::palette(control);
    QColor base = own.color(QPalette::Base), mark = own.color(QPalette::Text);
    if ((qGray(base.rgb()) >= 128) != light) {
        base = light ? QColor(255, 255, 255) : QColor(0x2d, 0x2d, 0x2d);
        mark = light ? QColor(0, 0, 0) : QColor(255, 255, 255);
    }
    QPalette pal = control->palette();
    // Skips setPalette when the colours are already in place.
    if (pal.color(QPalette::Base) == base && pal.color(QPalette::Text) == mark)
        return;
    pal.setColor(QPalette::Base, base);
    pal.setColor(QPalette::Text, mark);
    control->setPalette(pal);
}

QRegion RoundCorners(QWidget *window, int32_t size)
{
    return basError::trap("basImageSupport.RoundCorners", zz::LogAndPassOn, {}, [&] {
        if (!window)
            return QRegion();
        const QRect r = window->rect();
        // The same span as the original's region: one row above, one column and row beyond.
        const QRectF box(r.left(), r.top() - 1, r.width() + 1, r.height() + 2);
        QPainterPath path;
        // size is the corner diameter, halved into the radius; the path is flattened to a polygon,
        // set as the window's mask and returned.
        path.addRoundedRect(box, size / 2.0, size / 2.0);
        const QRegion region(path.toFillPolygon().toPolygon());
        window->setMask(region);
        return region;
    });
}

} // namespace basImageSupport
