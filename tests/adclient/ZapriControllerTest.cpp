/*
 * Tests the banner's controller against the reference ad server: loading ads and paced fresh ads,
 * host callbacks, taps and what the click reply opens, the flip between ads and where the banner
 * paints. Each test sets the server's ad sequence and faults (delays, statuses, verbatim replies),
 * asks for a banner with a BannerHost counting callbacks, and waits on the run loop for the
 * result. Tests that tap put the banner on the headless screen with BannerOnScreen and then read
 * the server's recorded requests and the controller's state. The manual clock m_clock is advanced
 * explicitly: it drives animations, the spinner and the times written into click bodies. TearDown
 * closes every landing page and alert a test leaves, so each test starts with no modal on screen.
 */
#include "tests/support/AdClientTestSupport.h"
#include "tests/support/Pixels.h"
#include "tests/support/ScreenTestSupport.h"

#include "adclient/ZapriController.h"
#include "adclient/ZapriView.h"
#include "adviews/ZapriFlexAdContainerView.h"
#include "adviews/ZapriSearchAdView.h"
#include "adviews/ZapriSingleAdView.h"
#include "landing/ZapriBrowserController.h"
#include "landing/ZapriCanvasController.h"
#include "landing/ZapriClickToCallAlert.h"
#include "landing/ZapriSearchViewController.h"
#include "platform/base/Log.h"
#include "platform/screens/HeadlessScreen.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/ActivityIndicatorView.h"
#include "platform/ui/controls/AlertView.h"

using platform::RefPtr;

using namespace zapri;
using platform::test::shownPanel;
using namespace zapri::testing;
using server::Fault;

namespace {

// Counts the banner's results and can run a test's code on them; onFirstResult is called on every
// result, not just the first, for as long as it is set.
class BannerHost : public TestHostDelegate {
public:
    int received { 0 };
    int failed { 0 };
    // The answer respondsToAdTextColor gives; true makes each banner created with this host log
    // the removal note.
    bool adTextColorImplemented { false };
    std::function<void()> onFirstResult;
    void didReceiveAd(ZapriView&) override
    {
        ++received;
        if (onFirstResult)
            onFirstResult();
    }
    void didFailToReceiveAd(ZapriView&) override
    {
        ++failed;
        if (onFirstResult)
            onFirstResult();
    }
    bool respondsToAdTextColor() override { return adTextColorImplemented; }
    // An empty answer means the host does not say; the Scenarios cases show the spinner is then
    // white.
    std::optional<bool> useGraySpinner() override { return graySpinner; }
    std::optional<bool> graySpinner;
};

// Casts to ZapriViewInternal, so every banner passed in must be one; the controller is reached
// through it and not owned here.
ZapriController& controllerOf(ZapriView& banner)
{
    return *static_cast<ZapriViewInternal&>(banner).controller();
}

// The ad's view is the banner's first subview tagged 1; nullptr while none is shown, as after a
// failed first ad.
platform::View* adViewOf(ZapriView& banner)
{
    for (auto& subview : banner.subviews()) {
        if (subview->tag() == 1)
            return subview.ptr();
    }
    return nullptr;
}

// The page that the in-app browser opened by the banner's last web click
// shows (or loads), or "" while none is open.
std::string browserPage(ZapriView& banner)
{
    // Both the browser and its web view may be missing, so each is checked before the URL is read.
    auto* browser = controllerOf(banner).browserController();
    return browser && browser->webView() ? browser->webView()->request().url : std::string();
}

// Takes down what clicks opened: their landing pages, and the alerts over
// them (without a web engine every page fails to load).
void closeLandingPages(platform::ManualClock& clock)
{
    // Queued presentations run first, so a page about to come up is counted in the loop below
    // rather than appearing after it.
    platform::RunLoop::main().runPending();
    clock.advance(2); // a page on its way up arrives
    // Alerts go first, each dismissed with its first button, so they do not stay over the pages
    // being closed.
    while (auto* alert = shownPanel<platform::AlertView>())
        alert->dismissWithClickedButtonIndex(0);
    while (auto* page = ZapriModalViewController::onScreenModalViewController()) {
        // Each page is relinquished and then given 2 s of clock, so its dismissal ends and the
        // next call to onScreenModalViewController sees the page under it, or nothing.
        page->relinquishScreen();
        clock.advance(2);
    }
}

// The banner at the bottom of a 320 x 480 window on the headless screen,
// drawn once (the first draw starts the touch clock).
struct BannerOnScreen {
    // The frame is set before the banner joins the window, and the first snapshot starts the touch
    // clock. With m_clock.advance(1.5) after construction, a tap is therefore written as 1.500000
    // in the click body.
    explicit BannerOnScreen(ZapriView& banner)
        : window(platform::Window::create({ 0, 0, 320, 480 }))
    {
        banner.setFrame({ 0, 432, 320, 48 });
        window->addSubview(banner);
        screen = std::make_unique<platform::HeadlessScreen>(*window);
        screen->snapshot();
    }
    // Holds the window, and with it the banner's place on screen, for as long as this object
    // lives.
    platform::Ref<platform::Window> window;
    std::unique_ptr<platform::HeadlessScreen> screen;
};

} // namespace

