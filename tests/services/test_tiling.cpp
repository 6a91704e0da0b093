// Background tiling: the cache built by doubling copies, pieces handed out,
// pictures tiled, colours under controls, and an empty tile.
#include "services/ImageSupport.h"
#include "services/frmMsgBox2.h"
#include "services/frmPassword.h"

#include "platform/OleTypes.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

namespace {

// A tile whose every pixel is distinct: red = x, green = y.
QImage makeTile(int w, int h)
{
    QImage t(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            t.setPixelColor(x, y, QColor(10 + x, 20 + y, 30));
    return t;
}

bool repeatsTile(const QImage &img, const QImage &tile, QPoint origin = {}, QSize area = {})
{
    if (area.isEmpty())
        area = img.size();
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x)
            if (img.pixel(origin.x() + x, origin.y() + y) != tile.pixel(x % tile.width(), y % tile.height()))
                return false;
    return true;
}

class Tiling : public ::testing::Test
{
protected:
    void SetUp() override { basImageSupport::NewBackTileDC(); }
    void TearDown() override
    {
        frmResources::picBackTile() = QImage();
        basImageSupport::NewBackTileDC();
    }
};

} // namespace

TEST_F(Tiling, CacheRepeatsTheTileOverTheRequestedSize)
{
    const QImage tile = makeTile(3, 2);
    frmResources::picBackTile() = tile;
    basImageSupport::EnlargeBackTile(10, 5);
    const auto &cache = basImageSupport::BackTileDC();
    ASSERT_EQ(cache.Width(), 10);
    ASSERT_EQ(cache.Height(), 5);
    EXPECT_TRUE(repeatsTile(cache.image(), tile));

    // Wider but not taller: grows in width only and is re-tiled whole.
    basImageSupport::EnlargeBackTile(17, 3);
    EXPECT_EQ(cache.Width(), 17);
    EXPECT_EQ(cache.Height(), 5);
    EXPECT_TRUE(repeatsTile(cache.image(), tile));

    // A tile larger than the request is cut at the edge.
    basImageSupport::NewBackTileDC();
    frmResources::picBackTile() = makeTile(40, 30);
    basImageSupport::EnlargeBackTile(7, 4);
    EXPECT_TRUE(repeatsTile(basImageSupport::BackTileDC().image(), frmResources::picBackTile()));
}

// What drawing the tile side by side from the top-left corner gives, in
// Source mode onto a premultiplied image: what the cache and the pieces
// must hold, whatever way they are built.
QImage drawnTiles(const QImage &tile, QSize size)
{
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    for (int y = 0; y < size.height(); y += tile.height())
        for (int x = 0; x < size.width(); x += tile.width())
            p.drawImage(QPoint(x, y), tile);
    return out;
}

