/*
 * Checks the search landing page that a loaded search ad opens over its banner, with a headless
 * screen that raises a 216-point keyboard. SetUp loads the ad from the reference server, with a
 * host that answers a postal code and a gender, and openPage configures the page and lets it come
 * up. Typing then drives suggestion downloads to the server's /suggest path. Return, or choosing a
 * row, sends the query as the ad's click to /jsonp/click, and Escape takes the page away again.
 * requestsTo reads back what the server received, so tests check the exact query parameters and
 * POST bodies.
 */
#include "landing/ZapriSearchViewController.h"

#include "adviews/ZapriOldSchoolSingleAdView.h"

#include "platform/base/String.h"
#include "platform/screens/HeadlessScreen.h"
#include "platform/ui/Window.h"
#include "tests/support/AdClientTestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>

using platform::Rect;
using platform::Ref;
using platform::RefPtr;

namespace zapri::testing {
namespace {

// The table's height with the keyboard up is the root height minus the 48-point bar and this
// value.
constexpr double keyboardHeight = 216;

class ZapriSearchViewControllerTest : public AdClientTest {
protected:
    void SetUp() override
    {
        AdClientTest::SetUp();
        // This answer is expected to travel with every suggestion request and click, as d[pc].
        m_host.postalCodeAnswer = "75001";
        m_host.genderAnswer = "f";
        m_server.setAdSequence({ "search" });
        m_ad = loadAd(m_host, m_owner);
        // ASSERT_TRUE stops SetUp when the ad is not ready, and prints its description.
        ASSERT_TRUE(m_ad->readyForDisplay()) << m_ad->description();
        m_window = platform::Window::create({ 0, 0, 320, 480 });
        m_adView = platform::View::create({ 0, 432, 320, 48 });
        m_window->addSubview(*m_adView);
        m_window->makeKeyAndVisible();
        m_screen = std::make_unique<platform::HeadlessScreen>(*m_window);
        m_screen->setKeyboardHeight(keyboardHeight);
    }

    void TearDown() override
    {
        // Every page still up is sent away and given 2 s to leave, before the views it sits over
        // are released.
        while (auto* page = ZapriModalViewController::onScreenModalViewController()) {
            page->relinquishScreen();
            m_clock.advance(2);
        }
        m_page = nullptr;
        m_screen.reset();
        m_window = nullptr;
        m_adView = nullptr;
        m_ad = nullptr;
        AdClientTest::TearDown();
    }

    enum class Tile {
        None,
        AdTile,
    };
    // Opens the page as the banner's controller does and lets it come up.
    ZapriSearchViewController& openPage(Tile tile = Tile::AdTile, std::optional<std::string> helpPage = {})
    {
        // m_page holds the page, so the returned reference stays valid until the next openPage
        // call or TearDown.
        m_page = ZapriSearchViewController::create();
        m_page->setSearchBarHeight(48);
        m_page->setTileImage(tile == Tile::AdTile ? m_ad->userImage() : nullptr);
        m_page->setPlaceholderText("Search the web");
        // Without a help page the page shows no web view, as the no-tile test checks.
        m_page->setWebpageURL(std::move(helpPage));
        m_page->presentFromView(*m_adView, *m_ad, &m_host);
        // 2 s lets the move to the top and the fade-in both finish.
        m_clock.advance(2);
        return *m_page;
    }

    std::vector<server::RecordedRequest> requestsTo(const std::string& path)
    {
        // Copies every request the server has recorded, then keeps those whose path matches
        // exactly; query strings are not part of the path.
        auto all = m_server.receivedRequests();
        std::vector<server::RecordedRequest> result;
        std::copy_if(all.begin(), all.end(), std::back_inserter(result), [&](auto& request) { return request.path == path; });
        return result;
    }

