// Pie angles, whole-circle cases, sizes and the kept image.
#include "controls/GraphModel.h"
#include "controls/ctrlGraph.h"
#include "controls/DrawSupport.h"
#include "platform/gui/OleColors.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace zz;

namespace
{

// Converts the radians that graphGeometry returns into degrees so the cases can be written in
// degrees; for example pi/2 * kDeg = 90.
constexpr double kDeg = 180.0 / std::numbers::pi;

// Fixes a 200 by 200 inner area and a letter height of 10, so the cases differ only in how
// freeSpace and totalSize split the disc.
GraphGeometry pie(double freeSpace, double totalSize)
{
    GraphInput in;
    in.innerWidth = 200;
    in.innerHeight = 200;
    in.letterHeight = 10;
    in.freeSpace = freeSpace;
    in.totalSize = totalSize;
    return graphGeometry(in);
}

} // namespace

// In each case the first wedge spans 360 * free / (free + total) and is centred on 45 degrees, so
// it starts at 45 - span / 2. For {1, 1} the span is 180 and the start is -45, written as 315. The
// second wedge starts where the first ends: 315 + 180 = 495, which folds to 135.
TEST(GraphModel, WedgeAngles)
{
    struct Case {
        double freeSpace, totalSize;
        double firstStart, firstSpan, secondStart, secondSpan; // degrees
    };
    const Case cases[] = {
        { 25, 75, 360, 90, 90, 270 }, // red 0..90, blue 90..360
        { 1, 1, 315, 180, 135, 180 }, // red from -45 to 135
        { 3, 1, 270, 270, 180, 90 },
    };
    for (const Case &c : cases) {
        const GraphGeometry g = pie(c.freeSpace, c.totalSize);
        // fmod only folds a full turn down to zero, so a start of 0 or 2 pi matches the 360 case.
        // A negative start would still not match its positive equivalent, so the start must come
        // back in the 0 to 360 range.
        EXPECT_NEAR(std::fmod(g.first.start * kDeg, 360.0), std::fmod(c.firstStart, 360.0), 1e-3)
            << c.freeSpace;
        EXPECT_NEAR(g.first.span * kDeg, c.firstSpan, 1e-3) << c.freeSpace;
        // The second wedge is compared without fmod, so its start must already lie within one
        // turn.
        EXPECT_NEAR(g.second.start * kDeg, c.secondStart, 1e-3) << c.freeSpace;
        EXPECT_NEAR(g.second.span * kDeg, c.secondSpan, 1e-3) << c.freeSpace;
    }
}

// When one share is zero, negative or vanishingly small, one wedge must take the full 2 pi and the
// other almost nothing. With {0, 0} the first wedge is the whole disc, and a negative freeSpace
// counts as none. With {1e-12, 1e9} the free share is about 1e-21, so the second wedge is whole.
TEST(GraphModel, WholeDiscs)
{
    const double full = 2 * std::numbers::pi;
    struct Case {
        double freeSpace, totalSize;
        bool firstWhole;
    };
    const Case cases[]
        = { { 0, 100, false }, { 100, 0, true }, { 0, 0, true }, { -5, 10, false }, { 1e-12, 1e9, false } };
    for (const Case &c : cases) {
        const GraphGeometry g = pie(c.freeSpace, c.totalSize);
        // firstWhole says which of the two wedges should be the full disc in this case.
        const Wedge whole = c.firstWhole ? g.first : g.second;
        const Wedge sliver = c.firstWhole ? g.second : g.first;
        EXPECT_NEAR(whole.span, full, 1e-4) << c.freeSpace << "/" << c.totalSize;
        EXPECT_LT(sliver.span, 1e-4) << c.freeSpace << "/" << c.totalSize;
    }
}

// The centre is half the inner size, rounded to even: 2535 / 2 = 1267.5 gives 1268 and 2175 / 2 =
// 1087.5 gives 1088.
TEST(GraphModel, CentreRadiusExplodeAndCaptions)
{
    GraphInput in;
    in.innerWidth = 2535;
    in.innerHeight = 2175;
    in.letterHeight = 195;
    in.freeCaptionWidth = 300;
    in.usedCaptionHeight = 195;
    const GraphGeometry g = graphGeometry(in);
    EXPECT_EQ(g.cx, 1268); // 1267.5 to the even neighbour
    EXPECT_EQ(g.cy, 1088);
    EXPECT_EQ(g.radius, 675);
    EXPECT_EQ(g.explode, 68); // 67.5 to the even neighbour
    // The free caption's right edge lines up with the disc's right edge (cx + radius) at the top.
    // The used caption starts at the disc's left edge and sits at the bottom: 2175 - 195 = 1980.
    EXPECT_EQ(g.freeX, 1268 + 675 - 300);
    EXPECT_EQ(g.freeY, 0);
    EXPECT_EQ(g.usedX, 1268 - 675);
    EXPECT_EQ(g.usedY, 2175 - 195);

    // The test only requires the radius not to be positive, whether it comes back as zero or
    // negative.
    in.innerWidth = 20; // too small for the text: no radius
    EXPECT_LE(graphGeometry(in).radius, 0);
}

