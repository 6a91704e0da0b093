// Window size limits: twips to pixels, and the limiter's life on a window.
#include "services/FormSize.h"

#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

// ApplyLimits divides each twip limit by the twips per pixel: 6000/15 = 400 and 4500/15 = 300, or
// 500 and 375 at 12. A maximum of -1 or 0 leaves the proposed maximum as it was. A minimum of -1
// truncates to 0. 7100/15 = 473.3 becomes 473.
TEST(FormSize, LimitsInTwipsBecomeTrackingSizes)
{
    struct Case
    {
        int32_t minW, minH, maxW, maxH, tpp;
        QPoint min, max;
    };
    const QPoint proposed(1000, 900);
    const Case cases[] = {
        {6000, 4500, -1, -1, 15, {400, 300}, proposed},
        {-1, 4500, -1, 0, 15, {0, 300}, proposed}, // truncated toward zero
        {6000, 4500, 7100, 7100, 15, {400, 300}, {473, 473}},
        {6000, 4500, -1, -1, 12, {500, 375}, proposed},
    };
    for (const auto &c : cases) {
        // The minimum starts at {1,1} and the maximum at the proposed size, so the expected values
        // show which fields ApplyLimits overwrites.
        MINMAXINFO info;
        info.ptMinTrackSize = {1, 1};
        info.ptMaxTrackSize = proposed;
        cFormSize::ApplyLimits(info, c.minW, c.minH, c.maxW, c.maxH, c.tpp, c.tpp);
        EXPECT_EQ(info.ptMinTrackSize, c.min) << c.minW << " " << c.tpp;
        EXPECT_EQ(info.ptMaxTrackSize, c.max) << c.maxW << " " << c.tpp;
    }
}

// The window a limiter is attached to gets its minimum and maximum from the limits, live property
// changes reach it at once, and moving or detaching the limiter gives the window back its own
// limits.
TEST(FormSize, AttachLimitsTheWindowAndDetachRestoresIt)
{
    QWidget a, b;
    const QSize ownMax = a.maximumSize();
    cFormSize limiter;
    // 6000 x 4500 twips gives 400 x 300 pixels here, and the -1 maximums leave the widget's own
    // maximum untouched.
    limiter.Attach(&a, 6000, 4500, -1, -1);
    EXPECT_TRUE(basSubclass::IsSubclassed(&a));
    EXPECT_EQ(a.minimumSize(), QSize(400, 300));
    EXPECT_EQ(a.maximumSize(), ownMax);

    // 9000 twips gives 600 pixels, applied to the window without another Attach.
    limiter.setMaxWidth(9000); // takes effect at once
    EXPECT_EQ(a.maximumWidth(), 600);
    limiter.setMinWidth(3000);
    EXPECT_EQ(a.minimumWidth(), 200);

    // Attaching to a second window first releases the first one: its minimum goes back to 0x0 and
    // it is no longer subclassed. 1500 twips gives 100 pixels on b.
    limiter.Attach(&b, 1500, 1500, -1, -1); // moves from the first window
    EXPECT_FALSE(basSubclass::IsSubclassed(&a));
    EXPECT_EQ(a.minimumSize(), QSize(0, 0));
    EXPECT_EQ(a.maximumSize(), ownMax);
    EXPECT_EQ(b.minimumSize(), QSize(100, 100));

    // A second Detach with nothing attached must do nothing.
    limiter.Detach();
    limiter.Detach(); // harmless twice
    EXPECT_FALSE(basSubclass::IsSubclassed(&b));
    EXPECT_EQ(b.minimumSize(), QSize(0, 0));
}

// Destroying the limiter releases its window just as Detach does.
TEST(FormSize, ReleasedLimiterLetsGoOfItsWindow)
{
    QWidget w;
    {
        cFormSize limiter;
        limiter.Attach(&w, 3000, 3000, -1, -1);
    }
    EXPECT_FALSE(basSubclass::IsSubclassed(&w));
    EXPECT_EQ(w.minimumSize(), QSize(0, 0));
}
