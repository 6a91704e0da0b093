/*
 * Filters X11 client messages so that the window manager's delete request for one watched window,
 * which Qt drops while another modal dialog is active, becomes a close() posted to the event loop.
 * installBlockedClose looks up the two atoms on the XCB connection and points one shared filter at
 * the window. Without an X connection or either atom it does nothing.
 */
#include "shell/BlockedClose.h"

#include <QtCore/QAbstractNativeEventFilter>
#include <QtCore/QByteArray>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <xcb/xcb.h>

#include <cstdlib>

namespace zz {

namespace {

xcb_atom_t atomNamed(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    // A failed lookup gives XCB_ATOM_NONE, which the caller treats as failure; freeing a null
    // reply does nothing.
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

class BlockedCloseFilter : public QAbstractNativeEventFilter
{
public:
    void watch(QWidget *window, xcb_atom_t protocols, xcb_atom_t deleteWindow)
    {
        m_window = window;
        m_protocols = protocols;
        m_delete = deleteWindow;
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t" || !m_window)
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        // The high bit marks events sent by another client, as close requests from the window
        // manager are, so it is masked off before comparing.
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto *m = reinterpret_cast<const xcb_client_message_event_t *>(event);
        // Only 32-bit WM_PROTOCOLS messages that name WM_DELETE_WINDOW and are aimed at this
        // window pass.
        if (m->format != 32 || m->type != m_protocols || m->data.data32[0] != m_delete
            || m->window != xcb_window_t(m_window->internalWinId()))
            return false;
        // Without a dialog over it the window takes the close itself.
        QWidget *modal = QApplication::activeModalWidget();
        // With no modal widget, or the window itself modal, Qt delivers the close normally.
        if (!modal || modal == m_window)
            return false;
        // From the event loop, as the close comes when nothing blocks it.
        QTimer::singleShot(0, m_window.data(), [window = m_window] {
            // The window may be destroyed before the timer fires, so the pointer is checked again.
            if (window)
                window->close();
        });
        // Returning true consumes the message, so Qt does not handle it as well.
        return true;
    }

private:
    QPointer<QWidget> m_window;
    xcb_atom_t m_protocols = XCB_ATOM_NONE;
    xcb_atom_t m_delete = XCB_ATOM_NONE;
};

} // namespace

void installBlockedClose(QWidget *window)
{
    auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    const xcb_atom_t protocols = atomNamed(connection, "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = atomNamed(connection, "WM_DELETE_WINDOW");
    if (protocols == XCB_ATOM_NONE || deleteWindow == XCB_ATOM_NONE)
        return;
    // There is only one filter, so a later call points it at the new window.
    static BlockedCloseFilter filter;
    filter.watch(window, protocols, deleteWindow);
    qApp->installNativeEventFilter(&filter);
}

} // namespace zz
