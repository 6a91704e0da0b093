// Drawing primitives on an image, rectangle arithmetic and access keys.
#include "services/ImageDraw.h"
#include "services/TitleBarIcons.h"

#include "platform/OleTypes.h"
#include "platform/gui/OleColors.h"

#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleFactory>
#include <QtWidgets/QStyleOption>

#include <algorithm>
#include <memory>
#include <utility>

#include <gtest/gtest.h>

namespace {
// White RGB32 image, so any red pixel found later can only come from the drawing call under test.
QImage blank(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}
// Exact match on pure red: every shape in these tests is drawn in rgbOle(255, 0, 0), so a blended
// or antialiased pixel would not count.
bool isRed(const QImage &img, int x, int y) { return img.pixelColor(x, y) == QColor(255, 0, 0); }
} // namespace

// TranslateColorToRGB adds the delta to each channel, clamps it to 0..255 and reports the channels
// through r, g and b: 230+40 clips to 255, 20+40 gives 60, 100+40 gives 140; with -40, 20-40 clips
// to 0.
TEST(Drawing, ColourWithDeltaIsClamped)
{
    int32_t r, g, b;
    EXPECT_EQ(basImageSupport::TranslateColorToRGB(zz::rgbOle(230, 20, 100), r, g, b, 40), zz::rgbOle(255, 60, 140));
    EXPECT_EQ(r, 255);
    EXPECT_EQ(basImageSupport::TranslateColorToRGB(zz::rgbOle(230, 20, 100), r, g, b, -40), zz::rgbOle(190, 0, 60));
    EXPECT_EQ(g, 0);
    // A system colour comes back as its current RGB value.
    const uint32_t face = basImageSupport::TranslateColorToRGB(0x8000000Fu, r, g, b, 0);
    // A system colour such as 0x8000000F is resolved through oleToColor, so the expected value is
    // built the same way rather than hard-coded, and it follows whatever the current palette
    // holds.
    EXPECT_EQ(face, zz::colorToOle(zz::oleToColor(0x8000000Fu)));
    // The top byte is cleared, so the result is a plain RGB value and no longer a system-colour
    // reference.
    EXPECT_EQ(face & 0xFF000000u, 0u);
}

// Checks which pixels the outline, line and dot helpers touch on small white images.
TEST(Drawing, SquareFramesAndLines)
{
    QImage img = blank(8, 6);
    {
        // The painter lives in its own scope so painting ends before the image's pixels are read.
        QPainter p(&img);
        uint32_t c = zz::rgbOle(255, 0, 0);
        // With false only the outline is drawn. The rect is left 0, top 0, right 4, bottom 3, and
        // right and bottom are exclusive, so the frame covers columns 0..3 and rows 0..2.
        basImageSupport::DrawASquare(p, {0, 0, 4, 3}, c, false);
    }
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            // A pixel is expected red only on the frame's edge columns 0 and 3 or edge rows 0 and
            // 2, and never outside the 4x3 area.
            const bool border = x < 4 && y < 3 && (x == 0 || x == 3 || y == 0 || y == 2);
            EXPECT_EQ(isRed(img, x, y), border) << x << "," << y;
        }

    img = blank(8, 3);
    {
        QPainter p(&img);
        // The line from x 0 to x 5 colours only x 0..4, because its end point is left out.
        basImageSupport::DrawALine(p, 0, 0, 5, 0, zz::rgbOle(255, 0, 0));
        // The dot at (7,2) stands clear of the line, so it is checked on its own.
        basImageSupport::DrawADot(p, 7, 2, zz::rgbOle(255, 0, 0));
    }
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(isRed(img, x, 0), x <= 4) << x;
    EXPECT_TRUE(isRed(img, 7, 2));
}

TEST(Drawing, RectangleArithmetic)
{
    zz::WinRect r{10, 10, 20, 20};
    // ResizeRect moves left and right out by dx and top and bottom out by dy: {10,10,20,20} with
    // (2,1) becomes {8,9,22,21}.
    EXPECT_EQ(basImageSupport::ResizeRect(r, 2, 1), (zz::WinRect{8, 9, 22, 21}));
    r = {10, 10, 20, 20};
    // ResizeRect changes r in place as well as returning it. With -6 the left edge goes to 16 and
    // the right to 14, and the inverted rect is not corrected; the next call starts from this
    // value.
    EXPECT_EQ(basImageSupport::ResizeRect(r, -6, 0), (zz::WinRect{16, 10, 14, 20})); // inverted, kept
    // PositionRect shifts every side by (dx, dy): {16,10,14,20} moved by (1,-1) becomes
    // {17,9,15,19}.
    basImageSupport::PositionRect(r, 1, -1);
    EXPECT_EQ(r, (zz::WinRect{17, 9, 15, 19}));
    zz::WinRect copy;
    // The destination is the first argument.
    basImageSupport::CopyTheRect(copy, r);
    EXPECT_EQ(copy, r);
    // ClearRect leaves the rect equal to a value-initialised WinRect.
    basImageSupport::ClearRect(copy);
    EXPECT_EQ(copy, zz::WinRect{});
}

TEST(Drawing, AccessKeys)
{
    // The key comes back in lower case and a doubled '&' is a literal ampersand: "&&&Open" skips
    // the pair and gives "o", "A&&B" gives nothing, and a trailing '&' with no letter after it
    // gives an empty key.
    const std::pair<const char *, const char *> cases[] = {
        {"&File", "f"}, {"Save &As", "a"}, {"&&&Open", "o"}, {"Fish && &Chips", "c"}, {"A&&B", ""},
        {"Tab&", ""},   {"A && B && &C", ""}, {"No marker", ""}, {"", ""},
    };
    for (const auto &[caption, key] : cases)
        EXPECT_EQ(basImageSupport::SetAccessKey(QString::fromUtf8(caption)), QString::fromUtf8(key)) << caption;
}

