/*
 * Checks the shared reply decoder, which parses downloaded bytes into a dictionary on one
 * background worker thread and delivers each result back on the thread that called decode(), once
 * the main run loop runs. The first test queues a burst of mixed replies and checks the count, the
 * order, the single worker thread and which inputs give a dictionary. The second loads many ads in
 * a row and checks that they share that worker. The third suspends the worker so an ad's reply
 * stays queued while the ad is released or reused. The decoder is a process-wide singleton, so its
 * counters are compared as differences from values read at the start of each test.
 */
#include "tests/support/AdClientTestSupport.h"

#include "adcore/ZapriReplyDecoder.h"

#include <thread>

using platform::RefPtr;

using namespace zapri;
using namespace zapri::testing;

namespace {

// Lets the worker go again when a test ends, whatever it asserted.
class SuspendedDecoder {
public:
    SuspendedDecoder() { ZapriReplyDecoder::sharedDecoder().setSuspendedForTesting(true); }
    ~SuspendedDecoder() { ZapriReplyDecoder::sharedDecoder().setSuspendedForTesting(false); }
    // Copying is deleted so that only one object ever clears the suspension; a copy's destructor
    // would resume the worker while the original still expects it to be held.
    SuspendedDecoder(const SuspendedDecoder&) = delete;
    SuspendedDecoder& operator=(const SuspendedDecoder&) = delete;
};

} // namespace

class ZapriReplyDecoderTest : public AdClientTest { };

TEST_F(ZapriReplyDecoderTest, ABurstOfRepliesIsDecodedInOrderByOneWorker)
{
    auto& decoder = ZapriReplyDecoder::sharedDecoder();
    struct Case {
        const char* bytes;
        std::optional<std::string> text; // the value of "text", absent when no dictionary comes back
    } cases[] = {
        { R"({"text":"first"})", "first" },
        { "[1, 2]", std::nullopt },
        { "", std::nullopt },
        { R"({"text": unquoted})", std::nullopt },
        { R"({"text":"caf\u00e9"})", "caf\xC3\xA9" },
        { " {\"text\":\"leading space\"}", std::nullopt },
    };
    // With 20 rounds of 6 cases, 120 jobs are queued back to back, so the worker has a backlog and
    // the order is checked over many completions.
    constexpr int rounds = 20;
    auto decodedBefore = decoder.repliesDecodedForTesting();
    std::vector<std::pair<size_t, RefPtr<platform::Dictionary>>> results;
    std::vector<std::thread::id> completionThreads;
    for (int round = 0; round < rounds; ++round) {
        for (size_t index = 0; index < std::size(cases); ++index) {
            // index is captured by value because the loop moves on before the completion runs;
            // results and completionThreads are captured by reference and outlive the runUntil
            // below.
            decoder.decode(platform::Data::create(cases[index].bytes), [&, index](RefPtr<platform::Dictionary> reply) {
                results.emplace_back(index, std::move(reply));
                completionThreads.push_back(std::this_thread::get_id());
            });
        }
    }
    // Read right after queuing: if decode() ever ran a completion synchronously, results would
    // already hold entries.
    EXPECT_TRUE(results.empty()); // completions never run inside decode()
    size_t expected = rounds * std::size(cases);
    // runUntil pumps the main run loop, where completions are delivered; the ASSERT stops the test
    // early because the loop below indexes completionThreads by the results it gets.
    ASSERT_TRUE(runUntil([&] { return results.size() == expected; }));

    EXPECT_EQ(decoder.repliesDecodedForTesting() - decodedBefore, expected);
    // Compared with 1 for the whole process, not as a difference: the 120 jobs here must not have
    // started a second worker.
    EXPECT_EQ(decoder.threadsStartedForTesting(), 1u);
    auto worker = decoder.workerThreadIDForTesting();
    EXPECT_NE(worker, std::thread::id {});
    EXPECT_NE(worker, std::this_thread::get_id());
    for (size_t i = 0; i < results.size(); ++i) {
        auto& [index, reply] = results[i];
        SCOPED_TRACE(cases[index].bytes);
        // Result i must come from case i % 6; for example result 13 is round 2, case 1, the array,
        // so its reply must be null.
        EXPECT_EQ(index, i % std::size(cases)); // in the order they were queued
        // Completions come back on the test's own thread, never on the worker.
        EXPECT_EQ(completionThreads[i], std::this_thread::get_id());
        std::optional<std::string> text;
        // A null reply and a dictionary without a string "text" both leave text empty, matching
        // the nullopt entries in the table.
        if (reply) {
            if (auto* value = reply->objectForKey<platform::String>("text"))
                text = std::string(value->utf8());
        }
        EXPECT_EQ(text, cases[index].text);
    }
}

