// Angled label: the fitting arithmetic with measured sizes handed in, and the
// control printing into pictures.
#include "controls/AngleTextPlacer.h"
#include "controls/ctrlAngleLabel.h"
#include "support/TestSupport.h"

#include <QtGui/QPainter>

#include <gtest/gtest.h>

using namespace zz;

namespace
{

// A text whose width shrinks by 100 twips per point below 40 points.
AngleTextMetrics shrinking(int16_t size)
{
    // Width in twips is 2800 at 40 points, less 100 per point, so 38 points gives 2600. Height is
    // size × 20 × 1.2, and the last field is size × 20 / 15, e.g. 12 gives 16.
    return { 2800.0 - (40 - size) * 100.0, size * 20.0 * 1.2, int32_t(size * 20 / 15) };
}

// Bounds of the non-background pixels of a picture.
QRect inkBounds(const QImage &img, const QColor &back)
{
    // r starts null and grows by union over each pixel that differs from the back colour; no ink
    // returns an empty rect.
    QRect r;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y) != back)
                r |= QRect(x, y, 1, 1);
    return r;
}

} // namespace

TEST(AngleTextPlacer, NothingForBlankTextOrEmptyRange)
{
    AngleTextPlacer p;
    int calls = 0;
    auto m = [&](int16_t s) {
        ++calls;
        return shrinking(s);
    };
    EXPECT_FALSE(p.place("   ", 0, 0, 3000, 1000, m));
    EXPECT_EQ(calls, 0); // no font is made for blank text
    // A maximum below the minimum leaves no size to try, so place gives nothing without measuring.
    p.sizeMax = 8;
    p.sizeMin = 40;
    EXPECT_FALSE(p.place("text", 0, 0, 3000, 1000, m));
    EXPECT_EQ(calls, 0);
}

TEST(AngleTextPlacer, FirstSizeTooWideTriesTheNext)
{
    AngleTextPlacer p;
    p.angle = 0;
    double x = 0, y = 0;
    p.startPosition(shrinking(40), 3000, 1000, x, y);
    EXPECT_DOUBLE_EQ(x, -50 + 150); // bw 2700, text 2800: not right of the 150 margin
    // At 39 points the text is 2700 wide, which puts x at exactly 150, not past the margin, so 38
    // is the first size that fits.
    const auto at = p.place("text", 0, 0, 3000, 1000, shrinking);
    ASSERT_TRUE(at);
    EXPECT_EQ(at->size, 38); // 2600 wide: x = 200 > 150
    EXPECT_DOUBLE_EQ(at->x, 200);
}

// The offset is added after fitting, so the chosen size is unchanged and the position moves by
// exactly (100, 200).
TEST(AngleTextPlacer, OffsetAppliedAfterTheFitTest)
{
    AngleTextPlacer p;
    p.angle = 0;
    const auto a = p.place("text", 0, 0, 3000, 1000, shrinking);
    const auto b = p.place("text", 100, 200, 3000, 1000, shrinking);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->size, b->size);
    EXPECT_DOUBLE_EQ(b->x - a->x, 100);
    EXPECT_DOUBLE_EQ(b->y - a->y, 200);
}

TEST(AngleTextPlacer, StartPositionPerAngle)
{
    // bw = 900, bh = 2700, margins 50 and 150; text 2000 x 300 twips, font 20 px.
    const AngleTextMetrics m { 2000, 300, 20 };
    struct Case {
        int16_t angle;
        double x, y;
    };
    // 270 and -90 must give the same start.
    const Case cases[] = {
        { 0, (900 - 2000) / 2.0 + 50, (2700 + 300) / 2.0 - 300 + 150 },
        { 90, (900 + 300) / 2.0 - 300 + 50, 2700 - (2700 - 2000) / 2.0 + 150 },
        { 180, 900 - (900 - 2000) / 2.0 + 50, (2700 - 300) / 2.0 + 300 + 150 },
        { 270, (900 - 300) / 2.0 + 300 + 50, (2700 - 2000) / 2.0 + 150 },
        { -90, (900 - 300) / 2.0 + 300 + 50, (2700 - 2000) / 2.0 + 150 },
    };
    for (const Case &c : cases) {
        AngleTextPlacer p;
        p.angle = c.angle;
        double x = 0, y = 0;
        p.startPosition(m, 1000, 3000, x, y);
        EXPECT_NEAR(x, c.x, 1e-9) << c.angle;
        EXPECT_NEAR(y, c.y, 1e-9) << c.angle;
    }
}