TEST(Drawing, TextMeasuredWithinTheWidth)
{
    QImage img = blank(200, 200);
    QPainter p(&img);
    // The rect starts with zero height (top 5, bottom 5), so only its width of 55 limits the text.
    zz::WinRect r{5, 5, 60, 5};
    // GetTextRect writes the measured size back into r.
    basImageSupport::GetTextRect(p, QStringLiteral("several words that need more than one line"), -1, r);
    EXPECT_LE(r.right, 60);
    // A height above one font line shows the text wrapped within the width rather than running
    // past it.
    EXPECT_GT(r.bottom - r.top, p.fontMetrics().height());
}

// The controls of a maximised child window draw the style's title-bar icons
// without an option or a widget: under a dark palette they take its light
// button text, under a light one they stay as the style draws them.
TEST(TitleBarIcons, GlyphsFollowADarkPalette)
{
    // The application palette and style name are saved here and restored at the end, so later
    // tests see the desktop as it was.
    const QPalette saved = QApplication::palette();
    QStyle *savedStyle = QApplication::style();
    const QString savedName = savedStyle->name();
    zz::services::installReadableTitleBarIcons();
    // Returns the highest grey level among pixels with alpha above 200, together with how many
    // such pixels there are. A count of zero would mean the icon drew nothing opaque.
    auto darkest = [](const QIcon &icon) {
        const QImage image = icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
        int lightest = 0, count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 200) {
                    lightest = std::max(lightest, qGray(image.pixel(x, y)));
                    ++count;
                }
        return std::pair(lightest, count);
    };
    // The style's own palette with light button text on a dark button gives a dark scheme for the
    // icons to follow.
    QPalette dark = QApplication::style()->standardPalette();
    dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    dark.setColor(QPalette::Button, QColor(50, 50, 50));
    QApplication::setPalette(dark);
    // Each icon is asked for without an option. It must draw something opaque, and its lightest
    // opaque pixel must reach grey 200, the light ButtonText.
    for (auto sp : {QStyle::SP_TitleBarMinButton, QStyle::SP_TitleBarNormalButton, QStyle::SP_TitleBarCloseButton}) {
        const auto [lightest, count] = darkest(QApplication::style()->standardIcon(sp));
        EXPECT_GT(count, 0) << sp;
        EXPECT_GE(lightest, 200) << sp;
    }
    // The red tint is checked only on fully opaque pixels; edge pixels with partial alpha carry
    // blended values.
    const QIcon tinted = zz::services::tintedIcon(QApplication::style()->standardIcon(QStyle::SP_TitleBarCloseButton),
                                                  QColor(Qt::red));
    const QImage red = tinted.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < red.height(); ++y)
        for (int x = 0; x < red.width(); ++x)
            if (qAlpha(red.pixel(x, y)) == 255) {
                EXPECT_EQ(red.pixel(x, y), qRgb(255, 0, 0));
            }
    QApplication::setPalette(saved);
    QApplication::setStyle(savedName);
}

// The icons served from Qt's resource without Fusion's guess of each file's
// format are Fusion's own: the same sizes, pixel for pixel, for either
// direction of text and when asked without an option.
TEST(TitleBarIcons, IconsReadFromQtsResourceAreFusions)
{
    // The application is switched to Fusion before installing the icons. A separate Fusion
    // instance from the factory, owned by the unique_ptr, serves as the reference.
    QStyle *savedStyle = QApplication::style();
    const QString savedName = savedStyle->name();
    QApplication::setStyle(QStringLiteral("fusion"));
    zz::services::installReadableTitleBarIcons();
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("fusion")));
    // If no Fusion style exists the test stops here rather than comparing against null.
    ASSERT_TRUE(fusion);
    // One image per available size, so comparing the two lists checks the sizes and every pixel at
    // once.
    auto pictures = [](const QIcon &icon) {
        QList<QImage> out;
        for (const QSize &size : icon.availableSizes())
            out << icon.pixmap(size).toImage();
        return out;
    };
    QStyleOption leftToRight, rightToLeft;
    rightToLeft.direction = Qt::RightToLeft;
    // nullptr covers asking for the icon with no option at all.
    const QStyleOption *options[] = { &leftToRight, &rightToLeft, nullptr };
    for (auto sp : { QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_TitleBarMaxButton,
                     QStyle::SP_TitleBarMenuButton }) {
        for (const QStyleOption *option : options) {
            const QIcon ours = QApplication::style()->standardIcon(sp, option);
            const QIcon theirs = fusion->standardIcon(sp, option);
            // Index used in failure messages: 0 for left-to-right, 1 for right-to-left, 2 for no
            // option.
            const int which = int(option == &rightToLeft) + 2 * int(!option);
            EXPECT_FALSE(ours.isNull()) << sp << " " << which;
            EXPECT_EQ(ours.availableSizes(), theirs.availableSizes()) << sp << " " << which;
            EXPECT_TRUE(pictures(ours) == pictures(theirs)) << sp << " " << which;
        }
    }
    // The arrow points the other way for right-to-left text.
    auto arrow = [](const QStyleOption *option) {
        return QApplication::style()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, option)
            .pixmap(16, 10)
            .toImage();
    };
    // Different images prove that the direction in the option reaches the drawing.
    EXPECT_NE(arrow(&leftToRight), arrow(&rightToLeft));
    QApplication::setStyle(savedName);
}
