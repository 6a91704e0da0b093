/*
 * Routes a window's events to attached listener objects through one shared event filter, with one
 * entry per window. The first AttachMessage creates the entry and installs the filter.
 * DetachMessage removes it once the attachment count reaches zero, and destroying the window
 * removes it too. For an event type with live listeners, the filter hands the event to
 * SubclassedWindowProc. That function calls the listeners in attachment order and runs the
 * window's own event() before them, after them or not at all. Exceptions from listeners are
 * swallowed during dispatch, and a listener's destructor detaches it everywhere.
 */
#include "services/Subclass.h"

#include "platform/basError.h"
#include "services/ServiceErrors.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QThread>

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

// The bookkeeping of one subclassed window. A listener that leaves while the
// window is dispatching leaves an empty slot, so positions do not shift under
// the running loop; the entries are compacted when the outermost dispatch ends.
struct WindowEntry
{
    QObject *window = nullptr;
    // Counts attachments across all message types; the window is released when detaching brings
    // this to zero, not when one message's list empties.
    int32_t attachCount = 0;
    std::map<int32_t, std::vector<ISubclass *>> listeners;
    // Nesting depth of SubclassedWindowProc on this window; while it is above zero, detached
    // listeners are nulled rather than erased.
    int dispatchDepth = 0;
    // Set by forget, so a dispatch that outlives the entry's removal skips compacting it.
    bool gone = false;

    // Counts the non-null listeners of a message; an absent message, or one with only vacated
    // slots, gives 0, and then the filter lets the event pass.
    int32_t live(int32_t msg) const
    {
        auto it = listeners.find(msg);
        if (it == listeners.end())
            return 0;
        return int32_t(std::count_if(it->second.begin(), it->second.end(), [](auto *l) { return l != nullptr; }));
    }
    void compact()
    {
        for (auto &[msg, v] : listeners)
            v.erase(std::remove(v.begin(), v.end(), nullptr), v.end());
    }
};

class Router : public QObject
{
public:
    static Router &instance()
    {
        static Router *r = new Router; // lives as long as the windows it serves
        return *r;
    }

    // Entries are shared, so a dispatch in progress keeps its entry alive after forget erases it
    // from this map.
    std::unordered_map<QObject *, std::shared_ptr<WindowEntry>> windows;
    // Set before each listener call and never reset, so outside a dispatch it still holds the last
    // dispatched event type.
    int32_t currentMessage = 0;

    std::shared_ptr<WindowEntry> find(QObject *w) const
    {
        auto it = windows.find(w);
        return it == windows.end() ? nullptr : it->second;
    }

    void subclass(QObject *w, const std::shared_ptr<WindowEntry> &e)
    {
        windows[w] = e;
        w->installEventFilter(this);
        // A window destroyed with listeners still attached takes its entry along.
        connect(w, &QObject::destroyed, this, [this, w] { forget(w); });
    }

    void unsubclass(QObject *w)
    {
        auto e = find(w);
        if (!e)
            return;
        w->removeEventFilter(this);
        disconnect(w, &QObject::destroyed, this, nullptr);
        forget(w);
    }

    void forget(QObject *w)
    {
        auto e = find(w);
        if (!e)
            return;
        // Slots are vacated rather than the lists cleared, so a running dispatch loop keeps valid
        // indices up to the count it captured.
        e->gone = true;
        for (auto &[msg, v] : e->listeners)
            std::fill(v.begin(), v.end(), nullptr);
        windows.erase(w);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto e = find(watched);
        if (!e || e->live(int32_t(event->type())) == 0)
            return false; // no listener: the window handles it as usual
        // The dispatch result is not passed on; the filter reports the event as handled in every
        // case.
        basSubclass::SubclassedWindowProc(watched, int32_t(event->type()), event);
        return true; // the window's own handling ran inside, or was consumed
    }
};

