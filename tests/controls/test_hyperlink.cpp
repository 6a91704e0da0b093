// Hyperlink label: sizing, hover colours, and which addresses it opens.
#include "controls/uHyperlink.h"
#include "platform/OleTypes.h"
#include "platform/Settings.h"
#include "platform/ZError.h"
#include "platform/basError.h"
#include "support/TestSupport.h"

#include <QtCore/QFile>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

using namespace zz;

namespace
{

// Puts in an opener that records each URL and reports success, so no browser or mail client
// starts. The destructor puts the previous opener back, so the object must outlive every use of
// uHyperlink in the test.
struct RecordingOpener {
    std::vector<QUrl> opened;
    uHyperlink::UrlOpener previous;
    RecordingOpener()
    {
        previous = uHyperlink::setUrlOpener([this](const QUrl &u) {
            opened.push_back(u);
            return true;
        });
    }
    ~RecordingOpener() { uHyperlink::setUrlOpener(previous); }
};

// The left button is the one that changes state. While the press lasts it is held; on release no
// button is held.
void mouse(QWidget *w, QEvent::Type type, QPoint pos)
{
    QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), Qt::LeftButton,
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

QColor textColour(const uHyperlink &h)
{
    return h.label()->palette().color(QPalette::WindowText);
}

} // namespace

// Only http, https and mailto pass, with the scheme matched regardless of case and something after
// it. A bare scheme, a missing scheme, file, javascript and ftp are all refused.
TEST(hyperlinkAllows, OnlyWebAndMailAddresses)
{
    const std::vector<std::pair<QString, bool>> cases = {
        { "http://example.org/", true },
        { "HTTPS://example.org/a?b=1", true },
        { "mailto:ann@example.org", true },
        { "file:///etc/passwd", false },
        { "/usr/bin/xterm", false },
        { "javascript:alert(1)", false },
        { "ftp://example.org", false },
        { "http://", false },
        { "example.org", false },
        { "mailto:", false },
    };
    for (const auto &[address, allowed] : cases)
        EXPECT_EQ(hyperlinkAllows(address), allowed) << address.toStdString();
}

// An empty address throws ZError 100, and a refused scheme also throws. The count staying at 1
// shows neither reached the opener.
TEST(uHyperlink, GoURLOpensOnlyAllowedAddresses)
{
    zz::test::SandboxDir sandbox; // the error log goes there
    RecordingOpener rec;
    uHyperlink h;
    h.GoURL("https://zozivo.example/help");
    ASSERT_EQ(rec.opened.size(), 1u);
    EXPECT_EQ(rec.opened[0].host(), "zozivo.example");
    try {
        h.GoURL("");
        FAIL();
    } catch (const zz::ZError &e) {
        EXPECT_EQ(e.number(), 100);
    }
    EXPECT_THROW(h.GoURL("file:///bin/sh"), zz::ZError);
    EXPECT_EQ(rec.opened.size(), 1u);
}

// A click with an empty URL must not let the error escape the event handler: it is logged and
// nothing opens.
TEST(uHyperlink, ClickOpensTheStoredAddressAndAnEmptyOneNothing)
{
    zz::test::SandboxDir sandbox; // the error log goes there
    RecordingOpener rec;
    uHyperlink h;
    h.setText("Visit us");
    mouse(h.label(), QEvent::MouseButtonRelease, QPoint(2, 2)); // empty URL: logged, nothing opened
    EXPECT_TRUE(rec.opened.empty());
    {
        QFile f(zz::errorLogPath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The log separates lines with CRLF and fields with " | ". The first line comes from GoURL
        // and the second from the click handler that called it; both carry number 100.
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
        ASSERT_GE(lines.size(), 2);
        EXPECT_TRUE(lines[0].contains(QStringLiteral(" | 100 | ")) && lines[0].endsWith(" | uHyperlink.GoURL | "));
        EXPECT_TRUE(lines[1].contains(QStringLiteral(" | 100 | ")));
        EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" | uHyperlink.Label1_Click | ")));
    }
    // Assigning a URL also sets it as the label's tooltip.
    h.setURL("mailto:support@zozivo.example");
    EXPECT_EQ(h.label()->toolTip(), "mailto:support@zozivo.example");
    mouse(h.label(), QEvent::MouseButtonRelease, QPoint(2, 2));
    ASSERT_EQ(rec.opened.size(), 1u);
    EXPECT_EQ(rec.opened[0].scheme(), "mailto");
}

TEST(uHyperlink, SizesToTheLabelWithAMargin)
{
    uHyperlink h;
    h.setText("Short");
    const int shortWidth = h.width();
    h.setText("A much longer link text");
    EXPECT_GT(h.width(), shortWidth);
    // The control keeps a 4 px margin on every side of the label, so it is 8 px wider and higher
    // than the label.
    EXPECT_EQ(h.width(), h.label()->width() + 8);
    EXPECT_EQ(h.height(), h.label()->height() + 8);
    EXPECT_EQ(h.label()->pos(), QPoint(4, 4));
}

TEST(uHyperlink, HoverColourEndsInTheMarginOrOnTheTimer)
{
    uHyperlink h;
    h.setTextColor(int32_t(zz::rgbOle(0, 0, 255)));
    h.setHotColor(int32_t(zz::rgbOle(255, 0, 0)));
    // Moving over the label applies the hot colour and starts a 5000 ms timer.
    mouse(h.label(), QEvent::MouseMove, QPoint(3, 3));
    EXPECT_EQ(textColour(h), QColor(255, 0, 0));
    EXPECT_TRUE(h.timer().isActive());
    EXPECT_EQ(h.timer().interval(), 5000);
    // A move over the control itself, which only the margin can receive, ends the hover and stops
    // the timer.
    mouse(&h, QEvent::MouseMove, QPoint(1, 1));
    EXPECT_EQ(textColour(h), QColor(0, 0, 255));
    EXPECT_FALSE(h.timer().isActive());

    mouse(h.label(), QEvent::MouseMove, QPoint(3, 3));
    // The timer firing also ends the hover, for the case where the pointer left without crossing
    // the margin.
    h.Timer1_Timer();
    EXPECT_EQ(textColour(h), QColor(0, 0, 255));
}

TEST(uHyperlink, SavedPropertiesAndDefaults)
{
    zz::test::SandboxDir sandbox;
    uHyperlink a;
    a.setText("Home page");
    a.setURL("https://zozivo.example");
    a.setTextColor(0x123456);
    a.WriteProperties("frmTest.uHyperlink1");
    // With HotColor removed from the settings, reading falls back to its default.
    zz::settings().remove("frmTest.uHyperlink1", "HotColor");

    uHyperlink b;
    b.ReadProperties("frmTest.uHyperlink1");
    EXPECT_EQ(b.Text(), "Home page");
    EXPECT_EQ(b.URL(), "https://zozivo.example");
    EXPECT_EQ(b.TextColor(), 0x123456);
    EXPECT_EQ(b.HotColor(), 0xFFFF00); // cyan
    EXPECT_TRUE(b.label()->toolTip().isEmpty()); // only assigning URL sets it
    EXPECT_EQ(b.label()->text(), "Home page");
}
