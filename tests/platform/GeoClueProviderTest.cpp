/*
 * Tests the GeoClue location provider against a fake GeoClue service on a private D-Bus bus, with
 * a manual clock supplying fix timestamps. Each test builds the provider for the bus address,
 * waits on the main run loop until it reports availability, starts it with a RecordingClient, and
 * spins the run loop until a fix arrives or a time limit passes. The fake can hold its replies
 * back, which lets the tests check that the run loop keeps turning during a read and that a client
 * destroyed mid-read receives nothing.
 */
#include "platform/system/Clock.h"
#include "platform/system/LocationService.h"
#include "platform/system/RunLoop.h"
#include "tests/support/FakeGeoClue.h"

#include <gtest/gtest.h>

using namespace platform;
using platform::test::FakeFix;
using platform::test::FakeGeoClue;
using platform::test::PrivateBus;

namespace {

// Appends every delivered fix to a vector owned by the test; failures are ignored.
class RecordingClient final : public LocationServiceClient {
public:
    explicit RecordingClient(std::vector<LocationFix>& fixes)
        : m_fixes(fixes)
    {
    }
    void locationServiceDidUpdate(const LocationFix& fix) override { m_fixes.push_back(fix); }
    void locationServiceDidFail(int) override { }

private:
    std::vector<LocationFix>& m_fixes;
};

class GeoClueProviderTest : public ::testing::Test {
protected:
    // The manual clock gives fixes without a usable timestamp a known time; TearDown runs pending
    // run-loop work before removing it, so nothing queued runs after the clock is gone.
    void SetUp() override { Clock::setCurrent(&m_clock); }
    void TearDown() override
    {
        RunLoop::main().runPending();
        Clock::setCurrent(nullptr);
    }

    std::unique_ptr<LocationProvider> availableProvider()
    {
        auto provider = makeGeoClueProvider(m_bus.address());
        // isAvailable is polled because the check runs in the background and answers false until
        // it completes; the wait gives up after 5 seconds.
        EXPECT_TRUE(RunLoop::main().runUntil([&] { return provider->isAvailable(); }, 5.0));
        return provider;
    }

    ManualClock m_clock;
    PrivateBus m_bus;
};

TEST_F(GeoClueProviderTest, FixCarriesGeoCluesTimestamp)
{
    struct Case {
        const char* name;
        std::optional<std::pair<std::uint64_t, std::uint64_t>> timestamp;
        double expected; // negative: the clock's time of reading
    };
    // A missing Timestamp and one of zero seconds and zero microseconds both fall back to the
    // clock; 1700000000 seconds plus 250000 microseconds gives 1700000000.25.
    const Case cases[] = {
        { "own time", std::pair<std::uint64_t, std::uint64_t> { 1700000000, 250000 }, 1700000000.25 },
        { "no Timestamp property", std::nullopt, -1 },
        { "zero Timestamp", std::pair<std::uint64_t, std::uint64_t> { 0, 0 }, -1 },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A new fake and provider for each case, so no state carries over between cases.
        FakeGeoClue geoClue(m_bus.address(), { { 48.8566, 2.3522, 25, testCase.timestamp } });
        ASSERT_TRUE(geoClue.owned());
        auto provider = availableProvider();
        std::vector<LocationFix> fixes;
        RecordingClient client(fixes);
        provider->start(client);
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return !fixes.empty(); }, 5.0));
        EXPECT_EQ(fixes[0].latitude, 48.8566);
        EXPECT_EQ(fixes[0].longitude, 2.3522);
        EXPECT_EQ(fixes[0].horizontalAccuracy, 25);
        EXPECT_EQ(fixes[0].timestamp, testCase.expected < 0 ? m_clock.now() : testCase.expected);
        provider->stop();
    }
}

TEST_F(GeoClueProviderTest, RunLoopKeepsTurningWhileTheLocationIsRead)
{
    // The fake holds this answer back, which gives the timer below time to tick while the read is
    // pending.
    FakeGeoClue geoClue(m_bus.address(), { { 1, 2, 10, std::pair<std::uint64_t, std::uint64_t> { 1700000000, 0 } } }, 300);
    auto provider = availableProvider();
    std::vector<LocationFix> fixes;
    RecordingClient client(fixes);
    provider->start(client);

    // Ticks of a 10 ms timer while the fake holds its answer back.
    struct Ticks {
        FakeGeoClue& geoClue;
        std::vector<LocationFix>& fixes;
        int whilePending { 0 };
    } ticks { geoClue, fixes };
    guint timer = g_timeout_add(
        10, [](gpointer data) -> gboolean {
        auto& ticks = *static_cast<Ticks*>(data);
        // A tick counts only after the location read has begun and before any fix has arrived.
        if (ticks.geoClue.locationReads() > 0 && ticks.fixes.empty())
            ++ticks.whilePending;
        return G_SOURCE_CONTINUE; }, &ticks);
    bool delivered = RunLoop::main().runUntil([&] { return !fixes.empty(); }, 5.0);
    g_source_remove(timer);
    ASSERT_TRUE(delivered);
    // At least ten ticks show the wait was not spent blocked inside the read.
    EXPECT_GE(ticks.whilePending, 10);
    EXPECT_EQ(fixes[0].timestamp, 1700000000.0);
}

TEST_F(GeoClueProviderTest, NoGeoClueOnTheBusIsNotAvailableAtOnce)
{
    auto provider = makeGeoClueProvider(m_bus.address());
    auto realStart = g_get_monotonic_time();
    EXPECT_FALSE(provider->isAvailable()); // starts the check, answers at once
    EXPECT_LT(g_get_monotonic_time() - realStart, 500000); // far below a blocking call's 2 s time-out
    // Half a second later the answer is "no", and it is kept: a service that
    // comes now is not seen (a check still running would see it), so the
    // check ended well within a blocking call's time-out.
    RunLoop::main().runUntil([] { return false; }, 0.5);
    EXPECT_FALSE(provider->isAvailable());
    FakeGeoClue geoClue(m_bus.address(), {});
    RunLoop::main().runUntil([] { return false; }, 0.2);
    EXPECT_FALSE(provider->isAvailable());
}

TEST_F(GeoClueProviderTest, NothingDeliveredToAClientGoneBeforeTheReply)
{
    FakeGeoClue geoClue(m_bus.address(), { { 1, 2, 10, std::nullopt } }, 300);
    auto provider = availableProvider();
    std::vector<LocationFix> fixes;
    auto client = std::make_unique<RecordingClient>(fixes);
    provider->start(*client);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return geoClue.locationReads() > 0; }, 5.0));
    // Destroying the client after the read began but before the reply is the situation under test.
    client = nullptr;
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return geoClue.locationReplies() > 0; }, 5.0));
    // Turning the loop a little longer after the reply gives any late delivery time to reach
    // fixes.
    RunLoop::main().runUntil([] { return false; }, 0.1);
    EXPECT_TRUE(fixes.empty());
}

} // namespace