// Calls event() directly, which skips the installed filters, so the router is not entered again; a
// destroyed window, a null event or a thrown exception each answer 0.
int32_t callWindow(const QPointer<QObject> &w, QEvent *event)
{
    if (!w || !event)
        return 0;
    try {
        return w->event(event) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

} // namespace

ISubclass::~ISubclass() { basSubclass::DetachAll(this); }

namespace basSubclass {

bool IsWindowLocal(QObject *hwnd)
{
    return basError::trap("MSubclass.IsWindowLocal", zz::LogAndPassOn, {},
                [&] { return hwnd && hwnd->thread() == QThread::currentThread(); });
}

void ErrRaise(int32_t number)
{
    basError::trap("MSubclass.ErrRaise", zz::LogAndPassOn, {}, [&] {
        QString text;
        switch (number) {
        case ErrCantSubclass: text = QStringLiteral("Can't subclass window"); break;
        case ErrAlreadyHandled: text = QStringLiteral("Message already handled by another class"); break;
        case ErrInvalidWindow: text = QStringLiteral("Invalid window"); break;
        case ErrExternalWindow: text = QStringLiteral("Can't modify external window"); break;
        default: break;
        }
        zz::services::raiseObjectError(number, text);
    });
    // Only reached when an installed error handler swallowed the error.
    zz::services::raiseObjectError(number, QString());
}

// Checks run in this order, so a null window reports ErrInvalidWindow even when the listener is
// null too; only a second attachment to the same message type is refused.
void AttachMessage(ISubclass *listener, QObject *hwnd, int32_t iMsg)
{
    basError::trap("MSubclass.AttachMessage", zz::LogAndPassOn, {}, [&] {
        if (!hwnd)
            ErrRaise(ErrInvalidWindow);
        if (!IsWindowLocal(hwnd))
            ErrRaise(ErrExternalWindow);
        if (!listener)
            ErrRaise(ErrCantSubclass);
        Router &r = Router::instance();
        auto e = r.find(hwnd);
        if (e) {
            auto &v = e->listeners[iMsg];
            if (std::find(v.begin(), v.end(), listener) != v.end())
                ErrRaise(ErrAlreadyHandled);
            // Counted per attachment, so a listener on three message types of one window needs
            // three detachments before the window is released.
            ++e->attachCount;
        } else {
            e = std::make_shared<WindowEntry>();
            e->window = hwnd;
            e->attachCount = 1;
            r.subclass(hwnd, e);
        }
        e->listeners[iMsg].push_back(listener);
    });
}

void DetachMessage(ISubclass *listener, QObject *hwnd, int32_t iMsg)
{
    basError::trap("MSubclass.DetachMessage", zz::LogAndPassOn, {}, [&] {
        Router &r = Router::instance();
        auto e = r.find(hwnd);
        if (!e || !listener)
            return;
        auto it = e->listeners.find(iMsg);
        if (it == e->listeners.end())
            return;
        auto &v = it->second;
        auto pos = std::find(v.begin(), v.end(), listener);
        if (pos == v.end())
            return;
        if (e->dispatchDepth > 0)
            *pos = nullptr; // the running dispatch must not lose its place
        else
            v.erase(pos);
        // With no attachment left, the filter and the destroyed connection are removed and the
        // entry leaves the map, though a running dispatch still holds it.
        if (--e->attachCount <= 0)
            r.unsubclass(hwnd);
    });
}

void DetachAll(ISubclass *listener)
{
    Router &r = Router::instance();
    // Pairs are collected first because DetachMessage can erase windows from the map being walked.
    std::vector<std::pair<QObject *, int32_t>> found;
    for (const auto &[w, e] : r.windows)
        for (const auto &[msg, v] : e->listeners)
            if (std::find(v.begin(), v.end(), listener) != v.end())
                found.emplace_back(w, msg);
    for (const auto &[w, msg] : found) {
        try {
            DetachMessage(listener, w, msg);
        } catch (...) {
            // a destructor must not throw; the report has been made
        }
    }
}

int32_t CurrentMessage()
{
    return basError::trap("MSubclass.CurrentMessage(GET)", zz::LogAndPassOn, {}, [] { return Router::instance().currentMessage; });
}

int32_t CallOldWindowProc(QObject *hwnd, int32_t iMsg, QEvent *event)
{
    // The message number is not used; the event alone decides what the window's handler does.
    return callWindow(QPointer<QObject>(hwnd), event);
}

int32_t SubclassedWindowProc(QObject *hwnd, int32_t iMsg, QEvent *event)
{
    Router &r = Router::instance();
    QPointer<QObject> window(hwnd);
    // This shared pointer keeps the entry alive even if a listener's detach or the window's
    // destruction removes it from the router mid-dispatch.
    auto e = r.find(hwnd);
    if (!e)
        return callWindow(window, event);
    auto lit = e->listeners.find(iMsg);
    // The count is taken once, so listeners attached during this dispatch are called only from the
    // next event on.
    const size_t n = lit == e->listeners.end() ? 0 : lit->second.size();
    if (n == 0 || e->live(iMsg) == 0)
        return callWindow(window, event);

    std::vector<ISubclass *> &entries = lit->second; // map nodes stay put; appends go past n
    ++e->dispatchDepth;
    int32_t result = 0;
    bool oldRan = false;
    bool anyRan = false;
    for (size_t i = 0; i < n; ++i) {
        ISubclass *l = entries[i];
        if (!l)
            continue; // left during this dispatch
        r.currentMessage = iMsg;
        try {
            // Only the first listener that actually runs can ask for pre-processing. With A
            // (PreProcess) then B (PostProcess), the window runs before A, and B's request is
            // skipped because the window already ran; the result is B's WindowProc value.
            if (!anyRan && l->MsgResponse() == PreProcess && !oldRan) {
                result = callWindow(window, event);
                oldRan = true;
            }
        } catch (...) {
        }
        anyRan = true;
        try {
            result = l->WindowProc(hwnd, iMsg, event);
        } catch (...) {
        }
        // The last listener still present decides about post-processing,
        // provided it has not been released during its own call.
        const bool later = std::any_of(entries.begin() + long(i) + 1, entries.begin() + long(n),
                                       [](auto *x) { return x != nullptr; });
        // With A (Consume) then B (PostProcess), B is last, so the window runs after it and its
        // event() answer replaces B's value as the result.
        if (!later && entries[i] == l) {
            try {
                r.currentMessage = iMsg;
                if (l->MsgResponse() == PostProcess && !oldRan) {
                    result = callWindow(window, event);
                    oldRan = true;
                }
            } catch (...) {
            }
        }
    }
    // Every listener left before its turn: the window still gets its event.
    if (!anyRan && !oldRan)
        result = callWindow(window, event);
    // Only the outermost dispatch compacts, so nested dispatches on the same window never see
    // slots shift under them.
    if (--e->dispatchDepth == 0 && !e->gone)
        e->compact();
    return result;
}

// These read the current state: ListenerCount ignores vacated slots, and both counts are 0 for a
// window that is not subclassed.
bool IsSubclassed(QObject *hwnd) { return Router::instance().find(hwnd) != nullptr; }

int32_t AttachmentCount(QObject *hwnd)
{
    auto e = Router::instance().find(hwnd);
    return e ? e->attachCount : 0;
}

int32_t ListenerCount(QObject *hwnd, int32_t iMsg)
{
    auto e = Router::instance().find(hwnd);
    return e ? e->live(iMsg) : 0;
}

} // namespace basSubclass

// The object form forwards to the module functions under its own error-report names;
// CallOldWindowProc forwards without a trap.
void GSubclass::AttachMessage(ISubclass *listener, QObject *hwnd, int32_t iMsg)
{
    basError::trap("GSubclass.AttachMessage", zz::LogAndPassOn, {}, [&] { basSubclass::AttachMessage(listener, hwnd, iMsg); });
}

void GSubclass::DetachMessage(ISubclass *listener, QObject *hwnd, int32_t iMsg)
{
    basError::trap("GSubclass.DetachMessage", zz::LogAndPassOn, {}, [&] { basSubclass::DetachMessage(listener, hwnd, iMsg); });
}

int32_t GSubclass::CurrentMessage() const
{
    return basError::trap("GSubclass.CurrentMessage(GET)", zz::LogAndPassOn, {}, [] { return basSubclass::CurrentMessage(); });
}

int32_t GSubclass::CallOldWindowProc(QObject *hwnd, int32_t iMsg, QEvent *event)
{
    return basSubclass::CallOldWindowProc(hwnd, iMsg, event);
}
