// The listener router: dispatch order and the before/after/consume rules,
// attach/detach bookkeeping, and listeners that leave during dispatch.
#include "services/Subclass.h"

#include "platform/ZError.h"
#include "services/ServiceErrors.h"
#include "support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QObject>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// Two separate user event types. The window handles both, but listeners attach per type, so a
// listener on kMsg is never run for kOther.
const auto kMsg = QEvent::Type(QEvent::User + 11);
const auto kOther = QEvent::Type(QEvent::User + 12);

// A window whose own handling writes "W" into the shared trace and answers 77.
class Window : public QObject
{
public:
    // Keeps only a pointer to the caller's trace, so the trace must outlive the window.
    explicit Window(std::string *trace) : m_trace(trace) {}
    // Returns true for either test type, and that true comes back from dispatch as the result 1
    // expected below. Every other type goes to the base handler.
    bool event(QEvent *e) override
    {
        if (e->type() == kMsg || e->type() == kOther) {
            *m_trace += "W";
            return true;
        }
        return QObject::event(e);
    }

private:
    std::string *m_trace;
};

// Appends its name to the shared trace on every call and answers a fixed number. Its MsgResponse
// can change once it has run, so a test can see whether the router asks it again afterwards.
class Listener : public ISubclass
{
public:
    Listener(std::string *trace, char name, SubclassResponse before, int32_t answer = 0)
        : m_trace(trace), m_name(name), m_before(before), m_after(before), m_answer(answer)
    {
    }
    // Before the first WindowProc this gives m_before; afterwards it gives m_after. The two are
    // equal unless answerAfter was called.
    SubclassResponse MsgResponse() override { return m_ran ? m_after : m_before; }
    int32_t WindowProc(QObject *, int32_t iMsg, QEvent *) override
    {
        m_ran = true;
        *m_trace += m_name;
        seenMessage = basSubclass::CurrentMessage();
        // Any member read after call() could belong to a destroyed object, so the answer is copied
        // first and the copy is returned.
        const int32_t answer = m_answer; // onCall may release this listener
        if (onCall) {
            // The std::function member dies with the listener. The local copy keeps the lambda
            // alive while it runs, even if it destroys this listener.
            auto call = onCall;
            call();
        }
        return answer;
    }
    void answerAfter(SubclassResponse r) { m_after = r; }
    std::function<void()> onCall;
    // CurrentMessage as read during the last WindowProc; 0 until one has run.
    int32_t seenMessage = 0;

private:
    std::string *m_trace;
    char m_name;
    SubclassResponse m_before;
    SubclassResponse m_after;
    int32_t m_answer;
    bool m_ran = false;
};

// Goes straight to the router with a stack event, skipping the event loop. The event type, cast to
// int32_t, is the message number.
int32_t dispatch(QObject *w, QEvent::Type t = kMsg)
{
    QEvent e(t);
    return basSubclass::SubclassedWindowProc(w, int32_t(t), &e);
}

} // namespace

// Each case attaches one listener per response, in order, all to kMsg, then dispatches once. The
// first listener's response decides whether the window runs first, and the last one's decides
// whether it runs at the end. The result comes from whichever ran last. For example, {PreProcess,
// PostProcess, Consume} gives W, then a, b, c, with no second W, and c's answer 10 + 2 = 12.
TEST(Subclass, ResponsesDecideWhereTheWindowRuns)
{
    struct Case
    {
        std::vector<SubclassResponse> responses;
        std::string trace;
        int32_t result;
    };
    // Listener i answers 10 + i; the window answers 1.
    const std::vector<Case> cases = {
        {{PreProcess}, "Wa", 10},
        {{PostProcess}, "aW", 1},
        {{Consume}, "a", 10},
        {{PreProcess, PostProcess, Consume}, "Wabc", 12},
        {{Consume, Consume, PostProcess}, "abcW", 1},
        {{Consume, PreProcess, Consume}, "abc", 12}, // middle answers are never read
    };
    for (const auto &c : cases) {
        std::string trace;
        Window w(&trace);
        std::vector<std::unique_ptr<Listener>> ls;
        for (size_t i = 0; i < c.responses.size(); ++i) {
            ls.push_back(std::make_unique<Listener>(&trace, char('a' + i), c.responses[i], int32_t(10 + i)));
            basSubclass::AttachMessage(ls.back().get(), &w, kMsg);
        }
        // On failure, the expected trace labels which case failed.
        EXPECT_EQ(dispatch(&w), c.result) << c.trace;
        EXPECT_EQ(trace, c.trace);
        // Only the first listener is checked: while it runs, the router's current message is the
        // number passed in.
        EXPECT_EQ(ls.front()->seenMessage, int32_t(kMsg));
        for (auto &l : ls)
            basSubclass::DetachMessage(l.get(), &w, kMsg);
        // Once every listener has detached, no subclassing of the window remains.
        EXPECT_FALSE(basSubclass::IsSubclassed(&w));
    }
}

