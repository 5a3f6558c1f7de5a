/*
 * Drives ZapriAd against a reference ad server and checks what it sends, what it caches and how it
 * reports outcomes to its delegates. Each test sets up m_server through its ad sequence, per-path
 * faults and canned replies, answers host questions through a TestHostDelegate, and reads outcome
 * counts on a TestAdDelegate once loadAd returns. Request parameters are checked both as ordered
 * key lists from buildParams and as the query the server recorded. Within one test, later loads
 * see what earlier loads cached, and several checks depend on that.
 */
#include "tests/support/AdClientTestSupport.h"

#include <algorithm>

#include "platform/base/Log.h"
#include "platform/net/URL.h"
#include "json/CJSONDeserializer.h"

using namespace zapri;
using namespace zapri::testing;
using server::Fault;
using server::RecordedRequest;

namespace {

// Collects the recorded requests whose path equals path exactly, in the order receivedRequests
// lists them; the query is not part of path, so "/ad_source.php" matches whatever parameters were
// sent.
std::vector<RecordedRequest> requestsTo(const server::ReferenceAdServer& server, std::string_view path)
{
    std::vector<RecordedRequest> found;
    for (auto& request : server.receivedRequests()) {
        if (request.path == path)
            found.push_back(request);
    }
    return found;
}

// The key list is compared whole against expected vectors, so both the order and the number of
// each key matter.
std::vector<std::string> keysOf(const RecordedRequest& request)
{
    return request.parameterKeys();
}

} // namespace

class ZapriAdTest : public AdClientTest { };

// Each case resets the ad sequence and loads one ad. It checks that the ad reaches Ready with a
// decoded picture, an action and no downloads left open, and that only the banner lacks text.
TEST_F(ZapriAdTest, EachClassicMediumLoadsWithItsImages)
{
    struct Case {
        const char* ad;
        ZapriAd::Medium medium;
        bool hasText;
    } cases[] = {
        { "text", ZapriAd::TextAdWithIcon, true },
        { "banner", ZapriAd::BannerImageAd, false },
        { "search", ZapriAd::SearchAd, true },
    };
    for (auto& c : cases) {
        m_server.setAdSequence({ c.ad });
        TestHostDelegate host;
        TestAdDelegate owner;
        auto ad = loadAd(host, owner);
        // description() is streamed on failure so the log shows which ad went wrong.
        EXPECT_EQ(owner.loaded, 1) << c.ad << " " << ad->description();
        EXPECT_EQ(ad->state(), ZapriAd::Ready);
        EXPECT_TRUE(ad->readyForDisplay());
        EXPECT_EQ(ad->medium(), c.medium) << c.ad;
        EXPECT_EQ(ad->text().has_value(), c.hasText) << c.ad;
        ASSERT_TRUE(ad->userImage()) << c.ad;
        EXPECT_GT(ad->userImage()->width(), 0);
        EXPECT_TRUE(ad->action());
        EXPECT_EQ(ad->activeDownloadCount(), 0u);
    }
}

// Pins down the exact ad request: the key order, the fixed values, which characters are escaped in
// the query and the shape of the User-Agent.
TEST_F(ZapriAdTest, RequestCarriesTheParametersAndHeaders)
{
    TestHostDelegate host;
    TestAdDelegate owner;
    auto ad = loadAd(host, owner);
    ASSERT_EQ(owner.loaded, 1);

    auto requests = requestsTo(m_server, "/ad_source.php");
    ASSERT_EQ(requests.size(), 1u);
    auto& request = requests[0];
    EXPECT_EQ(request.method, "GET");
    // Only publisherId implemented: the fixed keys, the device, the bundle
    // and the language, in the order they were put.
    EXPECT_EQ(keysOf(request), (std::vector<std::string> { "s", "f", "v", "ex", "client_sdk", "ad_type", "isu", "pub_data[display_name]", "pub_data[name]", "pub_data[identifier]", "l" }));
    EXPECT_EQ(request.parameter("s"), "a14b2c3d4e5f6");
    EXPECT_EQ(request.parameter("v"), "20090617-iSDK-8400ae903eddfc60");
    EXPECT_EQ(request.parameter("ad_type"), "bar");
    EXPECT_EQ(request.parameter("l"), "fr");
    EXPECT_EQ(request.parameter("pub_data[identifier]"), "org.zapri.jestbox");
    // Brackets are escaped, the rest of the query is sent as it is.
    EXPECT_NE(request.query.find("pub_data%5Bdisplay_name%5D=Jestbox"), std::string::npos) << request.query;
    // rfind(prefix, 0) == 0 is a starts-with test: the fixed keys must open the query in this
    // order, up to isu, whose value varies.
    EXPECT_EQ(request.query.rfind("s=a14b2c3d4e5f6&f=jsonp&v=20090617-iSDK-8400ae903eddfc60&ex=1&client_sdk=1&ad_type=bar&isu=", 0), 0u) << request.query;

    auto agent = request.header("User-Agent");
    ASSERT_TRUE(agent);
    EXPECT_EQ(agent->rfind("Mozilla/5.0 (", 0), 0u);
    EXPECT_NE(agent->find("; U; CPU "), std::string::npos);
    EXPECT_NE(agent->find(" like Mac OS X; HW "), std::string::npos);
    EXPECT_NE(agent->find("; fr_fr) AppleWebKit/525.18.1 (KHTML, like Gecko) (Zapri-iSDK-20090617)"), std::string::npos) << *agent;
    // The identifier header is optional. When it is present, it must be 40 characters long and
    // carry the same value as the isu parameter.
    auto identifier = request.header("X-ZAPRI-ISU");
    if (identifier) {
        EXPECT_EQ(identifier->size(), 40u);
        EXPECT_EQ(request.parameter("isu"), identifier);
    }
}

