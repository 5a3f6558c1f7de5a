/*
 * Checks that each logged message becomes one captured line with control characters escaped, and
 * that capture keeps every message logged from several threads at once.
 */
#include "platform/base/Log.h"

#include <gtest/gtest.h>
#include <thread>

using namespace platform;

TEST(Log, OneLinePerMessageWithControlCharactersEscaped)
{
    LogCapture capture;
    log("plain message");
    log("two\nlines\r\tand a \x1b[31mcolour\x7f");
    EXPECT_EQ(capture.lines(), (std::vector<std::string> { "plain message", "two\\nlines\\r\\tand a \\x1B[31mcolour\\x7F" }));
}

TEST(Log, CapturesFromSeveralThreads)
{
    LogCapture capture;
    std::thread a([] {
        for (int i = 0; i < 100; ++i)
            log("a");
    });
    std::thread b([] {
        for (int i = 0; i < 100; ++i)
            log("b");
    });
    a.join();
    b.join();
    // Two threads with 100 messages each give 200 lines, so no message may be lost or merged when
    // calls overlap.
    EXPECT_EQ(capture.lines().size(), 200u);
}
