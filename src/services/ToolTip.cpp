/*
 * Shows tooltips for registered tools, each a whole widget or a rectangle of one, keyed by widget
 * and item number. Registering a tool installs the object as an event filter on its widget;
 * entering or moving restarts a single-shot delay, and when that fires ShowTipAt finds the tool
 * under the cursor, sets QToolTip's application-wide palette and font from this object, wraps the
 * text and shows it. Leaving or pressing a button cancels the delay and hides the tip. The
 * widget's own tooltip event is swallowed wherever a tool lies under the point.
 */
#include "services/ToolTip.h"

#include "platform/gui/OleColors.h"
#include "platform/basError.h"

#include <QtGui/QCursor>
#include <QtGui/QFontMetrics>
#include <QtGui/QHelpEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QWidget>

cToolTip::cToolTip()
{
    // Single-shot, so each restart of the delay counts afresh from the last move.
    m_delay.setSingleShot(true);
    m_delay.setInterval(m_delayTime);
    connect(&m_delay, &QTimer::timeout, this, [this] {
        // m_hover is cleared on leave or press and by QPointer when the widget dies, so a late
        // timeout shows nothing.
        if (m_hover)
            ShowTipAt(m_hover, m_hover->mapFromGlobal(QCursor::pos()));
    });
}

cToolTip::~cToolTip()
{
    // A widget already destroyed leaves a null QPointer and is skipped.
    for (const Tool &t : m_tools)
        if (t.widget)
            t.widget->removeEventFilter(this);
}

void cToolTip::setFont(const QFont &font)
{
    basError::trap("cToolTip.Font(SET)", zz::LogAndPassOn, {}, [&] {
        QFont f = font;
        f.setFamily(font.family().left(31)); // face names are cut where the system cut them
        m_font = f;
    });
}

void cToolTip::setDelayTime(int32_t ms)
{
    m_delayTime = ms;
    // The stored value keeps its sign but the timer never gets less than 0: a DelayTime of -5
    // reads back as -5 and shows the tip at the next turn of the event loop.
    m_delay.setInterval(std::max(0, ms));
}

void cToolTip::watch(QWidget *w)
{
    w->installEventFilter(this);
    // Without tracking, moves with no button held would never reach the filter, and the tip could
    // not follow item rectangles.
    w->setMouseTracking(true); // items need the moves inside the widget
}

void cToolTip::SetToolTipObj(QWidget *objHwnd, const QString &sTipText, bool centre)
{
    basError::trap("cToolTip.SetToolTipObj", zz::LogAndPassOn, {}, [&] {
        if (!objHwnd)
            return;
        // Any earlier whole-widget tool of this widget is removed first, so a widget has at most
        // one.
        DelToolTip(objHwnd, -1);
        m_tools.push_back({objHwnd, -1, QRect(), sTipText, centre});
        watch(objHwnd);
    });
}

void cToolTip::SetToolTipItem(QWidget *objHwnd, int32_t nItem, int32_t left, int32_t top, int32_t right,
                              int32_t bottom, const QString &sTipText, bool centre)
{
    basError::trap("cToolTip.SetToolTipItem", zz::LogAndPassOn, {}, [&] {
        if (!objHwnd)
            return;
        DelToolTip(objHwnd, nItem);
        // right and bottom are exclusive: left 10, right 20 gives a rectangle over x 10 to 19,
        // width 10.
        m_tools.push_back({objHwnd, nItem, QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)), sTipText, centre});
        watch(objHwnd);
    });
}

void cToolTip::DelToolTip(QWidget *objHwnd, int32_t nItem)
{
    basError::trap("cToolTip.DelToolTip", zz::LogAndPassOn, {}, [&] {
        // Every negative nItem becomes -1, the key of the whole-widget tool.
        const int32_t item = nItem >= 0 ? nItem : -1;
        // Tools whose widget was destroyed are purged on every call, whatever is being deleted.
        std::erase_if(m_tools, [&](const Tool &t) { return !t.widget || (t.widget == objHwnd && t.item == item); });
    });
}