// Host answers contain '&', '=', ';', '+', multibyte UTF-8 and invalid UTF-8 bytes. Each must come
// back as exactly one parameter with its original bytes, so none of them can split the query or
// add a second s.
TEST_F(ZapriAdTest, HostTextArrivesAsOneParameterWhateverItHolds)
{
    TestHostDelegate host;
    host.publisherIdAnswer = "x&s=other";
    host.keywordsAnswer = "caf\xC3\xA9 & cr\xC3\xA8me=1+2;3";
    host.searchStringAnswer = "\xFF\xFE not UTF-8";
    TestAdDelegate owner;
    auto ad = loadAd(host, owner);

    auto requests = requestsTo(m_server, "/ad_source.php");
    ASSERT_EQ(requests.size(), 1u);
    auto keys = keysOf(requests[0]);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "s"), 1) << requests[0].query;
    EXPECT_EQ(requests[0].parameter("s"), "x&s=other");
    EXPECT_EQ(requests[0].parameter("k"), "caf\xC3\xA9 & cr\xC3\xA8me=1+2;3");
    EXPECT_EQ(requests[0].parameter("search"), "\xFF\xFE not UTF-8");
}

// Builds the parameters without sending them, so the full key order with test mode, demographics,
// search and keywords can be checked. It then changes host answers to see which keys drop out.
TEST_F(ZapriAdTest, TestModeSearchKeywordsAndDemographics)
{
    TestHostDelegate host;
    host.useTestAdAnswer = true;
    host.testAdActionAnswer = "call";
    host.searchStringAnswer = "coffee & tea";
    host.keywordsAnswer = "espresso";
    host.postalCodeAnswer = "75002";
    host.areaCodeAnswer = "01";
    host.genderAnswer = "f";
    ::setenv("TZ", "UTC", 1);
    // With TZ pinned to UTC just above, this timestamp formats as d[dob]=19900101 whatever the
    // machine's own zone.
    host.dateOfBirthAnswer = platform::Date::create(631152000); // 1990-01-01
    host.mayAskForLocationAnswer = true;
    host.locationAnswer = std::optional<ZapriLocation>(ZapriLocation { 48.8666, 2.3333 });
    // Format 1 is checked below to send ad_type=full_screen, while the ads loaded elsewhere send
    // bar.
    auto ad = ZapriAd::initWithAdFormat(1);
    ad->setDelegate(&host);
    auto parameters = ad->buildParams();
    std::vector<std::string> keys;
    for (auto& entry : parameters)
        keys.push_back(entry.first);
    EXPECT_EQ(keys, (std::vector<std::string> { "s", "f", "v", "ex", "client_sdk", "ad_type", "isu", "pub_data[display_name]", "pub_data[name]", "pub_data[identifier]", "m", "test_action", "d[coord]", "d[pc]", "d[ac]", "d[gender]", "d[dob]", "l", "search", "k" }));
    std::string query = ZapriAd::queryStringFromDictionary(parameters);
    EXPECT_NE(query.find("ad_type=full_screen"), std::string::npos);
    // Coordinates go out as latitude,longitude with six decimals, so 48.8666 becomes 48.866600,
    // and the brackets of d[coord] are percent-escaped.
    EXPECT_NE(query.find("d%5Bcoord%5D=48.866600,2.333300"), std::string::npos) << query;
    EXPECT_NE(query.find("d%5Bdob%5D=19900101"), std::string::npos);
    // Spaces become %20 and the ampersand becomes %26, so the search text stays a single value.
    EXPECT_NE(query.find("search=coffee%20%26%20tea"), std::string::npos) << query;
    EXPECT_EQ(m_locationProvider->starts, 0); // the host's own location is used

    host.useTestAdAnswer = false; // suppresses test_action too
    host.locationAnswer = std::optional<ZapriLocation>(); // answers nil: no location at all
    query = ZapriAd::queryStringFromDictionary(ad->buildParams());
    EXPECT_EQ(query.find("m=test"), std::string::npos);
    EXPECT_EQ(query.find("test_action"), std::string::npos);
    EXPECT_EQ(query.find("coord"), std::string::npos);
    EXPECT_EQ(m_locationProvider->starts, 0);

    host.publisherIdAnswer = std::nullopt;
    // A host that gives no publisher makes buildParams throw instead of returning a partial set;
    // the next test shows what the full load does in that case.
    EXPECT_THROW(ad->buildParams(), std::invalid_argument);
}

