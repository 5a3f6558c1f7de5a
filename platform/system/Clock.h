// The one source of time of the process: dates, ages of files, timers and
// animations all read it. The application runs on the system clock; tests
// install a ManualClock and move time forward instead of sleeping.
#pragma once

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;

    // The clock in use (the system clock unless a test installed another).
    static Clock& current();
    // Installs a clock; null goes back to the system clock. Main thread,
    // with no timer scheduled.
    static void setCurrent(Clock*);

    // Wall time, seconds since 1970-01-01 00:00:00 UTC.
    virtual double now() const = 0;
    // Seconds on a clock that never goes back; timers run on it.
    virtual double monotonicTime() const = 0;
    virtual bool isManual() const { return false; }
};

class SystemClock final : public Clock {
public:
    double now() const override;
    double monotonicTime() const override;
};

// Time that moves only when told to. advance() fires, in order, the timers
// that fall due on the way, each at its own time.
class ManualClock final : public Clock {
public:
    explicit ManualClock(double startTime = 1765584000.0)
        : m_startTime(startTime)
    {
    }
    double now() const override { return m_startTime + m_elapsed; }
    double monotonicTime() const override { return m_elapsed; }
    bool isManual() const override { return true; }

    void advance(double seconds);

private:
    double m_startTime;
    double m_elapsed { 0 };
};

} // namespace platform