    TestHostDelegate m_host;
    TestAdDelegate m_owner;
    RefPtr<ZapriAd> m_ad;
    RefPtr<platform::Window> m_window;
    RefPtr<platform::View> m_adView;
    RefPtr<ZapriSearchViewController> m_page;
    std::unique_ptr<platform::HeadlessScreen> m_screen;
};

TEST_F(ZapriSearchViewControllerTest, ComesUpWithTheKeyboardOverTheHelpPage)
{
    auto& page = openPage(Tile::AdTile, m_server.baseURL() + "/landing/search.html");
    // A search page uses the move-to-top transition, so the banner slides up into the bar's place.
    EXPECT_EQ(page.transitionAnimation(), ZapriModalTransitionAdMoveToTop);
    EXPECT_EQ(ZapriModalViewController::onScreenModalViewController(), &page);
    Rect root = page.view().bounds();
    double width = root.width();
    double height = root.height();

    ASSERT_TRUE(page.searchBar());
    EXPECT_EQ(page.searchBar()->frame(), Rect(0, 0, width, 48));
    EXPECT_EQ(page.searchBar()->placeholder(), "Search the web");
    EXPECT_TRUE(page.searchBar()->searchBar().isFirstResponder());
    EXPECT_TRUE(page.searchBar()->searchBar().showsCancelButton());
    EXPECT_EQ(page.searchBar()->searchBar().autocorrectionType(), platform::TextAutocorrectionType::No);
    EXPECT_EQ(page.searchBar()->searchBar().autocapitalizationType(), platform::TextAutocapitalizationType::None);
    // With a tile the inner bar starts right of it, on the bar's own colour.
    Rect tile = ZapriOldSchoolSingleAdView::rectForTileImage(*m_ad->userImage(), { 0, 0, width, 48 });
    // The inner bar starts at the tile's right edge and fills the rest of the width. For example,
    // a tile from x 0 to 60 on a 320-wide bar leaves 260 points starting at x 60.
    EXPECT_EQ(page.searchBar()->searchBar().frame(), Rect(tile.x() + tile.width(), 0, width - tile.x() - tile.width(), 48));
    ASSERT_TRUE(page.searchBar()->tileImageView());
    EXPECT_EQ(page.searchBar()->tileImageView()->frame(), Rect(0, 0, width, 48));

    // The keyboard came up with the first responder: the table makes room.
    ASSERT_TRUE(page.suggestionTable());
    EXPECT_TRUE(page.suggestionTable()->isHidden());
    // For a root 460 points high, the table would be 460 - 48 - 216 = 196 points tall.
    EXPECT_EQ(page.suggestionTable()->frame(), Rect(0, 48, width, height - 48 - keyboardHeight));
    ASSERT_TRUE(page.webView());
    EXPECT_EQ(page.webView()->frame(), Rect(0, 48, width, height - 48));
    EXPECT_EQ(page.webView()->request().url, m_server.baseURL() + "/landing/search.html");
    // The help page is the last subview, so it sits in front of the hidden table.
    EXPECT_EQ(&page.view().subviews().back().get(), page.webView());

    // When the keyboard goes, the table takes the whole height again.
    page.searchBar()->resignFirstResponder();
    EXPECT_EQ(page.suggestionTable()->frame(), Rect(0, 48, width, height - 48));
}

TEST_F(ZapriSearchViewControllerTest, WithoutATileTheInnerBarFillsTheBar)
{
    auto& page = openPage(Tile::None);
    EXPECT_FALSE(page.searchBar()->tileImageView());
    EXPECT_EQ(page.searchBar()->searchBar().frame(), Rect(0, 0, page.view().bounds().width(), 48));
    EXPECT_FALSE(page.webView());
}

TEST_F(ZapriSearchViewControllerTest, OnlyTheReplyForTheCurrentTextIsShown)
{
    auto& page = openPage(Tile::AdTile, m_server.baseURL() + "/landing/search.html");
    // The replies for the first two letters come after the third's.
    m_server.setFault("/suggest", server::Fault::delay(500).times(2));
    EXPECT_TRUE(m_screen->typeText("c"));
    EXPECT_TRUE(m_screen->typeText("a"));
    EXPECT_TRUE(m_screen->typeText("t"));
    // All three downloads are in flight at once; one starts for each change of text.
    EXPECT_EQ(page.activeSuggestionDownloadCount(), 3u);
    EXPECT_EQ(&page.view().subviews().front().get(), page.webView()); // typing sends the help page back

    ASSERT_TRUE(runUntil([&] { return page.activeSuggestionDownloadCount() == 0; }));
    ASSERT_TRUE(page.suggestionList());
    // Only suggestions for "cat" are shown, though older replies came in later, because replies
    // for text that is no longer current are dropped.
    EXPECT_EQ(*page.suggestionList(), (std::vector<std::string> { "cat", "cat near me", "cat reviews", "cat deals" }));
    EXPECT_FALSE(page.suggestionTable()->isHidden());
    EXPECT_EQ(page.numberOfRowsInSection(*page.suggestionTable(), 0), 4u);
    // Section 0, row 1 is the second suggestion. Each cell's reuse identifier is its own text.
    auto cell = page.cellForRowAtIndexPath(*page.suggestionTable(), { 0, 1 });
    EXPECT_EQ(cell->textLabel().text(), "cat near me");
    EXPECT_EQ(cell->reuseIdentifier(), "cat near me");

    auto requests = requestsTo("/suggest");
    ASSERT_EQ(requests.size(), 3u);
    std::vector<std::string> queries;
    for (auto& request : requests) {
        queries.push_back(request.parameter("query").value_or(""));
        EXPECT_EQ(request.parameter("ad"), "search");
        EXPECT_EQ(request.parameter("d[pc]"), "75001");
    }
    // The server may record the requests in any order, so the queries are sorted before comparing.
    std::sort(queries.begin(), queries.end());
    EXPECT_EQ(queries, (std::vector<std::string> { "c", "ca", "cat" }));

    // Clearing the text hides the table and brings the help page back.
    for (int i = 0; i < 3; ++i)
        m_screen->keyDown(platform::Key::Backspace);
    EXPECT_TRUE(page.searchBar()->text().empty());
    EXPECT_TRUE(page.suggestionTable()->isHidden());
    EXPECT_FALSE(page.suggestionList());
    EXPECT_EQ(&page.view().subviews().back().get(), page.webView());
}

TEST_F(ZapriSearchViewControllerTest, RepliesWithoutSuggestionsLeaveTheTableEmpty)
{
    struct Case {
        const char* name;
        std::string body;
    };
    const Case cases[] = {
        { "empty list", R"({"data": []})" },
        { "no list", R"({"other": ["x"]})" },
        { "not JSON", "<html>" },
    };
    auto& page = openPage();
    for (auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        m_server.setFault("/suggest", server::Fault::verbatim(testCase.body).once());
        m_screen->typeText("x");
        ASSERT_TRUE(runUntil([&] { return page.activeSuggestionDownloadCount() == 0; }));
        EXPECT_TRUE(page.suggestionTable()->isHidden());
        EXPECT_EQ(page.numberOfRowsInSection(*page.suggestionTable(), 0), 0u);
        // Deleting the "x" empties the text, so each case starts the same way.
        m_screen->keyDown(platform::Key::Backspace);
    }
}

TEST_F(ZapriSearchViewControllerTest, AnAdWithoutASuggestionLinkNeverShowsTheTable)
{
    // A hand-made ad reply with no suggestion link. Its keys are used as they stand.
    auto reply = platform::MutableDictionary::create();
    reply->setObject(platform::String::create("Search with Zapri"), "text");
    reply->setObject(platform::String::create("url"), "6");
    reply->setObject(platform::String::create("search"), "20");
    reply->setObject(platform::String::create("{base}/jsonp/click?ad=quiet"), "jsonp_url");
    m_server.setAd("quiet", reply);
    m_server.setAdSequence({ "quiet" });
    // Counts are reset so the second load is judged on its own.
    m_owner.loaded = m_owner.failed = 0;
    m_ad = loadAd(m_host, m_owner);
    ASSERT_FALSE(m_ad->suggestionUrl());

    auto& page = openPage(Tile::None);
    m_screen->typeText("cat");
    EXPECT_EQ(page.activeSuggestionDownloadCount(), 0u);
    // Runs the work already queued, to show that no download was merely deferred.
    platform::RunLoop::main().runPending();
    EXPECT_TRUE(page.suggestionTable()->isHidden());
    EXPECT_TRUE(requestsTo("/suggest").empty());
}

TEST_F(ZapriSearchViewControllerTest, ReturnSendsTheSearchAsTheAdsClick)
{
    auto& page = openPage();
    m_screen->typeText("cat");
    ASSERT_TRUE(runUntil([&] { return page.activeSuggestionDownloadCount() == 0; }));
    // A reference is kept because the search takes the table out of the view, and its centre is
    // read before that happens.
    Ref<platform::TableView> table = *page.suggestionTable();
    platform::Point tableCenter = table->center();

    m_screen->keyDown(platform::Key::Return);
    ASSERT_TRUE(runUntil([&] { return m_owner.clicksSucceeded > 0; }));
    auto clicks = requestsTo("/jsonp/click");
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].method, "POST");
    // The query and the postal code both travel inside the JSON body of the POST.
    EXPECT_NE(clicks[0].body.find(R"("query":"cat")"), std::string::npos) << clicks[0].body;
    EXPECT_NE(clicks[0].body.find(R"("d[pc]":"75001")"), std::string::npos) << clicks[0].body;

