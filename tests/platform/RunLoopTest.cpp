/*
 * Tests the run loop's timers, performAfterDelay and callOnMainThread, along with WeakPtr and the
 * thread checks on reference counts. The RunLoopTest fixture installs a ManualClock in SetUp and
 * removes it in TearDown, so in those tests timers fire only inside m_clock.advance; tests written
 * with TEST use the system clock and wait with RunLoop::main().runUntil. Advancing in one step
 * runs every timer that falls due within it, in time order, with the clock reading each timer's
 * own fire time.
 */
#include "platform/system/RunLoop.h"
#include "platform/base/WeakPtr.h"
#include "platform/system/Clock.h"

#include <gtest/gtest.h>
#include <thread>

using namespace platform;

class RunLoopTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::setCurrent(&m_clock); }
    void TearDown() override { Clock::setCurrent(nullptr); }
    ManualClock m_clock;
};

TEST_F(RunLoopTest, TimersFireInOrderAtTheirOwnTimes)
{
    std::vector<std::pair<std::string, double>> fired;
    double start = m_clock.monotonicTime();
    // The inner lambda captures name by value, since record's parameter is gone by the time a
    // timer fires.
    auto record = [&](std::string name) { return [&, name](Timer&) { fired.emplace_back(name, m_clock.monotonicTime() - start); }; };
    auto late = Timer::scheduledTimer(2.0, Repeats::No, record("late"));
    auto early = Timer::scheduledTimer(0.3, Repeats::No, record("early"));
    auto repeating = Timer::scheduledTimer(0.75, Repeats::Yes, record("tick"));
    auto cancelled = Timer::scheduledTimer(1.0, Repeats::No, record("cancelled"));
    cancelled->invalidate();

    m_clock.advance(0.29);
    EXPECT_TRUE(fired.empty());
    // The clock reaches 2.29, so ticks at 0.75, 1.5 and 2.25 fire, with the one-shot at 2.0
    // between them; invalidating then stops any later tick.
    m_clock.advance(2.0);
    repeating->invalidate();
    m_clock.advance(10);
    // fired is in time order, and each elapsed time is the timer's due time, not the end of the
    // advance step.
    std::vector<std::pair<std::string, double>> expected { { "early", 0.3 }, { "tick", 0.75 }, { "tick", 1.5 }, { "late", 2.0 }, { "tick", 2.25 } };
    ASSERT_EQ(fired.size(), expected.size());
    for (size_t i = 0; i < fired.size(); ++i) {
        EXPECT_EQ(fired[i].first, expected[i].first) << i;
        EXPECT_NEAR(fired[i].second, expected[i].second, 1e-9) << i;
    }
    EXPECT_FALSE(early->isValid());
    EXPECT_FALSE(cancelled->isValid());
}

TEST_F(RunLoopTest, ATimerMayBeDroppedAndInvalidatedFromItsOwnAction)
{
    int count = 0;
    RefPtr<Timer> timer;
    timer = Timer::scheduledTimer(1.0, Repeats::Yes, [&](Timer&) {
        ++count;
        timer->invalidate();
        timer = nullptr; // the last outside reference
    });
    m_clock.advance(5);
    // Over 5 seconds a 1-second repeating timer would fire 5 times; 1 shows the invalidation from
    // its own action held even as the last outside reference was dropped.
    EXPECT_EQ(count, 1);
    // A timer that schedules another at interval 0 does not loop forever
    // inside one advance step.
    int chained = 0;
    std::function<void()> again = [&] {
        // The counter ends the chain at 1000; all of it runs within the single advance(0) below.
        if (++chained < 1000)
            performAfterDelay(0, again);
    };
    performAfterDelay(0, again);
    m_clock.advance(0);
    EXPECT_EQ(chained, 1000);
}

