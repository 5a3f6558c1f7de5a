#include "app/ScreenTour.h"

#include "adclient/ZapriView.h"
#include "app/AdViewController.h"
#include "app/ResidentMemory.h"
#include "app/SplashViewController.h"
#include "landing/ZapriModalViewController.h"
#include "landing/ZapriSearchViewController.h"
#include "platform/system/Clock.h"
#include "platform/system/FileSystem.h"
#include "platform/system/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/WebView.h"
#include "platform/ui/controls/AlertView.h"
#include "platform/ui/controls/NavigationBar.h"
#include "platform/ui/controls/ScrollView.h"

#include <cstdio>

namespace jestbox {

using namespace platform;

namespace {

// The banner when it is on screen: a ZapriView in a shown branch of the tree.
zapri::ZapriView* visibleBanner(View& view)
{
    if (view.isHidden() || view.alpha() <= 0)
        return nullptr;
    if (auto* banner = dynamic_cast<zapri::ZapriView*>(&view))
        return banner;
    for (auto& subview : view.subviews()) {
        if (auto* banner = visibleBanner(subview))
            return banner;
    }
    return nullptr;
}

// The first view of the class in the tree, front to back.
template<typename T> T* findView(View& view)
{
    if (auto* found = dynamic_cast<T*>(&view))
        return found;
    const auto& subviews = view.subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        if (auto* found = findView<T>(*it))
            return found;
    }
    return nullptr;
}

// The alert on screen, if any.
AlertView* shownAlert()
{
    for (auto* window : Application::shared().windows()) {
        for (auto& view : window->subviews()) {
            if (auto* alert = dynamic_cast<AlertView*>(view.ptr()); alert && alert->isVisible())
                return alert;
        }
    }
    return nullptr;
}

// How long the banner takes to flip a new ad in.
constexpr double bannerFlipDuration = 0.7;

class Tour {
public:
    Tour(ScreenBackend& screen, const TourOptions& options)
        : m_screen(screen)
        , m_options(options)
        , m_start(Clock::current().monotonicTime())
    {
    }

    double elapsed() const { return Clock::current().monotonicTime() - m_start; }
    double remaining() const { return std::max(0.0, m_options.duration - elapsed()); }

    // Runs the loop until `seconds` after launch (or the end of the run).
    void runUntilTime(double seconds)
    {
        RunLoop::main().runUntil([&] { return elapsed() >= seconds || m_screen.isClosed(); }, std::max(0.0, std::min(seconds, m_options.duration) - elapsed()));
    }

    bool save(const char* name)
    {
        if (!m_options.screenshotsDirectory)
            return true;
        std::string path = appendingPathComponent(*m_options.screenshotsDirectory, name);
        if (!m_screen.saveSnapshot(path)) {
            std::fprintf(stderr, "jestbox: cannot save %s\n", path.c_str());
            return false;
        }
        std::printf("jestbox: %5.2f s  %s\n", elapsed(), path.c_str());
        std::fflush(stdout);
        return true;
    }