// Opaque and see-through tiles of several formats, smaller and larger than
// what is asked; the cache grown step by step, and pieces of the top-left
// asked beyond the cache as a toolbar strip is.
TEST_F(Tiling, CacheAndPiecesHoldTheTilesAsDrawn)
{
    QImage seeThrough(5, 4, QImage::Format_ARGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            seeThrough.setPixelColor(x, y, QColor(200 - 30 * x, 40 * y, 90, 30 + 50 * y + 7 * x));
    QImage rgb(7, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x)
            rgb.setPixelColor(x, y, QColor(20 * x, 60 * y, 255 - 10 * x));
    const QImage tiles[] = { makeTile(3, 2), seeThrough, rgb, makeTile(40, 30) };
    const QSize steps[] = { { 10, 5 }, { 17, 3 }, { 6, 41 }, { 23, 41 } };
    for (const QImage &tile : tiles) {
        basImageSupport::NewBackTileDC();
        frmResources::picBackTile() = tile;
        const auto &cache = basImageSupport::BackTileDC();
        QSize grown;
        for (const QSize step : steps) {
            basImageSupport::EnlargeBackTile(step.width(), step.height());
            grown = grown.expandedTo(step);
            ASSERT_EQ(QSize(cache.Width(), cache.Height()), grown) << tile.width() << " " << step.width();
            EXPECT_EQ(cache.image(), drawnTiles(tile, grown)) << tile.width() << " " << step.width();
        }
        // 15 twips a pixel: inside the cache, and wider than it.
        for (const QSize piece : { QSize(9, 4), QSize(64, 12), QSize(30, 50) })
            EXPECT_EQ(basImageSupport::GetSubPictureFromTopLeft(piece.width() * 15, piece.height() * 15),
                      drawnTiles(tile, piece))
                << tile.width() << " " << piece.width();
    }
    // Without a tile a piece is see-through, even beyond the cache.
    frmResources::picBackTile() = QImage();
    const QImage none = basImageSupport::GetSubPictureFromTopLeft(90 * 15, 5 * 15);
    ASSERT_EQ(none.size(), QSize(90, 5));
    EXPECT_EQ(none.pixel(80, 2), 0u);
}

TEST_F(Tiling, WindowGetsItsBackgroundAndPiecesOfIt)
{
    const QImage tile = makeTile(4, 3);
    frmResources::picBackTile() = tile;
    QWidget w;
    w.resize(30, 20);
    basImageSupport::TileBackground(&w);
    const QImage bg = basImageSupport::PersistentImage(&w);
    ASSERT_EQ(bg.size(), QSize(30, 20));
    EXPECT_TRUE(repeatsTile(bg, tile));

    // A window of exactly the cache's size causes no growth.
    QWidget same;
    same.resize(30, 20);
    basImageSupport::TileBackground(&same);
    EXPECT_EQ(basImageSupport::BackTileDC().Width(), 30);

    // A piece partly outside the window has background only where the window has it.
    const QImage piece = basImageSupport::GetSubPicture(&w, QRect(26, 18, 8, 4));
    ASSERT_EQ(piece.size(), QSize(8, 4));
    EXPECT_EQ(piece.pixel(0, 0), tile.pixel(26 % 4, 18 % 3));
    EXPECT_EQ(qAlpha(piece.pixel(5, 3)), 0);

    // 150 x 75 twips at 15 twips per pixel: 10 x 5 pixels from the top-left.
    const QImage topLeft = basImageSupport::GetSubPictureFromTopLeft(150, 75);
    ASSERT_EQ(topLeft.size(), QSize(10, 5));
    EXPECT_TRUE(repeatsTile(topLeft, tile));
}

TEST_F(Tiling, EmptyTileNeverHangsAndLeavesTheWindowPlain)
{
    frmResources::picBackTile() = QImage();
    basImageSupport::EnlargeBackTile(50, 40);
    EXPECT_EQ(basImageSupport::BackTileDC().Width(), 50);
    QWidget w;
    w.resize(20, 20);
    basImageSupport::TileBackground(&w);
    EXPECT_TRUE(basImageSupport::PersistentImage(&w).isNull());

    const QImage out = basImageSupport::TiledImage(QImage(), QSize(8, 8));
    ASSERT_EQ(out.size(), QSize(8, 8));
    EXPECT_EQ(qAlpha(out.pixel(3, 3)), 0);
}

TEST_F(Tiling, TilePictureInsideMargins)
{
    const QImage pic = makeTile(3, 2);
    // Margins of 1, 2, 1, 1 pixels over a 12 x 9 area.
    const QImage out = basImageSupport::TiledImage(pic, QSize(12, 9), QMargins(1, 2, 1, 1));
    EXPECT_TRUE(repeatsTile(out, pic, QPoint(1, 2), QSize(10, 6)));
    EXPECT_EQ(qAlpha(out.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(out.pixel(11, 8)), 0);

    QWidget w;
    w.resize(12, 9);
    basImageSupport::TilePicture(&w, pic, 15, 30, 15, 15); // the same margins in twips
    EXPECT_EQ(basImageSupport::PersistentImage(&w), out);

    // Onto a printer-like surface: painted at the page origin.
    QImage page(12, 9, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);
    {
        QPainter p(&page);
        basImageSupport::TilePicture(p, page.size(), pic);
    }
    EXPECT_TRUE(repeatsTile(page, pic));
}

TEST_F(Tiling, ControlsTakeTheColourUnderThem)
{
    QImage bg(40, 40, QImage::Format_ARGB32_Premultiplied);
    bg.fill(QColor(1, 2, 3));
    bg.setPixelColor(1, 1, QColor(200, 100, 50));
    bg.setPixelColor(0, 0, QColor(9, 8, 7));
    EXPECT_EQ(basImageSupport::GetPixelColor(bg, 29, 29), zz::rgbOle(200, 100, 50));
    EXPECT_EQ(basImageSupport::GetPixelColor(bg, 15 * 40, 0), basImageSupport::CLR_INVALID);

    QWidget container;
    QCheckBox box(&container);
    box.move(0, 0);
    basImageSupport::SetCheckboxBackcolor(bg, &box);
    EXPECT_EQ(box.palette().color(QPalette::Window), QColor(9, 8, 7));
    box.move(1, 1);
    basImageSupport::SetOptionButtonBackcolor(bg, &box);
    EXPECT_EQ(box.palette().color(QPalette::Window), QColor(200, 100, 50));
}

TEST_F(Tiling, RoundCornersClipsTheCorners)
{
    QWidget w;
    w.resize(100, 60);
    const QRegion r = basImageSupport::RoundCorners(&w, 40);
    EXPECT_FALSE(r.contains(QPoint(0, 0)));
    EXPECT_TRUE(r.contains(QPoint(50, 30)));
    EXPECT_TRUE(r.contains(QPoint(50, 0)));
    EXPECT_EQ(w.mask(), r);
}

// Under a dark desktop palette (white text) the words on a light background
// picture are dark, on a dark picture light, and without a picture the
// palette's own again; the message box, the password prompt and the
// windows tiled with the background all follow it.
TEST_F(Tiling, TextOverTheBackgroundReadsUnderADarkPalette)
{
    const QPalette saved = QApplication::palette();
    QPalette dark = saved;
    dark.setColor(QPalette::Window, QColor(40, 40, 40));
    dark.setColor(QPalette::WindowText, Qt::white);
    QApplication::setPalette(dark);
    QImage light(16, 16, QImage::Format_RGB32);
    light.fill(QColor(235, 225, 200));
    QImage night(16, 16, QImage::Format_RGB32);
    night.fill(QColor(20, 30, 60));

    QWidget options;
    options.resize(200, 100);
    auto *label = new QCheckBox("Show tips", &options);
    frmResources::picBackTile() = light;
    basImageSupport::TileBackground(&options);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::black));
    frmResources::picBackTile() = night;
    basImageSupport::NewBackTileDC();
    basImageSupport::TileBackground(&options);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::white));
    frmResources::picBackTile() = QImage();
    basImageSupport::TileBackground(&options);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::white));

    frmMsgBox2 box;
    box.SetTilePicture(QPixmap::fromImage(light));
    EXPECT_EQ(box.AddLabel("Compact Data Files ??")->palette().color(QPalette::WindowText), QColor(Qt::black));
    frmPassword prompt;
    prompt.SetTilePicture(QPixmap::fromImage(light));
    EXPECT_EQ(prompt.palette().color(QPalette::WindowText), QColor(Qt::black));
    QApplication::setPalette(saved);
}

// A stored drawing reads back as exactly the pixels drawn, half-transparent
// edges included (where a plain PNG round trip would round them); a missing
// one reads as null.
TEST(StoredDrawing, ReadsBackThePixelsDrawn)
{
    QImage drawn(24, 24, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    {
        QPainter p(&drawn);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(200, 40, 90, 150));
        p.drawEllipse(QRectF(2.5, 2.5, 19, 19));
    }
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("drawing.png"));
    ASSERT_TRUE(basImageSupport::SaveStoredDrawing(drawn, path));
    const QImage read = basImageSupport::ReadStoredDrawing(path);
    EXPECT_EQ(read.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(read, drawn);
    EXPECT_TRUE(basImageSupport::ReadStoredDrawing(dir.filePath(QStringLiteral("none.png"))).isNull());
}
