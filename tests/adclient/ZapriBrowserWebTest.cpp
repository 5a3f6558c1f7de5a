// The in-app browser opened by a real click on a real ad of the reference
// ad network, showing its real landing pages in WebKit, on the headless
// screen (under a virtual display) with the manual clock driving the
// transitions.
#include "tests/support/AdClientTestSupport.h"
#include "tests/support/ScreenTestSupport.h"
#include "tests/support/WebProcesses.h"

#include "adclient/ZapriController.h"
#include "adclient/ZapriView.h"
#include "landing/ZapriBrowserController.h"
#include "platform/screens/HeadlessScreen.h"
#include "platform/screens/web/WebKitEngine.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/ActivityIndicatorView.h"
#include "platform/ui/controls/AlertView.h"
#include "platform/ui/controls/NavigationBar.h"
#include "platform/ui/controls/Toolbar.h"

using namespace zapri;
using platform::test::shownPanel;
using namespace zapri::testing;
using platform::BarButtonSystemItem;
using platform::RefPtr;
using platform::test::webProcessCount;

namespace {

class ModalHost final : public TestHostDelegate {
public:
    int received { 0 };
    int presented { 0 };
    int dismissed { 0 };
    void didReceiveAd(ZapriView&) override { ++received; }
    void willPresentFullScreenModal() override { ++presented; }
    void didDismissFullScreenModal() override { ++dismissed; }
};

} // namespace

class ZapriBrowserWebTest : public AdClientTest {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(platform::registerWebKitEngine()) << "web pages need a display"; }

    // Runs the loop and moves the manual clock along with real time, so
    // that pages load and transitions run, until the condition holds.
    bool live(const std::function<bool()>& condition, double seconds = 30)
    {
        for (double waited = 0; waited < seconds; waited += 0.02) {
            if (condition())
                return true;
            platform::RunLoop::main().runUntil(condition, 0.02);
            m_clock.advance(0.02);
        }
        return condition();
    }

    // The browser's page by script, as a tap on a link would.
    void clickLink(ZapriBrowserController& browser, const std::string& id)
    {
        browser.webView()->stringByEvaluatingJavaScriptFromString("document.getElementById('" + id + "').click()", [](std::string) {});
    }
};

TEST_F(ZapriBrowserWebTest, ARealClickOpensTheLandingPageAndDoneBringsTheDemoBack)
{
    platform::test::OpenedURLs opened;
    m_server.setAdSequence({ "text" });
    ModalHost host;
    auto banner = ZapriView::requestAdWithDelegate(host);
    ASSERT_TRUE(runUntil([&] { return host.received > 0; }));
    auto window = platform::Window::create({ 0, 0, 320, 480 });
    banner->setFrame({ 0, 432, 320, 48 });
    window->addSubview(banner);
    window->makeKeyAndVisible();
    platform::HeadlessScreen screen(window.get());
    screen.snapshot();
    m_clock.advance(1.5);
    screen.tap({ 160, 456 });

    // Up over the banner, on the ad's landing page.
    auto& controller = *static_cast<ZapriViewInternal&>(banner.get()).controller();
    ASSERT_TRUE(live([&] { return controller.browserController() && ZapriModalViewController::onScreenModalViewController() == controller.browserController(); }));
    RefPtr<ZapriBrowserController> browser = controller.browserController();
    EXPECT_EQ(host.presented, 1);
    auto items = [&]() -> const std::vector<platform::Ref<platform::BarButtonItem>>& { return browser->bottomToolbar()->items(); };
    auto title = [&] { return browser->topNavItem()->title(); };
    ASSERT_TRUE(live([&] { return title() == "Zapri landing page: text"; })) << title();
    EXPECT_FALSE(browser->spinner());
    EXPECT_EQ(items()[4]->systemItem(), BarButtonSystemItem::Refresh);
    EXPECT_FALSE(items()[0]->isEnabled());
    EXPECT_FALSE(items()[2]->isEnabled());
    EXPECT_EQ(browser->webView()->request().url, m_server.baseURL() + "/landing/text.html");

    // Another page, slow to come: the spinner turns and Stop shows; then
    // back is possible, and after going back, forward.
    m_server.setFault("/site/second.html", server::Fault::delay(800));
    clickLink(*browser, "another");
    ASSERT_TRUE(live([&] { return browser->spinner() != nullptr; }));
    EXPECT_EQ(title(), "");
    EXPECT_TRUE(browser->spinner()->isAnimating());
    EXPECT_EQ(browser->spinner()->superview(), browser->topToolbar());
    EXPECT_EQ(items()[4]->systemItem(), BarButtonSystemItem::Stop);
    ASSERT_TRUE(live([&] { return title() == "Zapri landing site: second page"; })) << title();
    EXPECT_FALSE(browser->spinner());
    EXPECT_TRUE(items()[0]->isEnabled());
    EXPECT_FALSE(items()[2]->isEnabled());
    items()[0]->performAction();
    ASSERT_TRUE(live([&] { return title() == "Zapri landing page: text" && items()[2]->isEnabled(); })) << title();
    EXPECT_FALSE(items()[0]->isEnabled());

    // A call goes to the system and the browser stays where it was; a file
    // of this computer is refused.
    clickLink(*browser, "call");
    ASSERT_TRUE(live([&] { return !opened.urls.empty(); }));
    clickLink(*browser, "file");
    live([] { return false; }, 0.5);
    EXPECT_EQ(opened.urls, (std::vector<std::string> { "tel:+15555550123" }));
    EXPECT_EQ(ZapriModalViewController::onScreenModalViewController(), browser.get());
    EXPECT_EQ(browser->webView()->request().url, m_server.baseURL() + "/landing/text.html");
    EXPECT_EQ(title(), "Zapri landing page: text");
    EXPECT_FALSE(shownPanel<platform::AlertView>());

    // A page that cannot be reached: the alert, and the page stays.
    clickLink(*browser, "unreachable");
    ASSERT_TRUE(live([] { return shownPanel<platform::AlertView>() != nullptr; }));
    // In the language of the device (French here), from the network's
    // strings.
    EXPECT_EQ(shownPanel<platform::AlertView>()->title(), "Oups");
    EXPECT_EQ(shownPanel<platform::AlertView>()->message(), "Impossible de se connecter à cette page.");
    screen.keyDown(platform::Key::Return);
    EXPECT_FALSE(shownPanel<platform::AlertView>());
    EXPECT_EQ(ZapriModalViewController::onScreenModalViewController(), browser.get());

    // Done, tapped: the page goes, the host hears it once, the banner is
    // back; the page's web process ends ten seconds later.
    platform::Rect done = browser->topToolbar()->convertRectTo(browser->topToolbar()->leftButtonFrame(), nullptr);
    screen.tap({ done.midX(), done.midY() });
    platform::WeakPtr<platform::WebView> page { browser->webView() };
    browser = nullptr;
    ASSERT_TRUE(live([] { return !ZapriModalViewController::onScreenModalViewController(); }));
    live([] { return false; }, 1.0);
    EXPECT_EQ(host.dismissed, 1);
    EXPECT_EQ(platform::Application::shared().keyWindow(), window.ptr());
    EXPECT_EQ(platform::Application::shared().windows(), (std::vector<platform::Window*> { window.ptr() }));
    EXPECT_TRUE(page);
    EXPECT_EQ(webProcessCount(), 1u);
    m_clock.advance(10);
    EXPECT_FALSE(page);
    EXPECT_TRUE(platform::RunLoop::main().runUntil([] { return webProcessCount() == 0; }, 30)) << webProcessCount() << " web processes";
    window->removeFromScreen();
}
