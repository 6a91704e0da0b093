/*
 * Runs windowless timers: each CTimer that is running owns one system timer started on a single
 * hidden TimerHost object, and its shared pointer sits in a fixed table of basTimer::TableSize
 * entries. setInterval is the only way in: it stops any old system timer through TimerDestroy,
 * then starts a new one through TimerCreate, which finds a free table slot. Each system tick
 * reaches TimerProc with its timer id, which scans the table and makes the matching CTimer emit
 * ThatTime. Because the table holds a reference, a running timer stays alive without its owner.
 */
#include "services/Timer.h"

#include "platform/basError.h"
#include "services/ServiceErrors.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QTimerEvent>

#include <algorithm>
#include <array>

namespace {

// Owns the system timers; its timer events are the ticks.
class TimerHost : public QObject
{
public:
    static TimerHost &instance()
    {
        // Allocated once and never deleted, so the host and every timer in its table live until
        // the process ends.
        static TimerHost *h = new TimerHost;
        return *h;
    }
    // An empty pointer marks a free slot; slot index i is reported as entry i + 1.
    std::array<std::shared_ptr<CTimer>, basTimer::TableSize> table{};
    // The highest 1-based entry ever filled, never lowered, so scans of indexes below it reach
    // every filled slot.
    int32_t highWater = 0;

protected:
    void timerEvent(QTimerEvent *e) override { basTimer::TimerProc(e->timerId()); }
};

} // namespace

// The constructor is private so every CTimer is owned by a shared_ptr, which shared_from_this in
// setInterval relies on.
std::shared_ptr<CTimer> CTimer::create() { return std::shared_ptr<CTimer>(new CTimer); }

CTimer::~CTimer()
{
    // The table held a reference while running, so nothing is left to kill
    // here unless a refused start left a system timer behind.
    if (m_timerId != 0) {
        TimerHost::instance().killTimer(m_timerId);
        m_timerId = 0;
    }
    m_interval = 0;
}

int32_t CTimer::Interval() const { return m_interval; }

void CTimer::setInterval(int32_t value)
{
    basError::trap("CTimer.Interval(LET)", zz::LogAndPassOn, {}, [&] {
        auto self = shared_from_this();
        // Example: 0 to 250 starts a timer; 250 to 500 stops the old one and starts anew; 500 to
        // 500 does nothing; -1 with a running timer stops it.
        if (value >= 1 && value != m_interval) {
            if (m_interval != 0)
                basTimer::TimerDestroy(self);
            m_interval = value;
            // A false result means the system refused the timer; the refusal is raised as
            // ErrCantCreate.
            if (!basTimer::TimerCreate(self))
                ErrRaise(basTimer::ErrCantCreate);
        } else if (value < 1 && m_interval > 0) {
            m_interval = 0;
            basTimer::TimerDestroy(self);
        }
    });
}

void CTimer::PulseTimer()
{
    basError::trap("CTimer.PulseTimer", zz::LogAndPassOn, {}, [&] { emit ThatTime(); });
}

void CTimer::ErrRaise(int32_t number)
{
    QString text;
    if (number == basTimer::ErrCantCreate)
        text = QStringLiteral("Can't create system timer");
    else if (number == basTimer::ErrTableFull)
        text = QStringLiteral("Too many timers running");
    zz::services::raiseObjectError(number, text);
}

int32_t CTimer::TimerID() const { return m_timerId; }
void CTimer::setTimerID(int32_t id) { m_timerId = id; }

namespace basTimer {

bool TimerCreate(const std::shared_ptr<CTimer> &timer)
{
    return basError::trap("MTimer.TimerCreate", zz::LogAndPassOn, {}, [&] {
        TimerHost &h = TimerHost::instance();
        // startTimer returns 0 when no system timer could be made.
        timer->setTimerID(h.startTimer(timer->Interval()));
        if (timer->TimerID() == 0) {
            timer->setTimerID(0);
            timer->setInterval(0);
            return false;
        }
        // The first free slot; end() means all 100 entries are in use.
        auto slot = std::find(h.table.begin(), h.table.end(), nullptr);
        if (slot == h.table.end()) {
            // A refused timer must not keep ticking unseen.
            h.killTimer(timer->TimerID());
            timer->setTimerID(0);
            timer->setInterval(0);
            timer->ErrRaise(ErrTableFull);
        }
        *slot = timer;
        // Example: a timer placed at index 4 is entry 5, so highWater becomes at least 5.
        const auto entry = int32_t(slot - h.table.begin()) + 1;
        h.highWater = std::max(h.highWater, entry);
        return true;
    });
}

bool TimerDestroy(const std::shared_ptr<CTimer> &timer)
{
    return basError::trap("MTimer.TimerDestroy", zz::LogAndPassOn, {}, [&] {
        TimerHost &h = TimerHost::instance();
        for (int32_t i = 0; i < h.highWater; ++i) {
            auto &t = h.table[size_t(i)];
            // Matching is by system timer id, not by object.
            if (t && t->TimerID() == timer->TimerID()) {
                h.killTimer(t->TimerID());
                t->setTimerID(0);
                t.reset(); // may end the timer when nobody else holds it
                return true;
            }
        }
        return false;
    });
}

void TimerProc(int32_t timerId)
{
    basError::trap("MTimer.TimerProc", zz::LogAndPassOn, {}, [&] {
        TimerHost &h = TimerHost::instance();
        for (int32_t i = 0; i < h.highWater; ++i) {
            const auto &t = h.table[size_t(i)];
            if (t && t->TimerID() == timerId) {
                // The copy keeps the timer alive through the emit, since a handler that sets
                // Interval to 0 resets this table entry and could otherwise free the timer
                // mid-call.
                auto keep = t; // a handler may stop and release it
                keep->PulseTimer();
                return;
            }
        }
    });
}

int32_t TableEntry(const CTimer &timer)
{
    const auto &table = TimerHost::instance().table;
    // Scans the whole table, not just up to highWater, and compares addresses.
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].get() == &timer)
            return int32_t(i) + 1;
    return 0;
}

int32_t HighWaterCount() { return TimerHost::instance().highWater; }

int32_t RunningSystemTimers()
{
    auto *d = QAbstractEventDispatcher::instance();
    // Counts only system timers registered on the host; 0 when the thread has no event dispatcher.
    return d ? int32_t(d->registeredTimers(&TimerHost::instance()).size()) : 0;
}

} // namespace basTimer