class ZapriControllerTest : public AdClientTest {
protected:
    void TearDown() override
    {
        // Pages and alerts are closed before the base class tears down, whatever the test left
        // open.
        closeLandingPages(m_clock);
        AdClientTest::TearDown();
    }
};

TEST_F(ZapriControllerTest, FirstAdIsShownAndTheHostToldOnce)
{
    m_server.setAdSequence({ "text", "search", "text" });
    BannerHost host;
    auto banner = ZapriView::requestAdWithDelegate(host);
    // Before any frame is set, the banner is 320 x 48 at the origin.
    EXPECT_EQ(banner->frame(), (platform::Rect { 0, 0, 320, 48 }));
    EXPECT_STREQ(ZapriView::version(), "20090617");
    // Waits for either result, so a failed first ad shows up in the count below instead of as a
    // timeout.
    ASSERT_TRUE(runUntil([&] { return host.received + host.failed > 0; }));
    EXPECT_EQ(host.received, 1);
    platform::View* first = adViewOf(banner);
    ASSERT_TRUE(first);
    // The ad's view fills the whole banner.
    EXPECT_EQ(first->frame(), banner->bounds());

    // A fresh ad replaces the shown one with a flip; the host is not told.
    banner->requestFreshAd();
    auto& controller = controllerOf(banner);
    // The fresh request starts at once: loadingAd is set before the run loop turns.
    ASSERT_TRUE(controller.loadingAd());
    ASSERT_TRUE(runUntil([&] { return !controller.loadingAd(); }));
    platform::View* second = adViewOf(banner);
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(host.received, 1);
    // Only the new view remains once the fresh ad is in; the outgoing one has left the banner.
    EXPECT_EQ(banner->subviews().size(), 1u);
    // The sequence serves text, then search, so this second ad is the search one.
    EXPECT_EQ(controller.currentlyDisplayedAd()->medium(), ZapriAd::SearchAd);
    // Lets the 0.7 s flip end before teardown.
    m_clock.advance(0.8);
}

TEST_F(ZapriControllerTest, FreshAdPacing)
{
    m_server.setAdSequence({ "text" });
    BannerHost host;
    auto banner = ZapriView::requestAdWithDelegate(host);
    ASSERT_TRUE(runUntil([&] { return host.received > 0; }));
    auto& controller = controllerOf(banner);

    // Honoured even right after the first ad; lastRequestForFreshAd records the clock time of the
    // request.
    banner->requestFreshAd(); // the first fresh request: honoured
    double first = *controller.lastRequestForFreshAd();
    ASSERT_TRUE(runUntil([&] { return !controller.loadingAd(); }));
    size_t requests = m_server.requestCount("/ad_source.php");
    m_clock.advance(10);
    // Refused requests leave the recorded time alone, so pacing counts from the last honoured one;
    // the allowed gap lies somewhere between 10 and 35 s.
    banner->requestFreshAd(); // too soon, and the time does not move
    EXPECT_FALSE(controller.loadingAd());
    EXPECT_EQ(*controller.lastRequestForFreshAd(), first);
    m_clock.advance(25);
    banner->requestFreshAd(); // 35 s after the first
    EXPECT_TRUE(controller.loadingAd());
    EXPECT_EQ(*controller.lastRequestForFreshAd(), first + 35);
    ASSERT_TRUE(runUntil([&] { return !controller.loadingAd(); }));
    // Exactly one more ad request reached the server, the one for the honoured fresh ad.
    EXPECT_EQ(m_server.requestCount("/ad_source.php"), requests + 1);
    m_clock.advance(1);
}

TEST_F(ZapriControllerTest, BannerImageAdsAreNotRefreshed)
{
    m_server.setAdSequence({ "banner" });
    BannerHost host;
    auto banner = ZapriView::requestAdWithDelegate(host);
    ASSERT_TRUE(runUntil([&] { return host.received > 0; }));
    auto& controller = controllerOf(banner);
    ASSERT_EQ(controller.currentlyDisplayedAd()->medium(), ZapriAd::BannerImageAd);
    banner->requestFreshAd();
    EXPECT_FALSE(controller.loadingAd());
    // A banner image ad loads nothing on a fresh request, yet the recorded time moves each time:
    // 31 s later it is recorded + 31.
    double recorded = *controller.lastRequestForFreshAd(); // still moved
    m_clock.advance(31);
    banner->requestFreshAd();
    EXPECT_FALSE(controller.loadingAd());
    EXPECT_EQ(*controller.lastRequestForFreshAd(), recorded + 31);
}

TEST_F(ZapriControllerTest, FirstAdFailureIsReportedAndAFreshRequestStillWorks)
{
    // The 500 is served once, so the first request fails and the fresh request below gets an ad.
    m_server.setFault("/ad_source.php", Fault::status(500).once());
    BannerHost host;
    auto banner = ZapriView::requestAdWithDelegate(host);
    ASSERT_TRUE(runUntil([&] { return host.failed > 0; }));
    auto& controller = controllerOf(banner);
    EXPECT_FALSE(controller.currentlyDisplayedAd());
    EXPECT_EQ(banner->subviews().size(), 0u);
    // A later fresh ad is shown without telling the host.
    banner->requestFreshAd();
    ASSERT_TRUE(runUntil([&] { return !controller.loadingAd(); }));
    EXPECT_TRUE(adViewOf(banner));
    // The host only hears of the first result; the later ad is not reported.
    EXPECT_EQ(host.received, 0);
    m_clock.advance(1);
}

