// jestbox: the soundboard demo that hosts the ad banner.
//
//   jestbox [--ad-network URL] [--headless] [--duration SECONDS] [--screenshots DIR]
//           [--memory-report]
//
// In a window when a display is available (and --headless is not given),
// until it is closed; otherwise on the headless screen in real time. With
// --duration (10 s on the headless screen when not given) it stops after
// that long; with --screenshots it saves a tour of screenshots on the way
// (in a window without --duration, the window stays after the tour).
// --memory-report taps the first ad and prints the resident memory of the
// demo and its WebKit processes before the tap, with the in-app browser up
// and 15 s after Done, twice, then exits (the landing page memory
// benchmark).
// --quit-after-first-frame draws the first frame headless and exits (the
// start-up benchmark).

#include "app/JestboxClasses.h"
#include "app/ScreenTour.h"
#include "interface/ApplicationMain.h"
#include "platform/base/Array.h"
#include "platform/base/Log.h"
#include "platform/base/String.h"
#include "platform/net/URL.h"
#include "platform/screens/HeadlessScreen.h"
#include "platform/system/Bundle.h"
#include "platform/ui/Application.h"

#if JESTBOX_HAS_DESKTOP
#include "platform/screens/desktop/DesktopScreen.h"
#endif
#if JESTBOX_HAS_WEB
#include "platform/screens/web/WebKitEngine.h"
#endif

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

using namespace platform;

namespace {

// Long enough for the whole screenshot tour.
constexpr double tourDuration = 24;

constexpr const char* usage = "usage: jestbox [--ad-network URL] [--headless] [--duration SECONDS] [--screenshots DIR] [--memory-report]\n";

struct Options {
    std::optional<std::string> adNetwork;
    bool headless { false };
    bool quitAfterFirstFrame { false };
    bool durationGiven { false };
    jestbox::TourOptions tour;
};

std::optional<Options> parseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        bool hasValue = i + 1 < argc;
        if (argument == "--headless") {
            options.headless = true;
        } else if (argument == "--quit-after-first-frame") {
            options.headless = true;
            options.quitAfterFirstFrame = true;
        } else if (argument == "--memory-report") {
            options.tour.memoryReport = jestbox::MemoryReport::Yes;
        } else if (argument == "--ad-network" && hasValue) {
            options.adNetwork = argv[++i];
        } else if (argument == "--screenshots" && hasValue) {
            options.tour.screenshotsDirectory = argv[++i];
        } else if (argument == "--duration" && hasValue) {
            char* end = nullptr;
            double seconds = std::strtod(argv[++i], &end);
            if (!*argv[i] || *end || !std::isfinite(seconds) || seconds <= 0 || seconds > 24 * 3600) {
                std::fprintf(stderr, "jestbox: --duration takes a number of seconds, not \"%s\"\n", argv[i]);
                return std::nullopt;
            }
            options.tour.duration = seconds;
            options.durationGiven = true;
        } else {
            std::fprintf(stderr, "jestbox: unknown or incomplete option \"%s\"\n%s", argument.c_str(), usage);
            return std::nullopt;
        }
    }
    return options;
}

// The ad network's one base URL goes into the bundle's information
// dictionary for the request, notice and static hosts. A network on
// 127.0.0.1 is the reference network, which stands in for the application
// store on two more loopback addresses at its port: the store hosts follow
// it there, so that store links never leave the machine.
bool useAdNetwork(const std::string& base)
{
    auto url = URL::create(base);
    if (!url || (url->scheme() != "http" && url->scheme() != "https") || url->host().empty()) {
        std::fprintf(stderr, "jestbox: --ad-network takes an http or https URL, not \"%s\"\n", base.c_str());
        return false;
    }
    std::string host = base;
    while (!host.empty() && host.back() == '/')
        host.pop_back();
    Bundle& bundle = Bundle::mainBundle();
    Ref<MutableDictionary> info = bundle.infoDictionary().mutableCopy();
    for (const char* key : { "ZapriRequestHost", "ZapriNoticeHost", "ZapriStaticHost" })
        info->setObject(String::create(host), key);
    if (url->host() == "127.0.0.1") {
        std::string port = std::to_string(url->port() > 0 ? url->port() : 80);
        auto storeHosts = MutableArray::create();
        storeHosts->addObject(String::create("127.0.0.3:" + port));
        info->setObject(storeHosts, "ZapriStoreHosts");
        info->setObject(String::create("127.0.0.2:" + port), "ZapriAffiliateRedirectHost");
    }
    Bundle::setMainBundle(Bundle::create(bundle.resourcePath(), info.ptr()));
    return true;
}

