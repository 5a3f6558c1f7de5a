// The in-app browser's decisions and build, on the headless screen without
// a web engine (its pages fail at once); the same browser on real pages is
// tested from a real click in tests/adclient.
#include "landing/ZapriBrowserController.h"
#include "tests/support/ScreenTestSupport.h"

#include "adcore/ZapriDelegate.h"
#include "platform/base/Array.h"
#include "platform/base/Dictionary.h"
#include "platform/base/String.h"
#include "platform/net/URL.h"
#include "platform/screens/HeadlessScreen.h"
#include "platform/system/Bundle.h"
#include "platform/system/Clock.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/ActivityIndicatorView.h"
#include "platform/ui/controls/AlertView.h"
#include "platform/ui/controls/NavigationBar.h"
#include "platform/ui/controls/Toolbar.h"

#include <gtest/gtest.h>

using namespace zapri;
using platform::BarButtonSystemItem;
using platform::Rect;
using platform::RefPtr;
using platform::View;
using platform::Window;
using platform::test::shownPanel;

namespace {

// A host delegate whose bar style and tint a test can set, and which counts the full-screen
// presentations and dismissals it hears.
class StyledHost final : public ZapriDelegate {
public:
    std::optional<std::string> publisherId() override { return "a14b7d1fa0a2b3c"; }
    std::optional<int> embeddedWebViewBarStyle() override { return barStyle; }
    std::optional<platform::Color> embeddedWebViewTintColor() override { return tint; }
    void willPresentFullScreenModal() override { ++presented; }
    void didDismissFullScreenModal() override { ++dismissed; }
    // Both stay empty unless a test sets them.
    std::optional<int> barStyle;
    std::optional<platform::Color> tint;
    int presented { 0 };
    int dismissed { 0 };
};

class ZapriBrowserControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The manual clock goes in before any view exists, so every transition and timer runs on
        // time the test advances itself.
        platform::Clock::setCurrent(&m_clock);
        m_window = Window::create({ 0, 0, 320, 480 });
        m_adView = View::create({ 0, 432, 320, 48 });
        m_window->addSubview(*m_adView);
        m_window->makeKeyAndVisible();
        m_screen = std::make_unique<platform::HeadlessScreen>(*m_window);
    }
    void TearDown() override
    {
        // Each dismissal can bring up another alert, so the loop runs until none is shown.
        while (auto* alert = shownPanel<platform::AlertView>())
            alert->dismissWithClickedButtonIndex(0);
        // Every page still on screen is told to go, and two seconds pass so its transition ends
        // before the check repeats.
        while (auto* page = ZapriModalViewController::onScreenModalViewController()) {
            page->relinquishScreen();
            m_clock.advance(2);
        }
        // Twenty more seconds let timers that outlive a page, such as the ten-second hold on a
        // closed browser's web view, run out.
        m_clock.advance(20);
        m_screen.reset();
        // Later tests use the real clock again.
        platform::Clock::setCurrent(nullptr);
    }

    platform::ManualClock m_clock;
    RefPtr<Window> m_window;
    RefPtr<View> m_adView;
    std::unique_ptr<platform::HeadlessScreen> m_screen;
};

// One link, whether the browser loads it, and the URL it must hand to the system at once.
struct PolicyCase {
    const char* url;
    bool loads;
    const char* handedToSystem; // at once; null for nothing
};