// On the full load path a missing publisher still sends one ad request, but with an empty query,
// and the simulator notice is never requested.
TEST_F(ZapriAdTest, MissingPublisherSendsAnEmptyQueryAndNoNotice)
{
    TestHostDelegate host;
    host.publisherIdAnswer = std::nullopt;
    TestAdDelegate owner;
    auto ad = loadAd(host, owner);
    auto requests = requestsTo(m_server, "/ad_source.php");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].query, "");
    EXPECT_EQ(requestsTo(m_server, "/v1/pubcode/iphone_sdk_simulator_notice").size(), 0u);
}

// Checks the work done on the first load: each browser icon is fetched and cached once, and the
// notice is requested once and logged once. The test then shows that a second ad skips those
// steps.
TEST_F(ZapriAdTest, IconsAreCachedAndTheNoticeIsSentOncePerProcess)
{
    platform::LogCapture log;
    TestHostDelegate host;
    TestAdDelegate first;
    auto ad = loadAd(host, first);
    ASSERT_EQ(first.loaded, 1);
    // The notice request and its log line arrive asynchronously, so the loop runs until both have
    // been seen.
    EXPECT_TRUE(runUntil([&] { return m_server.requestCount("/v1/pubcode/iphone_sdk_simulator_notice") == 1 && !log.lines().empty(); }));
    for (auto& name : ZapriAd::browserIcons()) {
        EXPECT_EQ(m_server.requestCount("/static/iphone/browser/" + name + ".png"), 1u) << name;
        EXPECT_TRUE(ZapriImageCache::sharedCache().imageIsInCache(name)) << name;
    }
    // The notice is logged once (the server logs requests too, but never
    // parameter values).
    auto lines = log.lines();
    auto notices = std::count_if(lines.begin(), lines.end(), [](auto& line) { return line.find("a14b2c3d4e5f6") != std::string::npos; });
    EXPECT_EQ(notices, 1);

    // With every icon cached, the second ad reaches Request sent at once.
    m_server.clearReceivedRequests();
    TestAdDelegate second;
    auto next = ZapriAd::initWithAdFormat(0);
    next->setDelegate(&host);
    next->setAdDelegate(&second);
    next->request();
    // The state is read right after request() returns, before any loop runs, so it shows the
    // synchronous step.
    EXPECT_EQ(next->state(), ZapriAd::RequestSent);
    EXPECT_TRUE(runUntil([&] { return second.outcomes() > 0; }));
    EXPECT_EQ(second.loaded, 1);
    for (auto& request : m_server.receivedRequests()) {
        EXPECT_EQ(request.path.find("/static/iphone/browser/"), std::string::npos) << request.path;
        EXPECT_NE(request.path, "/v1/pubcode/iphone_sdk_simulator_notice");
    }
    next->request(); // a second request on the same ad is ignored
    // Ready after the ignored call shows that the ad kept the state its first load reached.
    EXPECT_EQ(next->state(), ZapriAd::Ready);
}

// The host endpoint already holds a query. The client appends its own '?' and parameters to it, so
// the server records one query that starts with zone=7?s=.
TEST_F(ZapriAdTest, AdserverEndpointIsUsedVerbatim)
{
    TestHostDelegate host;
    host.endpointAnswer = m_server.baseURL() + "/ad_source.php?zone=7";
    TestAdDelegate owner;
    loadAd(host, owner);
    auto requests = requestsTo(m_server, "/ad_source.php");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].query.rfind("zone=7?s=", 0), 0u) << requests[0].query; // two '?' characters
}

