// Trees painted over the background tile: the transparent copy itself and a
// real tree widget drawn offscreen.

#include "services/ImageSupport.h"
#include "shellbase/ProgramSettings.h"
#include "views/TreeControl.h"
#include "views/basTreeviewPaint.h"

#include <QtGui/QPainter>
#include <QtWidgets/QTreeView>

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kKeyOle = 0x00FFFFFF; // white, as OLE colour

QImage filled(QSize size, QColor colour)
{
    QImage i(size, QImage::Format_RGB32);
    i.fill(colour);
    return i;
}

} // namespace

TEST(TreePaint, TransparentCopyKeepsTheDestinationUnderTheKeyColour)
{
    QImage source = filled(QSize(4, 1), Qt::white);
    source.setPixel(1, 0, qRgb(10, 20, 30));
    source.setPixel(3, 0, qRgb(254, 255, 255)); // near the key is not the key
    QImage dest = filled(QSize(6, 1), Qt::blue);
    basTreeviewPaint::PaintTransparentDC(dest, 1, 0, 4, 1, source, 0, 0, kKeyOle);
    EXPECT_EQ(dest.pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(dest.pixel(1, 0), qRgb(0, 0, 255)); // key colour: destination stays
    EXPECT_EQ(dest.pixel(2, 0), qRgb(10, 20, 30));
    EXPECT_EQ(dest.pixel(4, 0), qRgb(254, 255, 255));
    EXPECT_EQ(dest.pixel(5, 0), qRgb(0, 0, 255)); // outside the rectangle
    // Rectangles reaching past either image are clipped, not a crash.
    basTreeviewPaint::PaintTransparentDC(dest, 4, 0, 10, 3, source, -2, 0, kKeyOle);
}

TEST(TreePaint, TreeShowsTheBackgroundWhereItHasNoItemsAndOnlyWhileOneIsChosen)
{
    zz::views::TreeControl model;
    auto *root = model.add(nullptr, QStringLiteral("R:"), QStringLiteral("Catalogue with a long name"));
    model.add(root, QStringLiteral("R:\\T:1"), QStringLiteral("Category"));
    QTreeView tree;
    tree.setModel(&model);
    tree.setHeaderHidden(true);
    tree.resize(200, 150);
    QPalette p = tree.palette();
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, Qt::black);
    tree.setPalette(p);
    tree.expandAll();
    tree.show();

    QImage tileSource(8, 8, QImage::Format_RGB32);
    tileSource.fill(qRgb(200, 30, 40));
    tileSource.setPixel(6, 4, qRgb(20, 130, 40));
    frmResources::picBackTile() = tileSource;
    basImageSupport::NewBackTileDC();
    basImageSupport::EnlargeBackTile(400, 400);
    const QImage &tile = basImageSupport::BackTileDC().image();
    ASSERT_FALSE(tile.isNull());

    cTreeView painter;
    painter.Attach(&tree);
    zz::ProgramSettings.CurrentBackground = 1;
    const QImage withBack = tree.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QSize vp = tree.viewport()->size();
    ASSERT_GT(vp.height(), 60);
    // Below the last row, on the tile's one green pixel (6, 4) of its 8 x 8.
    const QPoint empty((vp.width() - 20) / 8 * 8 + 6, (vp.height() - 12) / 8 * 8 + 4);
    EXPECT_EQ(withBack.pixel(empty), tile.pixel(empty) | 0xFF000000u);
    EXPECT_EQ(withBack.pixel(empty), qRgb(20, 130, 40)); // the tile's pattern, aligned to the viewport

    // A dark palette's light text would vanish on this light picture.
    QPalette dark = tree.palette();
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    tree.setPalette(dark);
    QImage light(8, 8, QImage::Format_RGB32);
    light.fill(qRgb(235, 235, 220));
    frmResources::picBackTile() = light;
    basImageSupport::NewBackTileDC();
    tree.viewport()->grab();
    EXPECT_LT(qGray(tree.palette().color(QPalette::Text).rgb()), 128);

    zz::ProgramSettings.CurrentBackground = 0;
    const QImage plain = tree.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(plain.pixel(empty), qRgb(255, 255, 255));

    // Detached, or never attached: the tree paints as any other.
    painter.Detach();
    cTreeView never;
    never.Detach();
    EXPECT_EQ(never.Tree(), nullptr);
    zz::ProgramSettings.CurrentBackground = 1;
    const QImage detached = tree.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(detached.pixel(empty), qRgb(255, 255, 255));
}