TEST_F(ZapriControllerTest, HostMayReleaseTheBannerInsideItsCallbacks)
{
    // Runs once with a served ad and once with a 404, so the banner is released inside
    // didReceiveAd and inside didFailToReceiveAd.
    for (bool failing : { false, true }) {
        if (failing)
            m_server.setFault("/ad_source.php", Fault::status(404).once());
        BannerHost host;
        RefPtr<ZapriView> banner = ZapriView::requestAdWithDelegate(host);
        // Drops the last reference from inside the callback; the banner must outlive its own
        // callback for this to pass.
        host.onFirstResult = [&] { banner = nullptr; };
        ASSERT_TRUE(runUntil([&] { return !banner; }));
        // Exactly one callback: releasing the banner stops any second result.
        EXPECT_EQ(host.received + host.failed, 1);
        // Drains work queued after the release before the next pass or teardown.
        platform::RunLoop::main().runPending();
    }
}

TEST_F(ZapriControllerTest, ABannerDroppedWhileLoadingHearsNothing)
{
    // The 200 ms delay keeps the reply on its way after the banner is destroyed at the end of the
    // block below.
    m_server.setFault("/ad_source.php", Fault::delay(200));
    BannerHost host;
    {
        auto banner = ZapriView::requestAdWithDelegate(host);
        ASSERT_TRUE(runUntil([&] { return m_server.requestCount("/ad_source.php") == 1; }));
    }
    // Half a second of real time lets the late reply arrive; nothing may reach the host after its
    // banner is gone.
    platform::RunLoop::main().runUntil([] { return false; }, 0.5);
    EXPECT_EQ(host.received + host.failed, 0);
}

TEST_F(ZapriControllerTest, AdTextColorNoteOncePerBanner)
{
    platform::LogCapture log;
    BannerHost host;
    host.adTextColorImplemented = true;
    auto first = ZapriView::requestAdWithDelegate(host);
    auto second = ZapriView::requestAdWithDelegate(host);
    auto lines = log.lines();
    // One note per banner created, so two banners with this host log it twice.
    auto notes = std::count(lines.begin(), lines.end(), "Note: adTextColor has been removed from the ZapriDelegate protocol, use primaryTextColor/secondaryTextColor");
    EXPECT_EQ(notes, 2);
}

TEST_F(ZapriControllerTest, ASearchAdOpensItsSearchPageWhoseSearchIsTheClick)
{
    m_server.setAdSequence({ "search" });
    BannerHost host;
    auto banner = ZapriView::requestAdWithDelegate(host);
    ASSERT_TRUE(runUntil([&] { return host.received > 0; }));
    ASSERT_TRUE(dynamic_cast<ZapriSearchAdView*>(adViewOf(banner)));
    BannerOnScreen onScreen(banner);
    auto& screen = *onScreen.screen;
    auto& controller = controllerOf(banner);

    // The tap opens the page at once, without a request.
    size_t requestsBefore = m_server.receivedRequests().size();
    screen.tap({ 160, 456 });
    auto* page = controller.searchController();
    ASSERT_TRUE(page);
    EXPECT_EQ(m_server.receivedRequests().size(), requestsBefore);
    // Two seconds let the page's presentation finish before it is checked as the on-screen modal.
    m_clock.advance(2);
    EXPECT_EQ(ZapriModalViewController::onScreenModalViewController(), page);
    EXPECT_EQ(page->searchBarHeight(), 48);
    EXPECT_EQ(page->placeholderText(), "Search the web");
    EXPECT_EQ(page->webpageURL(), m_server.baseURL() + "/landing/search.html");
    // The page's tile is the shown ad's user image, the same pointer.
    EXPECT_EQ(page->tileImage(), controller.currentlyDisplayedAd()->userImage());

    // Typing shows suggestions; Return sends the click, whose reply opens
    // the browser over the page.
    screen.typeText("zap");
    ASSERT_TRUE(runUntil([&] { return page->suggestionList().has_value(); }));
    // The first suggestion is the typed text itself.
    EXPECT_EQ(page->suggestionList()->front(), "zap");
    screen.keyDown(platform::Key::Return);
    ASSERT_TRUE(runUntil([&] { return !browserPage(banner).empty(); }));
    auto requests = m_server.receivedRequests();
    auto click = std::find_if(requests.begin(), requests.end(), [](auto& request) { return request.path == "/jsonp/click"; });
    ASSERT_NE(click, requests.end());
    // The click is a POST whose body carries the typed query as JSON.
    EXPECT_NE(click->body.find(R"("query":"zap")"), std::string::npos) << click->body;
}

