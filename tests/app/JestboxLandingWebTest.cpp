// The demo's landing pages on real WebKit pages of the reference ad network:
// a tap on the banner opens the in-app browser over the sound screen, and a
// canvas ad opens its panel. The pictures are what the user sees.
#include "adclient/ZapriController.h"
#include "adclient/ZapriView.h"
#include "app/JestboxAppDelegate.h"
#include "app/JestboxClasses.h"
#include "interface/ApplicationMain.h"
#include "landing/ZapriBrowserController.h"
#include "landing/ZapriCanvasController.h"
#include "platform/screens/HeadlessScreen.h"
#include "platform/screens/web/WebKitEngine.h"
#include "platform/system/SystemSound.h"
#include "platform/ui/controls/NavigationBar.h"
#include "tests/support/AdClientTestSupport.h"
#include "tests/support/Pixels.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// A depth-first search that checks the root itself first and returns the first view of type T in
// pre-order, or null if there is none.
template<typename T> T* findView(View& view)
{
    if (auto* found = dynamic_cast<T*>(&view))
        return found;
    for (auto& subview : view.subviews()) {
        if (auto* found = findView<T>(subview))
            return found;
    }
    return nullptr;
}

class JestboxLandingWebTest : public zapri::testing::AdClientTest {
protected:
    // Runs once for the whole suite; if no WebKit engine can be registered, setup fails with the
    // message that web pages need a display.
    static void SetUpTestSuite() { ASSERT_TRUE(registerWebKitEngine()) << "web pages need a display"; }

    void SetUp() override
    {
        AdClientTest::SetUp();
        jestbox::registerJestboxClasses();
        // Sounds are swallowed and every URL open reports success, so no outside handler runs
        // during the test.
        SystemSound::setPlayObserverForTesting([](const std::string&) {});
        Application::shared().setURLOpener([](const std::string&) { return true; });
    }
    void TearDown() override
    {
        // Each modal page on screen is told to give up the screen, and the clock moves 2 seconds
        // so its dismissal can finish before the next check. The loop ends when no modal is left.
        while (auto* page = zapri::ZapriModalViewController::onScreenModalViewController()) {
            page->relinquishScreen();
            m_clock.advance(2);
        }
        Application::shared().setURLOpener(nullptr);
        SystemSound::setPlayObserverForTesting(nullptr);
        Application::shared().setDelegate({});
        AdClientTest::TearDown();
    }

    void launch()
    {
        // The built bundle's info, with all three Zapri hosts pointed at the local test server.
        // App data is then reset so nothing from an earlier test carries over.
        Ref<MutableDictionary> info = Bundle::create(JESTBOX_BUNDLE_DIR)->infoDictionary().mutableCopy();
        for (const char* key : { "ZapriRequestHost", "ZapriNoticeHost", "ZapriStaticHost" })
            info->setObject(String::create(m_server.baseURL()), key);
        Bundle::setMainBundle(Bundle::create(JESTBOX_BUNDLE_DIR, info.ptr()));
        zapri::ZapriAppData::sharedAppData().resetForTesting();
        ASSERT_TRUE(launchApplication(Bundle::mainBundle()));
        m_clock.advance(3.5); // the splash has gone, the sound screen is in
    }

    // Runs the loop with the manual clock moving along with real time.
    bool live(const std::function<bool()>& condition, double seconds = 30)
    {
        // Each step runs the real loop for up to 0.02 s and advances the manual clock by the same
        // amount, so both web/network work and clock-driven timers make progress. After the given
        // number of seconds (30 by default) it checks the condition one last time.
        for (double waited = 0; waited < seconds; waited += 0.02) {
            if (condition())
                return true;
            RunLoop::main().runUntil(condition, 0.02);
            m_clock.advance(0.02);
        }
        return condition();
    }

    void tapBanner(HeadlessScreen& screen, zapri::ZapriView& banner)
    {
        // Converting to a null view gives window coordinates, so the tap lands in the banner's
        // middle.
        Rect frame = banner.convertRectTo(banner.bounds(), nullptr);
        screen.tap({ frame.midX(), frame.midY() });
    }

