// Toolbar gaps, heights, removal and hit tests (model), and the widget's
// buttons, errors and click routing.
#include "controls/ToolbarModel.h"
#include "controls/uButton.h"
#include "controls/uToolbar.h"
#include "platform/ZError.h"
#include "support/TestSupport.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

using namespace zz;

// Checks the toolbar model's layout in twips and then the uToolbar widget built on it. Each button
// is placed its gap to the right of the last existing button. adjustToolbarHeight sets the height
// and the tops. Removing a button leaves a hole in the numbering, and hit tests map points to
// indexes. On the widget, index 0 is a hidden template that each new button copies, and a click on
// a button comes back as ButtonClick.
TEST(ToolbarModel, GapsFromThePreviousButton)
{
    ToolbarModel m;
    EXPECT_EQ(m.addButton(50), 1);
    EXPECT_EQ(m.rect(1)->left, 50);
    EXPECT_EQ(m.addButton(200), 2);
    // The first left is its own gap, 50; the second adds the default width 480 and its gap 200,
    // giving 730.
    EXPECT_EQ(m.rect(2)->left, 50 + 480 + 200);
}

TEST(ToolbarModel, MainWindowRowAndHeight)
{
    ToolbarModel m;
    const int gaps[] = { 50, 50, 50, 50, 200, 50, 200, 200, 200, 200, 50, 200 };
    for (int g : gaps)
        m.addButton(g);
    m.adjustToolbarHeight();
    EXPECT_EQ(m.height(), 500);
    for (int i = 1; i <= 12; ++i)
        EXPECT_EQ(m.rect(i)->top, 10) << i;
    // Six gaps of 50 and six of 200 lie before the twelfth button, plus the widths of the eleven
    // before it.
    EXPECT_EQ(m.rect(12)->left, 50 * 6 + 200 * 6 + 480 * 11);
}

TEST(ToolbarModel, CentringAndEmptyHeight)
{
    // (500 - 301) / 2 is 99.5 and is truncated to 99; a 480-high button in a 500-high bar sits 10
    // from the top.
    EXPECT_EQ(ToolbarModel::centredTop(500, 301), 99);
    EXPECT_EQ(ToolbarModel::centredTop(500, 480), 10);
    ToolbarModel m;
    m.adjustToolbarHeight();
    EXPECT_EQ(m.height(), 10);
}

TEST(ToolbarModel, ClearAndButtonSize)
{
    ToolbarModel m;
    m.addButton(50);
    m.addButton(50);
    m.buttonSize(360, 360);
    EXPECT_EQ(m.rect(1)->width, 480); // existing buttons keep their size
    const int32_t third = m.addButton(10);
    EXPECT_EQ(m.rect(third)->width, 360);
    // clear() keeps only the template and resets the height to 100, and numbering and the gap
    // chain restart: the next button is 1, with its left equal to its own gap.
    m.clear();
    EXPECT_EQ(m.height(), 100);
    EXPECT_EQ(m.count(), 1);
    EXPECT_EQ(m.addButton(70), 1);
    EXPECT_EQ(m.rect(1)->left, 70);
}

TEST(ToolbarModel, RemovingAMiddleButtonNeverReusesItsIndex)
{
    ToolbarModel m;
    m.addButton(50);
    m.addButton(50);
    m.addButton(50);
    EXPECT_TRUE(m.removeButton(2));
    EXPECT_FALSE(m.exists(2));
    // 50 + 480 + 50 + 480 + 50 = 1110: button 3 keeps the place it got while button 2 existed.
    EXPECT_EQ(m.rect(3)->left, 1110); // untouched
    const int32_t next = m.addButton(50);
    EXPECT_EQ(next, 4);
    EXPECT_EQ(m.rect(4)->left, m.rect(3)->left + 480 + 50);
    EXPECT_FALSE(m.removeButton(2));
    EXPECT_FALSE(m.removeButton(0)); // the template stays
    // Removing the last gives its index to the next button.
    EXPECT_TRUE(m.removeButton(4));
    EXPECT_EQ(m.addButton(50), 4);
}

