// Loading the current skin, the skin list, the dialogs' size allowance, and
// the colour and blit helpers.

#include "support/TestSupport.h"

#include "services/ScreenUnits.h"
#include "shellbase/ProgramSettings.h"
#include "shellbase/ShellGlobals.h"
#include "skins/basSkin.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

namespace {

// Each test starts with no skin loaded and zero border sizes. `skinsFile` joins a name to the
// skins folder, and `writeSkin` creates that folder before writing.
struct SkinState : ::testing::Test {
    zz::test::SandboxDir dir;
    zz::test::ScriptedMsgBox box;
    void SetUp() override
    {
        zz::ProgramSettings.SkinLoaded = false;
        zz::ProgramSettings.SkinBorderWidth = 0;
        zz::ProgramSettings.SkinBorderHeight = 0;
    }
    QString skinsFile(const QString &name) const { return QDir(zz::SkinsFolder()).filePath(name); }
    void writeSkin(const QString &name, const QByteArray &bytes)
    {
        QDir().mkpath(zz::SkinsFolder());
        QFile f(skinsFile(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

} // namespace

TEST_F(SkinState, BuiltInSkinLoadsAndSizesDialogs)
{
    // The twip figures below hold only at 15 twips a pixel, so the test stops if the screen gives
    // another value.
    ASSERT_EQ(zz::screen::twipsPerPixelX(), 15);
    // With no skin loaded the width passes through unchanged.
    EXPECT_EQ(basSkin::AdjustFormWidth(6000), 6000); // no skin loaded yet
    QString name = QStringLiteral("____2222____");
    // With the skins folder removed, loading a built-in skin creates it again and shows no
    // message.
    QDir(zz::SkinsFolder()).removeRecursively();
    ASSERT_TRUE(basSkin::LoadSkin(name));
    EXPECT_TRUE(QFileInfo(zz::SkinsFolder()).isDir());
    EXPECT_TRUE(zz::ProgramSettings.SkinLoaded);
    EXPECT_EQ(basSkin::AdjustFormWidth(6000), 6005);
    EXPECT_EQ(basSkin::AdjustFormHeight(3200), 3460);
    EXPECT_TRUE(box.asked.empty());
}

TEST_F(SkinState, MissingOrUnsafeNamesLeaveTheSkinAsItWas)
{
    QString builtIn = QStringLiteral("____1111____");
    ASSERT_TRUE(basSkin::LoadSkin(builtIn));
    // Names tried: missing, going up a folder, empty, and "..". Each must fail and keep the first
    // built-in skin, whose left-right border of 20 is still in the settings.
    for (const char *n : {"gone.skc", "../Zozivo.skc", "", ".."}) {
        QString name = QString::fromLatin1(n);
        EXPECT_FALSE(basSkin::LoadSkin(name)) << n;
        EXPECT_TRUE(zz::ProgramSettings.SkinLoaded) << n;
        EXPECT_EQ(zz::ProgramSettings.SkinBorderWidth, 20) << n;
        EXPECT_EQ(basSkin::CurrentSkin().skinName(), QStringLiteral("Zozivo Sky Blue")) << n;
    }
    // Each failed name shows one message, four in all. The first, for a file that is not there,
    // says so.
    ASSERT_EQ(box.asked.size(), 4u);
    EXPECT_EQ(box.asked[0].prompt, QStringLiteral("Skin File Not Found!!"));
}

TEST_F(SkinState, SkinListHasBuiltInsThenReadableFiles)
{
    QDir(zz::SkinsFolder()).removeRecursively();
    // With no folder, the list holds only the three built-ins, in order, each under its key as
    // FileName.
    ASSERT_TRUE(basSkin::LoadSkinList());
    ASSERT_EQ(basSkin::SkinList().size(), 3u);
    EXPECT_EQ(basSkin::SkinList()[1].Name, QStringLiteral("Zozivo Mac Gray"));
    EXPECT_EQ(basSkin::SkinList()[1].FileName, QStringLiteral("____2222____"));

    cSkinDefinition mine;
    ASSERT_TRUE(mine.LoadSkinFromData(basSkin::builtInSkinData(QStringLiteral("____3333____"))));
    mine.setSkinName(QStringLiteral("Forest"));
    writeSkin(QStringLiteral("forest.skc"), mine.SaveSkinToData());
    // Ten bytes of 'x' cannot be read as a skin, a folder ending in .skc is no file, and .txt is
    // not a skin name. Only the saved skin is added, after the built-ins.
    writeSkin(QStringLiteral("broken.skc"), QByteArray(10, 'x'));
    QDir().mkpath(skinsFile(QStringLiteral("folder.skc")));
    writeSkin(QStringLiteral("notes.txt"), QByteArray("x"));

    ASSERT_TRUE(basSkin::LoadSkinList());
    ASSERT_EQ(basSkin::SkinList().size(), 4u);
    EXPECT_EQ(basSkin::SkinList()[3].Name, QStringLiteral("Forest"));
    EXPECT_EQ(basSkin::SkinList()[3].FileName, QStringLiteral("forest.skc"));

    // The FileName taken from the list is the name LoadSkin accepts.
    QString chosen = basSkin::SkinList()[3].FileName;
    EXPECT_TRUE(basSkin::LoadSkin(chosen));
    EXPECT_EQ(basSkin::CurrentSkin().skinName(), QStringLiteral("Forest"));
}

TEST(SkinColours, HlsConversionRows)
{
    struct Row {
        int r, g, b;
        float h, s, l;
    };
    // Hue comes out in units where green is 2 and blue is 4, with magenta at -1 rather than 5.
    // Lightness runs 0 to 1, so grey 128 gives 128/255. Each row must also convert back to its
    // exact RGB.
    const Row rows[] = {
        {255, 0, 0, 0.0f, 1.0f, 0.5f},
        {0, 255, 0, 2.0f, 1.0f, 0.5f},
        {0, 0, 255, 4.0f, 1.0f, 0.5f},
        {255, 0, 255, -1.0f, 1.0f, 0.5f},
        {128, 128, 128, 0.0f, 0.0f, 128.0f / 255.0f},
        {255, 255, 255, 0.0f, 0.0f, 1.0f},
    };
    for (const Row &row : rows) {
        float h, s, l;
        basSkin::RGBToHLS(row.r, row.g, row.b, h, s, l);
        EXPECT_FLOAT_EQ(h, row.h) << row.r << "," << row.g << "," << row.b;
        EXPECT_FLOAT_EQ(s, row.s);
        EXPECT_FLOAT_EQ(l, row.l);
        int32_t r, g, b;
        basSkin::HLSToRGB(h, s, l, r, g, b);
        EXPECT_EQ(std::make_tuple(r, g, b), std::make_tuple(row.r, row.g, row.b));
    }
    int32_t r, g, b;
    // Hue 0 at full saturation and half lightness gives pure red.
    basSkin::HLSToRGB(0, 1, 0.5f, r, g, b);
    EXPECT_EQ(std::make_tuple(r, g, b), std::make_tuple(255, 0, 0));
}

TEST(SkinDrawing, MemoryDcOnlyGrows)
{
    cSkinMemDC dc;
    // The width is set with no height yet, so the height reads 0.
    dc.setWidth(10);
    EXPECT_EQ(dc.Width(), 10);
    EXPECT_EQ(dc.Height(), 0);
    dc.setHeight(4);
    dc.image().fill(Qt::white);
    // A smaller width is ignored, and the content drawn so far stays.
    dc.setWidth(5);
    EXPECT_EQ(dc.Width(), 10);
    EXPECT_EQ(dc.image().pixel(0, 0), qRgb(255, 255, 255));
    // Growing makes a new image, so the white fill is gone and the pixel reads black.
    dc.setHeight(8); // growing starts afresh
    EXPECT_EQ(dc.Height(), 8);
    EXPECT_EQ(dc.image().pixel(0, 0), qRgb(0, 0, 0));

    QImage picture(19, 21, QImage::Format_RGB32);
    picture.fill(qRgb(10, 20, 30));
    cSkinMemDC fresh;
    // Takes the picture's size and pixels as they are.
    fresh.CreateFromPicture(picture);
    EXPECT_EQ(fresh.Width(), 19);
    EXPECT_EQ(fresh.Height(), 21);
    EXPECT_EQ(fresh.image(), picture);
}

TEST(SkinDrawing, TransparentBlitKeepsTheBackgroundUnderTheKey)
{
    QImage button(6, 6, QImage::Format_RGB32);
    button.fill(qRgb(255, 0, 255));
    button.setPixel(3, 3, qRgb(0, 0, 200));
    QImage dest(10, 10, QImage::Format_RGB32);
    dest.fill(qRgb(1, 2, 3));
    {
        QPainter painter(&dest);
        // The 6×6 button is drawn at (2, 2), covering 2 to 7. With -1 as the last argument, its
        // magenta pixels are left out: (2, 2) and (7, 7) fall on magenta and keep the background,
        // while (5, 5) gets the button's blue pixel from (3, 3).
        basSkin::TransparentBlt_New2(painter, button, 2, 2, 0, 0, 6, 6, -1);
    }
    EXPECT_EQ(dest.pixel(2, 2), qRgb(1, 2, 3));
    EXPECT_EQ(dest.pixel(5, 5), qRgb(0, 0, 200));
    EXPECT_EQ(dest.pixel(7, 7), qRgb(1, 2, 3));
}