// The listener answers PreProcess before it runs and PostProcess after. The trace "Wa" shows that
// the later PostProcess does not run the window a second time.
TEST(Subclass, WindowRunsOnceWhenListenerChangesItsAnswer)
{
    std::string trace;
    Window w(&trace);
    Listener a(&trace, 'a', PreProcess);
    a.answerAfter(PostProcess);
    basSubclass::AttachMessage(&a, &w, kMsg);
    dispatch(&w);
    EXPECT_EQ(trace, "Wa");
    basSubclass::DetachMessage(&a, &w, kMsg);
}

// Through sendEvent, a kMsg event is routed to the Consume listener and never reaches the window,
// while kOther is untouched. After detaching, the same kMsg event reaches the window directly.
TEST(Subclass, EventsReachListenersThroughTheEventLoop)
{
    std::string trace;
    Window w(&trace);
    Listener a(&trace, 'a', Consume);
    basSubclass::AttachMessage(&a, &w, kMsg);
    QEvent e1(kMsg), e2(kOther);
    QCoreApplication::sendEvent(&w, &e1);
    QCoreApplication::sendEvent(&w, &e2); // no listener: the window handles it alone
    EXPECT_EQ(trace, "aW");
    basSubclass::DetachMessage(&a, &w, kMsg);
    QCoreApplication::sendEvent(&w, &e1);
    EXPECT_EQ(trace, "aWW");
}

// Attachments are counted per listener and message pair: a on kMsg plus b on kOther makes 2.
TEST(Subclass, AttachmentBookkeeping)
{
    zz::test::SandboxDir sandbox; // the error log goes there
    std::string trace;
    Window w(&trace);
    Listener a(&trace, 'a', Consume), b(&trace, 'b', Consume);
    basSubclass::AttachMessage(&a, &w, kMsg);
    basSubclass::AttachMessage(&b, &w, kOther);
    EXPECT_EQ(basSubclass::AttachmentCount(&w), 2);

    try {
        // The same listener on the same message a second time throws error 13082 and leaves both
        // counts as they were.
        basSubclass::AttachMessage(&a, &w, kMsg);
        ADD_FAILURE() << "second attachment accepted";
    } catch (const zz::ZError &e) {
        EXPECT_EQ(e.number(), zz::services::objectErrorNumber(13082));
        EXPECT_EQ(e.description(), QStringLiteral("Message already handled by another class"));
        EXPECT_TRUE(e.source().endsWith(QStringLiteral(".WindowProc")));
    }
    EXPECT_EQ(basSubclass::AttachmentCount(&w), 2);
    EXPECT_EQ(basSubclass::ListenerCount(&w, kMsg), 1);
    // The same listener on a different message is accepted.
    basSubclass::AttachMessage(&a, &w, kOther); // another message is fine
    basSubclass::DetachMessage(&a, &w, kOther);

    basSubclass::DetachMessage(&a, &w, kMsg);
    // Still subclassed, because b stays attached to kOther.
    EXPECT_TRUE(basSubclass::IsSubclassed(&w));
    basSubclass::DetachMessage(&b, &w, kOther);
    EXPECT_FALSE(basSubclass::IsSubclassed(&w));

    // Detaching what was never attached changes nothing.
    basSubclass::DetachMessage(&a, &w, kMsg);
    Window never(&trace);
    // Detaching from a window that never had a listener does not create an entry for it.
    basSubclass::DetachMessage(&a, &never, kMsg);
    EXPECT_FALSE(basSubclass::IsSubclassed(&never));
}

// A null window is refused with error 13083. A window owned by another thread is refused with
// error 13084 and gets no entry.
TEST(Subclass, RefusedWindows)
{
    zz::test::SandboxDir sandbox; // the error log goes there
    std::string trace;
    Listener a(&trace, 'a', Consume);
    try {
        basSubclass::AttachMessage(&a, nullptr, kMsg);
        ADD_FAILURE();
    } catch (const zz::ZError &e) {
        EXPECT_EQ(e.number(), zz::services::objectErrorNumber(13083));
    }
    // A window of another thread is "external".
    QThread other;
    Window w(&trace);
    // The thread is never started; only the window's thread affinity changes.
    w.moveToThread(&other);
    try {
        basSubclass::AttachMessage(&a, &w, kMsg);
        ADD_FAILURE();
    } catch (const zz::ZError &e) {
        EXPECT_EQ(e.number(), zz::services::objectErrorNumber(13084));
        EXPECT_EQ(e.description(), QStringLiteral("Can't modify external window"));
    }
    EXPECT_FALSE(basSubclass::IsSubclassed(&w));
}

