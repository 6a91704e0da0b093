#include "skins/cSkin.h"

#include "platform/gui/OleColors.h"
#include "platform/basError.h"
#include "skins/cSkinDefinition.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QMouseEvent>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLayout>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QSizeGrip>
#include <QtWidgets/QWidget>

#include <algorithm>

using namespace zz::skin;

namespace {

// Stands for the system caption height in the coarse first pass of the hit test.
constexpr int32_t kSystemCaptionHeight = 22;

QString cssColour(int32_t ole) { return zz::oleToColor(uint32_t(ole)).name(); }

Qt::Edges edgesOf(int32_t code)
{
    switch (code) {
    case HitLeft: return Qt::LeftEdge;
    case HitRight: return Qt::RightEdge;
    case HitTop: return Qt::TopEdge;
    case HitBottom: return Qt::BottomEdge;
    case HitTopLeft: return Qt::TopEdge | Qt::LeftEdge;
    case HitTopRight: return Qt::TopEdge | Qt::RightEdge;
    case HitBottomLeft: return Qt::BottomEdge | Qt::LeftEdge;
    case HitBottomRight: return Qt::BottomEdge | Qt::RightEdge;
    default: return {};
    }
}

Qt::CursorShape cursorOf(int32_t code)
{
    switch (code) {
    case HitLeft:
    case HitRight: return Qt::SizeHorCursor;
    case HitTop:
    case HitBottom: return Qt::SizeVerCursor;
    case HitTopLeft:
    case HitBottomRight: return Qt::SizeFDiagCursor;
    case HitTopRight:
    case HitBottomLeft: return Qt::SizeBDiagCursor;
    default: return Qt::ArrowCursor;
    }
}

// Changes the frame of a window that may be on screen without hiding it: a
// hidden modal dialog would end its modal loop.
void setFrameless(QWidget *window, bool on)
{
    Qt::WindowFlags flags = window->windowFlags();
    flags.setFlag(Qt::FramelessWindowHint, on);
    if (flags == window->windowFlags())
        return;
    if (QWindow *handle = window->windowHandle()) {
        window->overrideWindowFlags(flags);
        handle->setFlags(flags);
    } else {
        window->setWindowFlags(flags);
    }
}

// Grows (or shrinks) a window by the frame, and any size limits it set
// itself with it: a window that fixes its height alone would otherwise keep
// the frame's allowance out.
void resizeBy(QWidget *window, QSize delta)
{
    if (window->minimumSize() == window->maximumSize()) {
        window->setFixedSize(window->size() + delta);
        return;
    }
    QSize min = window->minimumSize(), max = window->maximumSize();
    // A layout works out its window's minimum itself, margins included.
    if (!window->layout()) {
        if (min.width() > 0)
            min.rwidth() = std::max(0, min.width() + delta.width());
        if (min.height() > 0)
            min.rheight() = std::max(0, min.height() + delta.height());
        window->setMinimumSize(min);
    }
    if (max.width() < QWIDGETSIZE_MAX)
        max.rwidth() = std::max(min.width(), max.width() + delta.width());
    if (max.height() < QWIDGETSIZE_MAX)
        max.rheight() = std::max(min.height(), max.height() + delta.height());
    window->setMaximumSize(max);
    window->resize(window->size() + delta);
}

} // namespace

namespace zz::skin {

// Lies over the whole window, masked to the frame, so the client area's own
// widgets get their events and the frame gets the rest.
class SkinFrameWidget : public QWidget
{
public:
    SkinFrameWidget(cSkin *owner, QWidget *window) : QWidget(window), m_owner(owner)
    {
        setObjectName(QStringLiteral("skinFrame"));
        setMouseTracking(true);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        basError::trap("cSkin.NCPaint", zz::LogOnly, {}, [&] {
            QPainter painter(this);
            const FrameState state = m_owner->frameState();
            paintFrame(painter, m_owner->skin(), state, m_owner->frameLayout());
        });
    }

    int32_t codeAt(QPoint pos, std::array<bool, 3> *inside)
    {
        const FrameState state = m_owner->frameState();
        return hitTest(m_owner->skin(), state, m_owner->frameLayout(), pos.x(), pos.y(), kSystemCaptionHeight,
                       inside);
    }

