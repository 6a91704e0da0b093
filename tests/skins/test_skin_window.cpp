// A window wearing a skin: where the frame's pieces go, what each point of
// the frame means, and attaching and detaching a real window.

#include "support/TestSupport.h"

#include "skins/SkinFrame.h"
#include "skins/basSkin.h"
#include "skins/cSkin.h"
#include "skins/cSkinDefinition.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtGui/QFontMetrics>
#include <QtGui/QScreen>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLayout>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMdiSubWindow>
#include <QtWidgets/QMenu>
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

// Counts the layout passes asked of the objects it watches and the times
// they were moved or resized.
class LayoutCounter : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::LayoutRequest || e->type() == QEvent::Resize || e->type() == QEvent::Move)
            ++count;
        return false;
    }
};

// Runs the event loop with nothing to do for a while.
void idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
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

// A small dialog's title shows whole in every built-in skin: it runs on
// where the minimize and maximize buttons a dialog does not have would
// stand, and stops before each button the window has.
TEST(SkinFrame, ASmallDialogsTitleShowsWholeBesideItsButtons)
{
    const QString title = QStringLiteral("Enter Catalog Password");
    for (const char *name : {"____1111____", "____2222____", "____3333____"}) {
        SCOPED_TRACE(name);
        cSkinDefinition skin;
        ASSERT_TRUE(skin.LoadSkinFromData(basSkin::builtInSkinData(QString::fromLatin1(name))));
        QFont font = skin.CaptionFont();
        font.setBold(true);
        const QFontMetrics metrics(font);
        const FrameMargins m = clientInsets(skin, captionBandHeight(skin, false, metrics.height()));
        const struct {
            const char *what;
            int clientWidth;
            std::array<bool, 3> shown;
        } windows[] = {
            {"password dialog", 293, {true, false, false}},
            {"main window", 800, {true, true, true}},
        };
        for (const auto &w : windows) {
            FrameState s = state(w.clientWidth + m.left + m.right, 200, false);
            s.title = title;
            s.shown = w.shown;
            const FrameLayout l = layoutFrame(skin, s, metrics.height());
            EXPECT_GE(l.captionText.width(), metrics.horizontalAdvance(title)) << w.what;
            for (int kind = 0; kind < 3; ++kind)
                if (w.shown[kind]) {
                    EXPECT_LT(l.captionText.right(), l.buttons[kind].left()) << w.what << " button " << kind;
                }
        }
    }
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
    // Under the caption band down to the caption's buttons (3 + 18): a
    // dialog has no menu band.
    EXPECT_EQ(button->pos(), QPoint(13, 31));
    EXPECT_EQ(dialog.size(), QSize(206, 126));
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

// A window without a menu bar has its client area right under its title
// and caption buttons in every built-in skin: no empty menu band between
// them. A window with a menu bar keeps the band for it.
TEST(SkinWindow, AClientAreaStartsRightUnderTheCaptionOfAWindowWithoutAMenuBar)
{
    for (const char *name : {"____1111____", "____2222____", "____3333____"}) {
        SCOPED_TRACE(name);
        cSkinDefinition skin;
        ASSERT_TRUE(skin.LoadSkinFromData(basSkin::builtInSkinData(QString::fromLatin1(name))));
        QDialog dialog;
        dialog.setWindowTitle(QStringLiteral("Tip of the Day"));
        dialog.resize(300, 200);
        auto *button = new QPushButton(QStringLiteral("OK"), &dialog);
        button->move(0, 0);
        dialog.show();
        cSkin frame;
        frame.Attach(&dialog, &skin);
        QCoreApplication::processEvents();
        const FrameLayout l = frame.frameLayout();
        const int top = dialog.contentsRect().top();
        EXPECT_EQ(button->y(), top);
        EXPECT_EQ(l.inner.top(), top);
        // Clear of everything the caption holds, and above the menu band.
        ASSERT_FALSE(l.captionText.isEmpty());
        EXPECT_GT(top, l.captionText.bottom());
        EXPECT_GT(top, l.buttons[ButtonClose].bottom());
        EXPECT_LT(top, skin.MenuPosY());
        // What lies between them is caption, and the client area is client.
        const FrameState s = frame.frameState();
        EXPECT_EQ(hitTest(skin, s, l, dialog.width() / 2, top - 1, 22), HitCaption);
        EXPECT_EQ(hitTest(skin, s, l, dialog.width() / 2, top + 5, 22), HitClient);

        QMainWindow window;
        window.menuBar()->addMenu(QStringLiteral("&File"));
        window.resize(400, 300);
        window.show();
        cSkin withMenu;
        withMenu.Attach(&window, &skin);
        QCoreApplication::processEvents();
        EXPECT_EQ(withMenu.frameLayout().captionHeight, skin.GetPictureWithDC(2)->Height());
    }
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

TEST(SkinFrame, RestoredWindowFitsTheAvailableArea)
{
    const QRect area(0, 30, 1280, 738); // a panel above
    const struct {
        QRect window, fit;
    } cases[] = {
        {QRect(100, 100, 800, 600), QRect(100, 100, 800, 600)},  // fits: unchanged
        {QRect(0, 0, 1292, 790), QRect(0, 30, 1280, 738)},      // restored to more than the screen
        {QRect(900, 400, 800, 600), QRect(480, 168, 800, 600)}, // past the right and bottom: moved in
        {QRect(-50, 10, 400, 300), QRect(0, 30, 400, 300)},     // caption above the area, left edge off
        {QRect(-20, -20, 2000, 300), QRect(0, 30, 1280, 300)},  // too wide only
        {QRect(0, 30, 1280, 738), QRect(0, 30, 1280, 738)},     // exactly the area
    };
    for (const auto &c : cases) {
        const QRect r = fitInArea(c.window, area);
        EXPECT_EQ(r, c.fit) << c.window.x() << "," << c.window.y() << " " << c.window.width() << "x"
                            << c.window.height();
        EXPECT_TRUE(area.contains(r));
    }
}

TEST(SkinFrame, DropDownMenusOfEveryBuiltInSkinCanBeRead)
{
    for (const char *name : {"____1111____", "____2222____", "____3333____"}) {
        cSkinDefinition skin;
        ASSERT_TRUE(skin.LoadSkinFromData(basSkin::builtInSkinData(QString::fromLatin1(name))));
        const PopupColours c = popupColours(skin);
        const int ground = qGray(c.background.rgb());
        EXPECT_GE(std::abs(qGray(c.text.rgb()) - ground), 96) << name;
        EXPECT_GE(std::abs(qGray(c.disabled.rgb()) - ground), 60) << name;
        EXPECT_NE(c.disabled, c.text) << name;
    }
}

TEST(SkinWindow, DropDownMenusWearTheSkinWhileAttached)
{
    QMainWindow window;
    QMenu *file = window.menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("&New"));
    file->addAction(QStringLiteral("&Print"))->setEnabled(false);
    QMenu *recent = file->addMenu(QStringLiteral("Recent"));
    recent->addAction(QStringLiteral("one.cd"));
    const QFont before = file->font();
    window.resize(500, 400);
    window.show();
    cSkinDefinition skin;
    ASSERT_TRUE(skin.LoadSkinFromData(basSkin::builtInSkinData(QStringLiteral("____3333____"))));
    cSkin frame;
    frame.Attach(&window, &skin);
    const PopupColours c = popupColours(skin);
    for (QMenu *m : {file, recent}) {
        EXPECT_EQ(m->font().family(), skin.MenuFont().family());
        EXPECT_TRUE(m->styleSheet().contains(c.background.name())) << m->title().toStdString();
        EXPECT_TRUE(m->styleSheet().contains(c.disabled.name())) << m->title().toStdString();
    }
    frame.Detach();
    EXPECT_TRUE(file->styleSheet().isEmpty());
    EXPECT_TRUE(recent->styleSheet().isEmpty());
    EXPECT_EQ(file->font(), before);
}

TEST(SkinWindow, AttachingAgainKeepsTheWindowWhereItIs)
{
    QDialog dialog;
    dialog.resize(420, 300);
    dialog.move(60, 50);
    dialog.show();
    cSkinDefinition first, second;
    ASSERT_TRUE(first.LoadSkinFromData(basSkin::builtInSkinData(QStringLiteral("____1111____"))));
    ASSERT_TRUE(second.LoadSkinFromData(basSkin::builtInSkinData(QStringLiteral("____3333____"))));
    cSkin frame;
    frame.Attach(&dialog, &first);
    QCoreApplication::processEvents();
    const QRect placed = dialog.geometry();
    // Each click in the skin dialog previews another skin on the same window.
    for (cSkinDefinition *skin : {&second, &first, &first, &second}) {
        frame.Attach(&dialog, skin);
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog.geometry(), placed);
        EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    }
    frame.Detach();
    EXPECT_FALSE(dialog.windowFlags() & Qt::FramelessWindowHint);
}