TEST(ToolbarModel, HitTest)
{
    ToolbarModel m;
    m.addButton(50); // 50..530
    m.addButton(200); // 730..1210
    m.adjustToolbarHeight();
    struct Case {
        int32_t x, y, index;
    };
    // Buttons span left to left + 480 and top 10 to 490, with the right and bottom edges outside.
    // So 529,489 hits button 1; x 530 and the gap at 600 hit nothing (0); y 9 is above the
    // buttons.
    const Case cases[] = { { 49, 20, 0 }, { 50, 10, 1 }, { 529, 489, 1 }, { 530, 20, 0 }, { 600, 20, 0 },
        { 730, 20, 2 }, { 1000, 9, 0 }, { 1209, 200, 2 } };
    for (const Case &c : cases)
        EXPECT_EQ(m.buttonAt(c.x, c.y), c.index) << c.x << "," << c.y;
}

TEST(uToolbarWidget, ButtonsTemplateAndErrors)
{
    zz::test::SandboxDir sandbox; // the missing element is logged there
    uToolbar bar;
    bar.resize(600, 40);
    EXPECT_TRUE(bar.GetButton(0)->isHidden()); // the template
    uButton *b1 = bar.AddButton(50);
    uButton *b2 = bar.AddButton(200);
    EXPECT_EQ(bar.GetButton(1), b1);
    // These pixel values match 15 twips per pixel rounded to the nearest: 480 gives 32, 730 gives
    // 49, 500 gives 33 and 10 gives 1.
    EXPECT_EQ(b1->size(), QSize(32, 32));
    EXPECT_EQ(b2->x(), 49); // 730 twips
    bar.AdjustToolbarHeight();
    EXPECT_EQ(bar.heightTwips(), 500);
    EXPECT_EQ(bar.height(), 33);
    EXPECT_EQ(b1->y(), 1); // 10 twips

    try {
        bar.GetButton(7);
        FAIL() << "no error for a missing element";
    } catch (const ZError &e) {
        EXPECT_EQ(e.number(), 340);
    }
    bar.Clear();
    EXPECT_EQ(bar.count(), 1);
    EXPECT_EQ(bar.heightTwips(), 100);
}

TEST(uToolbarWidget, CopiesTheTemplateAndRoutesClicks)
{
    uToolbar bar;
    // Caption and transparent colour are set on the template before any button exists, so each
    // copy AddButton makes must carry them; unlike the hidden template, each copy is visible.
    bar.GetButton(0)->setCaption(QStringLiteral("Tmpl"));
    bar.GetButton(0)->setTransparentColor(0xFF00FF);
    for (int i = 0; i < 5; ++i)
        bar.AddButton(50);
    uButton *five = bar.GetButton(5);
    EXPECT_EQ(five->Caption(), QStringLiteral("Tmpl"));
    EXPECT_EQ(five->TransparentColor(), 0xFF00FFu);
    EXPECT_TRUE(five->isVisibleTo(&bar));

    uButton *clicked = nullptr;
    int16_t index = 0;
    QObject::connect(&bar, &uToolbar::ButtonClick, [&](uButton *b, int16_t i) {
        clicked = b;
        index = i;
    });
    for (auto type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease }) {
        QMouseEvent e(type, QPointF(5, 5), five->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(five, &e);
    }
    EXPECT_EQ(clicked, five);
    EXPECT_EQ(index, 5);
}

TEST(uToolbarWidget, BackgroundOnlyWithPictureAndSwitch)
{
    uToolbar bar;
    bar.resize(100, 20);
    QPixmap back(100, 20);
    back.fill(Qt::darkCyan);
    bar.setBackgroundEnable(true); // no picture yet: nothing changes
    QImage shot = bar.grab().toImage();
    EXPECT_NE(shot.pixelColor(50, 10), QColor(Qt::darkCyan));
    bar.setBackPicture(back);
    shot = bar.grab().toImage();
    EXPECT_EQ(shot.pixelColor(50, 10), QColor(Qt::darkCyan));
    bar.setBackgroundColor(0x0000FF); // stored only
    EXPECT_EQ(bar.grab().toImage().pixelColor(50, 10), QColor(Qt::darkCyan));
}
