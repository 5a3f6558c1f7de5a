// The main thread's run loop: GLib's default main context, plus the timers
// of the platform, which run on Clock::current().
//
// Everything of the ad client happens on this loop; the only other threads
// are short-lived workers that post their results back with
// callOnMainThread().
#pragma once

#include "platform/base/MainThread.h"
#include "platform/base/Ref.h"
#include "platform/base/RefCounted.h"

#include <cstdint>
#include <functional>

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
    void armSystemTimer();
    struct Internals;
    Internals& m_internals;
};

// Runs the function on the main thread's run loop, later, whichever thread
// calls this (it never runs inside the call).
void callOnMainThread(std::function<void()>);

// A one-shot or repeating timer on the main run loop.
class Timer : public RefCounted<Timer> {
public:
    static Ref<Timer> scheduledTimer(double interval, bool repeats, std::function<void()> action);
    ~Timer();

    void invalidate();
    bool isValid() const { return m_valid; }
    double fireTime() const { return m_fireTime; }
    double interval() const { return m_interval; }

private:
    friend class RunLoop;
    Timer(double interval, bool repeats, std::function<void()> action);
    void fire();

    double m_interval;
    bool m_repeats;
    bool m_valid { true };
    double m_fireTime { 0 };
    uint64_t m_sequence { 0 };
    std::function<void()> m_action;
};

// "Perform after delay": runs the function once after the delay.
inline Ref<Timer> performAfterDelay(double delay, std::function<void()> action)
{
    return Timer::scheduledTimer(delay, false, std::move(action));
}

} // namespace platform
