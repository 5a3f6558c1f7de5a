/*
 * Checks CompletionHandler's one-shot rules: a call runs the function once and empties the
 * handler, and a move leaves the source empty. The function may destroy the object holding its
 * handler while it runs. A handler may end uncalled only through discard() or when created with
 * MayBeDropped::Yes, and debug builds are expected to abort on a second call or on dropping an
 * uncalled handler.
 */
#include "platform/base/CompletionHandler.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>

using namespace platform;

TEST(CompletionHandler, RunsOnceAndIsEmptyAfterwards)
{
    int calls = 0;
    // The move-only unique_ptr capture shows that the handler accepts non-copyable functions; 40 +
    // 2 gives 42.
    CompletionHandler<int(int)> handler = [&calls, owned = std::make_unique<int>(40)](int value) { return ++calls, *owned + value; };
    ASSERT_TRUE(handler);
    CompletionHandler<int(int)> moved = std::move(handler);
    EXPECT_FALSE(handler);
    EXPECT_EQ(moved(2), 42);
    EXPECT_FALSE(moved);
    EXPECT_EQ(calls, 1);
}

TEST(CompletionHandler, MayDestroyItsOwnerWhileItRuns)
{
    struct Owner {
        CompletionHandler<void()> done;
    };
    auto owner = std::make_unique<Owner>();
    bool ran = false;
    owner->done = [&] {
        // This frees the Owner whose handler is running right now; the test expects the function
        // to finish and set ran.
        owner = nullptr;
        ran = true;
    };
    owner->done();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(owner);
}

TEST(CompletionHandler, GoesUncalledOnlyWhenAllowed)
{
    // Each way a handler may legitimately end without running its function.
    struct Case {
        const char* name;
        void (*end)(CompletionHandler<void()>&);
        MayBeDropped mayBeDropped;
    };
    const Case cases[] = {
        { "discarded by the callee", [](CompletionHandler<void()>& handler) { handler.discard(); }, MayBeDropped::No },
        { "dropped, as allowed", [](CompletionHandler<void()>& handler) { handler = nullptr; }, MayBeDropped::Yes },
        { "destroyed, as allowed", [](CompletionHandler<void()>& handler) { std::optional<CompletionHandler<void()>> gone { std::move(handler) }; }, MayBeDropped::Yes },
    };
    for (auto& test : cases) {
        bool ran = false;
        CompletionHandler<void()> handler { [&] { ran = true; }, test.mayBeDropped };
        test.end(handler);
        EXPECT_FALSE(handler) << test.name;
        EXPECT_FALSE(ran) << test.name;
    }
}

#ifndef NDEBUG
TEST(CompletionHandlerDeathTest, DebugBuildsCatchASecondCallAndAForgottenOne)
{
    EXPECT_DEATH(
        {
            CompletionHandler<void()> handler = [] {};
            handler();
            handler();
        },
        "runs once");
    EXPECT_DEATH({ CompletionHandler<void()> handler = [] {}; }, "dropped without being called");
    // Assigning over an uncalled handler drops its first function, which counts as a forgotten
    // call too.
    EXPECT_DEATH(
        {
            CompletionHandler<void()> handler = [] {};
            handler = [] {};
        },
        "dropped without being called");
}
#endif