TEST_F(ZapriControllerTest, AFailedSearchClickClosesTheSearchPage)
{
    m_server.setAdSequence({ "search" });
    BannerHost host;
    auto banner = ZapriView::requestAdWithDelegate(host);
    ASSERT_TRUE(runUntil([&] { return host.received > 0; }));
    BannerOnScreen onScreen(banner);
    auto& screen = *onScreen.screen;
    auto& controller = controllerOf(banner);
    screen.tap({ 160, 456 });
    m_clock.advance(2);
    platform::RefPtr<ZapriSearchViewController> page = controller.searchController();
    ASSERT_TRUE(page);

    // Every click now fails with 500, so the search cannot open a browser.
    m_server.setFault("/jsonp/click", Fault::status(500));
    page->performSearch("zap");
    // Either the page's window is gone or it has faded to alpha 0; the extra 2 s then let it leave
    // the screen.
    ASSERT_TRUE(runUntil([&] { return !page->modalWindow() || page->modalWindow()->alpha() == 0; }));
    m_clock.advance(2);
    EXPECT_FALSE(ZapriModalViewController::onScreenModalViewController());
    EXPECT_TRUE(browserPage(banner).empty());
}

TEST_F(ZapriControllerTest, ATapSendsTheClickAndOpensTheDestinationInTheBrowser)
{
    platform::test::OpenedURLs opened;
    m_server.setAdSequence({ "text" });
    BannerHost host;
    auto banner = ZapriView::requestAdWithDelegate(host);
    ASSERT_TRUE(runUntil([&] { return host.received > 0; }));
    BannerOnScreen onScreen(banner);
    auto& screen = *onScreen.screen;
    m_clock.advance(1.5);
    screen.tap({ 160, 456 });

    ASSERT_TRUE(runUntil([&] { return !browserPage(banner).empty(); }));
    // A web click opens the in-app browser and hands nothing to the system.
    EXPECT_TRUE(opened.urls.empty());
    auto clicks = m_server.receivedRequests();
    auto click = std::find_if(clicks.begin(), clicks.end(), [](auto& request) { return request.path == "/jsonp/click"; });
    ASSERT_NE(click, clicks.end());
    EXPECT_EQ(click->method, "POST");
    // The tap's two records, numbered 0 and 1, read "number,x,y,time": x 160 and y 24 are in
    // banner coordinates (456 − 432 = 24), and 1.500000 is the time since the first draw.
    EXPECT_EQ(click->body, R"({"interactions":["0,160,24,1.500000","1,160,24,1.500000"]})");
    EXPECT_EQ(browserPage(banner), m_server.baseURL() + "/landing/text.html");
    // The pulse, the spinner and the restore run their course.
    m_clock.advance(2);
    auto* adView = adViewOf(banner);
    ASSERT_TRUE(adView);
    EXPECT_TRUE(adView->isUserInteractionEnabled());
}

// Placed in the middle of a larger window next to another view, the banner
// paints inside its frame only: still, and in the second half of the flip
// that brings in a fresh ad, where the sides show what is behind it.
TEST_F(ZapriControllerTest, TheBannerPaintsOnlyInsideItsFrame)
{
    m_server.setAdSequence({ "text", "text" });
    BannerHost host;
    auto banner = ZapriView::requestAdWithDelegate(host);
    ASSERT_TRUE(runUntil([&] { return host.received > 0; }));
    // White window 440 wide; the banner sits at x 20 to 340 and a black sibling at 350 to 420,
    // both at y 56 to 104.
    auto window = platform::Window::create({ 0, 0, 440, 160 });
    window->setBackgroundColor(platform::Color::whiteColor());
    banner->setFrame({ 20, 56, 320, 48 });
    auto sibling = platform::View::create({ 350, 56, 70, 48 });
    sibling->setBackgroundColor(platform::Color::fromRGBA(0, 0, 0, 1));
    window->addSubview(banner);
    window->addSubview(sibling);
    platform::HeadlessScreen screen(window);

    // Checks each pixel whose centre lies outside `painted`: opaque black inside the sibling's
    // rect, opaque white elsewhere, as pixelAt packs them. It fails at the first pixel that
    // differs and prints it in hex.
    auto outsideIsUntouched = [&](platform::Image& image, platform::Rect painted) {
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Pixel centres, so a pixel on a rect's edge is counted inside or outside
                // consistently.
                platform::Point point { x + 0.5, y + 0.5 };
                if (painted.contains(point))
                    continue;
                uint32_t expected = platform::Rect(350, 56, 70, 48).contains(point) ? 0xFF000000u : 0xFFFFFFFFu;
                if (platform::test::pixelAt(image, x, y) != expected)
                    return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << std::hex << platform::test::pixelAt(image, x, y);
            }
        }
        return ::testing::AssertionSuccess();
    };
    auto still = screen.snapshot();
    EXPECT_TRUE(platform::test::matchesGolden(*still, "banner-in-larger-window"));
    EXPECT_TRUE(outsideIsUntouched(*still, { 20, 56, 320, 48 }));

    banner->requestFreshAd();
    ASSERT_TRUE(runUntil([&] { return !controllerOf(banner).loadingAd(); }));
    // 0.5 of 0.7 s is 5/7. The painted strip is 200 of 320 points (62.5 %), centred on the
    // banner's middle at x 180, hence x 80 to 280.
    m_clock.advance(0.5); // 5/7 of the flip: the new ad, squeezed to about 62 % of its width
    auto flipping = screen.snapshot();
    EXPECT_TRUE(platform::test::matchesGolden(*flipping, "banner-in-larger-window-flipping"));
    EXPECT_TRUE(outsideIsUntouched(*flipping, { 80, 56, 200, 48 }));
    // Lets the flip end before teardown.
    m_clock.advance(1);
}

