// Animated GIF player: decoding, frame clock, kept size, persistence.
#include "GifFixture.h"
#include "controls/GifPlayerModel.h"
#include "controls/uAniGif.h"
#include "platform/ZError.h"
#include "support/TestSupport.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

using namespace zz;

namespace
{

// Tests the GIF path in layers. decodeGif turns bytes into frames with delays in milliseconds;
// GifPlayerModel steps a clock through the frame tags and keeps the largest size seen; uAniGif
// loads files, sizes or centres itself, draws over a host background and saves its settings. GIF
// bytes come from the fixture builders and are written into a sandbox folder, because the control
// loads from a path.
QString writeFile(const zz::test::SandboxDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile f(dir.file(name));
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return f.fileName();
}

// Returns 0 when decodeGif does not throw, so a missing error shows as a clear mismatch against
// -100. Every caught error is also checked for its description and source.
int errorNumberOf(const QByteArray &bytes)
{
    try {
        decodeGif(bytes);
    } catch (const zz::ZError &e) {
        EXPECT_EQ(e.description(), "Unknown Gif File Format");
        EXPECT_EQ(e.source(), "Zozivo");
        return e.number();
    }
    return 0;
}

} // namespace

TEST(GifDecode, FramesAndDelays)
{
    // Delays are given in hundredths of a second, so 10 becomes 100 ms and 25 becomes 250 ms. The
    // middle frame's 0 delay is checked only through delayTag, which gives 100.
    const auto frames = decodeGif(zz::test::makeSolidGif(6, 4, { { 1, 10 }, { 2, 0 }, { 3, 25 } }));
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].image.size(), QSize(6, 4));
    EXPECT_EQ(frames[0].image.pixelColor(2, 2), QColor(255, 0, 0));
    EXPECT_EQ(frames[1].image.pixelColor(5, 3), QColor(0, 0xA0, 0));
    EXPECT_EQ(frames[0].delay, 100);
    EXPECT_EQ(frames[2].delay, 250);
    EXPECT_EQ(GifPlayerModel::delayTag(frames[1].delay), "100"); // no delay plays as 100 ms
}

TEST(GifDecode, TransparentIndexIsSeeThrough)
{
    // Index 0 is the see-through index here: pixels 0,0 and 1,1 use it, while 1,0 and 0,1 use
    // index 1.
    std::vector<uint8_t> px = { 0, 1, 1, 0 };
    const auto frames = decodeGif(zz::test::makeAnimatedGif(2, 2, { { px, 5, 0 } }));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].image.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(frames[0].image.pixelColor(1, 0), QColor(255, 0, 0));
}

TEST(GifDecode, NotAGifIsError100)
{
    // Empty input, a non-GIF header and a bare header all give the same -100.
    EXPECT_EQ(errorNumberOf(QByteArray()), -100);
    EXPECT_EQ(errorNumberOf("PNG not a gif"), -100);
    EXPECT_EQ(errorNumberOf("GIF89a\x01"), -100); // header but no frame
}

TEST(GifPlayerModel, ClockShowsEachFrameForItsDelay)
{
    // A fresh model has one element; two more calls make three, and lastFrame is then set by hand
    // to the last index.
    GifPlayerModel m;
    for (int i = 1; i < 3; ++i)
        m.createElement();
    m.setTag(0, "100");
    m.setTag(1, "200");
    m.setTag(2, "300");
    m.lastFrame = 2;
    m.Start();
    // Right after Start the interval is 50 whatever the tags say. Each tick then moves current on
    // and takes the new frame's tag as the interval: frame 1 gives 200, frame 2 gives 300, and
    // wrapping to frame 0 gives 100.
    EXPECT_EQ(m.interval, 50);
    m.tick();
    EXPECT_EQ(m.current, 1);
    EXPECT_FALSE(m.isShown(0));
    EXPECT_TRUE(m.isShown(1));
    EXPECT_EQ(m.interval, 200);
    m.tick();
    EXPECT_EQ(m.interval, 300);
    m.tick(); // wraps to the first frame
    EXPECT_EQ(m.current, 0);
    EXPECT_TRUE(m.isShown(0));
    EXPECT_FALSE(m.isShown(2));
    EXPECT_EQ(m.interval, 100);

    // Start after a pause restarts the count; the paused frame stays until the cycle hides it.
    m.tick();
    m.Pause();
    m.Start();
    EXPECT_EQ(m.current, 0);
    EXPECT_TRUE(m.isShown(1));
    // The restarted clock moves to frame 1, which is already shown, and only now hides frame 0.
    m.tick();
    EXPECT_TRUE(m.isShown(1));
    EXPECT_FALSE(m.isShown(0));

    // A tag that is no number or too long for the timer keeps the interval.
    m.setTag(2, "abc");
    // current is 1 here, so this tick lands on frame 2 with its bad tag and the interval stays at
    // 200 from frame 1. The next tick wraps to frame 0, whose 70000 tag is refused too.
    m.tick();
    EXPECT_EQ(m.interval, 200);
    m.setTag(0, "70000");
    m.tick();
    EXPECT_EQ(m.interval, 200);
}

TEST(GifPlayerModel, SingleFrameStaysShown)
{
    GifPlayerModel m;
    // Only element 0 exists, so every tick returns to it and it is never hidden.
    m.setTag(0, "100");
    m.Start();
    m.tick();
    m.tick();
    EXPECT_TRUE(m.isShown(0));
    EXPECT_EQ(m.current, 0);
}

