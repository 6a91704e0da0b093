// Hover label: entering, the polled departure, sizing and saved properties.
#include "controls/uLabel.h"
#include "platform/OleTypes.h"
#include "support/TestSupport.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

using namespace zz;

namespace
{

// Sends a move with no buttons held straight to the widget, so hover handling runs without an
// event loop.
void moveOver(QWidget *w, QPoint pos)
{
    QMouseEvent e(QEvent::MouseMove, QPointF(pos), w->mapToGlobal(QPointF(pos)), Qt::NoButton, Qt::NoButton,
        Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// The hover colour is set on the inner label's palette, so that is where it is read from.
QColor textColour(const uLabel &l)
{
    return l.label()->palette().color(QPalette::WindowText);
}

} // namespace

// The pointer has left only when it is beyond the size: x in 0..50 and y in 0..20 inclusive still
// count as inside, so (50, 20), one past the last pixel, has not left.
TEST(hoverPointerLeft, EdgesCountAsInside)
{
    const QSize label(50, 20);
    const std::vector<std::pair<QPoint, bool>> cases = {
        { { 0, 0 }, false },
        { { 50, 20 }, false },
        { { 25, 10 }, false },
        { { 51, 10 }, true },
        { { -1, 5 }, true },
        { { 10, 21 }, true },
        { { 10, -1 }, true },
    };
    for (const auto &[p, left] : cases)
        EXPECT_EQ(hoverPointerLeft(p, label), left) << p.x() << "," << p.y();
}

// Hovering starts on a move over the inner label, but it ends only when pollPointer finds the
// pointer outside.
TEST(uLabel, HoverEntersOnMoveAndEndsOnThePoll)
{
    uLabel l;
    l.setCaption("Open catalogue");
    int overs = 0, outs = 0;
    QObject::connect(&l, &uLabel::MouseOver, [&] { ++overs; });
    QObject::connect(&l, &uLabel::MouseOut, [&] { ++outs; });
    const QColor before = textColour(l);

    moveOver(l.label(), QPoint(5, 5));
    moveOver(l.label(), QPoint(6, 5)); // already hovering: nothing more
    EXPECT_EQ(overs, 1);
    EXPECT_TRUE(l.hovering());
    // The default highlight is (255, 0, 0), shown together with an underline.
    EXPECT_EQ(textColour(l), QColor(255, 0, 0));
    EXPECT_TRUE(l.label()->font().underline());

    l.setColorHiliteOn(int32_t(zz::rgbOle(0, 128, 0))); // takes effect at the next hover
    EXPECT_EQ(textColour(l), QColor(255, 0, 0));

    // x equal to the width lies on the edge, which hoverPointerLeft counts as inside.
    l.pollPointer(QPoint(l.label()->width(), 3)); // on the right edge: still over
    EXPECT_EQ(outs, 0);
    l.pollPointer(QPoint(l.label()->width() + 3, 3));
    EXPECT_EQ(outs, 1);
    EXPECT_FALSE(l.hovering());
    EXPECT_EQ(textColour(l), QColor(0, 0, 0));
    EXPECT_FALSE(l.label()->font().underline());
    // The text was never green before, so the green at the next hover can only come from
    // setColorHiliteOn.
    EXPECT_NE(before, QColor(0, 128, 0));

    moveOver(l.label(), QPoint(5, 5));
    EXPECT_EQ(textColour(l), QColor(0, 128, 0));
}

// With AutoSize on, the control takes the label's size. With it off, a resize of the control sets
// the label to the same size at the origin.
TEST(uLabel, AutoSizeFollowsTheTextOtherwiseTheLabelFollowsTheControl)
{
    uLabel l;
    l.setCaption("Short");
    const int w1 = l.width();
    l.setCaption("A considerably longer caption");
    EXPECT_GT(l.width(), w1);
    EXPECT_EQ(l.size(), l.label()->size());

    l.setAutoSize(false);
    l.show();
    l.resize(300, 40);
    EXPECT_EQ(l.label()->size(), QSize(300, 40));
    EXPECT_EQ(l.label()->pos(), QPoint(0, 0));
}

// The label fills its background by default; BackStyle 0 turns that fill off.
TEST(uLabel, BackStyleDecidesWhetherTheLabelFills)
{
    uLabel l;
    EXPECT_TRUE(l.label()->autoFillBackground());
    l.setBackStyle(0);
    EXPECT_FALSE(l.label()->autoFillBackground());
}

TEST(uLabel, SavedPropertiesWithDefaults)
{
    zz::test::SandboxDir sandbox;
    uLabel a;
    a.setCaption("Saved");
    a.setAlignment(2);
    a.setColorHiliteOn(0x00FF00);
    a.setToolTip("Tip");
    a.WriteProperties("frmTest.uLabel1");
    uLabel b;
    // Properties are read back under the same key they were written with.
    b.ReadProperties("frmTest.uLabel1");
    EXPECT_EQ(b.Caption(), "Saved");
    EXPECT_EQ(b.Alignment(), 2);
    EXPECT_EQ(b.ColorHiliteOn(), 0x00FF00);
    EXPECT_EQ(b.ToolTip(), "Tip");

    uLabel c;
    // An absent key gives the defaults. ColorHiliteOn 0xFF matches the (255, 0, 0) hover colour
    // seen above.
    c.ReadProperties("frmTest.absent");
    EXPECT_EQ(c.Caption(), "uLabel");
    EXPECT_EQ(c.backColor(), int32_t(0x8000000Fu));
    EXPECT_EQ(c.ColorHiliteOn(), 0xFF);
    EXPECT_TRUE(c.AutoSize());
}