// The click reply comes 400 ms late; a fresh ad flips in meanwhile and the
// tapped ad's view goes away. The reply still decides what the click does.
TEST_F(ZapriControllerTest, AClickReplyAfterTheAdWasReplacedStillOpensItsDestination)
{
    platform::test::OpenedURLs opened;
    m_server.setAdSequence({ "text", "text" });
    BannerHost host;
    auto banner = ZapriView::requestAdWithDelegate(host);
    ASSERT_TRUE(runUntil([&] { return host.received > 0; }));
    BannerOnScreen onScreen(banner);
    auto& screen = *onScreen.screen;
    m_clock.advance(1.5);
    // Holds the click reply 400 ms, long enough for the fresh ad to flip in first.
    m_server.setFault("/jsonp/click", Fault::delay(400));
    screen.tap({ 160, 456 });
    // Captured before the fresh ad, to prove the view changed.
    platform::View* tapped = adViewOf(banner);

    banner->requestFreshAd();
    ASSERT_TRUE(runUntil([&] { return !controllerOf(banner).loadingAd(); }));
    // One second is past the 0.7 s flip, so the outgoing view is removed by now.
    m_clock.advance(1); // the flip ends and the tapped ad's view is gone
    EXPECT_NE(adViewOf(banner), tapped);
    ASSERT_TRUE(runUntil([&] { return !browserPage(banner).empty(); }));
    EXPECT_EQ(browserPage(banner), m_server.baseURL() + "/landing/text.html");
    // The new ad's view was not touched by the old ad's restore.
    EXPECT_TRUE(adViewOf(banner)->isUserInteractionEnabled());
}

