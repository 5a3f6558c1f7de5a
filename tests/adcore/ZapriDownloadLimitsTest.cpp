#include "tests/support/AdClientTestSupport.h"

#include "adcore/ZapriDownloadLimits.h"
#include "platform/base/Log.h"

#include <algorithm>

using namespace zapri;
using namespace zapri::testing;
using server::Fault;

namespace {

// A JSON object of exactly `size` bytes: the given members and a padding
// string.
std::string paddedObject(const std::string& members, size_t size)
{
    std::string head = "{" + members + (members.empty() ? "" : ",") + "\"pad\":\"";
    std::string tail = "\"}";
    EXPECT_GE(size, head.size() + tail.size());
    return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

// The path of the client that a download of one kind belongs to.
enum class ClientPath {
    AdLoads,
    ClickSucceeds,
    NoticeIsLogged,
    StringsAreWritten,
};

} // namespace

class ZapriDownloadLimitsTest : public AdClientTest {
protected:
    // Runs the path with the server's current faults; true when the path
    // went through.
    bool run(ClientPath path)
    {
        platform::LogCapture log;
        TestHostDelegate host;
        TestAdDelegate owner;
        auto ad = loadAd(host, owner);
        switch (path) {
        case ClientPath::AdLoads:
            return owner.loaded == 1;
        case ClientPath::ClickSucceeds:
            if (owner.loaded != 1)
                return false;
            ad->click();
            EXPECT_TRUE(runUntil([&] { return owner.clicksSucceeded + owner.clicksFailed > 0; }));
            return owner.clicksSucceeded == 1;
        case ClientPath::NoticeIsLogged: {
            auto logged = [&] {
                auto lines = log.lines();
                return std::any_of(lines.begin(), lines.end(), [](auto& line) { return line.find("notice for the test") != std::string::npos; });
            };
            EXPECT_TRUE(runUntil([&] { return m_server.requestCount("/v1/pubcode/iphone_sdk_simulator_notice") == 1; }));
            return runUntil(logged, 2.0);
        }
        case ClientPath::StringsAreWritten: {
            auto path = ZapriLocalizer::sharedLocalizer().stringsPathForLanguage("fr");
            return runUntil([&] { return platform::fileExists(path); }, 2.0);
        }
        }
        return false;
    }
};

// For each kind of download, a body of exactly its limit goes through and
// one byte more fails that download's path like a broken connection.
TEST_F(ZapriDownloadLimitsTest, EachKindFailsJustAboveItsLimit)
{
    struct Case {
        const char* kind;
        const char* pathPrefix;
        size_t limit;
        ClientPath path;
        // The body of a given size that the path would accept.
        std::function<Fault(const std::string& base, size_t size)> body;
    };
    auto padded = [](const char* members) {
        return [members](const std::string& base, size_t size) {
            std::string text = members;
            for (size_t at; (at = text.find("{base}")) != std::string::npos;)
                text.replace(at, 6, base);
            return Fault::verbatim(paddedObject(text, size));
        };
    };
    auto anyBytes = [](const std::string&, size_t size) { return Fault::oversized(size); };
    const Case cases[] = {
        { "ad reply", "/ad_source.php", downloadLimit::adReply, ClientPath::AdLoads,
            padded(R"("6":"url","18":"url","text":"Padded","204":"/static/iphone/ads/text/icon.png","jsonp_url":"{base}/jsonp/click?ad=text")") },
        { "click reply", "/jsonp/click", downloadLimit::clickReply, ClientPath::ClickSucceeds, anyBytes },
        { "developer notice", "/v1/pubcode/iphone_sdk_simulator_notice", downloadLimit::developerNotice, ClientPath::NoticeIsLogged,
            padded(R"("data":"notice for the test")") },
        { "strings file", "/static/iphone/i18n/", downloadLimit::stringsFile, ClientPath::StringsAreWritten, anyBytes },
    };
    for (auto& c : cases) {
        for (bool above : { false, true }) {
            SCOPED_TRACE(std::string(c.kind) + (above ? ": one byte above" : ": at the limit"));
            TearDown();
            SetUp();
            m_server.clearFaults();
            m_server.clearReceivedRequests();
            m_server.setAdSequence({ "text" });
            m_server.setFault(c.pathPrefix, c.body(m_server.baseURL(), c.limit + (above ? 1 : 0)));
            EXPECT_EQ(run(c.path), !above);
        }
    }
}

// Images are checked by decoding them, so their body cannot be padded; an
// ordinary image goes through and one above the limit fails the ad.
TEST_F(ZapriDownloadLimitsTest, ImagesFailAboveTheirLimit)
{
    for (const char* prefix : { "/static/iphone/ads/", "/static/iphone/img/", "/static/iphone/browser/" }) {
        for (bool above : { false, true }) {
            SCOPED_TRACE(std::string(prefix) + (above ? ": above the limit" : ": ordinary image"));
            TearDown();
            SetUp();
            m_server.clearFaults();
            m_server.clearReceivedRequests();
            m_server.setAdSequence({ "text" });
            if (above)
                m_server.setFault(prefix, Fault::oversized(downloadLimit::image + 1));
            TestHostDelegate host;
            TestAdDelegate owner;
            auto ad = loadAd(host, owner);
            EXPECT_EQ(owner.loaded, above ? 0 : 1);
            EXPECT_EQ(owner.failed, above ? 1 : 0);
            EXPECT_EQ(ad->activeDownloadCount(), 0u);
        }
    }
}
