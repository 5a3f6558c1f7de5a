/*
 * Keeps one process-wide record of how deeply transactions are nested and when the outermost one
 * began. begin and commit change it on the main thread, and currentTime reads it.
 */
#include "platform/ui/AnimationTransaction.h"

#include "platform/base/MainThread.h"
#include "platform/system/Clock.h"

#include <cassert>

namespace platform {

namespace {

struct OpenTransactions {
    unsigned depth { 0 };
    double time { 0 };
};

OpenTransactions& openTransactions()
{
    static OpenTransactions transactions;
    return transactions;
}

} // namespace

void AnimationTransaction::begin()
{
    ASSERT_MAIN_THREAD();
    auto& open = openTransactions();
    // Only the step from depth 0 to 1 reads the clock, so nested begins share the outer
    // transaction's time.
    if (open.depth++ == 0)
        open.time = Clock::current().monotonicTime();
}

void AnimationTransaction::commit()
{
    ASSERT_MAIN_THREAD();
    auto& open = openTransactions();
    assert(open.depth > 0 && "commit() without begin()");
    if (open.depth > 0)
        --open.depth;
}

double AnimationTransaction::currentTime()
{
    auto& open = openTransactions();
    return open.depth ? open.time : Clock::current().monotonicTime();
}

} // namespace platform
