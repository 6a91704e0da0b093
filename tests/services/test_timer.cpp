// The timer table: starting, restarting and stopping, the lowest free entry,
// a full table, and ticks.
#include "services/Timer.h"

#include "platform/ZError.h"
#include "services/ServiceErrors.h"
#include "support/TestSupport.h"

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {
// Each timer is started with a long interval so that none ticks during a test. The shared pointers
// returned are what the test uses to stop them.
std::vector<std::shared_ptr<CTimer>> startTimers(int count, int interval = 100000)
{
    std::vector<std::shared_ptr<CTimer>> v;
    for (int i = 0; i < count; ++i) {
        v.push_back(CTimer::create());
        v.back()->setInterval(interval);
    }
    return v;
}
// Each timer is stopped before its pointer is dropped. A running timer outlives its owner (see
// RunningTimerOutlivesItsOwner), so clearing the vector alone would leave system timers and table
// entries in use.
void stopAll(std::vector<std::shared_ptr<CTimer>> &v)
{
    for (auto &t : v)
        t->setInterval(0);
    v.clear();
}
} // namespace

// A negative interval is stored as 0 and starts nothing. Setting the same interval again keeps the
// timer ID. A new interval keeps exactly one system timer running, and 0 frees the table entry,
// which reads back as 0.
TEST(Timer, IntervalStartsRestartsAndStops)
{
    // Counts are compared with this starting figure, not with absolute numbers.
    const int before = basTimer::RunningSystemTimers();
    auto t = CTimer::create();
    t->setInterval(-5);
    EXPECT_EQ(t->Interval(), 0);
    EXPECT_EQ(t->TimerID(), 0);
    EXPECT_EQ(basTimer::RunningSystemTimers(), before);

    t->setInterval(100000);
    const int32_t first = t->TimerID();
    EXPECT_NE(first, 0);
    t->setInterval(100000); // same value: the system timer is kept
    EXPECT_EQ(t->TimerID(), first);
    t->setInterval(250000);
    EXPECT_EQ(t->Interval(), 250000);
    EXPECT_NE(t->TimerID(), 0);
    EXPECT_EQ(basTimer::RunningSystemTimers(), before + 1);
    t->setInterval(0);
    EXPECT_EQ(t->Interval(), 0);
    EXPECT_EQ(basTimer::TableEntry(*t), 0);
    EXPECT_EQ(basTimer::RunningSystemTimers(), before);
}

// After entries four and five are freed, a new timer takes the fourth, the lowest free one.
// Stopping timers does not pull the high-water count below the third entry plus two.
TEST(Timer, NewTimerTakesTheLowestFreeEntry)
{
    auto v = startTimers(5);
    const int32_t e4 = basTimer::TableEntry(*v[3]);
    v[3]->setInterval(0);
    v[4]->setInterval(0);
    EXPECT_GE(basTimer::HighWaterCount(), basTimer::TableEntry(*v[2]) + 2);
    auto n = CTimer::create();
    n->setInterval(100000);
    EXPECT_EQ(basTimer::TableEntry(*n), e4);
    n->setInterval(0);
    stopAll(v);
}

// With every entry in use, the next start throws ErrTableFull. The refused timer stays stopped,
// and no extra system timer is left running.
TEST(Timer, FullTableRefusesWithoutLeakingATimer)
{
    zz::test::SandboxDir sandbox; // the error log goes there
    const int before = basTimer::RunningSystemTimers();
    auto v = startTimers(basTimer::TableSize);
    auto extra = CTimer::create();
    try {
        extra->setInterval(100000);
        ADD_FAILURE() << "101st timer accepted";
    } catch (const zz::ZError &e) {
        EXPECT_EQ(e.number(), zz::services::objectErrorNumber(basTimer::ErrTableFull));
    }
    EXPECT_EQ(extra->Interval(), 0);
    EXPECT_EQ(extra->TimerID(), 0);
    EXPECT_EQ(basTimer::RunningSystemTimers(), before + basTimer::TableSize);

    v[37]->setInterval(0); // any stopped timer frees its entry for the next
    extra->setInterval(100000);
    EXPECT_NE(basTimer::TableEntry(*extra), 0);
    extra->setInterval(0);
    stopAll(v);
    EXPECT_EQ(basTimer::RunningSystemTimers(), before);
}

// TimerProc fires ThatTime only on the timer whose ID it receives. An ID that belongs to no timer
// fires nothing.
TEST(Timer, TicksPulseTheRightTimer)
{
    auto a = CTimer::create(), b = CTimer::create();
    int ta = 0, tb = 0;
    QObject::connect(a.get(), &CTimer::ThatTime, [&] { ++ta; });
    QObject::connect(b.get(), &CTimer::ThatTime, [&] { ++tb; });
    a->setInterval(100000);
    b->setInterval(100000);
    basTimer::TimerProc(b->TimerID());
    EXPECT_EQ(ta, 0);
    EXPECT_EQ(tb, 1);
    basTimer::TimerProc(-12345); // nobody's tick
    EXPECT_EQ(ta + tb, 1);
    a->setInterval(0);
    b->setInterval(0);
}

// The only owning pointer is dropped while the timer runs, yet the timer stays alive until its
// handler stops it on the second tick.
TEST(Timer, RunningTimerOutlivesItsOwner)
{
    int ticks = 0;
    std::weak_ptr<CTimer> weak;
    {
        auto t = CTimer::create();
        QObject::connect(t.get(), &CTimer::ThatTime, [&] {
            if (++ticks == 2)
                weak.lock()->setInterval(0); // stopping inside the handler ends it
        });
        t->setInterval(1);
        weak = t;
    }
    ASSERT_FALSE(weak.expired());
    QEventLoop loop;
    QTimer guard;
    // Checks every millisecond and ends the loop once the timer has been released.
    QObject::connect(&guard, &QTimer::timeout, &loop, [&] {
        if (weak.expired())
            loop.quit();
    });
    guard.start(1);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit); // a hang guard only
    loop.exec();
    EXPECT_EQ(ticks, 2);
    EXPECT_TRUE(weak.expired());
}
