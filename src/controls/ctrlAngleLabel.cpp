/*
 * Keeps the label's properties, hands the choice of font size and position to an AngleTextPlacer,
 * and prints the result turned. Each setter of a displayed property emits PropertyChanged with the
 * property's name and redraws the cached picture, which paintEvent copies over the back colour.
 * FontSizeMax and FontSizeMin only emit, so they take effect at the next redraw. WriteProperties
 * and ReadProperties use the same eight keys.
 */
#include "controls/ctrlAngleLabel.h"

#include "controls/SavedProperties.h"
#include "platform/OleTypes.h"
#include "platform/gui/OleColors.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPaintDevice>
#include <QtGui/QPainter>

namespace zz
{

namespace
{

    QFont sizedFont(const QString &family, int32_t pixels)
    {
        QFont f(family);
        // QFont::setPixelSize ignores sizes of zero or less, so at least 1 is used.
        f.setPixelSize(std::max(1, pixels));
        return f;
    }

    // Prints at a start position in twips, the text's cell turned about its top-left.
    void printTurned(QPainter &p, const QFont &f, const QString &text, double xTwips, double yTwips,
        double tppX, double tppY, int angle)
    {
        p.save();
        p.setFont(f);
        // Twips become device pixels before the origin moves, and the rotation then turns about
        // that point.
        p.translate(xTwips / tppX, yTwips / tppY);
        p.rotate(-angle); // counter-clockwise on screen
        // The baseline is put one ascent below the origin, so the top-left of the text cell, not
        // the baseline, sits at the start point.
        p.drawText(QPointF(0, QFontMetricsF(f, p.device()).ascent()), text);
        p.restore();
    }

} // namespace

ctrlAngleLabel::ctrlAngleLabel(QWidget *parent)
    : QWidget(parent)
    , m_backColor(int32_t(colorToOle(palette().color(QPalette::Window))))
{
    // A new instance takes its surface's colours; stored ones default to the salmon back colour.
    resize(60, 160);
}

void ctrlAngleLabel::setText(const QString &v)
{
    m_text = v;
    changed("Text");
    RedrawLabel();
}

void ctrlAngleLabel::setFont(const QFont &f)
{
    QWidget::setFont(f);
    changed("Font");
    RedrawLabel();
}

void ctrlAngleLabel::setTextColor(int32_t v)
{
    m_textColor = v;
    changed("TextColor");
    RedrawLabel();
}

void ctrlAngleLabel::setbackColor(int32_t v)
{
    m_backColor = v;
    changed("BackColor");
    RedrawLabel();
}

void ctrlAngleLabel::setTextAngle(int16_t v)
{
    m_placer.angle = v;
    changed("TextAngle");
    RedrawLabel();
}

int16_t ctrlAngleLabel::FillPercentage() const
{
    // Example: a fraction of 0.9 gives 90, and 0.125 gives 12.5, which rounds half-even to 12.
    return int16_t(roundHalfEven(m_placer.fraction * 100));
}

void ctrlAngleLabel::setFillPercentage(int16_t v)
{
    // Stored as a fraction, so 90 becomes 0.9.
    m_placer.fraction = v / 100.0;
    changed("FillPercentage");
    RedrawLabel();
}

void ctrlAngleLabel::setFontSizeMax(int16_t v)
{
    // Nothing is redrawn here, and the new limit is used only by the next redraw.
    m_placer.sizeMax = v;
    changed("FontSizeMax");
}

void ctrlAngleLabel::setFontSizeMin(int16_t v)
{
    m_placer.sizeMin = v;
    changed("FontSizeMin");
}

int16_t ctrlAngleLabel::PlaceTextOnControl(
    QPainter &target, int32_t left, int32_t top, int32_t width, int32_t height)
{
    QPaintDevice *dev = target.device();
    if (!dev)
        return 0;
    // The work is done on a copy, so the device's twips per pixel never change the stored placer.
    AngleTextPlacer placer = m_placer;
    // The printer's resolution for a printed page, the screen's otherwise.
    placer.twipsPerPixelX = 1440.0 / std::max(1, dev->logicalDpiX());
    placer.twipsPerPixelY = 1440.0 / std::max(1, dev->logicalDpiY());
    const QString family = font().family();
    // The placer calls this with candidate sizes. It returns the text's width and height in device
    // twips, plus the pixel size used.
    auto measure = [&](int16_t size) {
        const int32_t px = placer.fontPixelsFor(size);
        const QFontMetricsF fm(sizedFont(family, px), dev);
        return AngleTextMetrics { fm.horizontalAdvance(m_text) * placer.twipsPerPixelX,
            fm.height() * placer.twipsPerPixelY, px };
    };
    const auto at = placer.place(m_text, left, top, width, height, measure);
    // When the placer returns no place, nothing is printed and 0 is returned.
    if (!at)
        return 0;
    printTurned(target, sizedFont(family, placer.fontPixelsFor(at->size)), m_text, at->x, at->y,
        placer.twipsPerPixelX, placer.twipsPerPixelY, placer.angle);
    return at->size;
}

void ctrlAngleLabel::xxPlaceTextOnControl(QPainter &target)
{
    m_text = QStringLiteral("test");
    QPaintDevice *dev = target.device();
    if (!dev)
        return;
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(10);
    f.setWeight(QFont::Normal);
    printTurned(target, f, QStringLiteral("Test 123"), 2000, 1000, 1440.0 / std::max(1, dev->logicalDpiX()),
        1440.0 / std::max(1, dev->logicalDpiY()), 270);
}

void ctrlAngleLabel::RedrawLabel()
{
    // At least 1x1, so the pixmap and painter are valid on a widget of zero size.
    const QSize inner = size().expandedTo(QSize(1, 1));
    QPixmap pic(inner);
    pic.fill(oleToColor(uint32_t(m_backColor)));
    QPainter p(&pic);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(oleToColor(uint32_t(m_textColor)));
    // The whole pixmap, given in twips, is the area the text must fit.
    PlaceTextOnControl(p, 0, 0, pixelsToTwips(inner.width()), pixelsToTwips(inner.height()));
    p.end();
    m_picture = pic;
    update();
}

void ctrlAngleLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The back colour goes first because the picture keeps the size of the last redraw and can be
    // smaller than the widget.
    p.fillRect(rect(), oleToColor(uint32_t(m_backColor)));
    if (!m_picture.isNull())
        p.drawPixmap(0, 0, m_picture);
}