TEST_F(ZapriReplyDecoderTest, AdsInARowShareTheWorker)
{
    auto& decoder = ZapriReplyDecoder::sharedDecoder();
    TestHostDelegate host;
    TestAdDelegate first;
    // The first load is awaited before the worker's id is read, so that id belongs to a worker
    // that has already decoded a reply.
    loadAd(host, first);
    ASSERT_EQ(first.loaded, 1);
    auto worker = decoder.workerThreadIDForTesting();
    auto decodedBefore = decoder.repliesDecodedForTesting();
    constexpr size_t ads = 30;
    for (size_t i = 0; i < ads; ++i) {
        TestAdDelegate owner;
        loadAd(host, owner);
        EXPECT_EQ(owner.loaded, 1);
    }
    // Each ad load decodes exactly one reply, so 30 loads add 30 to the counter.
    EXPECT_EQ(decoder.repliesDecodedForTesting() - decodedBefore, ads);
    EXPECT_EQ(decoder.threadsStartedForTesting(), 1u);
    EXPECT_EQ(decoder.workerThreadIDForTesting(), worker);
}

// While its reply waits for the worker, the ad is kept alive by the queued
// job: an ad whose owner let go handles its reply and only then goes away;
// an ad that was used for something else meanwhile drops the result.
TEST_F(ZapriReplyDecoderTest, ResultsForAdsLeftOrReusedMeanwhile)
{
    enum class Meanwhile { Nothing,
        OwnerLetsGo,
        ClickedBeforeLoading };
    struct Case {
        const char* name;
        Meanwhile meanwhile;
        int loaded;
        bool aliveAfterwards;
        std::optional<size_t> imageRequests; // absent: whether the image was asked for before the ad went is timing
    } cases[] = {
        { "nothing happens: the ad loads", Meanwhile::Nothing, 1, true, 1 },
        { "the owner lets go: the ad lives until the reply is handled", Meanwhile::OwnerLetsGo, 0, false, std::nullopt },
        { "a click reuses the ad: the reply is dropped", Meanwhile::ClickedBeforeLoading, 0, true, 0 },
    };
    auto& decoder = ZapriReplyDecoder::sharedDecoder();
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        m_server.clearFaults();
        m_server.clearReceivedRequests();
        m_server.setAdSequence({ "text" });
        TestHostDelegate host;
        TestAdDelegate owner;
        auto decodedBefore = decoder.repliesDecodedForTesting();
        // The ad is made directly instead of through loadAd, so the test holds its only strong
        // reference and can suspend the decoder before the request goes out.
        RefPtr<ZapriAd> ad = ZapriAd::initWithAdFormat(0);
        // The weak pointer watches the ad's lifetime without keeping it alive; it turns null once
        // the last strong reference is dropped.
        platform::WeakPtr<ZapriAd> weakAd { *ad };
        {
            // Scoped to the block so the worker resumes at the closing brace, after the chosen
            // action has happened.
            SuspendedDecoder suspended;
            ad->setDelegate(&host);
            ad->setAdDelegate(&owner);
            ad->request();
            // One queued job means the reply has arrived and is waiting, and the suspended worker
            // has not taken it yet.
            ASSERT_TRUE(runUntil([&] { return decoder.queuedJobCountForTesting() == 1; }));
            EXPECT_EQ(ad->state(), ZapriAd::RequestSent);
            switch (c.meanwhile) {
            case Meanwhile::Nothing:
                break;
            case Meanwhile::OwnerLetsGo:
                // This drops the test's reference, leaving the queued job as the only owner.
                ad = nullptr;
                EXPECT_TRUE(weakAd.get()); // held by the queued job
                break;
            case Meanwhile::ClickedBeforeLoading:
                ad->click(); // no click URL yet: the click fails at once
                EXPECT_EQ(owner.clicksFailed, 1);
                break;
            }
        }
        ASSERT_TRUE(runUntil([&] { return decoder.repliesDecodedForTesting() == decodedBefore + 1; }));
        // A load is awaited when one is expected; otherwise nothing signals an end, so the loop
        // runs for a fixed 0.3 seconds to let any stray load or failure show up.
        if (c.loaded)
            ASSERT_TRUE(runUntil([&] { return owner.outcomes() > 0; }));
        else
            platform::RunLoop::main().runUntil([] { return false; }, 0.3);
        EXPECT_EQ(owner.loaded, c.loaded);
        EXPECT_EQ(owner.failed, 0);
        EXPECT_EQ(bool(weakAd.get()), c.aliveAfterwards);
        // Any ad that survives, including the reused one whose reply was dropped, must end in the
        // Ready state.
        if (auto* alive = weakAd.get())
            EXPECT_EQ(alive->state(), ZapriAd::Ready);
        if (c.imageRequests)
            EXPECT_EQ(m_server.requestCount("/static/iphone/ads/text/icon.png"), *c.imageRequests);
    }
}
