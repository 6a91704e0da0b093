#pragma once
// Several listeners share the messages (events) of one window without any of
// them replacing the window's own handling. The first attachment installs the
// router as an event filter on the window; the last detachment removes it.
// For each event with listeners the router calls them in attachment order;
// the first listener's answer (read before it runs) and the last one's (read
// after it runs) decide whether the window's own handling runs before them,
// after them, or not at all.

#include <QtCore/QtGlobal>

#include <cstdint>

class QEvent;
class QObject;

enum SubclassResponse : int32_t {
    Consume = 0,     // the window's own handling does not run
    PostProcess = 1, // it runs after the last listener
    PreProcess = 2,  // it runs before the first listener
};

// A listener. The window's "message" is the event type; the event carries
// what wParam and lParam carried.
class ISubclass
{
public:
    // A listener released while still attached leaves nothing dangling.
    virtual ~ISubclass();
    virtual SubclassResponse MsgResponse() = 0;
    virtual void setMsgResponse(SubclassResponse) {}
    // The value becomes the window's answer to the event.
    virtual int32_t WindowProc(QObject *hwnd, int32_t iMsg, QEvent *event) = 0;
};

namespace basSubclass {

// Errors of AttachMessage (object errors: number | 0x80040000).
constexpr int32_t ErrCantSubclass = 13081;
constexpr int32_t ErrAlreadyHandled = 13082;
constexpr int32_t ErrInvalidWindow = 13083;
constexpr int32_t ErrExternalWindow = 13084;

void AttachMessage(ISubclass *listener, QObject *hwnd, int32_t iMsg);
void DetachMessage(ISubclass *listener, QObject *hwnd, int32_t iMsg);
// The event type being dispatched; meaningful inside MsgResponse/WindowProc.
int32_t CurrentMessage();
// Runs the window's own handling of the event; errors are ignored (answer 0).
int32_t CallOldWindowProc(QObject *hwnd, int32_t iMsg, QEvent *event);
// A window can be subclassed only from the thread it lives in.
bool IsWindowLocal(QObject *hwnd);
[[noreturn]] void ErrRaise(int32_t number);
// The router's dispatch of one event to the window's listeners.
int32_t SubclassedWindowProc(QObject *hwnd, int32_t iMsg, QEvent *event);

// State of a window: subclassed at all, its attachments, the listeners of one message.
bool IsSubclassed(QObject *hwnd);
int32_t AttachmentCount(QObject *hwnd);
int32_t ListenerCount(QObject *hwnd, int32_t iMsg);
// Drops every attachment of a listener (used when it is released).
void DetachAll(ISubclass *listener);

} // namespace basSubclass

// The same service held as an object.
class GSubclass
{
public:
    void AttachMessage(ISubclass *listener, QObject *hwnd, int32_t iMsg);
    void DetachMessage(ISubclass *listener, QObject *hwnd, int32_t iMsg);
    int32_t CurrentMessage() const;
    int32_t CallOldWindowProc(QObject *hwnd, int32_t iMsg, QEvent *event);
};
