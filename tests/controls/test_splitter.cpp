// Splitter layout, drag limits, percentage rounding and the stored split.
#include "controls/SplitModel.h"
#include "controls/SplitPanel.h"
#include "platform/Settings.h"
#include "support/TestSupport.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

using namespace zz;

// The bar is 80 wide and the rest is split by the fraction: (880 - 80) / 2 = 400 per pane.
// Horizontally at 25 percent, (2080 - 80) * 0.25 = 500 goes above the bar and 1500 below it.
TEST(SplitModel, SideBySideAndAbove)
{
    SplitModel m;
    auto l = m.layout(880, 500);
    EXPECT_EQ(l.control1, (SplitRect { 0, 0, 400, 500 }));
    EXPECT_EQ(l.bar, (SplitRect { 400, 0, 80, 500 }));
    EXPECT_EQ(l.control2, (SplitRect { 480, 0, 400, 500 }));

    m.horizontal = true;
    m.setSplitPercent(25);
    l = m.layout(700, 2080);
    EXPECT_EQ(l.control1, (SplitRect { 0, 0, 700, 500 }));
    EXPECT_EQ(l.bar, (SplitRect { 0, 500, 700, 80 }));
    EXPECT_EQ(l.control2, (SplitRect { 0, 580, 700, 1500 }));
}

// The bar's new edge is returned without any limit, but the stored fraction is clamped. At 0.1 the
// next layout puts the bar at (4000 - 80) * 0.1 = 392.
TEST(SplitModel, DragIsLimitedToTenAndNinetyPercent)
{
    SplitModel m;
    // Bar at 1960, moved so that its new left is 200 (edge + p - 80).
    const double edge = m.drag(200 + 80 - 1960, 1960, 4000, 3000);
    EXPECT_DOUBLE_EQ(edge, 200); // the bar follows without limit
    EXPECT_FLOAT_EQ(m.fraction, 0.1f);
    EXPECT_NEAR(m.layout(4000, 3000).bar.left, 392, 1e-3);

    // Dragging almost to the right end clamps the split to 90 percent.
    m.drag(3900, 0, 4000, 3000);
    EXPECT_EQ(m.splitPercent(), 90);
}

// 12.5 rounds down to 12 and 13.5 rounds up to 14, so the rounding is half to even.
// setSplitPercent clamps only to 0..100, not to the drag limits.
TEST(SplitModel, PercentRoundingAndLimits)
{
    SplitModel m;
    m.fraction = 0.125f;
    EXPECT_EQ(m.splitPercent(), 12); // 12.5 to the even neighbour
    m.fraction = 0.135f;
    EXPECT_EQ(m.splitPercent(), 14);
    m.setSplitPercent(250);
    EXPECT_EQ(m.splitPercent(), 100);
    m.setSplitPercent(-3);
    EXPECT_EQ(m.splitPercent(), 0);
    // Extremes and a panel thinner than the bar: no pane below zero.
    for (int pct : { 0, 100 }) {
        m.setSplitPercent(pct);
        // Widths of 40 and 0 are narrower than the 80-wide bar, yet neither pane may come out
        // negative.
        for (double w : { 880.0, 40.0, 0.0 }) {
            const auto l = m.layout(w, 300);
            EXPECT_GE(l.control1.width, 0) << pct << "/" << w;
            EXPECT_GE(l.control2.width, 0) << pct << "/" << w;
        }
    }
}

namespace
{

// Unlike the helpers in other tests, this one takes the button and held buttons separately, so a
// move with only the right button held can be sent.
void mouse(QWidget *w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace

// Sizes follow the 6000 twips of a 400 px panel, that is 15 twips per pixel: (6000 - 80) * 0.5 =
// 2960 twips, about 197.3 px, which gives 197.
TEST(SplitPanelWidget, LayoutDragAndResizing)
{
    SplitPanel panel;
    int resizing = 0;
    QObject::connect(&panel, &SplitPanel::Resizing, [&] { ++resizing; });
    panel.resize(400, 300);
    panel.show();
    // Resizing must fire on show even before any pane is set.
    EXPECT_GE(resizing, 1); // even without panes
    auto *left = new QWidget;
    auto *right = new QWidget;
    panel.setControl1(left);
    panel.setControl2(right);
    EXPECT_EQ(left->parentWidget(), &panel);
    EXPECT_EQ(left->geometry(), QRect(0, 0, 197, 300));
    EXPECT_EQ(right->geometry().right(), 399);
    EXPECT_EQ(panel.splitter()->x(), 197);

    // A move without the left button changes nothing.
    QWidget *bar = panel.splitter();
    mouse(bar, QEvent::MouseMove, { 2, 10 }, Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(bar->x(), 197);

    mouse(bar, QEvent::MouseButtonPress, { 2, 10 }, Qt::LeftButton, Qt::LeftButton);
    // The pointer ends 162 px left of where it was pressed, putting the bar near 35 px, below the
    // 10 percent limit of about 39.5 px, so the release clamps the split to 10.
    mouse(bar, QEvent::MouseMove, { -160, 10 }, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(left->width(), 197); // panes wait for the release
    mouse(bar, QEvent::MouseButtonRelease, { -160, 10 }, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(panel.SplitPercent(), 10);
    EXPECT_EQ(left->width(), 39); // (6000 - 80) x 0.1 twips

    // Stacked panes each take the full width, and the bar's cursor changes to vertical resizing.
    panel.setHorizontalSplit(true);
    EXPECT_EQ(left->width(), 400);
    EXPECT_EQ(bar->cursor().shape(), Qt::SizeVerCursor);
}

TEST(SplitPanelWidget, StoredSplitIsKeptWithinRange)
{
    test::SandboxDir sandbox;
    SplitPanel panel;
    panel.resize(400, 300);
    // The stored 250 is out of range and is clamped to 100 when restored.
    settings().save(QStringLiteral("Defaults"), QStringLiteral("browse2_split"), QStringLiteral("250"));
    restoreSplitPercent(panel, QStringLiteral("browse2_split"));
    EXPECT_EQ(panel.SplitPercent(), 100);
    panel.setSplitPercent(35);
    // The split is saved as decimal text under the Defaults section.
    saveSplitPercent(panel, QStringLiteral("browse2_split"));
    EXPECT_EQ(
        settings().get(QStringLiteral("Defaults"), QStringLiteral("browse2_split")), QStringLiteral("35"));
    // An absent key leaves the split alone.
    restoreSplitPercent(panel, QStringLiteral("zipViewer_split"));
    EXPECT_EQ(panel.SplitPercent(), 35);
}