    bool run()
    {
        constexpr double fadeStart = SplashViewController::splashDuration;
        constexpr double fade = SplashViewController::fadeDuration;
        bool saved = true;
        runUntilTime(fadeStart / 2);
        saved &= save("1-splash.png");
        runUntilTime(fadeStart + fade / 2);
        saved &= save("2-fading.png");
        runUntilTime(fadeStart + 2 * fade + 0.1);

        // The sound screen once the first ad shows (or as it is when none
        // has come before the end of the run).
        zapri::ZapriView* banner = nullptr;
        RunLoop::main().runUntil([&] { return (banner = visibleBanner(m_screen.window())) || m_screen.isClosed(); }, remaining());
        if (banner)
            runUntilTime(elapsed() + 0.45); // the images settle; a flex ad is mid-animation
        saved &= save("3-sound-screen.png");

        if (banner && m_options.screenshotsDirectory && remaining() > 0.5) {
            Rect frame = banner->convertRectTo(banner->bounds(), nullptr);
            m_screen.tap({ frame.midX(), frame.midY() });
            // Mid-pulse, with the spinner that comes after 0.3 s.
            runUntilTime(elapsed() + 0.35);
            saved &= save("4-click.png");
            saved &= visitLandingPage("5-browser.png", LandingPageEnd::TapDone);
        }
        if (banner && m_options.screenshotsDirectory && remaining() > 2.5) {
            // The next ad of the network's rotation (the three-page
            // carousel), once it has flipped in, swiped to its second page.
            banner->requestFreshAd();
            Rect frame = banner->convertRectTo(banner->bounds(), nullptr);
            Point middle { frame.midX(), frame.midY() };
            RunLoop::main().runUntil([&] { return dynamic_cast<ScrollView*>(m_screen.window().hitTest(middle, nullptr)) || m_screen.isClosed(); }, remaining());
            runUntilTime(elapsed() + bannerFlipDuration);
            swipe({ middle.x + frame.width() / 4, middle.y }, { middle.x - frame.width() / 4, middle.y });
            runUntilTime(elapsed() + 0.6);
            saved &= save("6-carousel-page.png");
        }
        if (banner && m_options.screenshotsDirectory && remaining() > 3) {
            // The carousel, tapped on its second page: its canvas panel
            // over the demo.
            Rect frame = banner->convertRectTo(banner->bounds(), nullptr);
            m_screen.tap({ frame.midX(), frame.midY() });
            saved &= visitLandingPage("7-canvas.png", LandingPageEnd::LeaveUp);
        }
        if (banner && m_options.screenshotsDirectory) {
            if (auto* page = zapri::ZapriModalViewController::onScreenModalViewController()) {
                page->relinquishScreen();
                runUntilTime(elapsed() + 1.0);
            }
            saved &= visitSearchPage();
            saved &= visitConfirmation("call", "10-call.png");
            saved &= visitConfirmation("contact", "11-contact.png");
            followStoreLink();
        }
        runUntilTime(m_options.duration);
        return saved;
    }

    // A new banner with an ad of the action from the network's test mode,
    // once it shows; null when none came in time.
    zapri::ZapriView* showTestAd(const char* action)
    {
        auto* host = AdViewController::loadedHost();
        if (!host || remaining() < 2)
            return nullptr;
        host->requestTestAd(action);
        auto shown = [&] {
            auto* banner = host->zapriAd();
            return banner && banner->superview() && visibleBanner(m_screen.window()) == banner;
        };
        if (!RunLoop::main().runUntil([&] { return shown() || m_screen.isClosed(); }, std::min(remaining(), 5.0)) || !shown())
            return nullptr;
        runUntilTime(elapsed() + bannerFlipDuration);
        return host->zapriAd();
    }

    void tapMiddleOf(View& view)
    {
        Rect frame = view.convertRectTo(view.bounds(), nullptr);
        m_screen.tap({ frame.midX(), frame.midY() });
    }

    // A search ad; a tap on it brings its search page up, where typing
    // shows the network's suggestions; Escape takes the page away.
    bool visitSearchPage()
    {
        auto* banner = showTestAd("search");
        if (!banner)
            return true;
        bool saved = save("8-search-ad.png");
        tapMiddleOf(*banner);
        auto searchPage = [] { return dynamic_cast<zapri::ZapriSearchViewController*>(zapri::ZapriModalViewController::onScreenModalViewController()); };
        if (!RunLoop::main().runUntil([&] { return searchPage() || m_screen.isClosed(); }, std::min(remaining(), 5.0)) || !searchPage())
            return saved;
        auto* page = searchPage();
        // The ad moves up into the search bar, and the help page loads.
        runUntilTime(elapsed() + 1.0);
        RunLoop::main().runUntil([&] { return !page->webView() || !page->webView()->isLoading() || m_screen.isClosed(); }, std::min(remaining(), 5.0));
        m_screen.typeText("pizza");
        RunLoop::main().runUntil([&] { return page->suggestionList().has_value() || m_screen.isClosed(); }, std::min(remaining(), 5.0));
        runUntilTime(elapsed() + 0.4);
        if (page->suggestionList())
            std::printf("jestbox: %zu suggestions for \"pizza\"\n", page->suggestionList()->size());
        saved &= save("9-search-suggestions.png");
        m_screen.keyDown(Key::Escape);
        RunLoop::main().runUntil([&] { return !zapri::ZapriModalViewController::onScreenModalViewController() || m_screen.isClosed(); }, std::min(remaining(), 5.0));
        runUntilTime(elapsed() + 0.5);
        return saved;
    }

