// A window wearing a skin: where the frame's pieces go, what each point of
// the frame means, and attaching and detaching a real window.

#include "support/TestSupport.h"

#include "skins/SkinFrame.h"
#include "skins/basSkin.h"
#include "skins/cSkin.h"
#include "skins/cSkinDefinition.h"

#include <QtWidgets/QDialog>
#include <QtWidgets/QLayout>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

using namespace zz::skin;

namespace {

const cSkinDefinition &macSkin()
{
    static cSkinDefinition skin = [] {
        cSkinDefinition s;
        s.LoadSkinFromData(basSkin::builtInSkinData(QStringLiteral("____2222____")));
        return s;
    }();
    return skin;
}

FrameState state(int w, int h, bool canSize, int menuWidth = 0)
{
    FrameState s;
    s.width = w;
    s.height = h;
    s.title = QStringLiteral("Options");
    s.canSize = canSize;
    s.menuWidth = menuWidth;
    return s;
}

int32_t hit(const FrameState &s, int x, int y, std::array<bool, 3> *inside = nullptr)
{
    const FrameLayout l = layoutFrame(macSkin(), s, 14);
    return hitTest(macSkin(), s, l, x, y, 22, inside);
}

} // namespace

TEST(SkinFrame, HitTestOfASizableWindow)
{
    const FrameState s = state(400, 300, true, 100);
    struct Row {
        int x, y;
        int32_t code;
        const char *what;
    };
    const Row rows[] = {
        {2, 2, HitTopLeft, "top-left corner"},
        {398, 150, HitRight, "right border"},
        {200, 298, HitBottom, "bottom border"},
        {397, 297, HitBottomRight, "bottom-right corner"},
        {250, 12, HitCaption, "caption"},
        {50, 30, HitMenu, "menu band"},
        {385, 10, HitSysMenu, "close box"},
        {200, 150, HitClient, "client area"},
    };
    for (const Row &r : rows)
        EXPECT_EQ(hit(s, r.x, r.y), r.code) << r.what;
    std::array<bool, 3> inside{};
    hit(s, 385, 10, &inside);
    EXPECT_TRUE(inside[ButtonClose]);
    EXPECT_FALSE(inside[ButtonMinimize]);
}

TEST(SkinFrame, FixedWindowNeverSizesAndShowsOnlyItsButtons)
{
    FrameState s = state(400, 300, false);
    s.shown = {true, false, false};
    for (int x = 0; x < 400; x += 3)
        for (int y : {0, 2, 4, 150, 296, 299}) {
            const int32_t code = hit(s, x, y);
            EXPECT_TRUE(code < HitLeft || code > HitBottomRight) << x << "," << y;
        }
    // Where the minimize button would be there is only caption.
    EXPECT_EQ(hit(s, 345, 10), HitCaption);
    const FrameLayout l = layoutFrame(macSkin(), s, 14);
    EXPECT_TRUE(l.buttons[ButtonMinimize].isEmpty());
    EXPECT_EQ(l.buttons[ButtonClose], QRect(400 - 68 + 46, 3, 17, 18));
}

TEST(SkinFrame, NarrowWindowDrawsNoCaptionText)
{
    const FrameLayout narrow = layoutFrame(macSkin(), state(50, 200, true), 14);
    EXPECT_TRUE(narrow.captionTooNarrow);
    EXPECT_TRUE(narrow.captionText.isEmpty());
    const FrameLayout wide = layoutFrame(macSkin(), state(400, 200, true), 14);
    EXPECT_FALSE(wide.captionText.isEmpty());
    EXPECT_EQ(wide.captionText.left(), 7 + 5 + 6);
    EXPECT_EQ(buttonSlot(ButtonMaximize, StateHover, true), 19);
    EXPECT_EQ(buttonSlot(ButtonMaximize, StateNormal, false), 12);
}

TEST(SkinWindow, AttachMovesTheClientAreaInsideTheFrameAndDetachGivesItBack)
{
    QDialog dialog;
    dialog.resize(200, 100);
    auto *button = new QPushButton(QStringLiteral("OK"), &dialog);
    button->move(10, 10);
    cSkinDefinition skin;
    ASSERT_TRUE(skin.LoadSkinFromData(basSkin::builtInSkinData(QStringLiteral("____2222____"))));

    cSkin frame;
    frame.Attach(&dialog, &skin);
    frame.Attach(&dialog, &skin); // a second attach replaces the first
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(button->pos(), QPoint(13, 53));
    EXPECT_EQ(dialog.size(), QSize(206, 148));
    EXPECT_EQ(dialog.findChildren<QWidget *>(QStringLiteral("skinFrame")).size(), 1);

    frame.Detach();
    EXPECT_FALSE(dialog.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(button->pos(), QPoint(10, 10));
    EXPECT_EQ(dialog.size(), QSize(200, 100));
    EXPECT_TRUE(dialog.findChildren<QWidget *>(QStringLiteral("skinFrame")).isEmpty());
}

TEST(SkinWindow, MenuBarMovesIntoTheCaptionBand)
{
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("&File"));
    window.resize(500, 400);
    window.show();
    cSkinDefinition skin;
    ASSERT_TRUE(skin.LoadSkinFromData(basSkin::builtInSkinData(QStringLiteral("____2222____"))));
    cSkin frame;
    frame.Attach(&window, &skin);
    EXPECT_EQ(window.menuBar()->y(), skin.MenuPosY() - 5);
    EXPECT_EQ(window.menuBar()->x(), 7 + skin.MenuPosX());
    EXPECT_EQ(window.findChildren<QMenuBar *>().size(), 1);
    frame.Detach();
    EXPECT_EQ(window.layout()->menuBar(), window.menuBar());
    EXPECT_EQ(window.size(), QSize(500, 400));
}

TEST(SkinWindow, ClosingAWindowUnderTheSkinLeavesNothingBehind)
{
    cSkinDefinition skin;
    ASSERT_TRUE(skin.LoadSkinFromData(basSkin::builtInSkinData(QStringLiteral("____1111____"))));
    cSkin frame;
    {
        QDialog dialog;
        frame.Attach(&dialog, &skin);
        EXPECT_TRUE(frame.attached());
    }
    EXPECT_FALSE(frame.attached());
    frame.Detach(); // safe after the window went
}
