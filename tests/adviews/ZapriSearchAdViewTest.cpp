/*
 * Tests for the search ad view: the single 320 x 48 picture of tile, search bar and badge, which
 * is rendered only once, the geometry of badge and bar, the tile background taken from the search
 * bar, and taps that open search through the owner instead of sending a click. showSearchAd serves
 * the fixture's reply under the name "custom-search", after an optional callback edits it, then
 * shows the loaded search ad in a view whose clicks go to a counting host. SearchRecordingOwner
 * stores the placeholder and help page of each search request.
 */
#include "adviews/ZapriSearchAdView.h"

#include "adviews/ZapriSearchBar.h"
#include "platform/base/String.h"
#include "platform/screens/HeadlessScreen.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"
#include "tests/support/AdClientTestSupport.h"
#include "tests/support/Pixels.h"

#include <gtest/gtest.h>

using platform::RefPtr;

namespace zapri::testing {
namespace {

using platform::Rect;
using platform::test::matchesGolden;

class SearchRecordingOwner : public TestAdDelegate {
public:
    struct Opened {
        std::string placeholder;
        std::optional<std::string> webpageURL;
    };
    std::vector<Opened> opened;
    // Stores each search request so tests can check the placeholder and optional help page passed.
    void displaySearchWithAd(ZapriAd&, const std::string& placeholder, const std::optional<std::string>& webpageURL) override { opened.push_back({ placeholder, webpageURL }); }
};

class RecordingHost : public ZapriAdViewHost {
public:
    int clicks { 0 };
    // Only counts clicks, since these tests expect none.
    void click(ZapriSingleAdView&) override { ++clicks; }
    void clickWithData(ZapriSingleAdView&, platform::Dictionary*) override { ++clicks; }
};

class ZapriSearchAdViewTest : public AdClientTest {
protected:
    void TearDown() override
    {
        m_screen.reset();
        m_window = nullptr;
        m_view = nullptr;
        m_ad = nullptr;
        AdClientTest::TearDown();
    }

    // The reference network's search ad, with the changes given, in a
    // 320 x 48 view of a window of that size.
    void showSearchAd(const std::function<void(platform::MutableDictionary&)>& change = {})
    {
        auto reply = platform::MutableDictionary::create();
        reply->setObject(platform::String::create("Search with Zapri"), "text");
        reply->setObject(platform::String::create("url"), "6");
        reply->setObject(platform::String::create("search"), "20");
        reply->setObject(platform::String::create("Search the web"), "21");
        reply->setObject(platform::String::create("{base}/landing/search.html"), "22");
        reply->setObject(platform::String::create("/static/iphone/ads/search/icon.png"), "204");
        reply->setObject(platform::String::create("{base}/suggest?ad=search"), "suggestion_url");
        reply->setObject(platform::String::create("{base}/jsonp/click?ad=custom-search"), "jsonp_url");
        // Lets a test remove fields from the reply before the server serves it.
        if (change)
            change(reply);
        m_server.setAd("custom-search", reply);
        m_server.setAdSequence({ "custom-search" });
        // The owner's counters are reset because the owner lives across the rebuilt fixtures in a
        // loop.
        m_owner.loaded = m_owner.failed = 0;
        m_ad = loadAd(m_host, m_owner);
        ASSERT_TRUE(m_ad->readyForDisplay()) << m_ad->description();
        ASSERT_EQ(m_ad->medium(), ZapriAd::SearchAd);
        m_window = platform::Window::create({ 0, 0, 320, 48 });
        m_view = ZapriSearchAdView::create({ 0, 0, 320, 48 });
        m_view->setAd(m_ad);
        m_view->setController(&m_recorder);
        m_window->addSubview(*m_view);
        m_screen = std::make_unique<platform::HeadlessScreen>(*m_window);
    }