TEST_F(ZapriBrowserControllerTest, LinkPolicy)
{
    const PolicyCase cases[] = {
        { "file:///etc/hostname", false, nullptr },
        { "about:blank", true, nullptr },
        // Other schemes go to the system; the page stays where it is.
        { "tel:+15555550123", false, "tel:+15555550123" },
        { "mailto:bakery@example.com", false, "mailto:bakery@example.com" },
        { "itms-apps://itunes.apple.com/app/id1", false, "itms-apps://itunes.apple.com/app/id1" },
        { "http://maps.google.com/?q=bakery", true, "http://maps.google.com/?q=bakery" },
        { "https://maps.google.fr/maps?q=bakery", true, "https://maps.google.fr/maps?q=bakery" },
        { "http://www.youtube.com/watch?v=abc", true, "http://www.youtube.com/watch?v=abc" },
        { "http://m.youtube.com/v/abc", true, "http://m.youtube.com/v/abc" },
        // A video site's other pages stay.
        { "http://www.youtube.com/user/bakery", true, nullptr },
        { "http://www.youtube.com/", true, nullptr },
        // Store links are shown in the browser meanwhile; one on the store's
        // host goes to the system at once, cleaned; one that may redirect is
        // followed first.
        { "https://itunes.apple.com/app/id123456789?mt=8", true, "http://itunes.apple.com/app/id123456789?mt=8" },
        { "http://click.linksynergy.com/fs-bin/stat?id=1", true, nullptr },
        { "http://127.0.0.1:8080/landing/text.html", true, nullptr },
        { "https://example.com/maps.google.com", true, nullptr },
    };
    // One browser serves every case, so the link left resolving afterwards is the redirecting one,
    // as no later case starts another.
    auto browser = ZapriBrowserController::create();
    platform::WebView& page = platform::WebView::create().get();
    for (auto& testCase : cases) {
        SCOPED_TRACE(testCase.url);
        // A recorder per case, so each case sees only its own hand-offs.
        platform::test::OpenedURLs opened;
        platform::URLRequest request;
        request.url = testCase.url;
        // The return value of the navigation check decides whether the page loads the link.
        EXPECT_EQ(browser->webViewShouldStartLoadWithRequest(page, request, platform::WebViewNavigationType::LinkClicked), testCase.loads);
        EXPECT_EQ(opened.urls, testCase.handedToSystem ? std::vector<std::string> { testCase.handedToSystem } : std::vector<std::string> {});
    }
    // The link that may redirect is being resolved.
    ASSERT_TRUE(browser->cleaner());
    EXPECT_EQ(browser->cleaner()->userProvidedURL().string(), "http://click.linksynergy.com/fs-bin/stat?id=1");
    // Stops the pending resolution so it does not outlive the test.
    browser->cleaner()->cancel();
}

TEST_F(ZapriBrowserControllerTest, TheHostsComeFromTheBundle)
{
    auto& original = platform::Bundle::mainBundle();
    auto info = platform::MutableDictionary::create();
    // These host lists replace the defaults, so youtube and itunes links are no longer handed to
    // the system.
    info->setObject(platform::Array::create({ platform::String::create("video.example") }), "ZapriVideoHosts");
    info->setObject(platform::Array::create({ platform::String::create("store.example") }), "ZapriStoreHosts");
    // Not an array of strings: the defaults stay.
    info->setObject(platform::String::create("maps.example"), "ZapriMapHostPrefixes");
    // Keeps the original resource path; only the info dictionary changes.
    platform::Bundle::setMainBundle(platform::Bundle::create(original.resourcePath(), platform::RefPtr<platform::Dictionary>(std::move(info))));

    auto browser = ZapriBrowserController::create();
    platform::WebView& page = platform::WebView::create().get();
    std::vector<std::string> handed;
    for (const char* url : { "http://video.example/watch?v=1", "http://www.youtube.com/watch?v=1", "https://store.example/app", "https://itunes.apple.com/app", "http://maps.google.com/", "http://maps.example/" }) {
        platform::test::OpenedURLs opened;
        platform::URLRequest request;
        request.url = url;
        browser->webViewShouldStartLoadWithRequest(page, request, platform::WebViewNavigationType::LinkClicked);
        handed.insert(handed.end(), opened.urls.begin(), opened.urls.end());
    }
    // The original bundle is restored before the checks, so later tests see the default hosts
    // whatever the result.
    platform::Bundle::setMainBundle(original);
    // Only the configured video host, the configured store host, with https turned into http, and
    // the default map host are handed on.
    EXPECT_EQ(handed, (std::vector<std::string> { "http://video.example/watch?v=1", "http://store.example/app", "http://maps.google.com/" }));
}