TEST(RunLoop, SystemClockTimersAndPostsFromOtherThreads)
{
    bool fired = false;
    auto timer = Timer::scheduledTimer(0.05, Repeats::No, [&](Timer&) { fired = true; });
    // runUntil returns true once the condition holds within the 5-second limit.
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return fired; }, 5.0));

    std::atomic<int> posted { 0 };
    bool onMain = true;
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i)
            callOnMainThread([&] {
                // Checks on each call that it runs on the main thread; one call off it makes
                // onMain false for good.
                onMain = onMain && isMainThread();
                ++posted;
            });
    });
    worker.join();
    EXPECT_EQ(posted, 0); // never inside the call
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return posted == 100; }, 5.0));
    EXPECT_TRUE(onMain);
    EXPECT_FALSE(RunLoop::main().runUntil([] { return false; }, 0.05)); // bounded wait
}

TEST(WeakPtr, ReadsNullOnceTheTargetIsGone)
{
    struct Target : virtual CanMakeWeakPtr {
        int value { 7 };
    };
    WeakPtr<Target> weak;
    {
        Target target;
        weak = target;
        ASSERT_TRUE(weak);
        EXPECT_EQ(weak->value, 7);
    }
    EXPECT_FALSE(weak);
    EXPECT_EQ(weak.get(), nullptr);
}

TEST_F(RunLoopTest, ATimerHandleInvalidatesItsTimerWhenItLetsGo)
{
    std::vector<std::string> fired;
    auto schedule = [&](std::string name) {
        return Timer::scheduledTimer(1.0, Repeats::No, [&fired, name](Timer& timer) {
            // One-shot timers are already invalid by the time their action is called.
            EXPECT_FALSE(timer.isValid()); // a one-shot timer is spent when its action runs
            fired.push_back(name);
        });
    };
    RefPtr<Timer> destroyed, replaced, cleared, moved;
    TimerHandle keeper;
    {
        // Letting the handle go invalidates its timer, so "destroyed" never fires.
        TimerHandle handle = schedule("destroyed");
        destroyed = handle.get();
    }
    TimerHandle reassigned = schedule("replaced");
    replaced = reassigned.get();
    // Assigning a new timer invalidates the old one, so only "replacement" fires of these two.
    reassigned = schedule("replacement");
    TimerHandle clearing = schedule("cleared");
    cleared = clearing.get();
    // Invalidating through the handle also empties it, as the last check shows.
    clearing.invalidate();
    {
        TimerHandle first = schedule("moved");
        moved = first.get();
        keeper = std::move(first); // the moved-from handle lets go without invalidating
    }

    m_clock.advance(1.0);
    // Only the replacement and the one moved into keeper are still scheduled when the clock
    // reaches 1.0.
    EXPECT_EQ(fired, (std::vector<std::string> { "replacement", "moved" }));
    EXPECT_FALSE(destroyed->isValid());
    EXPECT_FALSE(replaced->isValid());
    EXPECT_FALSE(cleared->isValid());
    EXPECT_FALSE(clearing);
}

TEST(MainThread, CountsOfMainThreadObjectsAreCheckedThereInDebugBuilds)
{
    // Scanner may live on any one thread; Widget takes the default affinity, which the debug
    // checks below tie to the main thread.
    struct Scanner : RefCounted<Scanner, ThreadAffinity::AnyOneThread> { };
    struct Widget : RefCounted<Widget> { };
    bool workerIsMain = true;
    std::thread([&] {
        workerIsMain = isMainThread();
        // One thread at a time, whichever: made, used and dropped there.
        Ref<Scanner> scanner = adoptRef(*new Scanner);
        Ref<Scanner> copy = scanner;
    }).join();
    EXPECT_TRUE(isMainThread());
    EXPECT_FALSE(workerIsMain);

#ifndef NDEBUG
    // The threadsafe style runs each death test in a fresh process, which gtest advises when the
    // test itself starts threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Ref<Widget> widget = adoptRef(*new Widget);
    EXPECT_DEATH(std::thread([&] { Ref<Widget> copy = widget; }).join(), "a main-thread object is used on another thread");
    // Deleting while a Ref still holds the widget must also abort in debug builds.
    EXPECT_DEATH(delete widget.ptr(), "a counted object is destroyed while referenced");
#endif
}
