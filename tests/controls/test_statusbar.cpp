// Status-bar panel widths, caption place and progress movement.
#include "controls/StatusBarModel.h"
#include "controls/uStatusBar.h"
#include "platform/OleTypes.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QProgressBar>

#include <gtest/gtest.h>

using namespace zz;

TEST(StatusBarModel, ShowClampsTheMaximum)
{
    // A maximum of zero or below becomes 1, so the range is never empty; the value starts at 0 and
    // the bar is shown.
    for (int32_t max : { 0, -5 }) {
        StatusBarModel m;
        m.progressShow(max);
        EXPECT_EQ(m.min(), 0);
        EXPECT_EQ(m.max(), 1) << max;
        EXPECT_EQ(m.value(), 0);
        EXPECT_TRUE(m.visible());
    }
}

// Five Next calls on a maximum of 3 stop at 3.
TEST(StatusBarModel, NextStopsAtTheMaximum)
{
    StatusBarModel m;
    m.progressShow(3);
    for (int i = 0; i < 5; ++i)
        m.progressNext();
    EXPECT_EQ(m.value(), 3);
    m.progressHide();
    EXPECT_FALSE(m.visible());
    EXPECT_EQ(m.value(), 3); // range and value stay
}

// The value bounces between 0 and the maximum and repeats each end once before turning back: 1, 2,
// 2, 1, 0, 0, and so on.
TEST(StatusBarModel, LoopRestsAtEachEnd)
{
    StatusBarModel m;
    m.progressShow(2);
    std::vector<float> seen;
    for (int i = 0; i < 9; ++i) {
        m.progressLoop();
        seen.push_back(m.value());
    }
    EXPECT_EQ(seen, (std::vector<float> { 1, 2, 2, 1, 0, 0, 1, 2, 2 }));
}

TEST(StatusBarModel, PanelsAndCaption)
{
    // The progress panel sits at the right edge, at 9000 - 3000 = 6000. The text panel takes the
    // rest less a 24-twip gap.
    const auto l = StatusBarModel::layout(9000, 375, 3000);
    EXPECT_EQ(l.progress, (TwipRect { 6000, 0, 3000, 375 }));
    EXPECT_EQ(l.text, (TwipRect { 0, 0, 9000 - 3000 - 24, 375 }));
    // Too narrow for the text panel: it gets nothing, the progress panel stays.
    const auto narrow = StatusBarModel::layout(2000, 375, 3000);
    EXPECT_EQ(narrow.text.width, 0);
    // The progress panel keeps its width even when that pushes its left edge to 2000 - 3000 =
    // -1000.
    EXPECT_EQ(narrow.progress.left, -1000);
    // captionTop drops the fraction rather than rounding: (375 - 240) / 2 = 67.5 gives 67, and
    // (375 - 244.5) / 2 = 65.25 gives 65.
    EXPECT_EQ(StatusBarModel::captionTop(375, 240), 67);
    EXPECT_EQ(StatusBarModel::captionTop(375, 241), 67); // 134 / 2
    EXPECT_EQ(StatusBarModel::captionTop(375, 244.5), 65);
}

TEST(uStatusBarWidget, LayoutAndProgressBar)
{
    uStatusBar bar;
    bar.resize(600, 22);
    bar.show();
    // At 15 twips per pixel, 600 px is 9000 twips, the default 3000-twip progress panel is 200 px,
    // and the text panel's 5976 twips come out as 398 px.
    EXPECT_EQ(bar.progressPanel()->geometry(), QRect(400, 0, 200, 22));
    EXPECT_EQ(bar.textPanel()->width(), 398); // 5976 twips
    EXPECT_TRUE(bar.progressBar()->isHidden());
    bar.ProgressShow(4);
    bar.ProgressNext();
    EXPECT_FALSE(bar.progressBar()->isHidden());
    EXPECT_EQ(bar.progressBar()->maximum(), 4);
    EXPECT_EQ(bar.progressBar()->value(), 1);
    bar.ProgressHide();
    EXPECT_TRUE(bar.progressBar()->isHidden());

    // 1500 twips is 100 px, so after the resize the panel moves to 600 - 100 = 500.
    bar.setPanelProgressWidth(1500); // panels move at the next resize
    EXPECT_EQ(bar.progressPanel()->x(), 400);
    bar.resize(600, 23);
    EXPECT_EQ(bar.progressPanel()->x(), 500);
}

