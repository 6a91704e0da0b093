/*
 * Shows a caption in a QLabel child at the control's top-left corner and turns hovering into
 * signals. The first mouse move over the label sets the highlight colour and underline, emits
 * MouseOver and starts a repeating 100 ms timer. On each tick the timer hands the cursor position
 * to pollPointer, which ends the hover once hoverPointerLeft reports the pointer outside. Ending
 * the hover restores the normal colour, removes the underline and emits MouseOut. Each property
 * setter emits PropertyChanged with its name, and several then call uResizeToFit, which sizes the
 * control and label, sets the back colour and redraws.
 */
#include "controls/uLabel.h"

#include "controls/SavedProperties.h"
#include "platform/OleTypes.h"
#include "platform/gui/OleColors.h"

#include <QtGui/QCursor>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QLabel>

namespace zz
{

// The pointer and the label size are both converted to twips before they are compared. A pointer
// whose x equals the label's width is therefore still inside, while any negative coordinate counts
// as outside.
bool hoverPointerLeft(QPoint pointer, QSize label)
{
    const int32_t x = pixelsToTwips(pointer.x());
    const int32_t y = pixelsToTwips(pointer.y());
    return x < 0 || y < 0 || x > pixelsToTwips(label.width()) || y > pixelsToTwips(label.height());
}

uLabel::uLabel(QWidget *parent)
    : QWidget(parent)
    , m_label(new QLabel(QStringLiteral("uLabel"), this))
{
    m_label->move(0, 0);
    m_label->setCursor(Qt::PointingHandCursor);
    m_label->setMouseTracking(true);
    m_label->installEventFilter(this);
    m_timer.setInterval(100);
    // The timer repeats because it is never made single-shot. mapFromGlobal turns the cursor's
    // screen position into control pixels, which equal label pixels because the label sits at (0,
    // 0).
    connect(&m_timer, &QTimer::timeout, this, [this] { pollPointer(mapFromGlobal(QCursor::pos())); });
    uResizeToFit();
}

void uLabel::setTextColor(const QColor &c)
{
    QPalette pal = m_label->palette();
    pal.setColor(QPalette::WindowText, c);
    m_label->setPalette(pal);
}

void uLabel::uResizeToFit()
{
    // The resize() below can deliver a resizeEvent, and resizeEvent calls back into this function;
    // the flag makes that nested call return at once.
    if (m_resizing)
        return;
    m_resizing = true;
    m_label->move(0, 0);
    if (m_autoSize) {
        m_label->adjustSize();
        // The label plus one twip each way, which stays within the same pixel.
        resize(twipsToPixels(pixelsToTwips(m_label->width()) + 1),
            twipsToPixels(pixelsToTwips(m_label->height()) + 1));
    } else {
        // Without AutoSize the label is stretched to fill the control.
        m_label->resize(size());
    }
    QPalette pal = m_label->palette();
    // The back colour becomes the label's Window colour, but it is painted only when uReDraw turns
    // on auto-fill for a nonzero BackStyle.
    pal.setColor(QPalette::Window, oleToColor(uint32_t(m_backColor)));
    m_label->setPalette(pal);
    m_resizing = false;
    uReDraw();
}

void uLabel::uReDraw()
{
    // Transparent: the container's pixels show through the label and the control.
    m_label->setAutoFillBackground(m_backStyle != 0);
    m_label->update();
    update();
}

void uLabel::applyFrame()
{
    // Only a BorderStyle of 1 draws a panel frame, sunken when Appearance is 1 and plain
    // otherwise. Any other BorderStyle removes the frame.
    if (m_borderStyle == 1)
        m_label->setFrameStyle(QFrame::Panel | (m_appearance == 1 ? QFrame::Sunken : QFrame::Plain));
    else
        m_label->setFrameStyle(QFrame::NoFrame);
}

void uLabel::setAlignment(int16_t v)
{
    m_alignment = v;
    // A value of 1 aligns right and 2 centres; every other value aligns left. The text always
    // hangs from the top.
    const Qt::Alignment h = v == 1 ? Qt::AlignRight : v == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
    m_label->setAlignment(h | Qt::AlignTop);
    changed("Alignment");
}

void uLabel::setAppearance(int16_t v)
{
    m_appearance = v;
    applyFrame();
    changed("Appearance");
}

void uLabel::setAutoSize(bool v)
{
    m_autoSize = v;
    changed("AutoSize");
    uResizeToFit();
}

void uLabel::setbackColor(int32_t v)
{
    m_backColor = v;
    changed("BackColor");
    uResizeToFit();
}

void uLabel::setBackStyle(int32_t v)
{
    m_backStyle = v;
    changed("BackStyle");
    uResizeToFit();
}

void uLabel::setBorderStyle(int16_t v)
{
    m_borderStyle = v;
    applyFrame();
    changed("BorderStyle");
    uResizeToFit();
}

QString uLabel::Caption() const
{
    return m_label->text();
}

void uLabel::setCaption(const QString &v)
{
    m_label->setText(v);
    changed("Caption");
    uResizeToFit();
}

bool uLabel::Enabled() const
{
    return m_label->isEnabled();
}

void uLabel::setEnabled(bool v)
{
    m_label->setEnabled(v);
    changed("Enabled");
}

QFont uLabel::Font() const
{
    return m_label->font();
}

void uLabel::setFont(const QFont &f)
{
    QFont font = f;
    // The underline follows the hover state, so a font set while hovering stays underlined until
    // the pointer leaves.
    font.setUnderline(m_hover);
    m_label->setFont(font);
    changed("Font");
    uResizeToFit();
}

QString uLabel::ToolTip() const
{
    return m_label->toolTip();
}

void uLabel::setToolTip(const QString &v)
{
    m_label->setToolTip(v);
    changed("ToolTipText");
}

bool uLabel::WordWrap() const
{
    return m_label->wordWrap();
}

void uLabel::setWordWrap(bool v)
{
    m_label->setWordWrap(v);
    changed("WordWrap");
}

void uLabel::setColorHiliteOn(int32_t v)
{
    m_hiliteOn = v; // used from the next hover on
    changed("ColorHiliteOn");
}

void uLabel::setColorHiliteOff(int32_t v)
{
    m_hiliteOff = v;
    changed("ColorHiliteOff");
}

bool uLabel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_label) {
        switch (event->type()) {
        case QEvent::MouseMove:
            // Only the first move of a hover acts. Later moves find m_hover set, so MouseOver is
            // emitted once per hover and the timer is not restarted.
            if (!m_hover) {
                setTextColor(oleToColor(uint32_t(m_hiliteOn)));
                QFont f = m_label->font();
                f.setUnderline(true);
                m_label->setFont(f);
                m_timer.start();
                m_hover = true;
                emit MouseOver();
            }
            break;
        case QEvent::MouseButtonRelease:
            // Click fires on a left-button release wherever the pointer is at that moment.
            // DblClick fires for any button.
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
                emit Click();
            break;
        case QEvent::MouseButtonDblClick:
            emit DblClick();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void uLabel::pollPointer(QPoint pointer)
{
    // A tick does nothing unless a hover is active and the pointer has left, so ticks while the
    // pointer is inside cost only this check.
    if (!m_hover || !hoverPointerLeft(pointer, m_label->size()))
        return;
    m_hover = false;
    m_timer.stop();
    setTextColor(oleToColor(uint32_t(m_hiliteOff)));
    QFont f = m_label->font();
    f.setUnderline(false);
    m_label->setFont(f);
    emit MouseOut();
}

void uLabel::resizeEvent(QResizeEvent *)
{
    uResizeToFit();
}

void uLabel::WriteProperties(const QString &section) const
{
    SavedProperties b(section);
    b.setNumber(QStringLiteral("Alignment"), m_alignment);
    b.setNumber(QStringLiteral("Appearance"), m_appearance);
    b.setFlag(QStringLiteral("AutoSize"), m_autoSize);
    b.setNumber(QStringLiteral("BackColor"), m_backColor);
    b.setNumber(QStringLiteral("BackStyle"), m_backStyle);
    b.setNumber(QStringLiteral("BorderStyle"), m_borderStyle);
    b.setText(QStringLiteral("Caption"), Caption());
    b.setFlag(QStringLiteral("Enabled"), Enabled());
    QFont f = Font();
    f.setUnderline(false); // the hover's underline is not the control's font
    b.setFont(QStringLiteral("Font"), f);
    b.setText(QStringLiteral("ToolTipText"), ToolTip());
    b.setFlag(QStringLiteral("WordWrap"), WordWrap());
    b.setNumber(QStringLiteral("ColorHiliteOn"), m_hiliteOn);
    b.setNumber(QStringLiteral("ColorHiliteOff"), m_hiliteOff);
}

void uLabel::ReadProperties(const QString &section)
{
    const SavedProperties b(section);
    m_alignment = int16_t(b.number(QStringLiteral("Alignment"), 0));
    // setAlignment applies the value to the label and emits PropertyChanged. The values read after
    // it are stored straight into members without signals.
    setAlignment(m_alignment);
    m_appearance = int16_t(b.number(QStringLiteral("Appearance"), 1));
    m_autoSize = b.flag(QStringLiteral("AutoSize"), true);
    m_backColor = b.number(QStringLiteral("BackColor"), int32_t(0x8000000Fu));
    m_backStyle = b.number(QStringLiteral("BackStyle"), 1);
    m_borderStyle = int16_t(b.number(QStringLiteral("BorderStyle"), 0));
    applyFrame();
    // Missing keys fall back to defaults, such as the caption "uLabel", a ColorHiliteOn of 0xFF
    // and enabled set to true.
    m_label->setText(b.text(QStringLiteral("Caption"), QStringLiteral("uLabel")));
    m_label->setEnabled(b.flag(QStringLiteral("Enabled"), true));
    m_label->setFont(b.font(QStringLiteral("Font"), font()));
    m_label->setToolTip(b.text(QStringLiteral("ToolTipText")));
    m_label->setWordWrap(b.flag(QStringLiteral("WordWrap"), false));
    m_hiliteOn = b.number(QStringLiteral("ColorHiliteOn"), 0xFF);
    m_hiliteOff = b.number(QStringLiteral("ColorHiliteOff"), 0);
    // This final call applies the back colour, BackStyle and AutoSize, which the lines above only
    // stored.
    uResizeToFit();
}

} // namespace zz