// Each case breaks one step of loading: the ad request's status, body, JSON shape, required keys,
// size or redirects, or the picture or icon downloads. Every case must end in Failed, with one
// failure notice, no load notice and no downloads left open.
TEST_F(ZapriAdTest, FailuresEndInAdDidFailToLoad)
{
    struct Case {
        const char* name;
        const char* path;
        Fault fault;
    } cases[] = {
        { "404", "/ad_source.php", Fault::status(404) },
        { "500", "/ad_source.php", Fault::status(500, "{\"6\":\"url\"}") },
        { "empty reply", "/ad_source.php", Fault::emptyBody() },
        { "invalid JSON", "/ad_source.php", Fault::verbatim("{\"6\": url}") },
        { "missing 6", "/ad_source.php", Fault::verbatim("{\"jsonp_url\":\"http://127.0.0.1/c\",\"text\":\"t\",\"204\":\"/x.png\"}") },
        { "missing jsonp_url", "/ad_source.php", Fault::verbatim("{\"6\":\"url\",\"text\":\"t\",\"204\":\"/x.png\"}") },
        { "text ad without text", "/ad_source.php", Fault::verbatim("{\"6\":\"url\",\"jsonp_url\":\"http://127.0.0.1/c\",\"204\":\"/static/iphone/ads/text/icon.png\"}") },
        { "no image URL", "/ad_source.php", Fault::verbatim("{\"6\":\"url\",\"jsonp_url\":\"http://127.0.0.1/c\",\"text\":\"t\"}") },
        { "markup as array is not flex", "/ad_source.php", Fault::verbatim("{\"6\":\"url\",\"jsonp_url\":\"http://127.0.0.1/c\",\"text\":\"t\",\"markup\":[]}") },
        { "truncated reply", "/ad_source.php", Fault::truncated() },
        { "oversized reply", "/ad_source.php", Fault::oversized(20u << 20) },
        { "redirect loop", "/ad_source.php", Fault::redirectLoop() },
        { "image does not decode", "/static/iphone/ads/", Fault::verbatim("not an image", "image/png") },
        { "truncated image", "/static/iphone/ads/", Fault::truncated() },
        { "icon download fails", "/static/iphone/browser/", Fault::status(404) },
        { "icon does not decode", "/static/iphone/browser/", Fault::verbatim("GIF89a but not really", "image/gif") },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // TearDown then SetUp gives each case a fresh fixture and server, so a fault or cached
        // icon from the previous case cannot hide this one.
        TearDown();
        SetUp();
        m_server.setAdSequence({ "text" });
        // Several paths here act as prefixes: "/static/iphone/ads/" covers the ad's picture and
        // "/static/iphone/browser/" covers every browser icon.
        m_server.setFault(c.path, c.fault);
        TestHostDelegate host;
        TestAdDelegate owner;
        auto ad = loadAd(host, owner);
        EXPECT_EQ(owner.failed, 1);
        EXPECT_EQ(owner.loaded, 0);
        EXPECT_EQ(ad->state(), ZapriAd::Failed);
        EXPECT_EQ(ad->activeDownloadCount(), 0u);
    }
}

// Covers the two network failures that never reach an HTTP status: a closed port and a server that
// never answers.
TEST_F(ZapriAdTest, ConnectionRefusedAndTimeOutFail)
{
    // Nothing listens on the stopped server's port.
    std::string base = m_server.baseURL();
    m_server.stop();
    useBundle(base);
    TestHostDelegate host;
    TestAdDelegate refused;
    auto ad = loadAd(host, refused);
    EXPECT_EQ(refused.failed, 1);

    // A reply that never comes fails after 60 seconds of the client's clock.
    ASSERT_TRUE(m_server.start({}));
    // The restarted server is passed to useBundle again before the next load, since its base URL
    // may differ from the stopped one.
    useBundle(m_server.baseURL());
    m_server.setFault("/ad_source.php", Fault::hang());
    TestAdDelegate waiting;
    auto slow = ZapriAd::initWithAdFormat(0);
    slow->setDelegate(&host);
    slow->setAdDelegate(&waiting);
    slow->request();
    // Waiting until the server holds the request makes sure the request is out before the clock
    // starts moving.
    ASSERT_TRUE(runUntil([&] { return m_server.requestCount("/ad_source.php") == 1; }));
    // At 59 simulated seconds the limit has not passed, so running what is pending must deliver no
    // outcome yet.
    m_clock.advance(59.0);
    platform::RunLoop::main().runPending();
    EXPECT_EQ(waiting.outcomes(), 0);
    // Moving to 60.5 seconds passes the 60-second limit, and the loop then gets up to 5 real
    // seconds to deliver the failure.
    m_clock.advance(1.5);
    EXPECT_TRUE(runUntil([&] { return waiting.outcomes() > 0; }, 5.0));
    EXPECT_EQ(waiting.failed, 1);
}