TEST(GifPlayerModel, KeptSizeOnlyGrows)
{
    GifPlayerModel m;
    // Before any growTo, the kept size is the asked size.
    EXPECT_EQ(m.keptSize(QSize(10, 12)), QSize(10, 12));
    // Each dimension keeps its own maximum: 32 from the first call and 40 from the second. The
    // stored values are 15 units per pixel, so 32 x 15 = 480 and 40 x 15 = 600.
    m.growTo(QSize(32, 20));
    m.growTo(QSize(16, 40));
    EXPECT_EQ(m.ImageWidth, 480);
    EXPECT_EQ(m.ImageHeight, 600);
    EXPECT_EQ(m.keptSize(QSize(10, 12)), QSize(32, 40));
}

TEST(uAniGif, LoadPlayAndCentre)
{
    zz::test::SandboxDir dir;
    uAniGif g;
    // A missing file returns false instead of throwing, and leaves the single starting element.
    EXPECT_FALSE(g.LoadGif(dir.file("missing.gif")));
    EXPECT_EQ(g.model().elementCount(), 1);

    const QString path
        = writeFile(dir, "a.gif", zz::test::makeSolidGif(20, 10, { { 1, 10 }, { 2, 20 }, { 3, 0 } }));
    g.setAutoResize(true);
    // With auto resize on, the 8 x 8 control takes the 20 x 10 frame size on load, and the frame
    // with delay 0 gets the tag 100.
    g.resize(8, 8);
    ASSERT_TRUE(g.LoadGif(path));
    EXPECT_EQ(g.model().elementCount(), 3);
    EXPECT_EQ(g.model().lastFrame, 2);
    EXPECT_EQ(g.size(), QSize(20, 10));
    EXPECT_EQ(g.model().tag(2), "100");
    EXPECT_EQ(g.elementPos(1), QPoint(0, 0));
    g.show(); // resize events reach shown widgets
    g.resize(100, 100); // the kept size wins
    EXPECT_EQ(g.size(), QSize(20, 10));

    g.Start();
    EXPECT_TRUE(g.isPlaying());
    g.tick();
    EXPECT_EQ(g.model().current, 1);
    // After one tick, frame 1, a solid index-2 frame, is what the grab shows.
    EXPECT_EQ(g.grab().toImage().pixelColor(5, 5), QColor(0, 0xA0, 0));
    g.Pause();
    EXPECT_FALSE(g.isPlaying());

    // A bad file after a good one: error -100, only element 0 is left.
    const QString bad = writeFile(dir, "bad.gif", "not a gif");
    // The bad file still throws after a good load, and the good file's frames are dropped down to
    // one element.
    EXPECT_THROW(g.LoadGif(bad), zz::ZError);
    EXPECT_EQ(g.model().elementCount(), 1);
    EXPECT_EQ(g.model().lastFrame, 2); // kept, yet the clock stays on the one element
    g.Start();
    g.tick();
    EXPECT_EQ(g.model().current, 0);
    EXPECT_TRUE(g.model().isShown(0));
}

TEST(uAniGif, FramesCentredInALargerControl)
{
    zz::test::SandboxDir dir;
    uAniGif g;
    g.setAutoResize(false);
    g.resize(41, 30);
    ASSERT_TRUE(g.LoadGif(writeFile(dir, "b.gif", zz::test::makeSolidGif(20, 10, { { 1, 5 }, { 2, 5 } }))));
    EXPECT_EQ(g.size(), QSize(41, 30));
    // The centre offset is (41 - 20) / 2 = 10.5 across and (30 - 10) / 2 = 10 down. Auto resize is
    // off, so the 41 x 30 size stays.
    EXPECT_EQ(g.elementPos(0), QPoint(10, 10)); // 10.5 rounds to even
}

TEST(uAniGif, BackgroundShowsThroughTransparentPixels)
{
    uAniGif g;
    zz::test::SandboxDir dir;
    std::vector<uint8_t> px(16, 0);
    // Index 3 at position 5 is pixel 1,1 of the 4 x 4 frame; every other pixel uses the
    // see-through index 0.
    px[5] = 3;
    ASSERT_TRUE(g.LoadGif(writeFile(dir, "t.gif", zz::test::makeAnimatedGif(4, 4, { { px, 5, 0 } }))));
    QPixmap host(100, 100);
    host.fill(QColor(200, 180, 20));
    // With a solid host, any offset gives the same colour behind pixel 0,0.
    g.SetTransparentBackground(host, 150, 150);
    const QImage shot = g.grab().toImage();
    EXPECT_EQ(shot.pixelColor(0, 0), QColor(200, 180, 20));
    EXPECT_EQ(shot.pixelColor(1, 1), QColor(0, 0, 255));
}

TEST(uAniGif, PropertiesRoundTrip)
{
    zz::test::SandboxDir dir;
    uAniGif a;
    const QString path = writeFile(dir, "c.gif", zz::test::makeSolidGif(8, 6, { { 1, 10 }, { 2, 30 } }));
    // setFilename loads the file, as NumOfImages shows. WriteProperties stores the settings under
    // the key that ReadProperties takes.
    a.setFilename(path);
    EXPECT_EQ(a.NumOfImages(), 2);
    a.WriteProperties("frmTest.uAniGif1");

    uAniGif b;
    // Reading reloads the file from the stored name, which rebuilds the frames, the tags (a delay
    // of 30 gives 300) and the 8 x 6 auto size.
    b.ReadProperties("frmTest.uAniGif1");
    EXPECT_TRUE(b.AutoResize());
    EXPECT_EQ(b.Filename(), path);
    EXPECT_EQ(b.model().elementCount(), 2);
    EXPECT_EQ(b.model().lastFrame, 1);
    EXPECT_EQ(b.model().tag(1), "300");
    EXPECT_EQ(b.elementPicture(1).toImage().pixelColor(1, 1), QColor(0, 0xA0, 0));
    EXPECT_EQ(b.size(), QSize(8, 6));
}
