// The button's state rules (model) and a few checks of the widget itself.
#include "controls/ButtonModel.h"
#include "controls/uButton.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <functional>

using namespace zz;

TEST(ButtonModel, AccessKeyFromCaption)
{
    struct Case {
        const char *caption;
        std::optional<QString> key;
    };
    const Case cases[] = {
        { "&Open", QStringLiteral("O") }, { "Save && E&xit", QStringLiteral("x") }, // doubled one skipped
        { "&&Tom && &Jerry", QStringLiteral("J") },
        { "End&", QString() }, // its only ampersand last: empty key
        { "Plain", std::nullopt }, // keeps the previous key
        { "A && B", std::nullopt }, // no single ampersand
    };
    // The key is the character after the first single ampersand, doubled ones skipped; no single
    // ampersand gives nullopt.
    for (const Case &c : cases)
        EXPECT_EQ(ButtonModel::accessKeyOf(QString::fromLatin1(c.caption)), c.key) << c.caption;
}

// The first move inside starts the leave timer and raises enter and move without a redraw. The
// second, with the timer on, redraws as Over.
TEST(ButtonModel, FirstMoveStartsTimerSecondDrawsOver)
{
    ButtonModel m;
    auto r1 = m.mouseMove(0, 5, 5, 32, 32);
    EXPECT_TRUE(r1.startLeaveTimer);
    EXPECT_FALSE(r1.redraw);
    EXPECT_TRUE(r1.raiseMouseEnter);
    EXPECT_TRUE(r1.raiseMouseMove);
    auto r2 = m.mouseMove(0, 6, 6, 32, 32);
    EXPECT_EQ(r2.redraw, std::optional<int32_t>(StateOver));
    EXPECT_FALSE(r2.raiseMouseEnter); // once per entry
    EXPECT_TRUE(r2.raiseMouseMove);
}

// A new model's lastCrossing is empty, so the first poll raises exit. After that, exits and enters
// alternate, each raised once per crossing.
TEST(ButtonModel, EnterAndExitOncePerCrossing)
{
    ButtonModel m;
    EXPECT_TRUE(m.leavePoll(false).raiseMouseExit); // last crossing starts empty
    EXPECT_FALSE(m.leavePoll(false).raiseMouseExit);
    EXPECT_TRUE(m.mouseMove(0, 1, 1, 10, 10).raiseMouseEnter);
    EXPECT_FALSE(m.mouseMove(0, 1, 1, 10, 10).raiseMouseEnter);
    EXPECT_TRUE(m.leavePoll(false).raiseMouseExit);
    EXPECT_EQ(m.lastCrossing, QStringLiteral("MouseExit"));
}

TEST(ButtonModel, BoundsAreInclusive)
{
    ButtonModel m;
    m.leaveTimerOn = true;
    // (32,32) on a 32×32 button counts as inside.
    EXPECT_TRUE(m.mouseMove(0, 32, 32, 32, 32).raiseMouseMove);
    // Captured pointer outside: no events, but the look still follows.
    m.currentState = StateUp;
    // With the left button held and the pointer outside at x 40, no events are raised, yet the Up
    // look redraws as Down.
    auto r = m.mouseMove(kLeftButton, 40, 5, 32, 32);
    EXPECT_FALSE(r.raiseMouseMove);
    EXPECT_FALSE(r.raiseMouseEnter);
    EXPECT_EQ(r.redraw, std::optional<int32_t>(StateDown));
}

// leavePoll(true) means the pointer is still over the button: nothing changes. With false, the
// timer stops, the button redraws Up and leaveTimerOn clears.
TEST(ButtonModel, LeavePollOverSelfDoesNothing)
{
    ButtonModel m;
    m.leaveTimerOn = true;
    m.currentState = StateOver;
    auto r = m.leavePoll(true);
    EXPECT_FALSE(r.stopLeaveTimer);
    EXPECT_FALSE(r.redraw);
    r = m.leavePoll(false);
    EXPECT_TRUE(r.stopLeaveTimer);
    EXPECT_EQ(r.redraw, std::optional<int32_t>(StateUp));
    EXPECT_FALSE(m.leaveTimerOn);
}

