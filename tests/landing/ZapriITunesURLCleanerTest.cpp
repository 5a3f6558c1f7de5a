// Store links: recognised, rebuilt on the store's main host, and followed
// through their redirects on the reference ad network (standing in for the
// affiliate redirect host).
#include "landing/ZapriITunesURLCleaner.h"

#include "platform/base/Array.h"
#include "platform/base/Dictionary.h"
#include "platform/base/String.h"
#include "platform/system/Bundle.h"
#include "platform/system/RunLoop.h"
#include "platform/ui/Application.h"
#include "server/Content.h"
#include "server/ReferenceAdServer.h"

#include <gtest/gtest.h>

using namespace zapri;
using platform::URL;

namespace {

// Collects each URL the cleaner reports, as text and in arrival order, so a test can check both
// how many reports came and what they said.
class RecordingOwner final : public ZapriITunesURLCleanerDelegate {
public:
    std::vector<std::string> results;
    void cleanerDidGenerateURL(ZapriITunesURLCleaner&, const URL& url) override { results.push_back(url.string()); }
};

// Parses a link and flags a parse failure with the offending text. Even then it returns a usable
// reference (a fixed invalid.example URL), so a bad table entry fails its own expectation instead
// of crashing the loop.
platform::Ref<URL> url(const std::string& text)
{
    auto made = URL::create(text);
    EXPECT_TRUE(made) << text;
    return made ? platform::Ref<URL>(*made) : platform::Ref<URL>(*URL::create("http://invalid.example/"));
}

class ZapriITunesURLCleanerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string failure;
        // ASSERT_TRUE stops SetUp here if the reference server cannot start, and prints the reason
        // it gave.
        ASSERT_TRUE(m_server.start({}, &failure)) << failure;
        // The reference network's loopback address is the affiliate host.
        m_originalBundle = &platform::Bundle::mainBundle();
        auto info = platform::MutableDictionary::create();
        // Two store hosts are configured, and every rebuilt link in these tests lands on the first
        // one, store.example, even when the link came from apps.store.example.
        info->setObject(platform::Array::create({ platform::String::create("store.example"), platform::String::create("apps.store.example") }), "ZapriStoreHosts");
        info->setObject(platform::String::create("127.0.0.1"), "ZapriAffiliateRedirectHost");
        platform::Bundle::setMainBundle(platform::Bundle::create(m_originalBundle->resourcePath(), platform::RefPtr<platform::Dictionary>(std::move(info))));
        // Every link the cleaner hands to the system is captured here instead of being opened.
        // Answering true reports the open as succeeding.
        platform::Application::shared().setURLOpener([this](const std::string& opened) {
            m_opened.push_back(opened);
            return true;
        });
    }
    void TearDown() override
    {
        // The opener is cleared first because its closure holds this fixture. The original bundle
        // then comes back, and the server stops last.
        platform::Application::shared().setURLOpener(nullptr);
        platform::Bundle::setMainBundle(*m_originalBundle);
        m_server.stop();
    }

    server::ReferenceAdServer m_server;
    // Set in SetUp and dereferenced in TearDown and in the last test, so it is null only before
    // SetUp runs.
    platform::Bundle* m_originalBundle { nullptr };
    std::vector<std::string> m_opened;
};

} // namespace

TEST_F(ZapriITunesURLCleanerTest, RecognisesAndRebuildsStoreLinks)
{
    const std::pair<const char*, bool> storeLinks[] = {
        { "http://store.example/app/id1", true },
        { "https://apps.store.example/app/id1?mt=8", true },
        { "http://127.0.0.1:8080/click?id=1", true }, // the affiliate host
        { "itms://elsewhere.example/app/id1", true },
        { "itms-apps://store.example/app/id1", true }, // on a store host
        { "itms-apps://elsewhere.example/app/id1", false },
        { "http://example.com/app/id1", false },
        { "http://store.example.com/app/id1", false },
    };
    for (auto& [link, isStore] : storeLinks)
        EXPECT_EQ(ZapriITunesURLCleaner::isITunesURL(url(link)), isStore) << link;

    // A link already on a store host is expected to have nothing to follow. The affiliate host and
    // an unrelated host may both redirect.
    EXPECT_FALSE(ZapriITunesURLCleaner::iTunesURLMightHaveRedirects(url("itms://store.example/app")));
    EXPECT_TRUE(ZapriITunesURLCleaner::iTunesURLMightHaveRedirects(url("http://127.0.0.1/click")));
    EXPECT_TRUE(ZapriITunesURLCleaner::iTunesURLMightHaveRedirects(url("http://example.com/")));

    // Scheme, host, port and fragment go; path and query stay.
    EXPECT_EQ(ZapriITunesURLCleaner::cleanITunesURLWithURL(url("itms://apps.store.example:444/app/id1?mt=8&uo=4#top"))->string(), "http://store.example/app/id1?mt=8&uo=4");
    EXPECT_EQ(ZapriITunesURLCleaner::cleanITunesURLWithURL(url("https://127.0.0.1/app/id1"))->string(), "http://store.example/app/id1");
}