    // The screen once the page has painted afresh and the transitions have
    // ended.
    Ref<Image> pictureWhenPainted(HeadlessScreen& screen, WebView& page)
    {
        bool painted = false;
        // The snapshot's image is ignored; its callback only signals that the page has painted
        // afresh.
        page.takeSnapshot([&](RefPtr<Image>) { painted = true; });
        EXPECT_TRUE(RunLoop::main().runUntil([&] { return painted; }, 30));
        // One clock second lets the transitions end, and 0.3 s of real loop lets them draw before
        // the screen is captured.
        m_clock.advance(1);
        RunLoop::main().runUntil([] { return false; }, 0.3);
        return screen.snapshot();
    }
};

} // namespace

TEST_F(JestboxLandingWebTest, TheBrowserAndTheCanvasOverTheSoundScreen)
{
    m_server.setAdSequence({ "text", "canvas" });
    launch();
    Window* window = Application::shared().keyWindow();
    ASSERT_TRUE(window);
    HeadlessScreen screen(*window);
    zapri::ZapriView* banner = nullptr;
    // The banner counts as ready once it exists and holds exactly one subview.
    ASSERT_TRUE(live([&] { return (banner = findView<zapri::ZapriView>(*window)) && banner->subviews().size() == 1; }));
    // The static_cast assumes the found ZapriView is a ZapriViewInternal, which exposes its
    // controller.
    auto& controller = *static_cast<zapri::ZapriViewInternal&>(*banner).controller();
    ASSERT_TRUE(live([&] { return controller.currentlyDisplayedAd() != nullptr; }));
    m_clock.advance(1);

    // The browser, on the landing page of the text ad.
    tapBanner(screen, *banner);
    ASSERT_TRUE(live([&] {
        auto* browser = controller.browserController();
        return browser && zapri::ZapriModalViewController::onScreenModalViewController() == browser && browser->topNavItem()->title() == "Zapri landing page: text";
    }));
    auto* browser = controller.browserController();
    auto browserPicture = pictureWhenPainted(screen, *browser->webView());
    EXPECT_TRUE(test::matchesGolden(browserPicture, "jestbox-browser"));

    // Done brings the sound screen back.
    Rect done = browser->topToolbar()->convertRectTo(browser->topToolbar()->leftButtonFrame(), nullptr);
    screen.tap({ done.midX(), done.midY() });
    ASSERT_TRUE(live([] { return !zapri::ZapriModalViewController::onScreenModalViewController(); }));
    m_clock.advance(1);
    EXPECT_EQ(Application::shared().keyWindow(), window);

    // The next ad (after the banner's pause between ads) is a canvas ad.
    m_clock.advance(31);
    // The text ad is kept only to tell when a different ad has replaced it.
    zapri::ZapriAd* textAd = controller.currentlyDisplayedAd();
    banner->requestFreshAd();
    ASSERT_TRUE(live([&] { return controller.currentlyDisplayedAd() != textAd && !controller.loadingAd(); }));
    m_clock.advance(1); // the flip
    tapBanner(screen, *banner);
    ASSERT_TRUE(live([&] {
        auto* canvas = controller.canvasController();
        // The canvas counts as ready when it is the on-screen modal and its initial load has
        // ended.
        return canvas && zapri::ZapriModalViewController::onScreenModalViewController() == canvas && !canvas->canvas()->initialLoad();
    }));
    auto* canvas = controller.canvasController();
    std::string shownTitle;
    // The script's result arrives asynchronously through the callback, so the test waits until the
    // string is non-empty.
    canvas->canvas()->webView().stringByEvaluatingJavaScriptFromString("document.getElementById('title').textContent", [&](std::string text) { shownTitle = std::move(text); });
    ASSERT_TRUE(live([&] { return !shownTitle.empty(); }));
    EXPECT_EQ(shownTitle, "Zapri canvas");
    auto canvasPicture = pictureWhenPainted(screen, canvas->canvas()->webView());
    EXPECT_TRUE(test::matchesGolden(canvasPicture, "jestbox-canvas"));
}