    void mouseMoveEvent(QMouseEvent *e) override
    {
        if (m_grab && (e->buttons() & Qt::LeftButton)) {
            // The window manager takes over only once the mouse really drags:
            // handed a plain click, it may hold on to the window after the
            // button has already come up, and the window follows the mouse.
            if ((e->position().toPoint() - m_grabAt).manhattanLength() < QApplication::startDragDistance())
                return;
            const int32_t code = m_grab;
            m_grab = 0;
            QWindow *handle = window()->windowHandle();
            if (!handle)
                return;
            if (code == HitCaption)
                handle->startSystemMove();
            else
                handle->startSystemResize(edgesOf(code));
            return;
        }
        basError::trap("cSkin.iSkinNCAreaModifier_HitTest", zz::LogOnly, {}, [&] {
            std::array<bool, 3> inside{};
            const int32_t code = codeAt(e->position().toPoint(), &inside);
            setCursor(m_owner->CanSize() ? cursorOf(code) : Qt::ArrowCursor);
            // Hover image while over a button and no press is under way, and
            // while a press that began on it goes on outside it.
            std::array<bool, 3> hover{};
            for (int k = 0; k < 3; ++k)
                hover[k] = m_owner->m_pressed[k] != inside[k];
            if (hover != m_owner->m_hover) {
                m_owner->m_hover = hover;
                update();
            }
        });
    }

    void leaveEvent(QEvent *) override
    {
        if (m_owner->m_hover != std::array<bool, 3>{}) {
            m_owner->m_hover = {};
            update();
        }
        unsetCursor();
    }

    void mousePressEvent(QMouseEvent *e) override
    {
        if (e->button() != Qt::LeftButton)
            return;
        basError::trap("cSkin.iSkinNCAreaModifier_NCMouseDown", zz::LogOnly, {}, [&] {
            std::array<bool, 3> inside{};
            const int32_t code = codeAt(e->position().toPoint(), &inside);
            for (int k = 0; k < 3; ++k) {
                if (inside[k]) {
                    m_owner->buttonPressed(k);
                    return;
                }
            }
            m_grab = 0;
            if ((code == HitCaption && !window()->isMaximized()) || (m_owner->CanSize() && edgesOf(code))) {
                m_grab = code;
                m_grabAt = e->position().toPoint();
            }
        });
    }

    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() != Qt::LeftButton)
            return;
        m_grab = 0;
        basError::trap("cSkin.iSkinNCAreaModifier_NCMouseUp", zz::LogOnly, {}, [&] {
            std::array<bool, 3> inside{};
            codeAt(e->position().toPoint(), &inside);
            for (int k = 0; k < 3; ++k)
                if (inside[k] && m_owner->m_pressed[k])
                    m_owner->buttonReleased(k);
            m_owner->m_pressed = {};
            m_owner->m_hover = {};
            update();
        });
    }

    void mouseDoubleClickEvent(QMouseEvent *e) override
    {
        if (e->button() != Qt::LeftButton || codeAt(e->position().toPoint(), nullptr) != HitCaption)
            return;
        if (!m_owner->frameState().shown[ButtonMaximize])
            return;
        QWidget *w = window();
        w->isMaximized() ? w->showNormal() : w->showMaximized();
    }

private:
    cSkin *m_owner;
    // A press on the caption or a sizing edge, waiting for the mouse to drag.
    int32_t m_grab = 0;
    QPoint m_grabAt;
};

} // namespace zz::skin

cSkin::cSkin(QObject *parent) : QObject(parent) {}

cSkin::~cSkin() { Detach(); }

bool cSkin::CanSize() const
{
    if (!m_window)
        return false;
    return m_window->minimumSize() != m_window->maximumSize();
}

bool cSkin::CanClose() const
{
    if (!m_window)
        return false;
    const Qt::WindowFlags f = m_window->windowFlags();
    return !(f & Qt::CustomizeWindowHint) || (f & Qt::WindowCloseButtonHint);
}