// Two text ads load in a row. The action icon is downloaded once, from /static/iphone/img/ plus
// its name and .png, and the second ad gets it from the cache.
TEST_F(ZapriAdTest, ActionIconFromCacheAndSearchAdsWithoutIcon)
{
    TestHostDelegate host;
    TestAdDelegate owner;
    m_server.setAdSequence({ "text", "text" });
    auto first = loadAd(host, owner);
    ASSERT_EQ(owner.loaded, 1);
    ASSERT_TRUE(first->actionImageName());
    EXPECT_TRUE(first->actionImage());
    std::string iconPath = "/static/iphone/img/" + *first->actionImageName() + ".png";
    EXPECT_EQ(m_server.requestCount(iconPath), 1u);

    TestAdDelegate again;
    auto second = loadAd(host, again);
    EXPECT_EQ(again.loaded, 1);
    EXPECT_TRUE(second->actionImage()); // from the cache
    EXPECT_EQ(m_server.requestCount(iconPath), 1u);
}

TEST_F(ZapriAdTest, HostileIconNamesStayOutOfTheCacheDirectory)
{
    // Every action icon path answers with a valid 8 x 8 PNG, so only the name can go wrong, never
    // the image.
    m_server.setFault("/static/iphone/img/", Fault::verbatim(std::string(*platform::Image::create(8, 8)->pngRepresentation()), "image/png"));
    for (const char* name : { "sub/escape", "..", "." }) {
        SCOPED_TRACE(name);
        auto reply = platform::MutableDictionary::create();
        reply->setObject(platform::String::create("Hostile"), "text");
        reply->setObject(platform::String::create("url"), "6");
        // Key 18 names the action icon; here it carries the hostile name.
        reply->setObject(platform::String::create(name), "18");
        reply->setObject(platform::String::create("{base}/jsonp/click?ad=hostile"), "jsonp_url");
        reply->setObject(platform::String::create("/static/iphone/ads/text/icon.png"), "204");
        m_server.setAd("hostile", reply);
        m_server.setAdSequence({ "hostile" });
        TestHostDelegate host;
        TestAdDelegate owner;
        auto ad = loadAd(host, owner);
        EXPECT_EQ(owner.loaded, 1); // still fetched and shown
        EXPECT_TRUE(ad->actionImage());
        // Neither cache may report the hostile name as stored, even though the ad displayed its
        // icon.
        EXPECT_FALSE(ZapriImageCache::sharedCache().imageIsInCache(name));
        EXPECT_FALSE(ZapriImageCache::actionIconCache().imageIsInCache(name));
    }
    // Only the browser icons were stored.
    size_t files = 0;
    // The walk is recursive, so a file written into a subdirectory by a name such as "sub/escape"
    // would be counted too.
    for (auto& entry : std::filesystem::recursive_directory_iterator(ZapriImageCache::imageCacheDirectory())) {
        if (entry.is_regular_file())
            ++files;
    }
    // The count must equal the number of browser icons: everything from the first load and nothing
    // from the hostile names.
    EXPECT_EQ(files, ZapriAd::browserIcons().size());
}

// Both caches could use the name "back". The action-icon cache must keep its own 3 x 3 image,
// while the browser icon file of that name keeps its bytes.
TEST_F(ZapriAdTest, AnActionIconNamedLikeABrowserIconLeavesTheBrowserIconAlone)
{
    TestHostDelegate host;
    TestAdDelegate first;
    loadAd(host, first); // caches the browser icons
    ASSERT_EQ(first.loaded, 1);
    std::string backPath = platform::appendingPathComponent(ZapriImageCache::imageCacheDirectory(), "back");
    // The browser icon's bytes are read before the second load so they can be compared afterwards.
    auto browserBack = platform::readFile(backPath);
    ASSERT_TRUE(browserBack);

    // The ad's action icon is a 3 x 3 picture named "back".
    m_server.setFault("/static/iphone/img/back.png", Fault::verbatim(std::string(*platform::Image::create(3, 3)->pngRepresentation()), "image/png"));
    auto reply = platform::MutableDictionary::create();
    reply->setObject(platform::String::create("Back"), "text");
    reply->setObject(platform::String::create("url"), "6");
    reply->setObject(platform::String::create("back"), "18");
    reply->setObject(platform::String::create("{base}/jsonp/click?ad=back"), "jsonp_url");
    reply->setObject(platform::String::create("/static/iphone/ads/text/icon.png"), "204");
    m_server.setAd("back", reply);
    m_server.setAdSequence({ "back" });
    TestAdDelegate second;
    auto ad = loadAd(host, second);
    ASSERT_EQ(second.loaded, 1);
    ASSERT_TRUE(ad->actionImage());
    EXPECT_EQ(ad->actionImage()->width(), 3);
    // Byte-for-byte equality shows that the action icon did not overwrite the browser icon's file.
    EXPECT_EQ(platform::readFile(backPath), browserBack);
    auto cachedAction = ZapriImageCache::actionIconCache().fetchImageNamed("back");
    ASSERT_TRUE(cachedAction);
    EXPECT_EQ(cachedAction->width(), 3);
}