// Setting freeSpace and totalSize must redraw the kept image straight away, with no event loop
// running.
TEST(ctrlGraphWidget, DrawsWedgesAndCaptionsAtOnce)
{
    ctrlGraph graph;
    graph.resize(220, 200);
    graph.show();
    graph.setFreeSpace(25);
    graph.setTotalSize(75);
    const GraphGeometry &g = graph.geometry();
    const QImage img = graph.image().toImage();
    // Inside the red wedge (45 degrees, upper right) and the blue one (lower left).
    const int d = g.radius / 2;
    // Each probe is half of d (a quarter of the radius) along each axis, pushed out by explode
    // into its own quadrant. Screen y grows downwards, so cy minus an offset is the upper half.
    EXPECT_EQ(img.pixelColor(g.cx + g.explode + d / 2, g.cy - g.explode - d / 2), QColor(255, 0, 0));
    EXPECT_EQ(img.pixelColor(g.cx - g.explode - d, g.cy + g.explode + d / 2), QColor(0, 0, 255));

    // Changing only a caption must change the kept image.
    const QImage before = graph.image().toImage();
    graph.setCaptionFree(QStringLiteral("Recycle Space"));
    EXPECT_NE(graph.image().toImage(), before);

    // Refresh shows the kept drawing and does not take up a new BackPicture.
    QPixmap back(220, 200);
    // The back picture is yellow everywhere, so a non-yellow pixel near the left edge shows it has
    // not been taken into the kept drawing yet.
    back.fill(Qt::yellow);
    graph.setBackPicture(back);
    graph.Refresh();
    EXPECT_NE(graph.grab().toImage().pixelColor(2, 100), QColor(Qt::yellow));
    graph.setTotalSize(70);
    // Changing totalSize redraws, and the redraw takes up the back picture that was set earlier.
    EXPECT_EQ(graph.grab().toImage().pixelColor(2, 100), QColor(Qt::yellow));
}

namespace
{

// The caption's pixel that stands out most from the ground, among those the
// caption itself changes (the wedges left out).
QColor captionInk(ctrlGraph &graph, bool used, const QColor &ground)
{
    // The caption is saved so it can be put back after the blank comparison, leaving the graph as
    // it was found.
    const QString caption = used ? graph.CaptionUsed() : graph.CaptionFree();
    const auto setCaption = [&](const QString &text) {
        if (used)
            graph.setCaptionUsed(text);
        else
            graph.setCaptionFree(text);
    };
    // The caption's pixels are the ones that differ between a grab with the caption and a grab
    // without it; the wedges are the same in both grabs, so they drop out.
    const QImage with = graph.grab().toImage();
    setCaption(QString());
    const QImage without = graph.grab().toImage();
    setCaption(caption);
    // If no pixel differs, ink stays an invalid QColor, and the caller checks for that with
    // isValid.
    QColor ink;
    double best = 0;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y)) {
                const double c = contrastRatio(with.pixelColor(x, y), ground);
                if (c > best) {
                    best = c;
                    ink = with.pixelColor(x, y);
                }
            }
    return ink;
}

} // namespace

// The captions read on their ground whatever the desktop's palette: each
// keeps its wedge's colour where that colour reads, and the blue gives way
// on a dark ground, plain or a picture.
TEST(ctrlGraphWidget, CaptionsReadOnLightAndDarkGrounds)
{
    // Each palette sets the three text roles and the button face, the places a caption colour
    // could be taken from.
    const QColor darkGround(53, 53, 53), lightGround(240, 240, 240);
    QPalette dark;
    for (QPalette::ColorRole role : { QPalette::WindowText, QPalette::ButtonText, QPalette::Text })
        dark.setColor(role, QColor(238, 238, 236));
    dark.setColor(QPalette::Button, darkGround);
    QPalette light;
    for (QPalette::ColorRole role : { QPalette::WindowText, QPalette::ButtonText, QPalette::Text })
        light.setColor(role, Qt::black);
    light.setColor(QPalette::Button, lightGround);
    const struct
    {
        const char *what;
        QPalette palette;
        QColor ground;
        bool picture; // the ground is a back picture, not the back colour
        // redKept and blueKept say whether the caption ink should still look reddish or bluish in
        // this case, rather than being swapped for a colour that reads better.
        bool redKept, blueKept;
    } cases[] = {
        { "dark desktop", dark, darkGround, false, true, false },
        { "light desktop", light, lightGround, false, true, true },
        { "light picture, dark desktop", dark, lightGround, true, true, true },
        { "dark picture, light desktop", light, QColor(20, 20, 40), true, true, false },
    };
    // A channel must be more than twice each of the others: (255, 0, 0) passes, (200, 120, 120)
    // does not.
    const auto reddish = [](const QColor &c) { return c.red() > 2 * c.green() && c.red() > 2 * c.blue(); };
    const auto bluish = [](const QColor &c) { return c.blue() > 2 * c.red() && c.blue() > 2 * c.green(); };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ctrlGraph graph;
        graph.setPalette(c.palette);
        graph.resize(300, 260);
        // The picture is filled with the ground colour, so the pixels behind each caption equal
        // c.ground either way.
        if (c.picture) {
            QPixmap back(300, 260);
            back.fill(c.ground);
            graph.setBackPicture(back);
        } else {
            graph.setBackColor(colorToOle(c.ground));
        }
        graph.setFreeSpace(25);
        graph.setTotalSize(75);
        // false selects the free-space caption, the one in the red wedge's colour; true selects
        // the used one in blue.
        const QColor red = captionInk(graph, false, c.ground);
        const QColor blue = captionInk(graph, true, c.ground);
        ASSERT_TRUE(red.isValid() && blue.isValid());
        // Each caption must reach a contrast ratio of at least 3 against its ground.
        EXPECT_GE(contrastRatio(red, c.ground), 3.0) << "free space caption";
        EXPECT_GE(contrastRatio(blue, c.ground), 3.0) << "used space caption";
        EXPECT_EQ(reddish(red), c.redKept);
        EXPECT_EQ(bluish(blue), c.blueKept);
    }
}