// After the middle listener leaves, the other two still run in their attach order.
TEST(Subclass, DetachingTheMiddleListenerKeepsTheOrder)
{
    std::string trace;
    Window w(&trace);
    Listener a(&trace, 'a', Consume), b(&trace, 'b', Consume), c(&trace, 'c', Consume);
    for (auto *l : {&a, &b, &c})
        basSubclass::AttachMessage(l, &w, kMsg);
    basSubclass::DetachMessage(&b, &w, kMsg);
    dispatch(&w);
    EXPECT_EQ(trace, "ac");
    basSubclass::DetachMessage(&a, &w, kMsg);
    basSubclass::DetachMessage(&c, &w, kMsg);
}

// a detaches itself and b destroys itself mid-dispatch, yet c still runs, and its PostProcess then
// runs the window, whose 1 is the result. Afterwards only c is counted, so destroying b removed
// its attachment.
TEST(Subclass, LeavingDuringDispatchSkipsNobody)
{
    std::string trace;
    Window w(&trace);
    Listener a(&trace, 'a', Consume), c(&trace, 'c', PostProcess, 5);
    auto b = std::make_unique<Listener>(&trace, 'b', Consume);
    basSubclass::AttachMessage(&a, &w, kMsg);
    basSubclass::AttachMessage(b.get(), &w, kMsg);
    basSubclass::AttachMessage(&c, &w, kMsg);
    // The first listener detaches itself while it runs; the second then
    // releases itself without detaching.
    a.onCall = [&] { basSubclass::DetachMessage(&a, &w, kMsg); };
    // b is destroyed inside its own WindowProc; the copies taken in WindowProc keep that call
    // valid.
    b->onCall = [&] { b.reset(); };
    EXPECT_EQ(dispatch(&w), 1);
    EXPECT_EQ(trace, "abcW");
    EXPECT_EQ(basSubclass::ListenerCount(&w, kMsg), 1);
    trace.clear();
    dispatch(&w);
    EXPECT_EQ(trace, "cW");
    basSubclass::DetachMessage(&c, &w, kMsg);
}

// a destroys b before b's turn, so a is the last listener present. Its Consume keeps the window
// from running, and its answer 3 is the result.
TEST(Subclass, LastListenerLeavingDecidesNothingAfterwards)
{
    std::string trace;
    Window w(&trace);
    Listener a(&trace, 'a', Consume, 3);
    auto b = std::make_unique<Listener>(&trace, 'b', PostProcess);
    basSubclass::AttachMessage(&a, &w, kMsg);
    basSubclass::AttachMessage(b.get(), &w, kMsg);
    // The first releases the last before its turn: the first is then the
    // last listener present and its own answer stands.
    a.onCall = [&] { b.reset(); };
    EXPECT_EQ(dispatch(&w), 3);
    EXPECT_EQ(trace, "a");
    basSubclass::DetachMessage(&a, &w, kMsg);
    EXPECT_FALSE(basSubclass::IsSubclassed(&w));
}

// Destroying an attached listener removes its attachment, so events reach the window alone.
// Destroying a window that still has a listener also leaves no entry for it.
TEST(Subclass, ReleasedListenerAndDestroyedWindowLeaveNothingBehind)
{
    std::string trace;
    auto w = std::make_unique<Window>(&trace);
    {
        Listener a(&trace, 'a', Consume);
        basSubclass::AttachMessage(&a, w.get(), kMsg);
    }
    EXPECT_FALSE(basSubclass::IsSubclassed(w.get()));
    QEvent e(kMsg);
    QCoreApplication::sendEvent(w.get(), &e);
    EXPECT_EQ(trace, "W");

    Listener b(&trace, 'b', Consume);
    basSubclass::AttachMessage(&b, w.get(), kMsg);
    QObject *raw = w.get();
    w.reset();
    // The deleted window's address is only queried here, and no entry for it remains.
    EXPECT_FALSE(basSubclass::IsSubclassed(raw));
}

// Attaching and detaching through the object show up in basSubclass's own queries. Inside the
// call, CurrentMessage is kMsg, and the trace stays "a": CallOldWindowProc with a null event does
// not reach the window's handler.
TEST(Subclass, GSubclassForwards)
{
    std::string trace;
    Window w(&trace);
    Listener a(&trace, 'a', Consume);
    GSubclass g;
    g.AttachMessage(&a, &w, kMsg);
    a.onCall = [&] { EXPECT_EQ(g.CurrentMessage(), int32_t(kMsg)); g.CallOldWindowProc(&w, kMsg, nullptr); };
    dispatch(&w);
    EXPECT_EQ(trace, "a");
    g.DetachMessage(&a, &w, kMsg);
    EXPECT_FALSE(basSubclass::IsSubclassed(&w));
}
