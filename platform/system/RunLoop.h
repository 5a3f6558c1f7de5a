// The main thread's run loop: GLib's default main context, plus the timers
// of the platform, which run on Clock::current().
//
// Everything of the ad client happens on this loop; the only other threads
// are workers (the reply decoder) that post their results back with
// callOnMainThread().
#pragma once

#include "platform/base/MainThread.h"
#include "platform/base/Ref.h"
#include "platform/base/RefCounted.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace platform {

class Timer;

class RunLoop {
public:
    static RunLoop& main();

    // Runs until stop() is called.
    void run();
    void stop();
    // Handles events until the condition holds or maxSeconds of real time
    // have passed (the manual clock does not move); true when it held.
    bool runUntil(const std::function<bool()>& condition, double maxSeconds);
    // Handles whatever is ready now, without waiting.
    void runPending();

    // Called by the clock and the timers.
    void schedule(Timer&);
    void unschedule(Timer&);
    // Fires every timer due at the clock's current time, in order.
    void fireDueTimers();
    // The fire time of the earliest timer, or a negative value.
    double nextFireTime() const;

private:
    RunLoop();
    ~RunLoop();
    void armSystemTimer();
    struct Internals;
    std::unique_ptr<Internals> m_internals;
};

// Runs the function on the main thread's run loop, later, whichever thread
// calls this (it never runs inside the call).
void callOnMainThread(std::function<void()>);

// Whether a timer fires once or keeps firing at its interval.
enum class Repeats : bool { No,
    Yes };

// A one-shot or repeating timer on the main run loop. The run loop keeps
// the timer alive while it is scheduled; the action receives the timer that
// fires, so it may invalidate it or compare it with the one it expects.
class Timer : public RefCounted<Timer> {
public:
    using Action = std::function<void(Timer&)>;

    static Ref<Timer> scheduledTimer(double interval, Repeats, Action);
    ~Timer();

    void invalidate();
    bool isValid() const { return m_valid; }
    double fireTime() const { return m_fireTime; }
    double interval() const { return m_interval; }

private:
    friend class RunLoop;
    Timer(double interval, Repeats, Action);
    void fire();

    double m_interval;
    Repeats m_repeats;
    bool m_valid { true };
    double m_fireTime { 0 };
    uint64_t m_sequence { 0 };
    Action m_action;
};

// The owner's hold on a timer: invalidates the timer when the handle is
// destroyed, reassigned or cleared, so an object that keeps its timers in
// handles needs no destructor to stop them. Move-only: one owner per timer.
class TimerHandle {
public:
    TimerHandle() = default;
    TimerHandle(std::nullptr_t) { }
    TimerHandle(Ref<Timer>&& timer)
        : m_timer(std::move(timer))
    {
    }
    TimerHandle(TimerHandle&& other) noexcept
        : m_timer(std::move(other.m_timer))
    {
        other.m_timer = nullptr;
    }
    TimerHandle& operator=(TimerHandle&& other) noexcept
    {
        if (this != &other) {
            invalidate();
            m_timer = std::move(other.m_timer);
            other.m_timer = nullptr;
        }
        return *this;
    }
    TimerHandle(const TimerHandle&) = delete;
    TimerHandle& operator=(const TimerHandle&) = delete;
    ~TimerHandle() { invalidate(); }

    // Invalidates the timer (if any) and lets go of it.
    void invalidate()
    {
        // Cleared before invalidating: the timer may be released with it.
        if (RefPtr<Timer> timer = std::exchange(m_timer, nullptr))
            timer->invalidate();
    }

    Timer* get() const { return m_timer.get(); }
    Timer* operator->() const { return m_timer.get(); }
    explicit operator bool() const { return !!m_timer; }
    // Whether the handle holds exactly this timer.
    bool holds(const Timer& timer) const { return m_timer.get() == &timer; }

private:
    RefPtr<Timer> m_timer;
};

// "Perform after delay": runs the function once after the delay.
inline Ref<Timer> performAfterDelay(double delay, std::function<void()> action)
{
    return Timer::scheduledTimer(delay, Repeats::No, [action = std::move(action)](Timer&) { action(); });
}

} // namespace platform