TEST_F(ZapriBrowserControllerTest, ErrorAlertTable)
{
    // Code -999 maps to an empty message; codes the table does not list, such as -1003, -1 and 0,
    // get the general message.
    const std::pair<int, const char*> cases[] = {
        { -999, "" },
        { -1000, "That page is not supported." },
        { -1002, "That page is not supported." },
        { -1001, "Couldn't connect to that page." },
        { -1004, "Couldn't connect to that page." },
        { -1005, "Couldn't connect to that page." },
        { -1008, "Couldn't connect to that page." },
        { -1009, "Couldn't connect to that page." },
        { -2000, "Couldn't connect to that page." },
        { -1100, "That file can't be displayed." },
        { -1101, "That file can't be displayed." },
        { -3000, "That file can't be displayed." },
        { -3005, "That file can't be displayed." },
        { -3006, "That page could not be loaded." },
        { -1103, "That page is too large to load." },
        { -1200, "That page is not secure." },
        { -1204, "That page is not secure." },
        { -1205, "That page could not be loaded." },
        { -1003, "That page could not be loaded." },
        { -1, "That page could not be loaded." },
        { 0, "That page could not be loaded." },
    };
    for (auto& [code, message] : cases)
        EXPECT_EQ(ZapriBrowserController::errorMessageForCode(code), message) << code;

    // A failure shows the alert over the page, which stays; a cancelled
    // load shows nothing.
    StyledHost host;
    auto browser = ZapriBrowserController::create();
    // No URL is given, so the browser comes up without a page to load.
    browser->presentBrowserFromView(*m_adView, nullptr, &host);
    // Two seconds let the presenting transition end.
    m_clock.advance(2);
    auto& page = *browser->webView();
    // A cancelled load, code -999, brings up no alert.
    browser->webViewDidFailLoadWithError(page, platform::Error::create(platform::urlErrorDomain, -999));
    EXPECT_FALSE(shownPanel<platform::AlertView>());
    browser->webViewDidFailLoadWithError(page, platform::Error::create(platform::urlErrorDomain, -1004));
    auto* alert = shownPanel<platform::AlertView>();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Whoops");
    EXPECT_EQ(alert->message(), "Couldn't connect to that page.");
    ASSERT_EQ(alert->numberOfButtons(), 1);
    // The single button is the cancel button, titled "Ok".
    EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), "Ok");
    alert->dismissWithClickedButtonIndex(0);
    // After the alert is dismissed the browser is still the page on screen, and the host has heard
    // no dismissal.
    EXPECT_EQ(ZapriModalViewController::onScreenModalViewController(), browser.ptr());
    EXPECT_EQ(host.dismissed, 0);
}

TEST_F(ZapriBrowserControllerTest, MailLinkEscapesTitleAndURL)
{
    // Spaces become %20, '&', '=', '+' and '#' are escaped, 'é' becomes its UTF-8 bytes %C3%A9,
    // while ':', '/' and '?' stay as they are.
    EXPECT_EQ(ZapriBrowserController::mailLinkWithTitle("Tom & Jerry: café = 1+1", "http://example.com/a b?x=1&y=é#top"),
        "mailto:?subject=Tom%20%26%20Jerry:%20caf%C3%A9%20%3D%201%2B1&body=http://example.com/a%20b?x%3D1%26y%3D%C3%A9%23top");
    // Empty title and URL still give both keys, each with an empty value.
    EXPECT_EQ(ZapriBrowserController::mailLinkWithTitle("", ""), "mailto:?subject=&body=");
    // The result is a URL the system can take.
    EXPECT_TRUE(platform::URL::create(ZapriBrowserController::mailLinkWithTitle("\"<quotes>\" 'and' \\", "http://x/")));
}