// Outside user mode, no timer starts and no focus is drawn even with focus set; the Over redraw
// still happens.
TEST(ButtonModel, DesignModeNeverStartsTimerNorDrawsFocus)
{
    ButtonModel m;
    m.userMode = false;
    m.focus = true;
    auto r = m.mouseMove(0, 1, 1, 10, 10);
    EXPECT_FALSE(r.startLeaveTimer);
    EXPECT_EQ(r.redraw, std::optional<int32_t>(StateOver));
    EXPECT_FALSE(m.drawnFocus());
}

// A toggle's value goes to 0 on the first left press and to 1 on the second. A push button's value
// reads 1 after a right press, with no redraw on press or release.
TEST(ButtonModel, ToggleAndPushValues)
{
    ButtonModel toggle;
    toggle.style = 1;
    toggle.mouseDown(kLeftButton);
    EXPECT_EQ(toggle.value, 0);
    toggle.currentState = toggle.mapToggle(StateUp); // the redraw records the mapped state
    EXPECT_EQ(toggle.currentState, StateDown); // latched down
    toggle.mouseDown(kLeftButton);
    EXPECT_EQ(toggle.value, 1);
    EXPECT_EQ(toggle.mapToggle(StateDown), StateUp);

    ButtonModel push;
    push.currentState = StateOver;
    EXPECT_EQ(push.mouseDown(kLeftButton).redraw, std::optional<int32_t>(StateDown));
    EXPECT_EQ(push.value, 0);
    EXPECT_EQ(push.mapToggle(StateUp), StateUp); // push look ignores Value

    ButtonModel right;
    auto r = right.mouseDown(kRightButton);
    EXPECT_FALSE(r.redraw);
    EXPECT_EQ(right.value, 1);
    EXPECT_FALSE(right.mouseUp(kRightButton).redraw);
}

// With value 0, every state maps to Down. With value 1, Over stays Over and every other state maps
// to Up.
TEST(ButtonModel, ToggleMapping)
{
    ButtonModel m;
    m.style = 1;
    m.value = 0;
    for (int32_t s : { 0, 1, 2, 3, 4 })
        EXPECT_EQ(m.mapToggle(s), StateDown) << s;
    m.value = 1;
    const int32_t expected[] = { StateUp, StateUp, StateOver, StateUp, StateUp };
    for (int32_t s : { 0, 1, 2, 3, 4 })
        EXPECT_EQ(m.mapToggle(s), expected[s]) << s;
}

// Appearance 1 with focus adds a mono frame before the edge, plus a focus rectangle. Up in
// appearance 0 or 2 draws no edge. standardLook records the state in currentState.
TEST(ButtonModel, StandardEdges)
{
    struct Case {
        int32_t appearance;
        int32_t state;
        bool focus;
        std::vector<Edge> edges;
        bool focusRect;
    };
    const Case cases[] = {
        { 1, StateUp, true, { Edge::MonoFrame, Edge::Raised }, true },
        { 1, StateUp, false, { Edge::Raised }, false },
        { 0, StateUp, true, {}, false }, // flat up: no edge, no focus mark
        { 2, StateUp, true, {}, false },
        { 0, StateOver, false, { Edge::Raised }, false },
        { 0, StateDown, false, { Edge::Sunken }, false },
        { 1, StateDown, true, { Edge::MonoFrame, Edge::FlatSunkenOuter }, true },
        { 1, StateDisabled, false, {}, false },
    };
    for (const Case &c : cases) {
        ButtonModel m;
        m.appearance = c.appearance;
        const StandardLook look = m.standardLook(c.state, c.focus);
        EXPECT_EQ(look.edges, c.edges) << c.appearance << "/" << c.state;
        EXPECT_EQ(look.focusRect, c.focusRect) << c.appearance << "/" << c.state;
        EXPECT_EQ(m.currentState, c.state);
    }
}

