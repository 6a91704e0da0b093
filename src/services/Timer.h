#pragma once
// A timer that needs no window: a CTimer raises ThatTime every Interval
// milliseconds while its interval is positive. basTimer keeps the table of
// running timers; the table holds a reference to each, so a running timer
// outlives its owner until its interval is set to 0.

#include <QtCore/QObject>

#include <cstdint>
#include <memory>

class CTimer : public QObject, public std::enable_shared_from_this<CTimer>
{
    Q_OBJECT
public:
    static std::shared_ptr<CTimer> create();
    ~CTimer() override;

    int32_t Interval() const;
    // 1 or more (and different): (re)starts; 0 or less: stops.
    void setInterval(int32_t value);
    void PulseTimer();
    [[noreturn]] void ErrRaise(int32_t number);
    int32_t TimerID() const;
    void setTimerID(int32_t id);

signals:
    void ThatTime();

private:
    CTimer() = default;
    int32_t m_interval = 0;
    int32_t m_timerId = 0;
};

namespace basTimer {

constexpr int32_t TableSize = 100;
constexpr int32_t ErrTableFull = 13651;
constexpr int32_t ErrCantCreate = 13652;

bool TimerCreate(const std::shared_ptr<CTimer> &timer);
bool TimerDestroy(const std::shared_ptr<CTimer> &timer);
// One tick of a system timer.
void TimerProc(int32_t timerId);

// The table as it stands: the 1-based entry holding the timer (0: none), the
// highest entry ever filled, and the system timers currently running.
int32_t TableEntry(const CTimer &timer);
int32_t HighWaterCount();
int32_t RunningSystemTimers();

} // namespace basTimer