#if JESTBOX_HAS_DESKTOP
std::string displayName()
{
    auto* name = dynamicDowncast<String>(Bundle::mainBundle().objectForInfoDictionaryKey("CFBundleDisplayName"));
    return name ? std::string(name->utf8()) : "Jestbox";
}
#endif

} // namespace

int main(int argc, char** argv)
{
    auto options = parseOptions(argc, argv);
    if (!options)
        return 2;
    if (options->adNetwork && !useAdNetwork(*options->adNetwork))
        return 2;

    bool headless = options->headless;
#if JESTBOX_HAS_DESKTOP
    if (!headless && !DesktopScreen::isAvailable()) {
        std::fprintf(stderr, "jestbox: no display, running on the headless screen\n");
        headless = true;
    }
#else
    headless = true;
#endif
    if (headless || options->tour.screenshotsDirectory) {
        // Without a display there is no system to hand URLs to, and the
        // screenshot tour's own tap on the banner should not open a
        // browser: say what would have been opened.
        Application::shared().setURLOpener([](const std::string& url) {
            log("jestbox: not opening " + url);
            return true;
        });
    }

#if JESTBOX_HAS_WEB
    // Landing pages show web pages through WebKit, which needs a display
    // (on the headless screen too: run it under xvfb-run without one).
    if (!registerWebKitEngine())
        std::fprintf(stderr, "jestbox: no display for web pages: landing pages will show none\n");
#endif

    jestbox::registerJestboxClasses();
    if (!launchApplication(Bundle::mainBundle()))
        return 1;
    Window* window = Application::shared().keyWindow();
    if (!window) {
        std::fprintf(stderr, "jestbox: the application shows no window\n");
        return 1;
    }

    std::unique_ptr<ScreenBackend> screen;
#if JESTBOX_HAS_DESKTOP
    if (!headless)
        screen = std::make_unique<DesktopScreen>(*window, displayName());
#endif
    if (!screen) {
        auto headlessScreen = std::make_unique<HeadlessScreen>(*window);
        if (!options->quitAfterFirstFrame)
            headlessScreen->drawFramesLikeADisplay();
        screen = std::move(headlessScreen);
    }

    if (options->quitAfterFirstFrame) {
        screen->snapshot();
        return 0;
    }
    if (options->tour.memoryReport == jestbox::MemoryReport::Yes && !options->durationGiven)
        options->tour.duration = 120; // a bound: the report ends when it has its figures
    // In a window, a screenshot tour without a duration is followed by the
    // demo as it is, until the window is closed.
    bool windowAfterTour = !headless && !options->durationGiven && options->tour.screenshotsDirectory
        && options->tour.memoryReport == jestbox::MemoryReport::No;
    if (windowAfterTour)
        options->tour.duration = tourDuration;
    if (headless || options->durationGiven || options->tour.screenshotsDirectory || options->tour.memoryReport == jestbox::MemoryReport::Yes) {
        bool toured = jestbox::runTour(*screen, options->tour);
        if (windowAfterTour && !screen->isClosed()) {
            std::fprintf(stderr, "jestbox: the tour is over; the demo goes on until its window is closed\n");
            Application::shared().setURLOpener(nullptr);
            screen->run(0);
        }
        return toured ? 0 : 1;
    }
    screen->run(0);
    return 0;
}