    // The bar freezes, the table and help page go, a spinner turns.
    EXPECT_FALSE(page.searchBar()->isUserInteractionEnabled());
    EXPECT_FALSE(page.searchBar()->searchBar().showsCancelButton());
    EXPECT_FALSE(table->superview());
    EXPECT_EQ(page.searchBar()->text(), "cat");
    ASSERT_TRUE(page.spinner());
    // The 25-point spinner is centred where the table was: its frame starts 12.5 points left of
    // and above that centre.
    EXPECT_EQ(page.spinner()->frame(), Rect(tableCenter.x - 12.5, tableCenter.y - 12.5, 25, 25));
    EXPECT_TRUE(page.spinner()->isAnimating());
    EXPECT_EQ(page.spinner()->superview(), &page.view());
}

TEST_F(ZapriSearchViewControllerTest, ChoosingASuggestionSearchesIt)
{
    auto& page = openPage();
    m_screen->typeText("dog");
    ASSERT_TRUE(runUntil([&] { return page.activeSuggestionDownloadCount() == 0; }));
    // Row 3 is the fourth suggestion for "dog"; choosing it first writes its text into the bar,
    // then searches it.
    page.didSelectRowAtIndexPath(*page.suggestionTable(), { 0, 3 });
    EXPECT_EQ(page.searchBar()->text(), "dog deals");
    ASSERT_TRUE(runUntil([&] { return m_owner.clicksSucceeded > 0; }));
    auto clicks = requestsTo("/jsonp/click");
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_NE(clicks[0].body.find(R"("query":"dog deals")"), std::string::npos) << clicks[0].body;
}