// Up with focus is drawn as Focus but recorded as Up; a disabled model gives Disabled and records
// it.
TEST(ButtonModel, SkinState)
{
    ButtonModel m;
    EXPECT_EQ(m.skinState(StateUp, true), StateFocus);
    EXPECT_EQ(m.currentState, StateUp);
    EXPECT_EQ(m.skinState(StateOver, true), StateOver);
    m.enabled = false;
    EXPECT_EQ(m.skinState(StateOver, false), StateDisabled);
    EXPECT_EQ(m.currentState, StateDisabled);
}

TEST(ButtonModel, PicturePlacement)
{
    ButtonModel m;
    // A picture taller than the face: y 6 in the standard look, 0 skinned.
    EXPECT_EQ(m.picturePosition(StateUp, 24, 40, 0, 0), (ButtonModel::Point { 6, 6 }));
    // Pressed shifts the picture by one pixel each way.
    EXPECT_EQ(m.picturePosition(StateDown, 24, 40, 0, 0), (ButtonModel::Point { 7, 7 }));
    m.appearance = 2;
    EXPECT_EQ(m.picturePosition(StateUp, 24, 40, 0, 0), (ButtonModel::Point { 0, 0 }));
    EXPECT_EQ(m.picturePosition(StateUp, 40, 20, 2, 3), (ButtonModel::Point { 2, 13 }));
    // Halves: 24.5 -> 24 -> 12 (half to even), 15.5 -> 16 -> 8.
    EXPECT_EQ(m.picturePosition(StateUp, 24.5, 15.5, 0, 0).y, 4);
}

TEST(ButtonModel, CaptionPlacementAndColour)
{
    ButtonModel m;
    ButtonModel::CaptionInput in;
    in.surfaceWidth = 80;
    in.surfaceHeight = 24;
    in.captionWidth = 30;
    in.captionHeight = 14;
    // Centred: (80 − 30) / 2 = 25 and (24 − 14) / 2 = 5; pressed adds one pixel.
    EXPECT_EQ(m.captionPosition(StateUp, in), (ButtonModel::Point { 25, 5 }));
    EXPECT_EQ(m.captionPosition(StateDown, in), (ButtonModel::Point { 26, 6 }));
    // With a picture: centred between the picture's right edge and the face's.
    in.picturePresent = true;
    in.holderHasImage = true;
    in.holderLeft = 6;
    in.holderWidth = 16;
    // The picture's right edge is 6 + 16 = 22, giving 51 − 15 = 36. Pressed uses 21 and adds 1: 50
    // − 15 + 1 = 36.
    EXPECT_EQ(m.captionPosition(StateUp, in).x, (80 + 22) / 2 - 15);
    EXPECT_EQ(m.captionPosition(StateDown, in).x, (80 + 21) / 2 - 15 + 1);

    // Over is always highlighted; Down only when the last crossing was an enter.
    EXPECT_TRUE(m.captionHighlighted(StateOver));
    m.lastCrossing = QStringLiteral("MouseEnter");
    EXPECT_TRUE(m.captionHighlighted(StateDown));
    m.lastCrossing = QStringLiteral("MouseExit");
    EXPECT_FALSE(m.captionHighlighted(StateDown)); // pressed with the pointer outside
    EXPECT_FALSE(m.captionHighlighted(StateUp));
}