// The banner's smaller behaviours, one scenario each, on a banner that is
// on screen at the bottom of a 320 x 480 window.
TEST_F(ZapriControllerTest, Scenarios)
{
    // Everything a case needs, created fresh for each case so the host's counts start at zero; the
    // clock and server are the fixture's own.
    struct Scene {
        platform::ManualClock& clock;
        server::ReferenceAdServer& server;
        BannerHost host;
        RefPtr<ZapriView> banner;
        std::unique_ptr<BannerOnScreen> onScreen;
        platform::HeadlessScreen* screen { nullptr };

        Scene(platform::ManualClock& clock, server::ReferenceAdServer& server)
            : clock(clock)
            , server(server)
        {
        }
        // Like the fixture's runUntil, with a 20 s limit by default.
        bool runUntil(const std::function<bool()>& condition, double seconds = 20.0) { return platform::RunLoop::main().runUntil(condition, seconds); }
        void create()
        {
            banner = ZapriView::requestAdWithDelegate(host);
            // Unlike the other tests, the banner goes on screen before its first ad arrives.
            onScreen = std::make_unique<BannerOnScreen>(*banner);
            screen = onScreen->screen.get();
        }
        ZapriController& controller() { return controllerOf(*banner); }
        bool waitForFirstAd()
        {
            return runUntil([&] { return host.received > 0; });
        }
        // Taps the ad and lets the click, its pulse and its spinner run.
        void tapAndWait(double seconds)
        {
            clock.advance(1.5);
            screen->tap({ 160, 456 });
            // The clock moves 0.05 s per step while the loop runs 10 ms of real time, so `seconds`
            // of clock take seconds / 0.05 steps: 1.0 gives 20 steps.
            double step = 0.05;
            for (double t = 0; t < seconds; t += step) {
                platform::RunLoop::main().runUntil([] { return false; }, 0.01);
                clock.advance(step);
            }
        }
        // nullptr when the shown view is not a single-ad view, such as a flex container.
        ZapriSingleAdView* adView() { return dynamic_cast<ZapriSingleAdView*>(adViewOf(*banner)); }
    };
    struct Case {
        const char* name;
        std::function<void(Scene&)> run;
    };
    // The spinner shows 0.8 s after a tap, whatever the reply.
    auto spinnerIs = [](std::optional<bool> graySpinnerAnswer, platform::ActivityIndicatorView::Style style) {
        return [=](Scene& scene) {
            scene.host.graySpinner = graySpinnerAnswer;
            scene.create();
            ASSERT_TRUE(scene.waitForFirstAd());
            scene.tapAndWait(1.0);
            ASSERT_TRUE(scene.adView() && scene.adView()->spinner());
            EXPECT_EQ(scene.adView()->spinner()->style(), style);
        };
    };
    const Case cases[] = {
        { "the host asks for the grey spinner", spinnerIs(true, platform::ActivityIndicatorView::Style::Gray) },
        { "without an answer the spinner is white", spinnerIs(std::nullopt, platform::ActivityIndicatorView::Style::White) },
        { "adSize is the banner's bounds size",
            [](Scene& scene) {
                scene.create();
                EXPECT_EQ(scene.controller().adSize().width, 320);
                EXPECT_EQ(scene.controller().adSize().height, 48);
                // adSize follows the bounds as they change, without a fresh ad.
                scene.banner->setFrame({ 10, 400, 300, 50 });
                EXPECT_EQ(scene.controller().adSize().width, 300);
                EXPECT_EQ(scene.controller().adSize().height, 50);
            } },
        { "requestFreshAd right after creation starts a second ad at once",
            [](Scene& scene) {
                // Read before create, because the server counts requests across all cases.
                size_t before = scene.server.requestCount("/ad_source.php");
                scene.create();
                platform::RefPtr<ZapriAd> first = scene.controller().loadingAd();
                scene.banner->requestFreshAd();
                platform::RefPtr<ZapriAd> fresh = scene.controller().loadingAd();
                EXPECT_TRUE(fresh && fresh != first);
                // The first ad is dropped with its request, which may or may
                // not have left yet; the fresh one reaches the network and
                // its ad shows.
                EXPECT_TRUE(scene.runUntil([&] { return scene.host.received > 0; }));
                // At least one more request: the fresh ad's, and the dropped first one's only if
                // it left in time.
                EXPECT_GE(scene.server.requestCount("/ad_source.php"), before + 1);
            } },
        { "a fresh ad that loads while the first is loading replaces it, untold",
            [](Scene& scene) {
                // Held back long enough for the fresh ad to load first even
                // on a busy machine (under the sanitizers).
                scene.server.setFault("/ad_source.php", Fault::delay(2000).once());
                size_t before = scene.server.requestCount("/ad_source.php");
                scene.create();
                // The first request is the one held back: the fresh one
                // starts once the server has it.
                ASSERT_TRUE(scene.runUntil([&] { return scene.server.requestCount("/ad_source.php") == before + 1; }));
                scene.banner->requestFreshAd();
                ASSERT_TRUE(scene.runUntil([&] { return !scene.controller().loadingAd(); }));
                ZapriAd* fresh = scene.controller().currentlyDisplayedAd();
                ASSERT_TRUE(fresh);
                EXPECT_TRUE(fresh->readyForDisplay());
                scene.clock.advance(1);
                // Two point three seconds of real time cover the 2 s delay, so the first ad's
                // reply lands after the fresh ad is shown.
                platform::RunLoop::main().runUntil([] { return false; }, 2.3); // the first ad's late reply
                EXPECT_EQ(scene.controller().currentlyDisplayedAd(), fresh);
                // The late reply neither replaces the fresh ad nor reaches the host, and the fresh
                // ad is not reported either.
                EXPECT_EQ(scene.host.received, 0);
                EXPECT_EQ(scene.host.failed, 0);
                ASSERT_TRUE(scene.adView());
                EXPECT_EQ(scene.adView()->ad(), fresh);
            } },
        { "the flip: from the right, 0.7 s, the outgoing view removed at its end",
            [](Scene& scene) {
                scene.create();
                ASSERT_TRUE(scene.waitForFirstAd());
                platform::View* outgoing = adViewOf(*scene.banner);
                scene.banner->requestFreshAd();
                ASSERT_TRUE(scene.runUntil([&] { return !scene.controller().loadingAd(); }));
                auto& transition = scene.banner->layer().transition();
                EXPECT_EQ(transition.kind, platform::Layer::TransitionKind::FlipFromRight);
                EXPECT_DOUBLE_EQ(transition.duration, 0.7);
                // The outgoing view is gone from the tree already; only its picture takes part in
                // the flip.
                EXPECT_EQ(scene.banner->subviews().size(), 1u); // the outgoing view left the tree; its picture flips
                EXPECT_NE(adViewOf(*scene.banner), outgoing);
                EXPECT_EQ(adViewOf(*scene.banner)->tag(), 1);
                scene.clock.advance(0.69);
                platform::RunLoop::main().runPending();
                // At 0.69 s, inside the 0.7 s flip, the outgoing picture is still held.
                EXPECT_TRUE(scene.banner->layer().transition().image);
                scene.clock.advance(0.02);
                platform::RunLoop::main().runPending();
                // The picture is released on the first draw after the flip ends, not on the clock
                // alone.
                scene.screen->snapshot(); // a draw after the end lets the transition go
                EXPECT_FALSE(scene.banner->layer().transition().image);
            } },
        { "a click report that fails at once leaves no spinner",
            [](Scene& scene) {
                auto reply = platform::MutableDictionary::create();
                reply->setObject(platform::String::create("Bad click"), "text");
                // The action key takes "url", the same key the next test fills with each case's
                // action.
                reply->setObject(platform::String::create("url"), "6");
                reply->setObject(platform::String::create("/static/iphone/ads/bad/icon.png"), "204");
                // The click URL is an ftp one, and the case's name says such a report fails at
                // once.
                reply->setObject(platform::String::create("ftp://example.invalid/click"), "jsonp_url");
                scene.server.setAd("bad", reply);
                scene.server.setAdSequence({ "bad" });
                scene.create();
                ASSERT_TRUE(scene.waitForFirstAd());
                // Two taps, so a failed click must also leave the ad ready for the next one.
                for (int tap = 0; tap < 2; ++tap) {
                    scene.tapAndWait(3.0);
                    ASSERT_TRUE(scene.adView());
                    EXPECT_FALSE(scene.adView()->spinner()) << tap;
                    EXPECT_TRUE(scene.adView()->isUserInteractionEnabled()) << tap;
                }
            } },
    };
    // One capture for all cases catches anything opened on the system, so nothing leaves the test.
    platform::test::OpenedURLs opened; // clicks open nothing
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Faults and the ad sequence are reset so one case's setup does not reach the next.
        m_server.clearFaults();
        m_server.setAdSequence({ "text" });
        Scene scene(m_clock, m_server);
        c.run(scene);
        // Each case closes its pages before the next banner is created.
        closeLandingPages(m_clock);
    }
}