FrameState cSkin::frameState() const
{
    FrameState s;
    if (!m_window)
        return s;
    s.width = m_window->width();
    s.height = m_window->height();
    s.title = m_window->windowTitle();
    s.active = m_window->isActiveWindow();
    s.maximized = m_window->isMaximized();
    s.canSize = CanSize();
    const Qt::WindowFlags f = m_window->windowFlags();
    const bool custom = f & Qt::CustomizeWindowHint;
    const bool dialog = (f & Qt::WindowType_Mask) == Qt::Dialog;
    s.shown[ButtonClose] = CanClose();
    s.shown[ButtonMaximize] = custom ? bool(f & Qt::WindowMaximizeButtonHint) : !dialog;
    s.shown[ButtonMinimize] = custom ? bool(f & Qt::WindowMinimizeButtonHint) : !dialog;
    for (int k = 0; k < 3; ++k)
        s.buttonState[k] = m_pressed[k] && !m_hover[k] ? StatePressed : m_hover[k] ? StateHover : StateNormal;
    // Never 0 for a bar: the caption band of a window with a menu bar holds its band.
    s.menuWidth = m_menuBar ? std::max(1, m_menuBar->sizeHint().width()) : 0;
    if (m_menuBar) {
        const QWidget *corner = m_menuBar->cornerWidget(Qt::TopRightCorner);
        s.menuFillsBand = corner && corner->isVisibleTo(m_menuBar);
    }
    return s;
}

FrameLayout cSkin::frameLayout() const
{
    QFont font = m_skin->CaptionFont();
    font.setBold(true);
    return layoutFrame(*m_skin, frameState(), QFontMetrics(font).height());
}