TEST_F(ZapriITunesURLCleanerTest, AStoreHostLinkGoesToTheSystemAtOnce)
{
    RecordingOwner owner;
    size_t before = m_server.receivedRequests().size();
    // A store-host link needs no resolving, so create passes the rebuilt link straight to the
    // opener.
    auto cleaner = ZapriITunesURLCleaner::create(url("itms://apps.store.example/app/id1?mt=8"), &owner);
    EXPECT_EQ(m_opened, (std::vector<std::string> { "http://store.example/app/id1?mt=8" }));
    EXPECT_FALSE(cleaner->isResolving());
    // With a predicate that never holds, this just runs the main loop for 0.1 s so any late
    // delegate call or request would show up.
    platform::RunLoop::main().runUntil([] { return false; }, 0.1);
    EXPECT_TRUE(owner.results.empty());
    // An unchanged request count proves no network lookup was made for a store-host link.
    EXPECT_EQ(m_server.receivedRequests().size(), before);
}

TEST_F(ZapriITunesURLCleanerTest, FollowsRedirectsAndReportsOnce)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string link;
        std::function<void(const std::string&)> check;
    };
    std::string base = m_server.baseURL();
    const Case cases[] = {
        { "two redirects: the link that answered the last one", [&] { m_server.setFault("/go", server::Fault::redirectChain(2).once()); }, base + "/go?id=5",
            [](const std::string& result) { EXPECT_TRUE(result.starts_with("http://store.example/redirect/chain/")) << result; } },
        { "no redirect: its own path and query", [] {}, base + "/static/iphone/canvas.html?id=6",
            [](const std::string& result) { EXPECT_EQ(result, "http://store.example/static/iphone/canvas.html?id=6"); } },
        { "a redirect loop: the link unchanged", [&] { m_server.setFault("/loop", server::Fault::redirectLoop()); }, base + "/loop?id=8",
            [&](const std::string& result) { EXPECT_EQ(result, base + "/loop?id=8"); } },
        { "eleven redirects: past the limit, the link unchanged", [&] { m_server.setFault("/far", server::Fault::redirectChain(11).once()); }, base + "/far",
            [&](const std::string& result) { EXPECT_EQ(result, base + "/far"); } },
        { "ten redirects: followed", [&] { m_server.setFault("/near", server::Fault::redirectChain(10).once()); }, base + "/near",
            [](const std::string& result) { EXPECT_TRUE(result.starts_with("http://store.example/redirect/chain/")) << result; } },
        { "a request that fails: the link unchanged", [] {}, server::unreachableLink(),
            [](const std::string& result) { EXPECT_EQ(result, server::unreachableLink()); } },
        { "nothing to follow: the link unchanged", [] {}, "itms://elsewhere.example/app/id7",
            [](const std::string& result) { EXPECT_EQ(result, "itms://elsewhere.example/app/id7"); } },
    };
    for (auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Clearing the faults first keeps a fault set for one case, such as the endless loop, from
        // leaking into the next.
        m_server.clearFaults();
        testCase.arrange();
        RecordingOwner owner;
        // A weak reference watches the cleaner after the test's own reference goes out of scope.
        platform::WeakPtr<ZapriITunesURLCleaner> resolving;
        {
            // The owner may let go at once: the cleaner lives until it reports.
            auto cleaner = ZapriITunesURLCleaner::create(url(testCase.link), &owner);
            EXPECT_TRUE(cleaner->isResolving());
            EXPECT_TRUE(owner.results.empty()); // never from inside create
            resolving = cleaner.ptr();
        }
        // Waits up to 20 s for the first report. The extra 0.1 s after it gives a second report
        // time to arrive, so the size check really proves there was only one.
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !owner.results.empty(); }, 20));
        platform::RunLoop::main().runUntil([] { return false; }, 0.1);
        ASSERT_EQ(owner.results.size(), 1u);
        testCase.check(owner.results[0]);
        // An empty weak pointer shows the cleaner freed itself once it had reported.
        EXPECT_FALSE(resolving);
        EXPECT_TRUE(m_opened.empty()); // the owner hands it on
    }
}