// Calling loadAccountingPixel twice must send each pixel once. The loop waits for both, then idles
// 0.2 seconds so a late duplicate would still be counted.
TEST_F(ZapriAdTest, PixelsAreFetchedOncePerAd)
{
    TestHostDelegate host;
    TestAdDelegate owner;
    m_server.setAdSequence({ "banner" });
    auto ad = loadAd(host, owner);
    ASSERT_EQ(owner.loaded, 1);
    ASSERT_TRUE(ad->accountingPixelUrl());
    ASSERT_TRUE(ad->trackingPixelUrl());
    ad->loadAccountingPixel();
    ad->loadAccountingPixel();
    EXPECT_TRUE(ad->accountingPixelLoaded());
    EXPECT_TRUE(runUntil([&] { return m_server.requestCount("/pixel/cpm") + m_server.requestCount("/pixel/track.gif") >= 2; }));
    platform::RunLoop::main().runUntil([] { return false; }, 0.2);
    EXPECT_EQ(m_server.requestCount("/pixel/cpm"), 1u);
    EXPECT_EQ(m_server.requestCount("/pixel/track.gif"), 1u);
}

// A click with interaction data goes out as a POST whose body is that data as JSON, with no
// Content-Type header. A click without data goes out as a GET with no body. The reply decides
// between success, failure and a nil response.
TEST_F(ZapriAdTest, ClickPostsTheInteractionDataOrGets)
{
    TestHostDelegate host;
    TestAdDelegate owner;
    m_server.setAdSequence({ "text" });
    auto ad = loadAd(host, owner);
    ASSERT_EQ(owner.loaded, 1);
    // The click goes to the path of the ad's jsonpUrl; a URL that does not parse yields an empty
    // path, which matches no recorded request.
    auto clickPath = [&] {
        auto url = platform::URL::create(*ad->jsonpUrl());
        return url ? url->path() : std::string();
    }();

    auto data = platform::MutableDictionary::create();
    data->setObject(platform::Array::create({ platform::String::create("0,160,24,0.000000"), platform::String::create("3,160,24,0.120000") }), "interactions");
    ad->clickWithData(data.ptr());
    // While the click is in flight the state is ClickSent, yet the ad stays displayable, and it
    // returns to Ready once the reply is handled.
    EXPECT_EQ(ad->state(), ZapriAd::ClickSent);
    EXPECT_TRUE(ad->readyForDisplay());
    ASSERT_TRUE(runUntil([&] { return owner.clicksSucceeded + owner.clicksFailed > 0; }));
    EXPECT_EQ(owner.clicksSucceeded, 1);
    EXPECT_EQ(ad->state(), ZapriAd::Ready);
    ASSERT_TRUE(owner.lastResponse);
    EXPECT_TRUE(owner.lastResponse->objectForKey<platform::String>("redirect_url"));
    auto clicks = requestsTo(m_server, clickPath);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].method, "POST");
    // The body is compact JSON that keeps the key and the array order of data.
    EXPECT_EQ(clicks[0].body, R"({"interactions":["0,160,24,0.000000","3,160,24,0.120000"]})");
    EXPECT_FALSE(clicks[0].header("Content-Type"));

    ad->click();
    ASSERT_TRUE(runUntil([&] { return owner.clicksSucceeded == 2; }));
    clicks = requestsTo(m_server, clickPath);
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[1].method, "GET");
    EXPECT_EQ(clicks[1].body, "");

    // An empty reply is a failed click; a reply that does not decode is a
    // nil reply.
    m_server.setFault(clickPath, Fault::emptyBody().once());
    ad->click();
    ASSERT_TRUE(runUntil([&] { return owner.clicksFailed == 1; }));
    EXPECT_EQ(ad->state(), ZapriAd::Ready);
    m_server.setFault(clickPath, Fault::verbatim("[not an object]").once());
    ad->click();
    ASSERT_TRUE(runUntil([&] { return owner.clicksSucceeded == 3; }));
    EXPECT_TRUE(owner.lastResponseWasNull);
    // A server error status counts as a failed click, just as the empty reply did.
    m_server.setFault(clickPath, Fault::status(500).once());
    ad->click();
    ASSERT_TRUE(runUntil([&] { return owner.clicksFailed == 2; }));
}