// What a click's reply opens, by the ad's action and the reply's link.
TEST_F(ZapriControllerTest, TheClickReplyDecidesWhatOpens)
{
    enum class Opens {
        Nothing,
        System,
        Browser,
        Canvas,
        Alert,
    };
    struct Case {
        const char* name;
        const char* action;
        std::string reply;
        Opens opens;
        std::string url; // what the system or the browser got, or the alert's title
    };
    const Case cases[] = {
        { "a web click opens the browser", "url", R"({"redirect_url":"http://127.0.0.1:1/landing/x.html"})", Opens::Browser, "http://127.0.0.1:1/landing/x.html" },
        { "a store link goes to the system whatever the action, cleaned", "url", R"({"redirect_url":"https://itunes.apple.com/app/id1"})", Opens::System, "http://itunes.apple.com/app/id1" },
        { "a store action follows its link, and hands it on as it is when it fails", "itunes", R"({"redirect_url":"http://127.0.0.1:1/store"})", Opens::System, "http://127.0.0.1:1/store" },
        { "a canvas click opens the canvas", "canvas", R"({"redirect_url":"http://127.0.0.1:1/canvas/x.html"})", Opens::Canvas, "" },
        { "an unknown action hands the link to the system", "surprise", R"({"redirect_url":"http://example.com/a"})", Opens::System, "http://example.com/a" },
        { "a web click without a link opens an empty browser", "url", "{}", Opens::Browser, "" },
        { "a link that is not a URL fails the click", "url", R"({"redirect_url":"not a url"})", Opens::Nothing, "" },
        // The alerts speak the fixture's French.
        { "a call is confirmed first", "call", R"({"redirect_url":"tel:+15555550123"})", Opens::Alert, "Appeler le +15555550123 ?" },
        { "a call without a number does nothing", "call", "{}", Opens::Nothing, "" },
        { "a contact is confirmed first", "contact", R"({"redirect_url":"http://127.0.0.1:1/landing/x.html","contact":{"organization":"Bakery"}})", Opens::Alert, "Ajouter Bakery \u00e0 votre carnet d\u2019adresses ?" },
        { "a contact without a card does nothing", "contact", R"({"redirect_url":"http://127.0.0.1:1/landing/x.html"})", Opens::Nothing, "" },
    };
    for (auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        platform::test::OpenedURLs opened;
        auto ad = platform::MutableDictionary::create();
        ad->setObject(platform::String::create("Where does this go?"), "text");
        // The key that takes this case's action.
        ad->setObject(platform::String::create(testCase.action), "6");
        ad->setObject(platform::String::create("/static/iphone/ads/decide/icon.png"), "204");
        ad->setObject(platform::String::create("url"), "18"); // the action icon
        ad->setObject(platform::String::create("{base}/jsonp/click?ad=decide"), "jsonp_url");
        m_server.setAd("decide", ad);
        m_server.setAdSequence({ "decide" });
        // Cleared first so only this case's reply is served for the click.
        m_server.clearFaults();
        // The click's reply body is exactly the case's JSON.
        m_server.setFault("/jsonp/click", Fault::verbatim(testCase.reply));
        // The server counts clicks across cases, so only new ones count.
        size_t clicksBefore = m_server.requestCount("/jsonp/click");
        BannerHost host;
        auto banner = ZapriView::requestAdWithDelegate(host);
        ASSERT_TRUE(runUntil([&] { return host.received > 0; }));
        BannerOnScreen onScreen(banner);
        m_clock.advance(1.5);
        onScreen.screen->tap({ 160, 456 });
        auto& controller = controllerOf(banner);
        ASSERT_TRUE(runUntil([&] { return m_server.requestCount("/jsonp/click") > clicksBefore; }));
        // Waits up to 1 s for any outcome; not asserted, because the Nothing cases never satisfy
        // it.
        runUntil([&] { return !opened.urls.empty() || controller.browserController() || controller.canvasController() || shownPanel<platform::AlertView>(); }, 1.0);
        // Each outcome is checked both ways: present only for its own case and absent in every
        // other.
        EXPECT_EQ(shownPanel<platform::AlertView>() != nullptr, testCase.opens == Opens::Alert);
        if (testCase.opens == Opens::Alert && shownPanel<platform::AlertView>()) {
            EXPECT_EQ(shownPanel<platform::AlertView>()->title(), testCase.url);
        }
        EXPECT_EQ(!opened.urls.empty(), testCase.opens == Opens::System);
        EXPECT_EQ(controller.browserController() != nullptr, testCase.opens == Opens::Browser);
        EXPECT_EQ(controller.canvasController() != nullptr, testCase.opens == Opens::Canvas);
        if (testCase.opens == Opens::System && !opened.urls.empty())
            EXPECT_EQ(opened.urls[0], testCase.url);
        if (testCase.opens == Opens::Browser)
            EXPECT_EQ(browserPage(banner), testCase.url);
        // Closes the page, canvas or alert before the next case's banner.
        closeLandingPages(m_clock);
    }
}

// A flex ad is shown through its container view, and a tap on it sends
// the tree's records with the click.
TEST_F(ZapriControllerTest, AFlexAdIsShownThroughItsContainerAndClicksWithItsHistory)
{
    platform::test::OpenedURLs opened;
    m_server.setAdSequence({ "flex-label" });
    BannerHost host;
    auto banner = ZapriView::requestAdWithDelegate(host);
    ASSERT_TRUE(runUntil([&] { return host.received > 0; }));
    auto* container = dynamic_cast<ZapriFlexAdContainerView*>(adViewOf(banner));
    ASSERT_TRUE(container);
    EXPECT_EQ(container->subviews().size(), 4u); // gradient, bevelled logo, two labels
    // The container holds the very ad the controller is showing.
    EXPECT_EQ(container->ad(), controllerOf(banner).currentlyDisplayedAd());

    BannerOnScreen onScreen(banner);
    auto& screen = *onScreen.screen;
    m_clock.advance(1.5);
    // In the container this is (26, 24); the logo's records read (20, 20), its own coordinates, so
    // its origin lies at (6, 4).
    screen.tap({ 26, 456 }); // on the logo
    ASSERT_TRUE(runUntil([&] { return !browserPage(banner).empty(); }));
    auto requests = m_server.receivedRequests();
    auto click = std::find_if(requests.begin(), requests.end(), [](auto& request) { return request.path == "/jsonp/click"; });
    ASSERT_NE(click, requests.end());
    // Records are grouped by view: the container's touches and the logo's, each in that view's own
    // coordinates.
    EXPECT_EQ(click->body, R"({"interactions":{"container":{"touches":["0,26,24,1.500000","1,26,24,1.500000"]},"logo":{"touches":["0,20,20,1.500000","1,20,20,1.500000"]}}})");
    m_clock.advance(2);
}

// The carousel served by the network, swiped to its second page and
// tapped there: the click carries the page turn with the touches.
TEST_F(ZapriControllerTest, ACarouselClickCarriesItsPageTurns)
{
    platform::test::OpenedURLs opened;
    m_server.setAdSequence({ "flex-carousel" });
    BannerHost host;
    auto banner = ZapriView::requestAdWithDelegate(host);
    ASSERT_TRUE(runUntil([&] { return host.received > 0; }));
    BannerOnScreen onScreen(banner);
    auto& screen = *onScreen.screen;
    m_clock.advance(1);
    // The drag starts 1 s after the first draw.
    screen.touchDown({ 240, 456 });
    // Eight moves of 20 points, 0.02 s apart, from 220 to 80: the last lands at 1.16 s, 160 points
    // from the start, half of a 320-point page.
    for (double x = 220; x >= 80; x -= 20) {
        m_clock.advance(0.02);
        screen.touchMove({ x, 456 });
    }
    screen.touchUp({ 80, 456 });
    // Sixty frames of 1/60 s let the scroll settle on the second page; the clock is then at 2.16
    // s.
    for (int frame = 0; frame < 60; ++frame) {
        m_clock.advance(1.0 / 60);
        platform::RunLoop::main().runPending();
    }
    m_clock.advance(1);
    // The tap comes at 2.16 + 1 = 3.16 s, the time its records carry.
    screen.tap({ 100, 456 }); // on the second page's label
    // The touches are held before reaching the content, so the clock moves on before the run loop
    // turns.
    m_clock.advance(0.5); // the scroll view holds content touches briefly
    platform::RunLoop::main().runPending();
    // The carousel opens its canvas.
    ASSERT_TRUE(runUntil([&] { return controllerOf(*banner).canvasController() != nullptr; }));
    auto requests = m_server.receivedRequests();
    auto click = std::find_if(requests.begin(), requests.end(), [](auto& request) { return request.path == "/jsonp/click"; });
    ASSERT_NE(click, requests.end());
    // The page turn was recorded when the content passed half of the first
    // page, 1.16 s after the first draw.
    EXPECT_EQ(click->body, R"({"interactions":{"container":{"touches":["0,100,24,3.160000","1,100,24,3.160000"]},"pages":["1,1.160000"]}})");
    m_clock.advance(2);
}
