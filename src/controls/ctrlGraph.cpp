/*
 * Draws a two-wedge pie of free against used space, with a caption for each. Each setter, a resize
 * and a palette change call draw. draw asks graphGeometry for the wedges and caption places,
 * paints them into the cached m_image, and schedules an update. paintEvent then puts down the back
 * colour, the background picture, m_image inside the border, and the border. Each caption's colour
 * is chosen against whatever will lie beneath it.
 */
#include "controls/ctrlGraph.h"

#include "controls/DrawSupport.h"
#include "platform/gui/OleColors.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <numbers>

namespace
{

const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);

// Qt counts pie angles in sixteenths of a degree, counterclockwise.
int sixteenths(float radians)
{
    // Example: pi/2 radians gives 90 * 16 = 1440.
    return int(std::lround(double(radians) * 180.0 / std::numbers::pi * 16.0));
}

void drawWedge(
    QPainter &p, int cx, int cy, int r, const zz::Wedge &w, const QColor &fill, const QColor &outline)
{
    const QRectF box(cx - r, cy - r, 2.0 * r, 2.0 * r);
    p.setPen(QPen(outline, 1));
    p.setBrush(fill);
    // A span that rounds to 0 is drawn as one sixteenth, so a tiny share stays visible. A span
    // within a sixteenth of a full turn is drawn as a whole ellipse.
    const int span = std::max(1, sixteenths(w.span));
    if (span >= 360 * 16 - 1)
        p.drawEllipse(box);
    else
        p.drawPie(box, sixteenths(w.start), span);
}

} // namespace

ctrlGraph::ctrlGraph(QWidget *parent)
    : QWidget(parent)
{
    resize(169, 145);
}

ctrlGraph::~ctrlGraph() = default;

void ctrlGraph::setBackColor(uint32_t v)
{
    m_backColor = v;
    draw();
}

void ctrlGraph::setForeColor(uint32_t v)
{
    m_foreColor = v;
    draw();
}

void ctrlGraph::setEnabled(bool v)
{
    QWidget::setEnabled(v);
    draw();
}

void ctrlGraph::setFont(const QFont &v)
{
    QWidget::setFont(v);
    draw();
}

void ctrlGraph::setBackStyle(int16_t v)
{
    m_backStyle = v;
    draw();
}

void ctrlGraph::setBorderStyle(int16_t v)
{
    m_borderStyle = v;
    draw();
}

void ctrlGraph::setFreeSpace(double v)
{
    m_freeSpace = v;
    draw();
}

void ctrlGraph::setTotalSize(double v)
{
    m_totalSize = v;
    draw();
}

void ctrlGraph::setCaptionFree(const QString &v)
{
    m_captionFree = v;
    draw();
}

void ctrlGraph::setCaptionUsed(const QString &v)
{
    m_captionUsed = v;
    draw();
}

void ctrlGraph::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    draw();
}

QRect ctrlGraph::inner() const
{
    // BorderStyle 1 keeps one pixel free on each side for the border that paintEvent draws.
    return m_borderStyle == 1 ? rect().adjusted(1, 1, -1, -1) : rect();
}

void ctrlGraph::draw()
{
    // The picture is copied only when the back picture has one; otherwise the last copy stays.
    if (m_backPicture.hasImage())
        m_windowPicture = m_backPicture.pixmap();

    const QRect area = inner();
    const QFontMetrics fm(font());
    zz::GraphInput in;
    in.innerWidth = area.width();
    in.innerHeight = area.height();
    in.letterHeight = fm.height();
    in.freeSpace = m_freeSpace;
    in.totalSize = m_totalSize;
    in.freeCaptionWidth = fm.horizontalAdvance(m_captionFree);
    in.usedCaptionHeight = fm.height();
    m_geometry = zz::graphGeometry(in);
    const zz::GraphGeometry &g = m_geometry;

    m_image = QPixmap(area.size().expandedTo(QSize(1, 1)));
    m_image.fill(Qt::transparent);
    QPainter p(&m_image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(font());
    if (g.radius > 0) {
        // The second wedge goes first, shifted down-left by explode. The first wedge lies on top,
        // shifted up-right. Each is outlined in the other's fill colour.
        drawWedge(p, g.cx - g.explode, g.cy + g.explode, g.radius, g.second, kBlue, kRed);
        drawWedge(p, g.cx + g.explode, g.cy - g.explode, g.radius, g.first, kRed, kBlue);
    }
    const QRect freeAt(g.freeX, g.freeY, fm.horizontalAdvance(m_captionFree), fm.height());
    const QRect usedAt(g.usedX, g.usedY, fm.horizontalAdvance(m_captionUsed), fm.height());
    // Caption rectangles are moved into widget coordinates, because m_image starts at the inner
    // area's corner while the picture is drawn at the widget's origin.
    p.setPen(captionColour(kRed, freeAt.translated(area.topLeft())));
    // drawText takes a baseline, so the ascent is added to the top that the geometry gives.
    p.drawText(QPoint(g.freeX, g.freeY + fm.ascent()), m_captionFree);
    p.setPen(captionColour(kBlue, usedAt.translated(area.topLeft())));
    p.drawText(QPoint(g.usedX, g.usedY + fm.ascent()), m_captionUsed);
    p.end();
    update();
}

QColor ctrlGraph::captionColour(const QColor &wedge, const QRect &at) const
{
    // What lies under the caption: the picture there, else the back colour
    // (the parent's where the control is see-through).
    QColor ground = zz::meanColour(m_windowPicture, at);
    // An invalid mean is replaced by the colour that paintEvent puts behind the picture.
    if (!ground.isValid())
        ground = m_backStyle != 0 ? zz::oleToColor(m_backColor) : palette().color(backgroundRole());
    // A caption keeps its wedge's colour wherever it reads as a label (the
    // 3:1 of large text and graphics): red stays red on a dark desktop, while
    // blue on dark grey takes the palette's text colour.
    if (zz::contrastRatio(wedge, ground) >= 3.0)
        return wedge;
    return zz::readableOn(wedge, ground, palette());
}

void ctrlGraph::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A desktop turned dark or light gives the captions new grounds.
    if (event->type() == QEvent::PaletteChange)
        draw();
}

void ctrlGraph::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // BackStyle 0 fills nothing, so the parent shows through.
    if (m_backStyle != 0)
        p.fillRect(rect(), zz::oleToColor(m_backColor));
    if (!m_windowPicture.isNull())
        p.drawPixmap(0, 0, m_windowPicture);
    const QRect area = inner();
    p.drawPixmap(area.topLeft(), m_image);
    if (m_borderStyle == 1) {
        p.setPen(zz::oleToColor(0x80000012));
        // Drawn over the one-pixel margin that inner() keeps free.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}
