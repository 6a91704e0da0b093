/*
 * A widget holding two panes on either side of a bar child: SplitModel turns the panel size in
 * twips into geometry, and layoutPanes applies it and emits Resizing. The panel filters the bar's
 * mouse events: a press recolours and raises the bar, left-button moves drag only the bar while
 * updating the fraction, and the release lays everything out again. The split percent can be kept
 * in the "Defaults" settings section.
 */
#include "controls/SplitPanel.h"

#include "platform/OleTypes.h"
#include "platform/gui/OleColors.h"
#include "platform/Settings.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPalette>

namespace
{

constexpr uint32_t kBarAtRest = 0x8000000F;
constexpr uint32_t kBarHeld = 0x80000008;

// Twips to a pixel rectangle by its edges, so neighbours meet without gaps.
QRect toPixels(const zz::SplitRect &r)
{
    // Edges are converted one by one and the size taken from their difference, so a pane ending
    // where the bar starts shares that pixel edge.
    const int left = zz::twipsToPixels(r.left);
    const int top = zz::twipsToPixels(r.top);
    const int right = zz::twipsToPixels(r.left + r.width);
    const int bottom = zz::twipsToPixels(r.top + r.height);
    return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

void setBarColour(QWidget *bar, uint32_t ole)
{
    QPalette pal = bar->palette();
    pal.setColor(QPalette::Window, zz::oleToColor(ole));
    bar->setPalette(pal);
}

} // namespace

SplitPanel::SplitPanel(QWidget *parent)
    : QWidget(parent)
{
    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("Splitter"));
    // Auto-fill lets the palette's Window colour paint the bar.
    m_bar->setAutoFillBackground(true);
    setBarColour(m_bar, kBarAtRest);
    m_bar->setCursor(Qt::SizeHorCursor);
    // Routes the bar's mouse events through eventFilter below.
    m_bar->installEventFilter(this);
    layoutPanes();
}

SplitPanel::~SplitPanel() = default;

void SplitPanel::setHorizontalSplit(bool v)
{
    m_model.horizontal = v;
    // A horizontal split moves the bar up and down, hence the vertical cursor.
    m_bar->setCursor(v ? Qt::SizeVerCursor : Qt::SizeHorCursor);
    layoutPanes();
}

void SplitPanel::adopt(QWidget *pane)
{
    if (pane && pane->parentWidget() != this) {
        // Qt hides a widget when it is reparented, so it is shown again.
        pane->setParent(this);
        pane->show();
    }
}

void SplitPanel::setControl1(QWidget *v)
{
    m_control1 = v;
    adopt(v);
    layoutPanes();
}

void SplitPanel::setControl2(QWidget *v)
{
    m_control2 = v;
    adopt(v);
    layoutPanes();
}

void SplitPanel::setSplitPercent(int v)
{
    m_model.setSplitPercent(v);
    layoutPanes();
}

void SplitPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutPanes();
}

void SplitPanel::layoutPanes()
{
    const zz::SplitLayout l = m_model.layout(zz::pixelsToTwips(width()), zz::pixelsToTwips(height()));
    if (m_control1)
        m_control1->setGeometry(toPixels(l.control1));
    if (m_control2)
        m_control2->setGeometry(toPixels(l.control2));
    m_bar->setGeometry(toPixels(l.bar));
    emit Resizing();
}

bool SplitPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_bar)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        setBarColour(m_bar, kBarHeld);
        // Raised above the panes, which keep their old geometry until release.
        m_bar->raise();
        return true;
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        // Moves without exactly the left button held are swallowed.
        if (e->buttons() != Qt::LeftButton)
            return true;
        // The event position is in the bar's own coordinates.
        const double p = zz::pixelsToTwips(m_model.horizontal ? e->position().y() : e->position().x());
        const double edge = zz::pixelsToTwips(m_model.horizontal ? m_bar->y() : m_bar->x());
        const double newEdge = m_model.drag(p, edge, zz::pixelsToTwips(width()), zz::pixelsToTwips(height()));
        // The bar follows the unlimited newEdge; the limited fraction takes effect only at
        // release, when layoutPanes places bar and panes.
        if (m_model.horizontal)
            m_bar->move(0, zz::twipsToPixels(newEdge));
        else
            m_bar->move(zz::twipsToPixels(newEdge), m_bar->y());
        return true;
    }
    case QEvent::MouseButtonRelease:
        setBarColour(m_bar, kBarAtRest);
        layoutPanes();
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

namespace zz
{

void restoreSplitPercent(SplitPanel &panel, const QString &key)
{
    const QString section = QStringLiteral("Defaults");
    // Without the key the current split stays; the current value also serves as the read default.
    if (settings().contains(section, key))
        panel.setSplitPercent(settings().getInt(section, key, panel.SplitPercent()));
}

void saveSplitPercent(const SplitPanel &panel, const QString &key)
{
    settings().saveInt(QStringLiteral("Defaults"), key, panel.SplitPercent());
}

} // namespace zz
