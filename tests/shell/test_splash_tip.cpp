/*
 * Checks the splash screen and the tip of the day. The splash checks cover its red gradient, its
 * logo against the SVG drawn at twice its size, and whether every label fits at the default font
 * and at 12 points. The tip checks load a tip file through TipList with its random source
 * replaced, and check the "Show Tips at Startup" setting that frmTip::showAtStartup reads and the
 * check box writes.
 */
#include "shell/frmSplash.h"
#include "shell/frmTip.h"

#include "platform/Settings.h"
#include "services/ImageSupport.h"
#include "support/GuiTestSupport.h"
#include "support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

TEST(Splash, GradientFallsFrom240To120)
{
    // One value for each row from 0 to 200, so there are 201. Each falls by 120/200 = 0.6, so row
    // 100 gives 240 - 60 = 180.
    const QList<int> reds = splashGradientReds(200);
    ASSERT_EQ(reds.size(), 201);
    EXPECT_EQ(reds.first(), 240);
    EXPECT_EQ(reds[1], 239);  // 239.4
    EXPECT_EQ(reds[100], 180);
    EXPECT_EQ(reds.last(), 120);
}

// The splash shows the logo exactly as drawing the SVG at twice its size
// gives it: the picture kept for it follows the SVG.
TEST(Splash, LogoIsTheSvgDrawnAtTwiceItsSize)
{
    frmSplash splash(QStringLiteral("2.1.4"), QStringLiteral("example.org"));
    QLabel *logo = nullptr;
    for (QLabel *l : splash.findChildren<QLabel *>())
        if (!l->pixmap().isNull())
            logo = l;
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->size(), QSize(128, 128));
    const QPixmap shown = logo->pixmap();
    // At a ratio of 2, the 128×128 label holds a picture of 256×256 device pixels, which is the
    // size drawn below.
    EXPECT_EQ(shown.devicePixelRatio(), 2.0);

    QPixmap drawn(256, 256);
    drawn.fill(Qt::transparent);
    {
        QPainter p(&drawn);
        QSvgRenderer(QStringLiteral(":/images/zozivo.svg")).render(&p);
    }
    // Both sides are put in the same format, so only the pixels are compared.
    const QImage expected = drawn.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (shown.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied) != expected) {
        const QString fresh = QDir::temp().filePath(QStringLiteral("zozivo-splash.png"));
        // Saves the fresh drawing so that the kept picture can be replaced by it.
        basImageSupport::SaveStoredDrawing(expected, fresh);
        FAIL() << "the splash's logo is not the SVG drawn: copy " << fresh.toStdString()
               << " to src/resources/images/zozivo-splash.png";
    }
}

// Every text of the splash shows whole, at the default font and a larger
// one: a line wider than its column wraps instead of being cut.
TEST(Splash, EveryTextShowsWhole)
{
    // 0 keeps the default font.
    for (const int points : {0, 12}) {
        SCOPED_TRACE(points);
        const zz::test::ScopedAppFontSize font(points);
        frmSplash splash(QStringLiteral("2.1.4"), QStringLiteral("https://www.example.org/zozivo"));
        splash.show();
        QApplication::processEvents();
        for (QLabel *l : {splash.lblProductName, splash.lblVersion, splash.lblPlatform, splash.lblCompanyProduct,
                          splash.lblCompany}) {
            SCOPED_TRACE(l->text().toStdString());
            EXPECT_TRUE(splash.rect().contains(l->geometry())) << "inside the splash";
            // Wraps the text the way the label does, so that a wrapping label is measured by its
            // wrapped height.
            const QRect needs = l->fontMetrics().boundingRect(l->contentsRect(),
                                                              int(l->alignment()) | (l->wordWrap() ? Qt::TextWordWrap : 0),
                                                              l->text());
            EXPECT_LE(needs.width(), l->contentsRect().width());
            EXPECT_LE(needs.height(), l->contentsRect().height());
        }
    }
}

TEST(TipOfTheDay, LoadsLinesAndPicks)
{
    zz::test::SandboxDir box;
    TipList none;
    EXPECT_FALSE(none.LoadTips(box.file("missing.tip")));
    EXPECT_FALSE(none.LoadTips(""));

    const QString path = box.file("Zozivo.tip");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The lines end in CRLF, and the last one holds the single byte 0xE9, which must come back as
    // é.
    f.write("first\r\n\r\nthird caf\xE9\r\n");
    f.close();
    TipList tips;
    double next = 0.0;
    // Replaces chance, so the test sets which tip is picked: with three tips, 0.0 gives tip 1 and
    // 0.999 gives tip 3.
    tips.random = [&] { return next; };
    ASSERT_TRUE(tips.LoadTips(path));
    EXPECT_EQ(tips.count(), 3); // the empty line is a tip too
    EXPECT_EQ(tips.CurrentTip(), 1);
    next = 0.999;
    tips.DoNextTip();
    EXPECT_EQ(tips.CurrentTip(), 3);
    EXPECT_EQ(tips.currentText(), QString::fromUtf8("third café"));
}

TEST(TipOfTheDay, StartupSettingAndCheckBox)
{
    zz::test::SandboxDir box;
    EXPECT_TRUE(frmTip::showAtStartup());
    // Writing "0" turns it off, and ShowTipOfTheDay then shows nothing.
    zz::settings().save("Options", "Show Tips at Startup", "0");
    EXPECT_FALSE(frmTip::showAtStartup());
    EXPECT_FALSE(frmTip::ShowTipOfTheDay(false, box.file("none.tip")));

    frmTip w(box.file("none.tip"));
    EXPECT_TRUE(w.chkLoadTipsAtStartup->isChecked());
    // Each tick is saved at once, as "0" or "1".
    w.chkLoadTipsAtStartup->setChecked(false);
    EXPECT_EQ(zz::settings().get("Options", "Show Tips at Startup"), "0");
    w.chkLoadTipsAtStartup->setChecked(true);
    EXPECT_EQ(zz::settings().get("Options", "Show Tips at Startup"), "1");
}