TEST(SkinWindow, RestoredSkinnedWindowStaysOnTheScreen)
{
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("&File"));
    const QRect area = window.screen()->availableGeometry();
    // Placed as a maximised window was stored: the whole screen.
    window.setGeometry(area);
    window.show();
    cSkinDefinition skin;
    ASSERT_TRUE(skin.LoadSkinFromData(basSkin::builtInSkinData(QStringLiteral("____2222____"))));
    cSkin frame;
    frame.Attach(&window, &skin);
    QCoreApplication::processEvents();
    EXPECT_TRUE(area.contains(window.geometry()));
    window.showMaximized();
    QCoreApplication::processEvents();
    window.showNormal();
    QCoreApplication::processEvents();
    EXPECT_TRUE(area.contains(window.geometry()));
}

// The menu bar's items stand where the skin draws its menu band, two pixels
// below where the band is handed over, so that the caption text above keeps
// clear of them.
TEST(SkinWindow, MenuItemsStandInTheMenuBandBelowTheCaption)
{
    for (const char *name : {"____1111____", "____2222____", "____3333____"}) {
        SCOPED_TRACE(name);
        QMainWindow window;
        window.menuBar()->addMenu(QStringLiteral("&File"));
        window.setWindowTitle(QStringLiteral("Zozivo - Collection"));
        window.resize(500, 300);
        window.show();
        cSkinDefinition skin;
        ASSERT_TRUE(skin.LoadSkinFromData(basSkin::builtInSkinData(QString::fromLatin1(name))));
        cSkin frame;
        frame.Attach(&window, &skin);
        QCoreApplication::processEvents();
        const QMenuBar *bar = window.menuBar();
        const int itemTop = bar->y() + bar->actionGeometry(bar->actions().first()).y();
        EXPECT_EQ(itemTop, skin.MenuPosY() - 3);
        EXPECT_LE(frame.frameLayout().captionText.bottom(), itemTop);
    }
}