TEST(uStatusBarWidget, AdvanceStepsAsManyNextsDo)
{
    // ProgressAdvance(n) must match n Next calls, including the stop at the maximum: 1 + 9 would
    // be 10 but clamps to 4.
    for (int32_t steps : { 0, 1, 3, 4, 9 }) {
        uStatusBar one, many;
        one.ProgressShow(4);
        many.ProgressShow(4);
        one.ProgressNext();
        many.ProgressNext();
        for (int32_t i = 0; i < steps; ++i)
            one.ProgressNext();
        many.ProgressAdvance(steps);
        EXPECT_EQ(many.progress().value(), one.progress().value()) << steps;
        EXPECT_EQ(many.progressBar()->value(), one.progressBar()->value()) << steps;
        EXPECT_EQ(many.progressBar()->value(), std::min(1 + steps, 4)) << steps;
    }
}

TEST(uStatusBarWidget, NewCaptionReplacesTheOldOverColourAndPicture)
{
    uStatusBar bar;
    bar.resize(600, 22);
    bar.show();
    bar.setBackgroundEnable(false);
    bar.setBackgroundColor(rgbOle(200, 220, 240));
    // A long caption followed by a short one checks that the old text is wiped: x = 150 lies past
    // the short caption, so it must show the background.
    bar.setCaption1(QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWW"));
    bar.setCaption1(QStringLiteral("i"));
    QImage img = bar.textPanel()->grab().toImage();
    EXPECT_EQ(img.pixelColor(150, 11), QColor(200, 220, 240));

    QPixmap tile(8, 8);
    tile.fill(QColor(10, 120, 60));
    bar.setBackgroundPicture(tile);
    bar.setBackgroundEnable(true);
    bar.setCaption1(QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWW"));
    bar.setCaption1(QStringLiteral("i"));
    img = bar.textPanel()->grab().toImage();
    EXPECT_EQ(img.pixelColor(150, 11), QColor(10, 120, 60));
    // The progress panel takes the same picture as the text panel.
    EXPECT_EQ(bar.progressPanel()->grab().toImage().pixelColor(5, 5), QColor(10, 120, 60));

    bar.setBackgroundEnable(false); // picture set but switched off: the colour again
    EXPECT_EQ(bar.progressPanel()->grab().toImage().pixelColor(5, 5), QColor(200, 220, 240));
}

// Under a dark desktop the status bar's face is dark: its black caption
// gives way to light text there, and stays black over a light picture.
TEST(uStatusBarWidget, CaptionReadsOverADarkFace)
{
    // The application palette is global, so it is saved and restored so that later tests are not
    // affected.
    const QPalette saved = QApplication::palette();
    QPalette dark = saved;
    dark.setColor(QPalette::Button, QColor(49, 54, 59));
    dark.setColor(QPalette::ButtonText, Qt::white);
    QApplication::setPalette(dark);
    // lightest gives the highest lightness anywhere in the image, and darkest below gives the
    // lowest.
    auto lightest = [](const QImage &img) {
        int most = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                most = std::max(most, img.pixelColor(x, y).lightness());
        return most;
    };
    auto darkest = [](const QImage &img) {
        int least = 255;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                least = std::min(least, img.pixelColor(x, y).lightness());
        return least;
    };
    {
        uStatusBar bar; // its face is the desktop's button colour, its caption black
        bar.resize(600, 22);
        bar.show();
        bar.setBackgroundEnable(false);
        bar.setCaption1(QStringLiteral("Catalog is open"));
        // Over the dark face, only light text can push the lightness above 180.
        EXPECT_GT(lightest(bar.textPanel()->grab().toImage()), 180);

        QPixmap tile(8, 8);
        tile.fill(QColor(235, 240, 245));
        bar.setBackgroundPicture(tile);
        bar.setBackgroundEnable(true);
        bar.setCaption1(QStringLiteral("Catalog is open"));
        // Over the light picture, the text stays dark enough to go below 80.
        EXPECT_LT(darkest(bar.textPanel()->grab().toImage()), 80);
    }
    QApplication::setPalette(saved);
}
