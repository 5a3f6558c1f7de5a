/*
 * Implements clock selection and the main run loop on GLib's default context. Timers sit in a map
 * ordered by fire time and then by sequence number. Whenever that map changes, a single GLib
 * timeout is re-armed for its earliest entry. With a manual clock no GLib timeout is armed;
 * advancing that clock fires due timers itself. callOnMainThread attaches an idle source to the
 * default context, so the function runs on a later iteration of the loop.
 */
#include "platform/system/RunLoop.h"

#include "platform/system/Clock.h"
#include "platform/system/GLibOwnership.h"

#include <algorithm>
#include <glib.h>
#include <map>
#include <mutex>
#include <thread>

namespace platform {

namespace {
SystemClock systemClock;
// Null means the system clock is in use.
Clock* installedClock = nullptr;
} // namespace

Clock& Clock::current()
{
    return installedClock ? *installedClock : systemClock;
}

void Clock::setCurrent(Clock* clock)
{
    installedClock = clock;
}

double SystemClock::now() const
{
    // GLib returns microseconds since the epoch; dividing by 1e6 gives seconds, so 1500000 becomes
    // 1.5.
    return double(g_get_real_time()) / 1e6;
}

double SystemClock::monotonicTime() const
{
    return double(g_get_monotonic_time()) / 1e6;
}

// Steps through each due timer in fire-time order, moving m_elapsed to that timer's time before
// firing it. For example, elapsed 0, advancing 2.5 with a repeating 1-second timer due at 1 fires
// it at 1 and at 2, then stops because the next time, 3, is past the target.
void ManualClock::advance(double seconds)
{
    double target = m_elapsed + seconds;
    for (;;) {
        double next = RunLoop::main().nextFireTime();
        if (next < 0 || next > target)
            break;
        // The max keeps m_elapsed from moving backwards when a timer was already overdue.
        m_elapsed = std::max(m_elapsed, next);
        RunLoop::main().fireDueTimers();
    }
    // The clock ends exactly at the target even when no timer fired.
    m_elapsed = target;
}

struct RunLoop::Internals {
    GUniquePtr<GMainLoop> loop { g_main_loop_new(nullptr, FALSE) };
    // Scheduled timers by (fire time, sequence); the run loop holds a
    // reference to each until it fires for the last time or is invalidated.
    std::map<std::pair<double, uint64_t>, Ref<Timer>> timers;
    // Breaks ties between equal fire times, so timers fire in the order they were scheduled; 0 is
    // never handed out.
    uint64_t nextSequence { 1 };
    // GLib source IDs are positive, so 0 means no timeout is armed.
    guint systemTimer { 0 };
    double systemTimerFireTime { -1 };
};

RunLoop& RunLoop::main()
{
    // Never deleted, so the run loop's destructor never runs.
    static RunLoop* const loop = new RunLoop;
    return *loop;
}

RunLoop::RunLoop()
    : m_internals(std::make_unique<Internals>())
{
}

RunLoop::~RunLoop() = default;

void RunLoop::run()
{
    g_main_loop_run(m_internals->loop.get());
}

void RunLoop::stop()
{
    g_main_loop_quit(m_internals->loop.get());
}

bool RunLoop::runUntil(const std::function<bool()>& condition, double maxSeconds)
{
    gint64 deadline = g_get_monotonic_time() + gint64(maxSeconds * 1e6);
    // A wake-up source bounds each wait, so the deadline is kept even when
    // nothing else happens.
    guint wakeUp = g_timeout_add(
        10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    // The condition is tested before any iteration, so one that already holds returns without
    // handling events.
    bool held = condition();
    while (!held && g_get_monotonic_time() < deadline) {
        // Blocks until some source is ready; the 10 ms wake-up source limits each wait.
        g_main_context_iteration(nullptr, TRUE);
        held = condition();
    }
    g_source_remove(wakeUp);
    return held;
}

void RunLoop::runPending()
{
    // A non-blocking iteration returns TRUE while it dispatched something, so this drains
    // everything that is ready.
    while (g_main_context_iteration(nullptr, FALSE)) { }
}

void RunLoop::schedule(Timer& timer)
{
    // Each scheduling gets a new sequence, so a repeating timer gets a fresh map key every time it
    // is rescheduled.
    timer.m_sequence = m_internals->nextSequence++;
    m_internals->timers.emplace(std::make_pair(timer.m_fireTime, timer.m_sequence), Ref<Timer>(timer));
    armSystemTimer();
}

void RunLoop::unschedule(Timer& timer)
{
    // The key must match the one built in schedule; erasing a timer that is no longer in the map,
    // such as a one-shot that already fired, does nothing.
    m_internals->timers.erase({ timer.m_fireTime, timer.m_sequence });
    armSystemTimer();
}

double RunLoop::nextFireTime() const
{
    // Map keys order by fire time first, so begin() is the earliest timer.
    return m_internals->timers.empty() ? -1 : m_internals->timers.begin()->first.first;
}

void RunLoop::fireDueTimers()
{
    double now = Clock::current().monotonicTime();
    // Timers scheduled while firing wait for the next round, so a timer of
    // interval 0 cannot starve the loop.
    uint64_t lastSequence = m_internals->nextSequence;
    while (!m_internals->timers.empty()) {
        auto first = m_internals->timers.begin();
        // For example, if nextSequence was 5 on entry, a timer scheduled during this round gets 5
        // or more and ends the round even when it is already due.
        if (first->first.first > now || first->first.second >= lastSequence)
            break;
        // The reference is copied before the erase so the timer stays alive while its action runs.
        Ref<Timer> timer = first->second;
        m_internals->timers.erase(first);
        timer->fire();
    }
    armSystemTimer();
}

void RunLoop::armSystemTimer()
{
    // With the system clock, one GLib timeout stands for the earliest timer;
    // a manual clock fires timers itself when it is advanced.
    double next = nextFireTime();
    if (Clock::current().isManual() || next < 0) {
        if (m_internals->systemTimer)
            g_source_remove(m_internals->systemTimer);
        m_internals->systemTimer = 0;
        return;
    }
    // An armed timeout that is already set for the same time is kept rather than recreated.
    if (m_internals->systemTimer && m_internals->systemTimerFireTime == next)
        return;
    if (m_internals->systemTimer)
        g_source_remove(m_internals->systemTimer);
    double delay = std::max(0.0, next - Clock::current().monotonicTime());
    m_internals->systemTimerFireTime = next;
    m_internals->systemTimer = g_timeout_add_full(
        G_PRIORITY_DEFAULT, guint(std::min(delay * 1000.0 + 0.999, 2e9)), [](gpointer) -> gboolean {
        auto& loop = RunLoop::main();
        // The source removes itself by returning G_SOURCE_REMOVE, so its ID is cleared first;
        // otherwise armSystemTimer, called from fireDueTimers, would remove it a second time.
        loop.m_internals->systemTimer = 0;
        loop.m_internals->systemTimerFireTime = -1;
        loop.fireDueTimers();
        return G_SOURCE_REMOVE; }, nullptr, nullptr);
}

Timer::Timer(double interval, Repeats repeats, Action action)
    : m_interval(std::max(0.0, interval))
    , m_repeats(repeats)
    , m_action(std::move(action))
{
}

Timer::~Timer() = default;

Ref<Timer> Timer::scheduledTimer(double interval, Repeats repeats, Action action)
{
    auto timer = adoptRef(*new Timer(interval, repeats, std::move(action)));
    // The fire time is measured on the current clock's monotonic time, the same scale
    // fireDueTimers compares against.
    timer->m_fireTime = Clock::current().monotonicTime() + timer->m_interval;
    RunLoop::main().schedule(timer);
    return timer;
}

void Timer::invalidate()
{
    if (!m_valid)
        return;
    m_valid = false;
    Ref<Timer> protectedThis { *this }; // the run loop's reference goes away below
    RunLoop::main().unschedule(*this);
    // Dropping the action releases whatever it captured.
    m_action = nullptr;
}

void Timer::fire()
{
    if (!m_valid)
        return;
    Ref<Timer> protectedThis { *this }; // the action may drop the last outside reference
    if (m_repeats == Repeats::Yes) {
        // The next fire time follows the schedule, not the moment of firing.
        m_fireTime += std::max(m_interval, 1e-3);
        // Rescheduled before the action runs, so an invalidate() called from inside the action can
        // unschedule it.
        RunLoop::main().schedule(*this);
        // A copy is called because invalidate() clears m_action while the action may still be
        // running.
        auto action = m_action;
        action(*this);
    } else {
        m_valid = false;
        // Moved out, so the action's captures are freed when this call returns.
        auto action = std::move(m_action);
        m_action = nullptr;
        action(*this);
    }
}

void callOnMainThread(std::function<void()> function)
{
    using Function = std::function<void()>;
    // The local reference is dropped at scope end; after attach, the context keeps the source.
    GUniquePtr<GSource> source { g_idle_source_new() };
    g_source_set_priority(source.get(), G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source.get(), [](gpointer data) -> gboolean {
        (*static_cast<Function*>(data))();
        // destroyCallbackData is GLib's destroy notify, so the stored function is freed when the
        // source is destroyed after its single run.
        return G_SOURCE_REMOVE; }, callbackData(std::move(function)), destroyCallbackData<Function>);
    g_source_attach(source.get(), g_main_context_default());
}

} // namespace platform