// A skinned main window rests while nothing happens: its layout and the
// placing of the menu bar in the caption band no longer lay each other out
// on every pass of the event loop, whether a document is maximized or not.
// A maximized document's caption buttons stand at the band's right end.
TEST(SkinWindow, AMainWindowUnderASkinRestsAndItsDocumentButtonsEndTheBand)
{
    QMainWindow window;
    for (const char *title : {"&File", "&Edit", "&View", "&Help"})
        window.menuBar()->addMenu(QString::fromLatin1(title))->addAction(QStringLiteral("Item"));
    auto *area = new QMdiArea;
    window.setCentralWidget(area);
    QMdiSubWindow *doc = area->addSubWindow(new QWidget);
    doc->resize(200, 150);
    window.resize(700, 500);
    window.show();
    cSkinDefinition skin;
    ASSERT_TRUE(skin.LoadSkinFromData(basSkin::builtInSkinData(QStringLiteral("____2222____"))));
    cSkin frame;
    frame.Attach(&window, &skin);
    QMenuBar *bar = window.menuBar();
    LayoutCounter counter;
    window.installEventFilter(&counter);
    bar->installEventFilter(&counter);

    for (bool maximized : {false, true, false}) {
        SCOPED_TRACE(maximized);
        maximized ? doc->showMaximized() : doc->showNormal();
        idle(50); // settles
        counter.count = 0;
        idle(1000);
        EXPECT_EQ(counter.count, 0);

        EXPECT_EQ(bar->geometry(), frame.frameLayout().menuWidget);
        QWidget *buttons = bar->cornerWidget(Qt::TopRightCorner);
        if (maximized) {
            // The whole band, up to the caption's right piece, and the
            // buttons at its end, far from the last menu.
            ASSERT_TRUE(buttons && buttons->isVisible());
            EXPECT_GE(bar->geometry().right(), frame.frameLayout().xRight);
            EXPECT_GE(buttons->geometry().right(), bar->width() - 8);
            EXPECT_GT(buttons->x(), bar->actionGeometry(bar->actions().last()).right() + 200);
        } else {
            EXPECT_TRUE(!buttons || !buttons->isVisible());
            EXPECT_EQ(bar->width(), bar->sizeHint().width());
        }
    }
    frame.Detach();
    EXPECT_EQ(window.size(), QSize(700, 500));
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(bar->width(), window.width());
}