    // An ad whose tap asks before it acts (a call, a new contact): the
    // confirmation, answered with its cancel button, so that nothing is
    // called and no card is written.
    bool visitConfirmation(const char* action, const char* screenshot)
    {
        auto* banner = showTestAd(action);
        if (!banner)
            return true;
        tapMiddleOf(*banner);
        AlertView* alert = nullptr;
        if (!RunLoop::main().runUntil([&] { return (alert = shownAlert()) || m_screen.isClosed(); }, std::min(remaining(), 5.0)) || !alert)
            return true;
        runUntilTime(elapsed() + 0.6); // the banner's click animation ends
        alert = shownAlert();
        if (!alert)
            return true;
        std::printf("jestbox: confirmation \"%s\"\n", alert->title().c_str());
        bool saved = save(screenshot);
        Rect cancel = alert->convertRectTo(alert->buttonFrame(std::max(alert->cancelButtonIndex(), 0)), nullptr);
        m_screen.tap({ cancel.midX(), cancel.midY() });
        runUntilTime(elapsed() + 0.5);
        return saved;
    }

    // A store ad: its link goes through the affiliate redirector to the
    // store, and the cleaned store link is handed to the system.
    void followStoreLink()
    {
        auto* banner = showTestAd("itunes");
        if (!banner)
            return;
        tapMiddleOf(*banner);
        runUntilTime(elapsed() + 1.5);
    }

    // The click's landing page (the in-app browser over the demo) once its
    // page has loaded, then Done takes it away. Without a page coming up
    // (the click did not open one) there is nothing to show.
    enum class LandingPageEnd {
        TapDone,
        LeaveUp,
    };
    bool visitLandingPage(const char* screenshot, LandingPageEnd end)
    {
        using zapri::ZapriModalViewController;
        if (!RunLoop::main().runUntil([&] { return ZapriModalViewController::onScreenModalViewController() || m_screen.isClosed(); }, std::min(remaining(), 5.0)))
            return true;
        auto* page = ZapriModalViewController::onScreenModalViewController();
        if (!page)
            return true;
        auto* webView = findView<WebView>(page->view());
        RunLoop::main().runUntil([&] { return !webView || (!webView->isLoading() && !webView->title().empty()) || m_screen.isClosed(); }, std::min(remaining(), 10.0));
        runUntilTime(elapsed() + 0.6); // the page paints (the canvas, its content too)
        if (webView)
            std::printf("jestbox: landing page \"%s\"\n", webView->title().c_str());
        bool saved = save(screenshot);
        if (end == LandingPageEnd::LeaveUp)
            return saved;
        if (auto* bar = findView<NavigationBar>(page->view()); bar && !bar->leftButtonFrame().isEmpty()) {
            Rect done = bar->convertRectTo(bar->leftButtonFrame(), nullptr);
            m_screen.tap({ done.midX(), done.midY() });
            runUntilTime(elapsed() + 1.0); // the page fades out and the backdrop shrinks
        }
        return saved;
    }