void cToolTip::AjustItemRect(QWidget *objHwnd, int32_t nItem, int32_t left, int32_t top, int32_t right,
                             int32_t bottom)
{
    basError::trap("cToolTip.AjustItemRect", zz::LogAndPassOn, {}, [&] {
        // Changes only tools already registered; nothing is added when none matches.
        for (Tool &t : m_tools)
            if (t.widget == objHwnd && t.item == nItem)
                t.rect = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
    });
}

const cToolTip::Tool *cToolTip::toolAt(const QWidget *w, const QPoint &pos) const
{
    const Tool *whole = nullptr;
    // The first item whose rectangle holds the point wins; the whole-widget tool answers only when
    // no item does.
    for (const Tool &t : m_tools) {
        if (t.widget != w)
            continue;
        if (t.item >= 0 && t.rect.contains(pos))
            return &t;
        if (t.item < 0)
            whole = &t;
    }
    return whole;
}

std::optional<QString> cToolTip::ToolTextAt(const QWidget *objHwnd, const QPoint &pos) const
{
    const Tool *t = toolAt(objHwnd, pos);
    return t ? std::optional<QString>(t->text) : std::nullopt;
}

QString cToolTip::WrappedText(const QString &text) const
{
    // The assigned font, or QToolTip's when none was set, measures the lines.
    const QFontMetrics fm(m_font.value_or(QToolTip::font()));
    QStringList out;
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QString &line : normalized.split(QLatin1Char('\n'))) {
        // A TipWidth of 0 or less turns wrapping off.
        if (m_tipWidth <= 0 || fm.horizontalAdvance(line) <= m_tipWidth) {
            out << line;
            continue;
        }
        QString current;
        for (const QString &word : line.split(QLatin1Char(' '))) {
            const QString candidate = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
            // The first word of a line is always taken, so a word wider than TipWidth sits alone
            // on its line and is never split.
            if (!current.isEmpty() && fm.horizontalAdvance(candidate) > m_tipWidth) {
                out << current;
                current = word;
            } else {
                current = candidate;
            }
        }
        out << current;
    }
    return out.join(QLatin1Char('\n'));
}

bool cToolTip::ShowTipAt(QWidget *objHwnd, const QPoint &pos)
{
    const Tool *t = toolAt(objHwnd, pos);
    if (!t || t->text.isEmpty())
        return false;
    // One tip shows at a time, so the tip's look is set just before it shows.
    QPalette pal = QToolTip::palette();
    pal.setColor(QPalette::ToolTipBase, zz::oleToColor(m_bkColor));
    pal.setColor(QPalette::ToolTipText, zz::oleToColor(m_txtColor));
    QToolTip::setPalette(pal);
    if (m_font)
        QToolTip::setFont(*m_font);
    const QString text = WrappedText(t->text);
    QPoint at = objHwnd->mapToGlobal(pos);
    if (t->centre) {
        // Centred tips sit under the item rectangle or the whole widget: an area centred at x 100
        // and text 80 wide puts the tip's left at x 60, at the area's bottom.
        const QRect area = t->item >= 0 ? t->rect : objHwnd->rect();
        const int width = QFontMetrics(m_font.value_or(QToolTip::font())).boundingRect(QRect(0, 0, 10000, 10000), 0, text).width();
        at = objHwnd->mapToGlobal(QPoint(area.center().x() - width / 2, area.bottom()));
    }
    // The item rectangle lets QToolTip hide the tip when the cursor leaves that item; whole-widget
    // tools pass an empty one.
    QToolTip::showText(at, text, objHwnd, t->item >= 0 ? t->rect : QRect(), m_visibleTime);
    return true;
}

bool cToolTip::eventFilter(QObject *watched, QEvent *event)
{
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w)
        return false;
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::MouseMove:
        // While the tip for this widget is up, moves do not restart the delay, so the tip is not
        // reshown on every move.
        if (!QToolTip::isVisible() || m_hover != w) {
            m_hover = w;
            m_delay.start();
        }
        break;
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
        m_delay.stop();
        m_hover = nullptr;
        QToolTip::hideText();
        break;
    case QEvent::ToolTip:
        // Our own delay shows the tip; the widget's standard tooltip stays quiet.
        return toolAt(w, static_cast<QHelpEvent *>(event)->pos()) != nullptr;
    default:
        break;
    }
    return false;
}