void cSkin::Attach(QWidget *window, cSkinDefinition *skin)
{
    if (!skin || !window)
        return;
    basError::trap("cSkin.Attach", zz::LogAndPassOn, {}, [&] {
        // Attached again to the same window (the skin dialog's preview on
        // every click): the window stays frameless and keeps its place and
        // size, so it neither jumps nor grows under the mouse.
        const bool again = m_window == window && m_frame;
        const QRect keep = window->geometry();
        detachFrom(again);
        m_skin = skin;
        m_window = window;
        // A window without a menu bar has no menu band under its caption.
        auto *bar = window->findChild<QMenuBar *>(QString(), Qt::FindDirectChildrenOnly);
        m_menuBar = bar;
        const FrameMargins insets = clientInsets(*skin, frameLayout().captionHeight);
        m_added = QMargins(insets.left, insets.top, insets.right, insets.bottom);

        if (!again) {
            m_wasFrameless = window->windowFlags() & Qt::FramelessWindowHint;
            setFrameless(window, true);
        }

        // The menu bar moves into the caption band. A main window's layout
        // keeps it (the window would make a new one otherwise) and still
        // reserves its height, so the client area's top margin gives that back.
        m_menuReserve = 0;
        if (bar) {
            m_menuBarMin = bar->minimumSize();
            m_menuBarMax = bar->maximumSize();
            // The bar is held at the band's height (placeMenuBar), which is
            // what the layout reserves for it.
            if (window->layout() && window->layout()->menuBar() == bar)
                m_menuReserve = std::min(frameLayout().menuWidget.height(), m_added.top());
            bar->installEventFilter(this);
            m_menuBarStyle = bar->styleSheet();
            QFont menuFont = skin->MenuFont();
            menuFont.setWeight(QFont::Normal);
            bar->setFont(menuFont);
            // The bar's widget starts where the skin's menu band is handed
            // over (MenuPosY - 5); its items are drawn two pixels lower, as
            // the band is, clear of the caption text above them.
            bar->setStyleSheet(QStringLiteral("QMenuBar { background: transparent; color: %1; padding-top: 2px; }"
                                              "QMenuBar::item { background: transparent; padding: 2px 6px; }"
                                              "QMenuBar::item:selected { color: %2; background: %3; }"
                                              "QMenuBar::item:disabled { color: %4; }")
                                   .arg(cssColour(skin->MenuColorActive()), cssColour(skin->MenuColorActiveOver()),
                                        cssColour(skin->MenuColorBackground()),
                                        cssColour(skin->MenuColorInactive())));
            skinMenus(*skin);
        }

        // A dialog's size grip sits in the window's corner, over the frame's
        // border, which sizes the window itself.
        m_hiddenGrips.clear();
        for (QSizeGrip *grip : window->findChildren<QSizeGrip *>(QString(), Qt::FindDirectChildrenOnly))
            if (!grip->isHidden()) {
                grip->hide();
                m_hiddenGrips.emplace_back(grip);
            }

        m_oldMargins = window->contentsMargins();
        window->setContentsMargins(m_oldMargins + m_added - QMargins(0, m_menuReserve, 0, 0));
        m_movedChildren = window->layout() == nullptr;
        if (m_movedChildren)
            for (QWidget *child : window->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
                if (!child->isWindow() && child != m_menuBar)
                    child->move(child->pos() + QPoint(m_added.left(), m_added.top()));
        const QSize grow(m_added.left() + m_added.right(), m_added.top() + m_added.bottom() - m_menuReserve);
        resizeBy(window, grow);
        if (again && window->minimumSize() != window->maximumSize())
            window->setGeometry(keep);

        m_frame = new SkinFrameWidget(this, window);
        window->installEventFilter(this);
        // A window that goes away takes its frame with it; nothing is left to undo.
        connect(window, &QObject::destroyed, this, [this] { m_window = nullptr; });
        relayout();
        m_frame->show();
        // Grown by the frame, the window may now reach past the screen.
        scheduleFit();
    });
}

void cSkin::Detach()
{
    detachFrom(false);
}

void cSkin::detachFrom(bool keepFrame)
{
    if (!m_window) {
        m_window = nullptr;
        return;
    }
    basError::trap("cSkin.Detach", zz::LogAndPassOn, {}, [&] {
        QWidget *window = m_window;
        m_window = nullptr;
        window->removeEventFilter(this);
        disconnect(window, &QObject::destroyed, this, nullptr);
        delete m_frame;
        m_frame = nullptr;
        if (m_menuBar) {
            m_menuBar->removeEventFilter(this);
            if (QWidget *corner = m_menuBar->cornerWidget(Qt::TopRightCorner))
                corner->removeEventFilter(this);
            m_menuBar->setMinimumSize(m_menuBarMin);
            m_menuBar->setMaximumSize(m_menuBarMax);
            m_menuBar->setStyleSheet(m_menuBarStyle);
            m_menuBar->setFont(QFont());
        }
        unskinMenus();
        m_menuBar = nullptr;
        if (m_movedChildren)
            for (QWidget *child : window->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
                if (!child->isWindow())
                    child->move(child->pos() - QPoint(m_added.left(), m_added.top()));
        window->setContentsMargins(m_oldMargins);
        const QSize shrink(m_added.left() + m_added.right(), m_added.top() + m_added.bottom() - m_menuReserve);
        resizeBy(window, QSize(-shrink.width(), -shrink.height()));
        if (!keepFrame)
            setFrameless(window, m_wasFrameless);
        for (const QPointer<QWidget> &grip : m_hiddenGrips)
            if (grip)
                grip->show();
        m_hiddenGrips.clear();
        m_pressed = {};
        m_hover = {};
    });
}

void cSkin::skinMenus(const cSkinDefinition &skin)
{
    if (!m_menuBar)
        return;
    const PopupColours c = popupColours(skin);
    auto css = [](const QColor &colour) { return colour.name(); };
    const QString sheet
        = QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %5; }"
                         "QMenu::item { background: transparent; padding: 3px 20px 3px 24px;"
                         " border: 1px solid transparent; }"
                         "QMenu::item:selected { color: %3; border-color: %4 %5 %5 %4; }"
                         "QMenu::item:disabled { color: %6; border-color: transparent; }"
                         "QMenu::separator { height: 1px; background: %5; margin: 3px 8px; }")
              .arg(css(c.background), css(c.text), css(c.over), css(c.highlight), css(c.shadow), css(c.disabled));
    QFont font = skin.MenuFont();
    font.setWeight(QFont::Normal);
    std::vector<QMenu *> pending;
    for (QAction *a : m_menuBar->actions())
        if (a->menu())
            pending.push_back(a->menu());
    while (!pending.empty()) {
        QMenu *menu = pending.back();
        pending.pop_back();
        if (std::any_of(m_menus.begin(), m_menus.end(), [menu](const StyledMenu &m) { return m.menu == menu; }))
            continue;
        m_menus.push_back({menu, menu->styleSheet(), menu->font()});
        menu->setStyleSheet(sheet);
        menu->setFont(font);
        for (QAction *a : menu->actions())
            if (a->menu())
                pending.push_back(a->menu());
    }
}

