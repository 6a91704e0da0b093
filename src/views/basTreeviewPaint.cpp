/*
 * Paints a chosen background picture behind a tree view. cTreeView filters paint events on the
 * attached tree's viewport. While CurrentBackground is 1 or more, it draws the matching part of
 * the shared back tile onto the viewport, then lets the event go on so the tree draws its items on
 * top; scroll-bar moves repaint the whole viewport. It also switches the text colour to black or
 * white by the tile's lightness. The free functions composite images by a key colour, matching OLE
 * colours on their RGB bits only.
 */
#include "views/basTreeviewPaint.h"

#include "platform/basError.h"
#include "services/ImageDraw.h"
#include "services/ImageSupport.h"
#include "shellbase/ProgramSettings.h"

#include <QtGui/QPainter>

#include <algorithm>
#include <QtGui/QPaintEvent>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QScrollBar>

namespace {

// Set while a tree draws itself into the off-screen copy, so that nested
// paint goes to the tree's own drawing.
bool g_painting = false;

// Swaps an 0x00BBGGRR value into an opaque QRgb: 0x00112233 gives red 0x33, green 0x22 and blue
// 0x11.
QRgb rgbOfOle(uint32_t bgr)
{
    return qRgb(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

} // namespace

namespace basTreeviewPaint {

uint32_t TranslateColor(uint32_t oleColour)
{
    return basError::trap("tvPaint.TranslateColor", zz::LogAndPassOn, {}, [&] {
        int32_t r, g, b;
        return basImageSupport::TranslateColorToRGB(oleColour, r, g, b, 0);
    });
}

void PaintTransparentDC(QImage &destination, int32_t x, int32_t y, int32_t width, int32_t height,
                        const QImage &source, int32_t sourceX, int32_t sourceY, uint32_t keyColour)
{
    basError::trap("tvPaint.PaintTransparentDC", zz::LogAndPassOn, {}, [&] {
        // The key and each source pixel are both masked to their RGB bits, so alpha never stops a
        // match.
        const QRgb key = rgbOfOle(TranslateColor(keyColour)) & 0x00FFFFFFu;
        const QImage src = source.convertToFormat(QImage::Format_RGB32);
        // Scan lines are read and written below as QRgb words, so the destination must be a 32-bit
        // format first; RGB32 and ARGB32 are kept as they are.
        if (destination.format() != QImage::Format_RGB32 && destination.format() != QImage::Format_ARGB32)
            destination = destination.convertToFormat(QImage::Format_RGB32);
        for (int32_t row = 0; row < height; ++row) {
            const int32_t sy = sourceY + row, dy = y + row;
            // Each pixel is clipped against both images. With x = -2 and width 5, columns 0 and 1
            // fall off the destination, so only destination columns 0 to 2 are written.
            if (sy < 0 || sy >= src.height() || dy < 0 || dy >= destination.height())
                continue;
            const QRgb *s = reinterpret_cast<const QRgb *>(src.constScanLine(sy));
            QRgb *d = reinterpret_cast<QRgb *>(destination.scanLine(dy));
            for (int32_t col = 0; col < width; ++col) {
                const int32_t sx = sourceX + col, dx = x + col;
                if (sx < 0 || sx >= src.width() || dx < 0 || dx >= destination.width())
                    continue;
                // A pixel with the key colour leaves the destination as it was; any other pixel is
                // copied with its alpha forced to opaque.
                if ((s[sx] & 0x00FFFFFFu) != key)
                    d[dx] = s[sx] | 0xFF000000u;
            }
        }
    });
}

QImage composeOverBackground(const QImage &tree, const QImage &backTile, uint32_t keyColour)
{
    QImage composite(tree.size(), QImage::Format_RGB32);
    // The key-colour fill remains wherever the tile is smaller than the tree image; the tree's own
    // key pixels then let the tile show through.
    composite.fill(rgbOfOle(TranslateColor(keyColour)));
    {
        // The painter is scoped so that it has ended before PaintTransparentDC writes the image's
        // pixels directly.
        QPainter p(&composite);
        p.drawImage(0, 0, backTile, 0, 0, tree.width(), tree.height());
    }
    PaintTransparentDC(composite, 0, 0, tree.width(), tree.height(), tree, 0, 0, keyColour);
    return composite;
}

} // namespace basTreeviewPaint

cTreeView::cTreeView(QObject *parent) : QObject(parent) {}

cTreeView::~cTreeView()
{
    try {
        // Exceptions must not leave the destructor, so any failure in Detach is dropped here.
        Detach();
    } catch (...) {
    }
}

void cTreeView::setTree(QAbstractItemView *tree)
{
    // Only stores the pointer. No filter or scroll connection is set up, and attached() keeps its
    // value.
    basError::trap("cTreeView.Tree(SET)", zz::LogAndPassOn, {}, [&] { m_tree = tree; });
}

void cTreeView::Attach(QAbstractItemView *tree)
{
    basError::trap("cTreeView.Attach", zz::LogAndPassOn, {}, [&] {
        // Releases an earlier tree's filter and connections first; a null tree leaves the painter
        // detached.
        Detach();
        if (!tree)
            return;
        m_tree = tree;
        tree->viewport()->installEventFilter(this);
        // Scrolling shifts pixels; the background must not move with them.
        auto repaint = [this] {
            if (m_tree && zz::ProgramSettings.CurrentBackground >= 1)
                m_tree->viewport()->update();
        };
        // The connections are kept so Detach can cut them. The QPointer turns null if the tree is
        // destroyed, which the lambda checks.
        m_connections << connect(tree->verticalScrollBar(), &QScrollBar::valueChanged, this, repaint);
        m_connections << connect(tree->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaint);
        m_attached = true;
    });
}

void cTreeView::Detach()
{
    basError::trap("cTreeView.Detach", zz::LogAndPassOn, {}, [&] {
        if (m_attached && m_tree)
            m_tree->viewport()->removeEventFilter(this);
        for (const auto &c : m_connections)
            disconnect(c);
        m_connections.clear();
        m_attached = false;
        m_tree = nullptr;
    });
}

bool cTreeView::eventFilter(QObject *watched, QEvent *event)
{
    // Only the attached tree's viewport is handled, and only with a background chosen. False is
    // returned on every path, so the tree still paints its own items afterwards.
    if (!m_tree || watched != m_tree->viewport() || zz::ProgramSettings.CurrentBackground < 1)
        return false;
    try {
        // g_painting keeps a paint that arrives while the tile is being drawn from being handled a
        // second time.
        if (event->type() == QEvent::Paint && !g_painting)
            return paintOverBackground(static_cast<QPaintEvent *>(event));
    } catch (...) {
        basError::HandleError(QStringLiteral("cTreeView.ISubclass_WindowProc"), zz::LogOnly, QString());
    }
    return false;
}

// Nodes without a colour of their own take the palette's text colour, which
// a dark palette makes light: over a light picture it would vanish. The text
// colour follows the picture's lightness while it is painted behind.
void cTreeView::keepTextReadable(const QImage &tile)
{
    // cacheKey changes when the image changes, so the 8 by 8 lightness measure is redone only for
    // a new tile.
    if (tile.cacheKey() != m_tileKey) {
        m_tileKey = tile.cacheKey();
        const QImage small = tile.scaled(8, 8, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        int64_t sum = 0;
        for (int y = 0; y < small.height(); ++y)
            for (int x = 0; x < small.width(); ++x)
                sum += qGray(small.pixel(x, y));
        // A mean grey of 128 or more counts as light. The max keeps the division from reaching
        // zero if scaling yields an empty image.
        m_tileLight = sum / std::max<int64_t>(1, int64_t(small.width()) * small.height()) >= 128;
    }
    const QColor text = m_tree->palette().color(QPalette::Text);
    const bool textLight = qGray(text.rgb()) >= 128;
    // A light tile (mean 200) with dark text (grey 30) differs in lightness, so the palette is
    // left alone; light text over the same tile would be set to black.
    if (textLight != m_tileLight)
        return;
    QPalette p = m_tree->palette();
    const QColor readable = m_tileLight ? QColor(Qt::black) : QColor(Qt::white);
    p.setColor(QPalette::Text, readable);
    p.setColor(QPalette::WindowText, readable);
    m_tree->setPalette(p);
}

bool cTreeView::paintOverBackground(QPaintEvent *event)
{
    QWidget *vp = m_tree->viewport();
    const QSize size = vp->size();
    // A viewport without area has nothing to paint, and a null tile has no picture to show; in
    // both cases the paint is left to the tree.
    if (size.isEmpty())
        return false;
    basImageSupport::EnlargeBackTile(size.width(), size.height());
    const QImage &tile = basImageSupport::BackTileDC().image();
    if (tile.isNull())
        return false;
    keepTextReadable(tile);
    // The tile goes down first, from the viewport's origin; the tree then
    // draws its items over it and leaves its window colour out, which is
    // what the key colour did. Qt composes both off screen and shows the
    // result in one copy.
    g_painting = true;
    {
        QPainter p(vp);
        // Only the part of the tile under the paint rectangle is drawn, at the same coordinates,
        // so the picture stays fixed to the viewport's origin whatever the scroll position.
        p.drawImage(event->rect().topLeft(), tile, event->rect());
    }
    g_painting = false;
    return false;
}