    TestHostDelegate m_host;
    SearchRecordingOwner m_owner;
    RecordingHost m_recorder;
    RefPtr<ZapriAd> m_ad;
    RefPtr<platform::Window> m_window;
    RefPtr<ZapriSearchAdView> m_view;
    std::unique_ptr<platform::HeadlessScreen> m_screen;
};

TEST_F(ZapriSearchAdViewTest, RendersTileSearchBarAndBadgeOnce)
{
    showSearchAd();
    ASSERT_TRUE(m_view->searchAdImage());
    ASSERT_TRUE(m_view->searchAdImage()->image());
    EXPECT_EQ(m_view->searchAdImage()->image()->width(), 320);
    EXPECT_EQ(m_view->searchAdImage()->image()->height(), 48);

    // The badge wraps within 40 points, sits 4 points from the right edge
    // and is centred on its wrapped height; the bar reaches the badge's left
    // edge (the margin is taken once, from the right edge).
    Rect badge = m_view->badgeFrame();
    EXPECT_LE(badge.width(), ZapriSearchAdView::badgeWidth);
    // The badge's right edge is 4 points in from the view's right edge.
    EXPECT_DOUBLE_EQ(badge.x() + badge.width(), 320 - 4.0);
    double wrappedHeight = badge.height() / 2.2;
    EXPECT_GT(wrappedHeight, 12.0); // two lines
    EXPECT_DOUBLE_EQ(badge.y(), (48 - wrappedHeight) / 2);
    Rect bar = m_view->searchBarFrame();
    ASSERT_TRUE(m_ad->userImage());
    // The bar starts after the 6-point margin, the user image and one more point.
    EXPECT_DOUBLE_EQ(bar.x(), 6.0 + m_ad->userImage()->width() + 1);
    // The bar ends exactly where the badge begins.
    EXPECT_DOUBLE_EQ(bar.x() + bar.width(), badge.x());
    EXPECT_DOUBLE_EQ(bar.height(), 48);

    EXPECT_FALSE(m_view->dateOfFirstRender());
    EXPECT_TRUE(matchesGolden(m_screen->snapshot(), "search-ad"));
    EXPECT_TRUE(m_view->dateOfFirstRender());
    // A search ad loads its accounting pixel once it is drawn.
    EXPECT_TRUE(m_ad->accountingPixelLoaded());

    // Later changes of the view do not render it again.
    auto* picture = m_view->searchAdImage();
    m_screen->snapshot();
    // A second snapshot keeps the same picture object, so the view was not rendered again.
    EXPECT_EQ(m_view->searchAdImage(), picture);
}

TEST_F(ZapriSearchAdViewTest, TheTileBackgroundIsTheSearchBarsLeftmostColumn)
{
    // A 200-point bar with a red tint, to show that the tile copies the bar's look, tint included.
    auto bar = platform::SearchBar::create({ 0, 0, 200, 48 });
    bar->setTintColor(platform::Color::fromRGBA(0.8, 0.1, 0.1, 1));
    auto tileView = ZapriSearchBar::tileImageViewWithFrame({ 0, 0, 30, 48 }, nullptr, bar);
    ASSERT_TRUE(tileView->image());
    EXPECT_EQ(tileView->frame(), Rect(0, 0, 30, 48));
    auto barPicture = platform::imageOfViewContent(bar, 0);
    for (int y : { 0, 10, 24, 47 }) {
        for (int x : { 0, 15, 29 })
            EXPECT_EQ(platform::test::pixelAt(*tileView->image(), x, y), platform::test::pixelAt(*barPicture, 0, y)) << x << "," << y;
    }
}

struct PlaceholderCase {
    const char* name;
    bool withPlaceholder;
    bool withHelpPage;
    std::string placeholder;
    // The placeholder and help page expected in the search request for one variant of the reply.
    std::optional<std::string> helpPage; // "{base}" stands for the server
};

TEST_F(ZapriSearchAdViewTest, ATapAsksForTheSearchPageWithoutAClick)
{
    const PlaceholderCase cases[] = {
        { "placeholder and help page", true, true, "Search the web", "{base}/landing/search.html" },
        { "the text stands in for the placeholder", false, true, "Search with Zapri", "{base}/landing/search.html" },
        { "no help page", true, false, "Search the web", std::nullopt },
    };
    for (auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Each case needs a fresh server, clock and view. On the first pass this also tears down
        // the fixture gtest set up.
        TearDown();
        SetUp();
        m_owner.opened.clear();
        showSearchAd([&](platform::MutableDictionary& reply) {
            if (!testCase.withPlaceholder)
                reply.removeObjectForKey("21");
            if (!testCase.withHelpPage)
                reply.removeObjectForKey("22");
        });
        m_screen->snapshot();
        m_clock.advance(1);
        // Two taps should give two search requests.
        m_screen->tap({ 160, 24 });
        m_screen->tap({ 100, 20 });

        ASSERT_EQ(m_owner.opened.size(), 2u);
        EXPECT_EQ(m_owner.opened[0].placeholder, testCase.placeholder);
        std::optional<std::string> helpPage = testCase.helpPage;
        if (helpPage)
            helpPage->replace(0, 6, m_server.baseURL());
        EXPECT_EQ(m_owner.opened[0].webpageURL, helpPage);
        // No click, no pulse; the touches keep growing.
        EXPECT_EQ(m_recorder.clicks, 0);
        EXPECT_FALSE(m_view->animatingForClick());
        ASSERT_TRUE(m_view->storedTouches());
        // Both taps' downs and ups are stored, and nothing clears them because no click was sent.
        EXPECT_EQ(m_view->storedTouches()->count(), 4u);
    }
}

} // namespace
} // namespace zapri::testing