void cSkin::unskinMenus()
{
    for (const StyledMenu &m : m_menus) {
        if (!m.menu)
            continue;
        m.menu->setStyleSheet(m.styleSheet);
        m.menu->setFont(m.font);
    }
    m_menus.clear();
}

void cSkin::scheduleFit()
{
    if (m_fitPending)
        return;
    m_fitPending = true;
    QTimer::singleShot(0, this, [this] { fitToScreen(); });
}

void cSkin::fitToScreen()
{
    m_fitPending = false;
    QWidget *w = m_window;
    if (!w || !w->isVisible())
        return;
    if (w->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    const QScreen *screen = w->screen();
    if (!screen)
        return;
    const QRect now = w->geometry();
    const QRect fit = fitInArea(now, screen->availableGeometry());
    if (fit != now)
        w->setGeometry(fit);
}

void cSkin::placeMenuBar()
{
    m_placePending = false;
    if (!m_menuBar || !m_window || m_placingMenu)
        return;
    m_placingMenu = true;
    const QRect want = frameLayout().menuWidget;
    // The window's layout still holds the bar and sets it to its own width
    // on every pass, and a bar that changes size asks that layout for the
    // next pass: set back each time, the two would lay each other out for
    // as long as the window is open. Held at the band's size, the bar can
    // only be moved by the layout, which asks for nothing.
    if (m_menuBar->minimumSize() != want.size() || m_menuBar->maximumSize() != want.size())
        m_menuBar->setFixedSize(want.size());
    if (m_menuBar->geometry() != want)
        m_menuBar->setGeometry(want);
    m_menuBar->raise();
    // The caption buttons of a maximized document come and go at the bar's
    // right end; their showing or hiding changes the bar's width.
    if (QWidget *corner = m_menuBar->cornerWidget(Qt::TopRightCorner))
        corner->installEventFilter(this);
    m_placingMenu = false;
}

void cSkin::schedulePlaceMenuBar()
{
    // After the change that asked for it is complete: a corner widget, for
    // one, is added to the bar before the bar knows it as its corner.
    if (m_placePending)
        return;
    m_placePending = true;
    QTimer::singleShot(0, this, [this] { placeMenuBar(); });
}

void cSkin::relayout()
{
    if (!m_window || !m_frame)
        return;
    const QRect all = m_window->rect();
    m_frame->setGeometry(all);
    const QRect client = all.marginsRemoved(m_added);
    m_frame->setMask(QRegion(all).subtracted(QRegion(client)));
    m_frame->raise();
    placeMenuBar();
    m_frame->update();
}

bool cSkin::eventFilter(QObject *watched, QEvent *event)
{
    if (m_menuBar && watched == m_menuBar) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            // The main window's layout puts its menu bar back where it keeps it.
            placeMenuBar();
            break;
        case QEvent::ActionAdded:
        case QEvent::ActionRemoved:
        case QEvent::ActionChanged:
        case QEvent::ChildAdded:
        case QEvent::ChildRemoved:
        case QEvent::FontChange:
        case QEvent::StyleChange:
            // What the bar needs may have changed; its size is held, so it
            // asks no layout itself.
            schedulePlaceMenuBar();
            break;
        default:
            break;
        }
    } else if (m_menuBar && watched->parent() == m_menuBar
               && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)) {
        schedulePlaceMenuBar();
    }
    if (watched == m_window && m_frame) {
        switch (event->type()) {
        case QEvent::Resize:
            relayout();
            break;
        case QEvent::Show:
        case QEvent::WindowStateChange:
            // A restored window takes back the size it had before, which
            // with the frame added may be larger than the screen.
            relayout();
            scheduleFit();
            break;
        case QEvent::WindowTitleChange:
        case QEvent::ActivationChange:
            relayout();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void cSkin::buttonPressed(int kind)
{
    m_pressed[kind] = true;
    m_hover[kind] = false;
    if (m_frame)
        m_frame->update();
}

void cSkin::buttonReleased(int kind)
{
    QWidget *w = m_window;
    if (!w)
        return;
    switch (kind) {
    case ButtonClose: {
        bool cancel = false;
        emit Unload(cancel);
        if (!cancel)
            w->close(); // the window's own close handling may still refuse
        break;
    }
    case ButtonMaximize:
        w->isMaximized() ? w->showNormal() : w->showMaximized();
        break;
    case ButtonMinimize:
        w->showMinimized();
        break;
    }
}