TEST_F(ZapriBrowserControllerTest, BuildsItsBarsAndGoesAwayWithDone)
{
    StyledHost host;
    // Style 1 from the host gives both bars BarStyle::Black.
    host.barStyle = 1;
    host.tint = platform::Color::fromRGBA(0.5, 0, 0, 1);
    RefPtr<ZapriBrowserController> browser = ZapriBrowserController::create();
    auto url = platform::URL::create("http://127.0.0.1:1/landing/text.html");
    browser->presentBrowserFromView(*m_adView, url.get(), &host);
    // The host hears the presentation as soon as the browser is presented, before the transition
    // ends.
    EXPECT_EQ(host.presented, 1);
    EXPECT_EQ(browser->transitionAnimation(), ZapriModalTransitionBackgroundExpand);
    m_clock.advance(2);
    ASSERT_EQ(ZapriModalViewController::onScreenModalViewController(), browser.get());
    // Without an engine the load failed at once; the alert says so.
    if (auto* alert = shownPanel<platform::AlertView>())
        alert->dismissWithClickedButtonIndex(0);

    auto* navigationBar = browser->topToolbar();
    auto* toolbar = browser->bottomToolbar();
    auto* webView = browser->webView();
    ASSERT_TRUE(navigationBar && toolbar && webView);
    // Both bars are 44 high, so the page gets 480 - 88 = 392 between them and the bottom bar
    // starts at 480 - 44 = 436.
    EXPECT_EQ(navigationBar->frame(), (Rect { 0, 0, 320, 44 }));
    EXPECT_EQ(webView->frame(), (Rect { 0, 44, 320, 480 - 88 }));
    EXPECT_EQ(toolbar->frame(), (Rect { 0, 436, 320, 44 }));
    EXPECT_EQ(webView->request().url, url->string());
    EXPECT_TRUE(webView->scalesPageToFit());
    // Toolbar first, then the bar, then the page.
    auto& views = browser->view().subviews();
    // Only these three subviews, in the order the existing comment gives.
    ASSERT_EQ(views.size(), 3u);
    EXPECT_EQ(views[0].ptr(), toolbar);
    EXPECT_EQ(views[1].ptr(), navigationBar);
    EXPECT_EQ(views[2].ptr(), webView);
    EXPECT_EQ(navigationBar->barStyle(), platform::BarStyle::Black);
    EXPECT_EQ(toolbar->barStyle(), platform::BarStyle::Black);
    EXPECT_EQ(toolbar->tintColor(), host.tint);
    EXPECT_EQ(navigationBar->tintColor(), host.tint);

    // back, space, forward, space, reload-or-stop, space, action
    auto& items = toolbar->items();
    ASSERT_EQ(items.size(), 7u);
    // Back is a custom item, not a system one.
    EXPECT_FALSE(items[0]->systemItem());
    // With no history, back and forward start disabled.
    EXPECT_FALSE(items[0]->isEnabled());
    EXPECT_FALSE(items[2]->isEnabled());
    // A single flexible-space item fills all three space slots.
    EXPECT_EQ(items[1].ptr(), items[3].ptr());
    EXPECT_EQ(items[3].ptr(), items[5].ptr());
    EXPECT_TRUE(items[1]->isFlexibleSpace());
    // The load has already failed, so the slot shows reload rather than stop.
    EXPECT_EQ(items[4]->systemItem(), BarButtonSystemItem::Refresh);
    EXPECT_EQ(items[6]->systemItem(), BarButtonSystemItem::Action);
    ASSERT_TRUE(browser->topNavItem());
    EXPECT_EQ(browser->topNavItem()->title(), "");
    ASSERT_TRUE(browser->topNavItem()->leftBarButtonItem());
    EXPECT_EQ(browser->topNavItem()->leftBarButtonItem()->systemItem(), BarButtonSystemItem::Done);
    // Nothing is loading, so no spinner is shown.
    EXPECT_FALSE(browser->spinner());

    // The action sheet: Launch Safari hands the page on, Email link a mail.
    {
        platform::test::OpenedURLs opened;
        // The action item brings up the sheet checked below.
        items[6]->performAction();
        // Fresh sheets are passed in, so the outcome depends only on the index: 0 hands the page
        // on, 1 sends a mail link and 2, Cancel, opens nothing.
        browser->actionSheetClickedButtonAtIndex(*platform::ActionSheet::create("", "Cancel", std::nullopt, {}), 0);
        browser->actionSheetClickedButtonAtIndex(*platform::ActionSheet::create("", "Cancel", std::nullopt, {}), 1);
        browser->actionSheetClickedButtonAtIndex(*platform::ActionSheet::create("", "Cancel", std::nullopt, {}), 2);
        // The mail body is the page's URL, escaped as mailLinkWithTitle escapes it, with an empty
        // subject since the title is empty.
        EXPECT_EQ(opened.urls, (std::vector<std::string> { url->string(), "mailto:?subject=&body=http://127.0.0.1:1/landing/text.html" }));
    }
    // The sheet brought up by the action item is still on screen.
    auto* sheet = shownPanel<platform::ActionSheet>();
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->numberOfButtons(), 3);
    EXPECT_EQ(sheet->buttonTitleAtIndex(0), "Launch Safari");
    EXPECT_EQ(sheet->buttonTitleAtIndex(1), "Email link");
    EXPECT_EQ(sheet->buttonTitleAtIndex(sheet->cancelButtonIndex()), "Cancel");
    sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex());

    // Done: the page goes with the reverse transition; the web view lives on
    // for ten seconds.
    platform::WeakPtr<platform::WebView> lingering { webView };
    browser->topNavItem()->leftBarButtonItem()->performAction();
    // Drops the test's own reference, so only the browser's hold can keep the web view.
    browser = nullptr;
    m_clock.advance(2);
    EXPECT_FALSE(ZapriModalViewController::onScreenModalViewController());
    EXPECT_EQ(host.dismissed, 1);
    // The ad view is visible again once the page has gone.
    EXPECT_FALSE(m_adView->isHidden());
    EXPECT_TRUE(lingering);
    // 2 + 7.9 = 9.9 seconds after Done, the web view is still alive.
    m_clock.advance(7.9);
    EXPECT_TRUE(lingering);
    // At 10.1 seconds it has been released.
    m_clock.advance(0.2);
    EXPECT_FALSE(lingering);
}

} // namespace
