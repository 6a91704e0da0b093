// Tooltip objects: defaults, tools by widget and by item, wrapping.
#include "services/ToolTip.h"

#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

// A new tip starts with these defaults and no font. A font family of 40 characters is kept as only
// its first 31.
TEST(ToolTip, DefaultsAndProperties)
{
    cToolTip tip;
    EXPECT_EQ(tip.Style(), 1);
    EXPECT_EQ(tip.TipWidth(), 300);
    EXPECT_EQ(tip.BkColor(), 0xEEFFFFu);
    EXPECT_EQ(tip.TxtColor(), 0u);
    EXPECT_EQ(tip.DelayTime(), 500);
    EXPECT_EQ(tip.VisibleTime(), 2000);
    EXPECT_FALSE(tip.Font().has_value());

    QFont f;
    f.setFamily(QString(40, QLatin1Char('x')));
    tip.setFont(f);
    ASSERT_TRUE(tip.Font().has_value());
    EXPECT_EQ(tip.Font()->family().size(), 31);
}

// An item rectangle includes its left and top edges but not its right and bottom ones. A point
// outside every item gets the widget's own text, and an unknown widget gets none.
TEST(ToolTip, ToolsByWidgetAndItem)
{
    QWidget w, other;
    w.resize(100, 50);
    cToolTip tip;
    tip.SetToolTipObj(&w, QStringLiteral("whole"));
    tip.SetToolTipItem(&w, 5, 10, 10, 20, 20, QStringLiteral("item five"));
    EXPECT_EQ(tip.ToolTextAt(&w, {15, 15}), QStringLiteral("item five"));
    EXPECT_EQ(tip.ToolTextAt(&w, {20, 20}), QStringLiteral("whole")); // right and bottom lie outside
    EXPECT_FALSE(tip.ToolTextAt(&other, {15, 15}).has_value());

    // Moves item 5 to the rectangle 50,0 to 60,10, where the next lookup finds it.
    tip.AjustItemRect(&w, 5, 50, 0, 60, 10);
    EXPECT_EQ(tip.ToolTextAt(&w, {55, 5}), QStringLiteral("item five"));
    tip.DelToolTip(&w, 5);
    EXPECT_EQ(tip.ToolTextAt(&w, {55, 5}), QStringLiteral("whole"));
    // An id of -1 removes the widget's whole-widget text too, so nothing is found afterwards.
    tip.DelToolTip(&w, -1);
    EXPECT_FALSE(tip.ToolTextAt(&w, {55, 5}).has_value());
}

// CRLF becomes a plain line feed. At a width of 60, wrapping puts a line break in place of a space
// and nowhere else, so swapping the breaks back for spaces restores the original text.
TEST(ToolTip, LinesBreakAndWrapAtTheTipWidth)
{
    cToolTip tip;
    EXPECT_EQ(tip.WrappedText(QStringLiteral("one\r\ntwo\nthree")), QStringLiteral("one\ntwo\nthree"));
    tip.setTipWidth(60);
    const QString wrapped = tip.WrappedText(QStringLiteral("a fairly long line of several words to wrap"));
    EXPECT_GT(wrapped.count(QLatin1Char('\n')), 1);
    EXPECT_EQ(QString(wrapped).replace(QLatin1Char('\n'), QLatin1Char(' ')),
              QStringLiteral("a fairly long line of several words to wrap"));
}