TEST_F(ZapriITunesURLCleanerTest, CancelStopsTheRequestQuietly)
{
    // A 400 ms delay keeps the request in flight while cancel is called.
    m_server.setFault("/slow", server::Fault::delay(400));
    RecordingOwner owner;
    auto cleaner = ZapriITunesURLCleaner::create(url(m_server.baseURL() + "/slow"), &owner);
    cleaner->cancel();
    EXPECT_FALSE(cleaner->isResolving());
    // Runs for twice the delay, so a reply that escaped the cancel would have been reported by
    // now.
    platform::RunLoop::main().runUntil([] { return false; }, 0.8);
    EXPECT_TRUE(owner.results.empty());
}

// The demo's set-up: the store hosts name the reference network's local
// store and affiliate redirector, with their port.
TEST_F(ZapriITunesURLCleanerTest, TheNetworksStoreLinksEndOnItsLocalStore)
{
    // Both base URLs come from the running server, so the configured hosts carry that server's
    // real ports.
    std::string store = m_server.storeBaseURL();
    std::string affiliate = m_server.affiliateBaseURL();
    ASSERT_FALSE(store.empty());
    auto info = platform::MutableDictionary::create();
    info->setObject(platform::Array::create({ platform::String::create(store.substr(7)) }), "ZapriStoreHosts");
    info->setObject(platform::String::create(affiliate.substr(7)), "ZapriAffiliateRedirectHost");
    // This bundle replaces the one from SetUp for this test only; TearDown still restores the
    // original.
    platform::Bundle::setMainBundle(platform::Bundle::create(m_originalBundle->resourcePath(), platform::RefPtr<platform::Dictionary>(std::move(info))));

    // A host with a port matches that port only.
    EXPECT_TRUE(ZapriITunesURLCleaner::isITunesURL(url(affiliate + "/affiliate/id1")));
    EXPECT_TRUE(ZapriITunesURLCleaner::isITunesURL(url(store + "/app/id1")));
    EXPECT_FALSE(ZapriITunesURLCleaner::isITunesURL(url(m_server.baseURL() + "/landing/text.html")));
    EXPECT_FALSE(ZapriITunesURLCleaner::isITunesURL(url("http://127.0.0.3:1/app/id1")));
    EXPECT_FALSE(ZapriITunesURLCleaner::iTunesURLMightHaveRedirects(url(store + "/app/id1")));
    EXPECT_TRUE(ZapriITunesURLCleaner::iTunesURLMightHaveRedirects(url("http://127.0.0.3/app/id1")));

    const std::pair<std::string, std::string> links[] = {
        // Two redirects (affiliate to store, store to its page): the path and
        // query of the store's link, on the store host with its port.
        { affiliate + "/affiliate/id123456789?partner=zapri", store + "/app/id123456789?mt=8" },
        // A loop on the affiliate host: the link unchanged.
        { affiliate + "/redirect/loop/a", affiliate + "/redirect/loop/a" },
    };
    for (auto& [link, expected] : links) {
        RecordingOwner owner;
        // A fresh owner and cleaner are used for each link, so each must produce exactly one
        // report.
        auto cleaner = ZapriITunesURLCleaner::create(url(link), &owner);
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !owner.results.empty(); }, 20)) << link;
        EXPECT_EQ(owner.results, (std::vector<std::string> { expected })) << link;
    }
}
