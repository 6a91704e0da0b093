/*
 * Shows an underlined text that opens a stored address when it is clicked. The event filter
 * swallows a press on the label, and a left release inside the label calls GoURL. GoURL checks the
 * address with hyperlinkAllows and hands it to an opener that every instance shares and that
 * setUrlOpener can replace. A move over the text sets the hot colour and restarts a single-shot
 * timer, and either that timer or a move into the margin restores the text colour.
 */
#include "controls/uHyperlink.h"

#include "controls/SavedProperties.h"
#include "platform/gui/OleColors.h"
#include "platform/ZError.h"
#include "platform/basError.h"

#include <QtGui/QDesktopServices>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>

namespace zz
{

namespace
{

    // The opener is a function-local static, so it is built on first use and shared by every
    // uHyperlink. The default lambda passes the address to QDesktopServices.
    uHyperlink::UrlOpener &opener()
    {
        static uHyperlink::UrlOpener o = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
        return o;
    }

    constexpr int kMargin = 4; // 60 twips around the label

} // namespace

// The address is trimmed and parsed strictly. A mailto address needs a non-empty path, so a bare
// "mailto:" fails. An http or https address needs a host, so "http:foo" fails. Any other scheme,
// or a string that does not parse, is refused.
bool hyperlinkAllows(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

// Hands back the replaced opener so that the caller can put it back later.
uHyperlink::UrlOpener uHyperlink::setUrlOpener(UrlOpener o)
{
    UrlOpener previous = opener();
    opener() = std::move(o);
    return previous;
}

uHyperlink::uHyperlink(QWidget *parent)
    : QWidget(parent)
    , m_label(new QLabel(QStringLiteral("Hyperlink"), this))
{
    QFont f = m_label->font();
    f.setUnderline(true);
    m_label->setFont(f);
    m_label->move(kMargin, kMargin);
    m_label->setCursor(Qt::PointingHandCursor);
    m_label->setMouseTracking(true);
    m_label->installEventFilter(this);
    m_label->adjustSize();
    setMouseTracking(true);
    // The single-shot timer ends the hot colour after five seconds, unless a move into the margin
    // ends it first.
    m_timer.setInterval(5000);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &uHyperlink::Timer1_Timer);
    sizeToLabel();
}

void uHyperlink::Timer1_Timer()
{
    setLabelColor(m_textColor);
    m_timer.stop();
}

void uHyperlink::setLabelColor(int32_t ole)
{
    QPalette pal = m_label->palette();
    pal.setColor(QPalette::WindowText, oleToColor(uint32_t(ole)));
    m_label->setPalette(pal);
}

void uHyperlink::sizeToLabel()
{
    m_label->adjustSize();
    // The control is the label plus kMargin on every side, so a label of 80 by 16 pixels gives a
    // control of 88 by 24.
    resize(m_label->width() + 2 * kMargin, m_label->height() + 2 * kMargin);
}

void uHyperlink::setText(const QString &v)
{
    m_text = v;
    m_label->setText(v);
    sizeToLabel();
}

void uHyperlink::setURL(const QString &v)
{
    m_url = v;
    m_label->setToolTip(v);
}

void uHyperlink::setTextColor(int32_t v)
{
    m_textColor = v;
    setLabelColor(v);
}

void uHyperlink::setBackPicture(const QPixmap &p)
{
    m_backPicture = p;
    update();
}

void uHyperlink::GoURL(const QString &URL)
{
    // With LogAndPassOn, a caller of GoURL sees the ZError. The click path in eventFilter catches
    // the error and only logs it.
    basError::trap("uHyperlink.GoURL", LogAndPassOn, {}, [&] {
        if (URL.isEmpty())
            throw ZError(100, QStringLiteral("Application-defined or object-defined error"),
                QStringLiteral("uHyperlink.GoURL"));
        // Only web and mail addresses: a link text must never start a program or open a local file.
        if (!hyperlinkAllows(URL))
            throw ZError(
                5, QStringLiteral("Invalid procedure call or argument"), QStringLiteral("uHyperlink.GoURL"));
        // The opener receives the same trimmed, strictly parsed form that hyperlinkAllows
        // accepted.
        opener()(QUrl(URL.trimmed(), QUrl::StrictMode));
    });
}

bool uHyperlink::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_label) {
        if (event->type() == QEvent::MouseMove) {
            setLabelColor(m_hotColor);
            // Each move restarts the countdown, so the hot colour lasts until five seconds after
            // the last move over the text.
            m_timer.start(5000);
        } else if (event->type() == QEvent::MouseButtonPress) {
            return true; // the click belongs to the link, not to the window under it
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto *me = static_cast<QMouseEvent *>(event);
            // Only a left release that is still inside the label's own rectangle opens the
            // address. Dragging off the label before releasing cancels the click.
            if (me->button() == Qt::LeftButton && m_label->rect().contains(me->position().toPoint())) {
                try {
                    GoURL(m_url);
                } catch (...) {
                    basError::HandleError(QStringLiteral("uHyperlink.Label1_Click"), LogOnly, {});
                }
            }
        }
    }
    // Every label event except the swallowed press goes on to the base filter, so the label still
    // handles it.
    return QWidget::eventFilter(watched, event);
}

void uHyperlink::mouseMoveEvent(QMouseEvent *e)
{
    // Moves over the text reach here too, passed on by the label.
    if (m_label->geometry().contains(e->position().toPoint()))
        return;
    // The pointer reached the margin around the text: the hover ends.
    setLabelColor(m_textColor);
    m_timer.stop();
    QWidget::mouseMoveEvent(e);
}

void uHyperlink::paintEvent(QPaintEvent *)
{
    if (m_backPicture.isNull())
        return;
    QPainter p(this);
    // The back picture is drawn unscaled from the top-left corner.
    p.drawPixmap(0, 0, m_backPicture);
}

void uHyperlink::WriteProperties(const QString &section) const
{
    SavedProperties b(section);
    b.setNumber(QStringLiteral("TextColor"), m_textColor);
    b.setNumber(QStringLiteral("HotColor"), m_hotColor);
    b.setText(QStringLiteral("URL"), m_url);
    b.setText(QStringLiteral("Text"), m_text);
}

void uHyperlink::ReadProperties(const QString &section)
{
    const SavedProperties b(section);
    // When a key is missing, the text colour falls back to 0xFF0000 and the hot colour to
    // 0xFFFF00. The text is then applied and the control resized to fit it.
    m_textColor = b.number(QStringLiteral("TextColor"), int32_t(0xFF0000));
    m_hotColor = b.number(QStringLiteral("HotColor"), int32_t(0xFFFF00));
    m_url = b.text(QStringLiteral("URL"));
    m_text = b.text(QStringLiteral("Text"));
    m_label->setText(m_text);
    setLabelColor(m_textColor);
    sizeToLabel();
}

} // namespace zz