TEST(AngleTextPlacer, PrinterResolutionSetsTheFontHeight)
{
    AngleTextPlacer screen;
    // The screen default is 15 twips per pixel: 12 points is 240 twips, giving 16. At 600 dpi, 2.4
    // twips per pixel gives 240 / 2.4 = 100.
    EXPECT_EQ(screen.fontPixelsFor(12), 16);
    AngleTextPlacer printer;
    printer.twipsPerPixelY = 1440.0 / 600;
    EXPECT_EQ(printer.fontPixelsFor(12), 100);
    EXPECT_EQ(screen.fontPixelsFor(9), 12);
    EXPECT_EQ(screen.fontPixelsFor(3), 4);
}

// Changing the fill percentage or maximum size stores the value without reprinting. Setting the
// same text again reprints, and with the new maximum the picture changes.
TEST(ctrlAngleLabel, FillPercentageAndSizesDoNotReprint)
{
    ctrlAngleLabel l;
    l.setFillPercentage(75);
    EXPECT_EQ(l.FillPercentage(), 75);
    l.resize(40, 200);
    l.setText("Title");
    const QImage before = l.picture().toImage();
    l.setFontSizeMax(10);
    EXPECT_EQ(l.picture().toImage(), before);
    l.setText("Title");
    EXPECT_NE(l.picture().toImage(), before);
}

TEST(ctrlAngleLabel, TurnedTextRunsAlongTheLongSide)
{
    ctrlAngleLabel l;
    l.resize(40, 200);
    l.setbackColor(0xFFFFFF);
    l.setTextColor(0);
    l.setTextAngle(270);
    l.setText("Catalogue");
    const QRect ink = inkBounds(l.picture().toImage(), Qt::white);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GT(ink.height(), ink.width() * 2);
    // In a 200-pixel side, 90 % leaves 10 pixels at each end.
    EXPECT_GE(ink.top(), 10); // inside the 90 % box
    EXPECT_LE(ink.bottom(), 190);

    // Back at angle 0 in a label turned wide, the ink runs across.
    l.setTextAngle(0);
    l.resize(200, 40);
    l.setText("Catalogue");
    const QRect flat = inkBounds(l.picture().toImage(), Qt::white);
    EXPECT_GT(flat.width(), flat.height() * 2);
}

TEST(ctrlAngleLabel, PlacesOnAnyPainterAndRoundTrips)
{
    zz::test::SandboxDir sandbox;
    ctrlAngleLabel l;
    l.setTextAngle(270);
    l.setText("Report");
    QImage page(300, 300, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    p.setPen(Qt::black);
    // Area 1500..3000 twips across and down: pixels 100..200.
    EXPECT_GT(l.PlaceTextOnControl(p, 1500, 1500, 1500, 1500), 0);
    p.end();
    const QRect ink = inkBounds(page, Qt::white);
    // The ink must stay inside the 100..200 pixel square given in twips.
    EXPECT_TRUE(QRect(100, 100, 100, 100).contains(ink)) << ink.x() << "," << ink.y();

    l.setFillPercentage(80);
    l.WriteProperties("frmTest.ctrlAngleLabel1");
    ctrlAngleLabel r;
    r.ReadProperties("frmTest.ctrlAngleLabel1");
    EXPECT_EQ(r.Text(), "Report");
    EXPECT_EQ(r.TextAngle(), 270);
    EXPECT_EQ(r.FillPercentage(), 80);
    EXPECT_TRUE(r.picture().isNull()); // reading does not print

    // A key never written gives the defaults: back colour 0x8080FF, fill 90, maximum font 40.
    ctrlAngleLabel d;
    d.ReadProperties("frmTest.absent");
    EXPECT_EQ(d.backColor(), 0x8080FF);
    EXPECT_EQ(d.FillPercentage(), 90);
    EXPECT_EQ(d.FontSizeMax(), 40);
}