TEST_F(ZapriSearchViewControllerTest, AnEmptySearchSendsNothing)
{
    auto& page = openPage();
    // Return with empty text sends no click, keeps the bar usable and shows no spinner.
    m_screen->keyDown(platform::Key::Return);
    platform::RunLoop::main().runPending();
    EXPECT_TRUE(requestsTo("/jsonp/click").empty());
    EXPECT_TRUE(page.searchBar()->isUserInteractionEnabled());
    EXPECT_FALSE(page.spinner());
}

TEST_F(ZapriSearchViewControllerTest, CancelGivesUpTheKeyboardAndMovesTheAdBack)
{
    auto& page = openPage();
    // An extra reference keeps the page reachable through its whole way out.
    Ref<ZapriSearchViewController> keep { page };
    // Escape cancels the search: the keyboard goes, and the page starts its 0.4 s fade-out.
    m_screen->keyDown(platform::Key::Escape);
    EXPECT_FALSE(page.searchBar()->searchBar().isFirstResponder());
    EXPECT_EQ(page.modalWindow()->alpha(), 0); // fading out
    m_clock.advance(0.4);
    // After the fade, the ad's picture slides back down to the banner. Two more seconds let that
    // finish and the original window become key again.
    ASSERT_TRUE(page.screenshotOfAd()); // the ad's picture slides back down
    m_clock.advance(2);
    EXPECT_FALSE(ZapriModalViewController::onScreenModalViewController());
    EXPECT_TRUE(m_window->isKeyWindow());
}

} // namespace
} // namespace zapri::testing
