#pragma once
// A window wearing the current skin. There is no non-client area to take
// over here, so the window goes frameless, its client area moves inside the
// skin's margins, and a frame widget laid over the margins paints the skin
// and does what the system frame would: move, size, the caption buttons,
// and the menu bar in the caption band. Detach gives the window its own
// frame back.

#include "skins/SkinFrame.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtGui/QFont>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QWidget>
#include <QtCore/QMargins>
#include <QtCore/QPoint>

#include <vector>

class cSkinDefinition;

namespace zz::skin {
class SkinFrameWidget;
}

class cSkin : public QObject
{
    Q_OBJECT
public:
    explicit cSkin(QObject *parent = nullptr);
    ~cSkin() override;

    void Attach(QWidget *window, cSkinDefinition *skin);
    void Detach();
    bool attached() const { return m_window != nullptr; }
    QWidget *window() const { return m_window; }

    // What the frame widget asks.
    zz::skin::FrameState frameState() const;
    zz::skin::FrameLayout frameLayout() const;
    const cSkinDefinition &skin() const { return *m_skin; }
    bool CanSize() const;
    bool CanClose() const;

signals:
    // Raised before the window is asked to close; set cancel to keep it open.
    void Unload(bool &cancel);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class zz::skin::SkinFrameWidget;
    void relayout();
    void placeMenuBar();
    void schedulePlaceMenuBar();
    // Undoes Attach; keepFrame leaves the window frameless, for an Attach
    // that follows at once.
    void detachFrom(bool keepFrame);
    void skinMenus(const cSkinDefinition &skin);
    void unskinMenus();
    void scheduleFit();
    void fitToScreen();
    void buttonPressed(int kind);
    void buttonReleased(int kind);

    QPointer<QWidget> m_window;
    cSkinDefinition *m_skin = nullptr;
    QPointer<QWidget> m_frame;
    QPointer<QMenuBar> m_menuBar;
    QString m_menuBarStyle;
    QSize m_menuBarMin, m_menuBarMax; // the bar's own size limits, given back at Detach
    QMargins m_oldMargins;
    QMargins m_added;
    bool m_wasFrameless = false;
    bool m_movedChildren = false;
    // Size grips hidden while the frame's borders do the sizing.
    std::vector<QPointer<QWidget>> m_hiddenGrips;
    int m_menuReserve = 0;
    bool m_placingMenu = false;
    bool m_placePending = false;
    std::array<bool, 3> m_pressed{false, false, false};
    std::array<bool, 3> m_hover{false, false, false};
    // The menu bar's drop-down menus, with the look they had before.
    struct StyledMenu {
        QPointer<QMenu> menu;
        QString styleSheet;
        QFont font;
    };
    std::vector<StyledMenu> m_menus;
    bool m_fitPending = false;
};