void ctrlAngleLabel::WriteProperties(const QString &section) const
{
    SavedProperties b(section);
    // FillPercentage is written as the stored fraction, not as the percentage the property
    // returns.
    b.setText(QStringLiteral("Text"), m_text);
    b.setFont(QStringLiteral("Font"), font());
    b.setNumber(QStringLiteral("TextColor"), m_textColor);
    b.setNumber(QStringLiteral("BackColor"), m_backColor);
    b.setNumber(QStringLiteral("TextAngle"), m_placer.angle);
    b.setReal(QStringLiteral("FillPercentage"), m_placer.fraction);
    b.setNumber(QStringLiteral("FontSizeMax"), m_placer.sizeMax);
    b.setNumber(QStringLiteral("FontSizeMin"), m_placer.sizeMin);
}

void ctrlAngleLabel::ReadProperties(const QString &section)
{
    // Reading does not redraw; the next redrawing write does.
    const SavedProperties b(section);
    m_text = b.text(QStringLiteral("Text"));
    // QWidget::setFont is called directly, so reading emits no PropertyChanged.
    QWidget::setFont(b.font(QStringLiteral("Font"), font()));
    // TextColor and BackColor fall back to the same values their fields start with.
    m_textColor = b.number(QStringLiteral("TextColor"), int32_t(0x80000012u));
    m_backColor = b.number(QStringLiteral("BackColor"), int32_t(0x8080FF));
    m_placer.angle = int16_t(b.number(QStringLiteral("TextAngle"), 90));
    m_placer.fraction = b.real(QStringLiteral("FillPercentage"), 0.9);
    m_placer.sizeMax = int16_t(b.number(QStringLiteral("FontSizeMax"), 40));
    m_placer.sizeMin = int16_t(b.number(QStringLiteral("FontSizeMin"), 8));
}

} // namespace zz