TEST_F(ZapriAdTest, DescriptionNamesTheAd)
{
    TestHostDelegate host;
    TestAdDelegate owner;
    m_server.setAdSequence({ "text" });
    auto ad = loadAd(host, owner);
    std::string text = ad->description();
    // description() starts with the class name and an address, quotes the text and action, and
    // ends with {()}>.
    EXPECT_EQ(text.rfind("<ZapriAd 0x", 0), 0u) << text;
    // value_or("") lets the expected quoted pair be built even when the ad has no text or action.
    EXPECT_NE(text.find("'" + ad->text().value_or("") + "', '" + ad->action().value_or("") + "'"), std::string::npos) << text;
    EXPECT_NE(text.find("{()}>"), std::string::npos) << text;
}

// How the keys of an ad reply combine: which image is the ad's picture,
// which icon is fetched, which pixels are loaded, in whichever order the
// downloads finish.
TEST_F(ZapriAdTest, ReplyKeyCombinations)
{
    // Each case lists the reply keys and any delays per path prefix that reorder the downloads. It
    // also gives the expected medium, icon name and icon presence, and the request count per path.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> keys;
        std::vector<std::pair<std::string, unsigned>> delays; // path prefix, milliseconds
        ZapriAd::Medium medium;
        std::optional<std::string> actionImageName;
        bool hasActionImage;
        std::vector<std::pair<std::string, size_t>> requests; // path, count after loading (and pixels)
    };
    const std::string adImages = "/static/iphone/ads/";
    // Key 20 next to a banner makes a search ad, and a banner with 204 stays a banner ad whose
    // icon path is never requested. Without 18, the icon takes its name from the action in 6. An
    // empty cpm_url loads only the tracking pixel, and an uncached search icon is not fetched. The
    // delays swap which of picture and icon finishes first.
    const Case cases[] = {
        { "banner with 20: a search ad whose picture is the banner",
            { { "6", "url" }, { "18", "url" }, { "banner", "{base}/static/iphone/ads/b20/banner.png" }, { "20", "x" } }, {},
            ZapriAd::SearchAd, "url", true, { { adImages + "b20/banner.png", 1 } } },
        { "banner with 204: the banner wins, the icon path is not read",
            { { "6", "url" }, { "18", "url" }, { "text", "T" }, { "banner", "{base}/static/iphone/ads/b204/banner.png" }, { "204", "/static/iphone/ads/b204/icon.png" } }, {},
            ZapriAd::BannerImageAd, "url", true, { { adImages + "b204/banner.png", 1 }, { adImages + "b204/icon.png", 0 } } },
        { "no 18: the icon is named after the action",
            { { "6", "call" }, { "text", "T" }, { "204", "/static/iphone/ads/no18/icon.png" } }, {},
            ZapriAd::TextAdWithIcon, "call", true, { { "/static/iphone/img/call.png", 1 } } },
        { "empty cpm_url: the tracking pixel only, once",
            { { "6", "url" }, { "18", "url" }, { "text", "T" }, { "204", "/static/iphone/ads/pixels/icon.png" }, { "cpm_url", "" }, { "tracking_pixel", "{base}/pixel/track.gif?ad=pixels" } }, {},
            ZapriAd::TextAdWithIcon, "url", true, { { "/pixel/cpm", 0 }, { "/pixel/track.gif", 1 } } },
        { "an uncached search icon is not fetched",
            { { "6", "url" }, { "18", "search" }, { "text", "T" }, { "204", "/static/iphone/ads/nosearch/icon.png" } }, {},
            ZapriAd::TextAdWithIcon, "search", false, { { "/static/iphone/img/search.png", 0 } } },
        { "the picture after the icon",
            { { "6", "canvas" }, { "text", "T" }, { "204", "/static/iphone/ads/late/icon.png" } }, { { adImages + "late/", 300 } },
            ZapriAd::TextAdWithIcon, "canvas", true, { { "/static/iphone/img/canvas.png", 1 }, { adImages + "late/icon.png", 1 } } },
        { "the icon after the picture",
            { { "6", "contact" }, { "text", "T" }, { "204", "/static/iphone/ads/early/icon.png" } }, { { "/static/iphone/img/contact.png", 300 } },
            ZapriAd::TextAdWithIcon, "contact", true, { { "/static/iphone/img/contact.png", 1 }, { adImages + "early/icon.png", 1 } } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reply = platform::MutableDictionary::create();
        for (auto& [key, value] : c.keys)
            reply->setObject(platform::String::create(value), key);
        // Every case gets the same click URL, which the ad needs in order to load at all.
        reply->setObject(platform::String::create("{base}/jsonp/click?ad=case"), "jsonp_url");
        m_server.setAd("case", reply);
        m_server.setAdSequence({ "case" });
        // Faults from the previous case are cleared first, so an earlier delay cannot change this
        // case's download order.
        m_server.clearFaults();
        for (auto& [path, milliseconds] : c.delays)
            m_server.setFault(path, Fault::delay(milliseconds));
        // Counting starts after this index, so requests from earlier cases are not counted here.
        auto before = m_server.receivedRequests().size();

        TestHostDelegate host;
        TestAdDelegate owner;
        auto ad = loadAd(host, owner);
        ASSERT_EQ(owner.loaded, 1) << ad->description();
        EXPECT_EQ(ad->medium(), c.medium);
        EXPECT_EQ(ad->actionImageName(), c.actionImageName);
        EXPECT_TRUE(ad->userImage());
        EXPECT_EQ(bool(ad->actionImage()), c.hasActionImage);
        ad->loadAccountingPixel();
        ad->loadAccountingPixel();
        // Idling 0.2 seconds gives the pixel requests, and any duplicate, time to reach the server
        // before counting.
        platform::RunLoop::main().runUntil([] { return false; }, 0.2);
        auto received = m_server.receivedRequests();
        for (auto& [path, count] : c.requests) {
            size_t seen = std::count_if(received.begin() + before, received.end(), [&](auto& request) { return request.path == path; });
            EXPECT_EQ(seen, count) << path;
        }
    }
}