// The highlight follows the second argument in Over and Down. A disabled model draws it even in
// Up, but never for the Disabled state.
TEST(ButtonModel, HighlightSilhouetteStates)
{
    ButtonModel m;
    EXPECT_TRUE(m.drawsHighlight(StateOver, true));
    EXPECT_TRUE(m.drawsHighlight(StateDown, true));
    EXPECT_FALSE(m.drawsHighlight(StateUp, true));
    EXPECT_FALSE(m.drawsHighlight(StateOver, false));
    m.enabled = false;
    EXPECT_TRUE(m.drawsHighlight(StateUp, true));
    EXPECT_FALSE(m.drawsHighlight(StateDisabled, true));
}

// --- widget ---------------------------------------------------------------

namespace
{

// Key colour with a 2-pixel key border around a solid centre; the default key is magenta.
QPixmap solid(QSize size, QColor colour, QColor key = QColor(255, 0, 255))
{
    QPixmap pm(size);
    pm.fill(key);
    QPainter p(&pm);
    p.fillRect(QRect(QPoint(2, 2), size - QSize(4, 4)), colour);
    return pm;
}

void send(QWidget *w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    // The event carries local and global positions and is delivered synchronously.
    QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace

TEST(uButtonWidget, ClickEventsAndTwips)
{
    uButton b;
    b.resize(80, 24);
    int clicks = 0;
    float downX = -1, downY = -1;
    QObject::connect(&b, &uButton::Click, [&] { ++clicks; });
    QObject::connect(&b, &uButton::MouseDown, [&](int16_t, int16_t, float x, float y) {
        downX = x;
        downY = y;
    });
    send(&b, QEvent::MouseButtonPress, { 10, 4 }, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(b.currentState(), StateDown);
    // Pixel (10,4) arrives as twips at 15 per pixel: 150 and 60.
    EXPECT_FLOAT_EQ(downX, 150);
    EXPECT_FLOAT_EQ(downY, 60);
    send(&b, QEvent::MouseButtonRelease, { 10, 4 }, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(b.currentState(), StateUp);
}

TEST(uButtonWidget, HoverThenLeave)
{
    uButton b;
    bool over = true;
    // The query answers "is the pointer over the button" whenever pollLeave runs.
    b.setPointerQuery([&] { return over; });
    int exits = 0;
    QObject::connect(&b, &uButton::MouseExit, [&] { ++exits; });
    send(&b, QEvent::MouseMove, { 5, 5 }, Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(b.leaveTimerOn());
    EXPECT_EQ(b.currentState(), StateUp);
    send(&b, QEvent::MouseMove, { 6, 5 }, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(b.currentState(), StateOver);
    b.pollLeave();
    EXPECT_EQ(b.currentState(), StateOver);
    over = false;
    b.pollLeave();
    EXPECT_EQ(b.currentState(), StateUp);
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(b.leaveTimerOn());
}

TEST(uButtonWidget, SkinnedButtonTakesPictureSizeAndShape)
{
    uButton b;
    b.setTransparentColor(0xFF00FF);
    b.setCaption(QString());
    b.setAppearance(2);
    int resizes = 0;
    QObject::connect(&b, &uButton::Resize, [&] { ++resizes; });
    // A skin sets the size to its picture, 32×30, and raises Resize once. The magenta key leaves
    // the corner fully transparent and gives a non-empty mask.
    b.setSkinUp(solid({ 32, 30 }, Qt::darkGreen));
    EXPECT_EQ(b.size(), QSize(32, 30));
    EXPECT_EQ(resizes, 1);
    // The key colour is see-through: the corner stays transparent, the face not.
    const QImage img = b.surface().toImage();
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
    EXPECT_EQ(img.pixelColor(16, 15), QColor(Qt::darkGreen));
    EXPECT_FALSE(b.mask().isEmpty());

    // Disabled: SkinDisabled whatever is asked; without one, SkinUp.
    b.setSkinDisabled(solid({ 32, 30 }, Qt::gray));
    b.setEnabled(false);
    b.DrawButton(StateOver);
    EXPECT_EQ(b.currentState(), StateDisabled);
    EXPECT_EQ(b.surface().toImage().pixelColor(16, 15), QColor(Qt::gray));
    // With the disabled skin cleared, the disabled button falls back to SkinUp.
    b.setSkinDisabled(Picture());
    b.DrawButton(StateOver);
    EXPECT_EQ(b.surface().toImage().pixelColor(16, 15), QColor(Qt::darkGreen));
}

TEST(uButtonWidget, EmptySkinKeepsSizeAndPicturesWaitForRedraw)
{
    uButton b;
    b.resize(50, 20);
    b.setAppearance(2);
    // The empty picture keeps the 50×20 size.
    b.setSkinUp(Picture::empty()); // present but no image: standard look is not used either
    EXPECT_EQ(b.size(), QSize(50, 20));

    uButton c;
    c.setCaption(QString());
    c.setPicture(solid({ 16, 16 }, Qt::red));
    const QImage before = c.surface().toImage();
    c.setPictureOver(solid({ 16, 16 }, Qt::darkBlue)); // pure blue is the default key colour
    EXPECT_EQ(c.surface().toImage(), before); // shown only at the next redraw
    c.DrawButton(StateOver);
    EXPECT_EQ(c.surface().toImage().pixelColor(c.pictureRect().center()), QColor(Qt::darkBlue));
}

// Settings made while a button is hidden (a toolbar being built) show at its
// first paint as if each had drawn at once; a skin shapes and sizes it at once.
TEST(uButtonWidget, HiddenButtonShowsItsSettingsAtFirstPaint)
{
    struct Case
    {
        const char *name;
        std::function<void(uButton &)> set;
    };
    const Case cases[] = {
        { "caption and picture",
          [](uButton &b) {
              b.setCaption(QStringLiteral("Go"));
              b.setPicture(solid({ 16, 16 }, Qt::red));
          } },
        { "disabled picture",
          [](uButton &b) {
              b.setCaption(QString());
              b.setPicture(solid({ 16, 16 }, Qt::red));
              b.setPictureDisabled(solid({ 16, 16 }, Qt::gray));
              b.setEnabled(false);
          } },
        { "toggle held down",
          [](uButton &b) {
              b.setStyle(1);
              b.setValue(0);
          } },
        { "skin, then settings of the same size",
          [](uButton &b) {
              b.setTransparentColor(0xFF00FF);
              b.setCaption(QString());
              b.setAppearance(2);
              b.setSkinUp(solid({ 32, 30 }, Qt::darkGreen));
              b.setPicture(solid({ 8, 8 }, Qt::red));
              b.setSkinDisabled(solid({ 32, 30 }, Qt::gray));
              b.setEnabled(false);
          } },
    };
    // Each case is applied to a button in a never-shown host and to one drawn explicitly. State
    // and size are compared before showing; pixels and masks after.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget host; // never shown
        auto *b = new uButton(&host);
        b->resize(60, 40);
        c.set(*b);
        const int32_t state = b->currentState();
        const QSize size = b->size();
        QWidget otherHost;
        auto *drawn = new uButton(&otherHost);
        drawn->resize(60, 40);
        c.set(*drawn);
        drawn->DrawButton(drawn->currentState());
        EXPECT_EQ(state, drawn->currentState());
        EXPECT_EQ(size, drawn->size());
        host.show();
        otherHost.show();
        EXPECT_EQ(b->grab().toImage(), drawn->grab().toImage());
        EXPECT_EQ(b->mask(), drawn->mask());
    }
}

TEST(uButtonWidget, PressedPictureMovesOnePixel)
{
    uButton b;
    b.setCaption(QString());
    b.setPicture(solid({ 16, 16 }, Qt::red));
    b.DrawButton(StateUp);
    const QRect up = b.pictureRect();
    b.DrawButton(StateDown);
    // Pressing moves the picture rect by (1,1).
    EXPECT_EQ(b.pictureRect().topLeft(), up.topLeft() + QPoint(1, 1));
}
