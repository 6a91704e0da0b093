/*
 * Limits a window's size to bounds given in twips. cFormSize subscribes to the registered
 * size-limits event through basSubclass. QueryMinMaxInfo proposes the window's current limits in
 * that event, sends it synchronously, and applies what comes back. WindowProc rewrites the
 * proposal in pixels through ApplyLimits. Attach records the window's own limits, Detach restores
 * them, and each setter re-runs the query from those own limits.
 */
#include "services/FormSize.h"

#include "services/ScreenUnits.h"
#include "platform/basError.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QWidget>

QEvent::Type MinMaxInfoEvent::eventType()
{
    // The type is registered once, on the first call, and reused afterwards.
    static const auto t = QEvent::Type(QEvent::registerEventType());
    return t;
}

namespace basSubclass {

int32_t WM_GETMINMAXINFO() { return int32_t(MinMaxInfoEvent::eventType()); }

void QueryMinMaxInfo(QWidget *window)
{
    if (!window)
        return;
    MINMAXINFO info;
    info.ptMinTrackSize = {window->minimumWidth(), window->minimumHeight()};
    info.ptMaxTrackSize = {window->maximumWidth(), window->maximumHeight()};
    MinMaxInfoEvent ev(info);
    QCoreApplication::sendEvent(window, &ev);
    // Negative answers become 0 and maxima are capped at QWIDGETSIZE_MAX, so any answer is a size
    // Qt accepts.
    window->setMinimumSize(std::max(0, ev.info.ptMinTrackSize.x()), std::max(0, ev.info.ptMinTrackSize.y()));
    window->setMaximumSize(std::min(QWIDGETSIZE_MAX, std::max(0, ev.info.ptMaxTrackSize.x())),
                           std::min(QWIDGETSIZE_MAX, std::max(0, ev.info.ptMaxTrackSize.y())));
}

} // namespace basSubclass

cFormSize::~cFormSize()
{
    // An owner that forgets Detach must not leave the window limited by a dead object.
    try {
        // Detach passes errors on, and the destructor swallows them.
        Detach();
    } catch (...) {
    }
}

void cFormSize::setMinWidth(int32_t twips) { m_minWidth = twips; requery(); }
void cFormSize::setMinHeight(int32_t twips) { m_minHeight = twips; requery(); }
void cFormSize::setMaxWidth(int32_t twips) { m_maxWidth = twips; requery(); }
void cFormSize::setMaxHeight(int32_t twips) { m_maxHeight = twips; requery(); }

void cFormSize::Attach(QWidget *hwnd, int32_t minWidth, int32_t minHeight, int32_t maxWidth, int32_t maxHeight)
{
    basError::trap("cFormSize.Attach", zz::LogAndPassOn, {}, [&] {
        // Detaching first lets Attach move the limiter to another window; the window's own limits
        // are recorded before the query changes them.
        Detach();
        m_minWidth = minWidth;
        m_minHeight = minHeight;
        m_maxWidth = maxWidth;
        m_maxHeight = maxHeight;
        basSubclass::AttachMessage(this, hwnd, basSubclass::WM_GETMINMAXINFO());
        m_hwnd = hwnd;
        m_ownMin = hwnd->minimumSize();
        m_ownMax = hwnd->maximumSize();
        // Qt holds limits on the window rather than asking at each drag.
        basSubclass::QueryMinMaxInfo(hwnd);
    });
}

void cFormSize::Detach()
{
    basError::trap("cFormSize.Detach", zz::LogAndPassOn, {}, [&] {
        if (!m_hwnd)
            return;
        QWidget *w = m_hwnd;
        // The pointer is cleared first, so a second Detach finds nothing to undo.
        m_hwnd = nullptr;
        basSubclass::DetachMessage(this, w, basSubclass::WM_GETMINMAXINFO());
        w->setMinimumSize(m_ownMin);
        w->setMaximumSize(m_ownMax);
    });
}

void cFormSize::requery()
{
    if (!m_hwnd)
        return;
    // Propose the window's own limits, so that "no maximum" gives them back.
    m_hwnd->setMinimumSize(m_ownMin);
    m_hwnd->setMaximumSize(m_ownMax);
    basSubclass::QueryMinMaxInfo(m_hwnd);
}

void cFormSize::ApplyLimits(MINMAXINFO &info, int32_t minWidth, int32_t minHeight, int32_t maxWidth,
                            int32_t maxHeight, int32_t tx, int32_t ty)
{
    // A scale of 0 or less leaves the proposal as it is. At 15 twips per pixel, a minimum width of
    // 3000 or 3010 twips gives 200 pixels, and a maximum of 0 or less keeps the proposed one.
    if (tx <= 0 || ty <= 0)
        return;
    info.ptMinTrackSize = {minWidth / tx, minHeight / ty}; // C++ division truncates toward zero
    if (maxWidth > 0)
        info.ptMaxTrackSize.setX(maxWidth / tx);
    if (maxHeight > 0)
        info.ptMaxTrackSize.setY(maxHeight / ty);
}

int32_t cFormSize::WindowProc(QObject *hwnd, int32_t iMsg, QEvent *event)
{
    return basError::trap("cFormSize.ISubclass_WindowProc", zz::LogAndPassOn, {}, [&] {
        // Other events pass through unchanged.
        auto *ev = dynamic_cast<MinMaxInfoEvent *>(event);
        if (ev)
            ApplyLimits(ev->info, m_minWidth, m_minHeight, m_maxWidth, m_maxHeight, zz::screen::twipsPerPixelX(),
                        zz::screen::twipsPerPixelY());
        return int32_t(0);
    });
}