// The flex layer reaches the ad core through a registered maker; a stand-in
// maker shows what the ad does with its results, whenever they come.
TEST_F(ZapriAdTest, MarkupGoesThroughTheRegisteredFlexAdMaker)
{
    // A subclass with no behaviour of its own; the test only compares its pointer with
    // ad->flexAd().
    class StandInFlexAd : public ZapriFlexAdBase {
    public:
        static platform::Ref<StandInFlexAd> create() { return platform::adoptRef(*new StandInFlexAd); }
    };
    enum class Outcome { LoadsInside,
        FailsInside,
        LoadsLater };
    struct Case {
        const char* name;
        bool registered;
        Outcome outcome;
        bool loads;
    };
    const Case cases[] = {
        { "no maker: the ad fails", false, Outcome::LoadsInside, false },
        { "loaded inside the maker", true, Outcome::LoadsInside, true },
        { "failed inside the maker", true, Outcome::FailsInside, false },
        { "loaded later", true, Outcome::LoadsLater, true },
    };
    auto reply = platform::MutableDictionary::create();
    reply->setObject(platform::String::create("url"), "6");
    reply->setObject(platform::String::create("{base}/jsonp/click?ad=flex"), "jsonp_url");
    // An empty dictionary under markup sends this reply to the flex maker, whereas an array there
    // fails the load, as the failure cases show.
    reply->setObject(platform::MutableDictionary::create(), "markup");
    m_server.setAd("flex", reply);
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<platform::Rect> frame;
        StandInFlexAd* made = nullptr;
        if (c.registered) {
            // The maker records the frame it was given and the ad it returns, then reports its
            // outcome through the delegate it was handed.
            registerFlexAdMaker([&](const platform::Dictionary&, ZapriFlexAdDelegate& delegate, ZapriDelegate*, platform::Rect adFrame) -> platform::Ref<ZapriFlexAdBase> {
                frame = adFrame;
                auto flexAd = StandInFlexAd::create();
                made = flexAd.ptr();
                // The reference is weak, so the deferred report does nothing if the delegate is
                // gone by the time it runs.
                platform::WeakPtr<ZapriFlexAdDelegate> weakDelegate { delegate };
                switch (c.outcome) {
                case Outcome::LoadsInside:
                    delegate.flexAdDidLoad(flexAd);
                    break;
                case Outcome::FailsInside: {
                    auto error = platform::Error::create("kZapriFlexAdErrorDomain", -1);
                    delegate.flexAdDidFailLoadWithError(flexAd, error);
                    break;
                }
                case Outcome::LoadsLater:
                    // Deferred to the main thread, so the load notice arrives only after the maker
                    // has returned.
                    platform::callOnMainThread([weakDelegate, flexAd] {
                        if (auto* target = weakDelegate.get())
                            target->flexAdDidLoad(flexAd);
                    });
                    break;
                }
                return flexAd;
            });
        } else
            registerFlexAdMaker(nullptr);
        m_server.setAdSequence({ "flex" });
        TestHostDelegate host;
        TestAdDelegate owner;
        auto ad = loadAd(host, owner);
        EXPECT_EQ(owner.loaded, c.loads ? 1 : 0);
        EXPECT_EQ(owner.failed, c.loads ? 0 : 1);
        if (c.registered) {
            // flexAd() must be the very object the maker returned, whichever way the outcome
            // arrived.
            EXPECT_EQ(ad->flexAd(), made);
            ASSERT_TRUE(frame);
            EXPECT_EQ(*frame, (platform::Rect { 0, 0, 320, 48 }));
        }
    }
    // Unregisters the maker so its captures by reference of this test's locals cannot be called
    // after they go out of scope.
    registerFlexAdMaker(nullptr);
}