    // The memory report: the sound screen with its first ad, the browser
    // that a tap on the ad opens once its page has loaded and painted, and
    // the screen 15 s after Done, when the browser's web view (kept 10 s
    // after Done) and its web process should be gone; then the same visit
    // again, which shows what each visit leaves behind.
    bool reportMemory()
    {
        runUntilTime(SplashViewController::splashDuration + 2 * SplashViewController::fadeDuration + 0.1);
        zapri::ZapriView* banner = nullptr;
        RunLoop::main().runUntil([&] { return (banner = visibleBanner(m_screen.window())) || m_screen.isClosed(); }, remaining());
        if (!banner) {
            std::fprintf(stderr, "jestbox: no ad came: nothing to report\n");
            return false;
        }
        runUntilTime(elapsed() + memorySettleTime);
        printMemory("before the click");
        return visitBrowserForMemory(*banner, "browser open", "15 s after Done")
            && visitBrowserForMemory(*banner, "browser open again", "15 s after Done again");
    }

    static constexpr double memorySettleTime = 2.0;

    bool visitBrowserForMemory(zapri::ZapriView& banner, const char* openMoment, const char* closedMoment)
    {
        using zapri::ZapriModalViewController;
        constexpr double afterDone = 15.0;
        Rect frame = banner.convertRectTo(banner.bounds(), nullptr);
        m_screen.tap({ frame.midX(), frame.midY() });
        RunLoop::main().runUntil([&] { return ZapriModalViewController::onScreenModalViewController() || m_screen.isClosed(); }, std::min(remaining(), 10.0));
        auto* page = ZapriModalViewController::onScreenModalViewController();
        auto* webView = page ? findView<WebView>(page->view()) : nullptr;
        auto* bar = page ? findView<NavigationBar>(page->view()) : nullptr;
        if (!webView || !bar) {
            std::fprintf(stderr, "jestbox: the tap opened no browser: nothing to report\n");
            return false;
        }
        RunLoop::main().runUntil([&] { return (!webView->isLoading() && !webView->title().empty()) || m_screen.isClosed(); }, std::min(remaining(), 15.0));
        runUntilTime(elapsed() + memorySettleTime); // the page paints
        std::printf("jestbox: landing page \"%s\"\n", webView->title().c_str());
        printMemory(openMoment);

        Rect done = bar->convertRectTo(bar->leftButtonFrame(), nullptr);
        m_screen.tap({ done.midX(), done.midY() });
        RunLoop::main().runUntil([&] { return !ZapriModalViewController::onScreenModalViewController() || m_screen.isClosed(); }, std::min(remaining(), 10.0));
        runUntilTime(elapsed() + afterDone);
        printMemory(closedMoment);
        return true;
    }

    void printMemory(const char* moment)
    {
        std::printf("jestbox: %5.2f s  memory %s: %s\n", elapsed(), moment, describe(residentMemory()).c_str());
        std::fflush(stdout);
    }

    // A finger dragged from one point to another over a tenth of a second.
    void swipe(Point from, Point to)
    {
        constexpr int steps = 6;
        m_screen.touchDown(from);
        for (int step = 1; step <= steps; ++step) {
            runUntilTime(elapsed() + 0.1 / steps);
            double progress = double(step) / steps;
            m_screen.touchMove({ from.x + (to.x - from.x) * progress, from.y + (to.y - from.y) * progress });
        }
        m_screen.touchUp(to);
    }

private:
    ScreenBackend& m_screen;
    const TourOptions& m_options;
    double m_start;
};

} // namespace

bool runTour(ScreenBackend& screen, const TourOptions& options)
{
    if (options.screenshotsDirectory && !createDirectories(*options.screenshotsDirectory)) {
        std::fprintf(stderr, "jestbox: cannot create %s\n", options.screenshotsDirectory->c_str());
        return false;
    }
    Tour tour(screen, options);
    if (options.memoryReport == MemoryReport::Yes)
        return tour.reportMemory();
    return tour.run();
}

} // namespace jestbox
