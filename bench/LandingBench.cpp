// Landing pages: from a tap on the banner to the first painted landing page,
// for the in-app browser (a "url" ad) and for the canvas panel (a "canvas"
// ad), next to the floor: a bare web view loading the same page directly.
//
// The reference ad network runs in this process on its own thread and
// serves the ads, the click replies and the pages on 127.0.0.1. The banner
// sits on the headless screen, which draws frames as a display would, on
// the real clock; the pages are real WebKit pages, which need a display
// (run under xvfb-run).
//
// - landingClickToPaint/browser: the tap, the click report and its reply,
//   the browser coming up with a new web view (and a new web process), its
//   page loaded and painted: the first snapshot of the page, taken after
//   the load finished, that is not a single colour.
// - landingClickToPaint/canvas: the same up to the canvas page having been
//   handed its link and title and painted them.
//   Both report up_ms beside: the time from the tap until the page's
//   transition has ended and the page is the one on screen.
// - landingFloor/<page>: a new web view in a window, loading the same page
//   to its first painted snapshot the same way; no ad, no click, no
//   transition.
//
// Each iteration starts a web process, so a repetition is one page; the
// page is closed between repetitions as the user would (Done, or the
// panel's close), and the browser's web view, which lives on for a while
// after Done, is waited for outside the timed part.
#include "adclient/ZapriController.h"
#include "adclient/ZapriView.h"
#include "adcore/ZapriAppData.h"
#include "adcore/ZapriImageCache.h"
#include "adcore/ZapriLocalizer.h"
#include "landing/ZapriBrowserController.h"
#include "landing/ZapriCanvasController.h"
#include "landing/ZapriCanvasWebView.h"
#include "platform/base/Array.h"
#include "platform/screens/HeadlessScreen.h"
#include "platform/screens/web/WebKitEngine.h"
#include "platform/system/Bundle.h"
#include "platform/system/FileSystem.h"
#include "platform/system/RunLoop.h"
#include "platform/system/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "server/ReferenceAdServer.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

using namespace zapri;
using namespace platform;

using Stopwatch = std::chrono::steady_clock;

// Seconds of real time that one page may take before the run is given up.
constexpr double patience = 30;
const Rect bannerFrame { 0, 432, 320, 48 };

class BenchHost final : public ZapriDelegate {
public:
    int received { 0 };
    std::optional<std::string> publisherId() override { return "bench-publisher"; }
    void didReceiveAd(ZapriView&) override { ++received; }
};

[[noreturn]] void giveUp(const char* what)
{
    std::fprintf(stderr, "landing_bench: %s\n", what);
    std::exit(1);
}

bool waitFor(const std::function<bool()>& condition, double seconds = patience)
{
    return RunLoop::main().runUntil(condition, seconds);
}

// Whether the picture holds anything: a page not painted yet is one colour.
bool isPainted(const Image& image)
{
    cairo_surface_t* surface = image.surface();
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    if (!data || image.width() <= 0 || image.height() <= 0)
        return false;
    uint32_t first = *reinterpret_cast<const uint32_t*>(data);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
        for (int x = 0; x < image.width(); ++x) {
            if (row[x] != first)
                return true;
        }
    }
    return false;
}

// Asks the web view for snapshots until one shows the painted page; false
// when none does in time.
bool waitForPaintedSnapshot(WebView& webView)
{
    bool painted = false;
    auto deadline = Stopwatch::now() + std::chrono::duration<double>(patience);
    while (!painted && Stopwatch::now() < deadline) {
        bool answered = false;
        webView.takeSnapshot([&](RefPtr<Image> image) {
            painted = image && isPainted(*image);
            answered = true;
        });
        if (!waitFor([&] { return answered; }))
            return false;
    }
    return painted;
}

std::string evaluate(WebView& webView, const std::string& script)
{
    std::optional<std::string> result;
    webView.stringByEvaluatingJavaScriptFromString(script, [&](std::string value) { result = std::move(value); });
    waitFor([&] { return result.has_value(); });
    return result.value_or(std::string {});
}

// One process of the demo's kind: documents in a temporary directory, the
// reference ad network in this process, a window on the headless screen,
// and a banner for each ad kind measured.
struct Stage {
    std::filesystem::path directory;
    server::ReferenceAdServer server;
    BenchHost host;
    Ref<Window> window = Window::create({ 0, 0, 320, 480 });
    std::unique_ptr<HeadlessScreen> screen;
    RefPtr<ZapriView> browserBanner;
    RefPtr<ZapriView> canvasBanner;
    RefPtr<ZapriBrowserController> previousBrowser;
    RefPtr<ZapriCanvasController> previousCanvas;

    Stage()
    {
        if (!registerWebKitEngine())
            giveUp("web pages need a display (run under xvfb-run)");
        directory = std::filesystem::temp_directory_path() / ("zapri-landing-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(directory);
        ::setenv("XDG_DATA_HOME", (directory / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (directory / "config").c_str(), 1);
        setApplicationName("zapri-landing-bench");
        UserDefaults::standard().resetForTesting();
        UserDefaults::standard().setObject(Array::create({ String::create("en") }), "AppleLanguages");
        std::string failure;
        if (!server.start({}, &failure))
            giveUp(("cannot start the reference ad network: " + failure).c_str());

        auto info = MutableDictionary::create();
        info->setObject(String::create("Jestbox"), "CFBundleDisplayName");
        info->setObject(String::create("org.zapri.bench"), "CFBundleIdentifier");
        for (const char* key : { "ZapriRequestHost", "ZapriNoticeHost", "ZapriStaticHost" })
            info->setObject(String::create(server.baseURL()), key);
        Bundle::setMainBundle(Bundle::create(directory.string(), RefPtr<Dictionary>(std::move(info))));
        ZapriAppData::sharedAppData().resetForTesting();
        ZapriImageCache::resetForTesting();
        ZapriLocalizer::sharedLocalizer().resetForTesting();
        // Links that leave the application go nowhere here.
        Application::shared().setURLOpener([](const std::string&) { return true; });

        window->makeKeyAndVisible();
        screen = std::make_unique<HeadlessScreen>(window.get());
        screen->drawFramesLikeADisplay();
        browserBanner = bannerWithAd("text");
        canvasBanner = bannerWithAd("canvas");
    }

    ~Stage()
    {
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }

    Ref<ZapriView> bannerWithAd(const std::string& name)
    {
        server.setAdSequence({ name });
        int received = host.received;
        auto banner = ZapriView::requestAdWithDelegate(host);
        if (!waitFor([&] { return host.received > received; }))
            giveUp(("no ad came: " + name).c_str());
        banner->setFrame(bannerFrame);
        return banner;
    }

    // Shows the banner alone on the screen, for a while, as the user sees
    // it before a tap.
    void show(ZapriView& banner)
    {
        for (auto* other : { browserBanner.get(), canvasBanner.get() }) {
            if (other && other != &banner)
                other->removeFromSuperview();
        }
        if (banner.superview() != window.ptr())
            window->addSubview(banner);
        waitFor([] { return false; }, 1.0);
    }

    void tap(ZapriView& banner)
    {
        Rect frame = banner.convertRectTo(banner.bounds(), nullptr);
        screen->tap({ frame.midX(), frame.midY() });
    }

    ZapriController& controller(ZapriView& banner) { return *static_cast<ZapriViewInternal&>(banner).controller(); }
};

Stage& stage()
{
    static Stage* const shared = new Stage; // pages and the server live until the process ends
    return *shared;
}

// The time from the tap until the page's transition has ended, beside the
// benchmark's own time (the first paint), which usually comes first.
void recordPageUp(benchmark::State& state, Stopwatch::time_point start)
{
    state.counters["up_ms"] = std::chrono::duration<double, std::milli>(Stopwatch::now() - start).count();
}

void waitUntilNoPageIsUp()
{
    if (!waitFor([] { return !ZapriModalViewController::onScreenModalViewController(); }))
        giveUp("a landing page did not go away");
    waitFor([] { return false; }, 0.5); // the banner comes back
}

void landingClickToPaintBrowser(benchmark::State& state)
{
    auto& setup = stage();
    ZapriView& banner = *setup.browserBanner;
    setup.show(banner);
    auto& controller = setup.controller(banner);
    for (auto _ : state) {
        auto start = Stopwatch::now();
        setup.tap(banner);
        // A new browser for every click.
        WebView* webView = nullptr;
        if (!waitFor([&] {
                auto* browser = controller.browserController();
                webView = browser && browser != setup.previousBrowser.get() ? browser->webView() : nullptr;
                return webView && !webView->request().url.empty() && !webView->isLoading();
            })) {
            state.SkipWithError("the browser did not load its page");
            return;
        }
        if (!waitForPaintedSnapshot(*webView)) {
            state.SkipWithError("the browser's page was not painted");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Stopwatch::now() - start).count());

        // Done, and the page's web view is let go once its time after Done
        // is up.
        state.PauseTiming();
        RefPtr<ZapriBrowserController> browser = controller.browserController();
        setup.previousBrowser = browser;
        WeakPtr<WebView> page { webView };
        if (waitFor([&] { return ZapriModalViewController::onScreenModalViewController() == browser.get(); }))
            recordPageUp(state, start);
        browser->dismissModal();
        waitUntilNoPageIsUp();
        if (!waitFor([&] { return !page; }, ZapriBrowserController::webViewLingerInterval + patience))
            giveUp("the browser's web view stayed after Done");
        state.ResumeTiming();
    }
}

void landingClickToPaintCanvas(benchmark::State& state)
{
    auto& setup = stage();
    ZapriView& banner = *setup.canvasBanner;
    setup.show(banner);
    auto& controller = setup.controller(banner);
    // The panel of the click before (of an earlier repetition too): the
    // controller keeps it until the next click makes a new one.
    RefPtr<ZapriCanvasController>& previous = setup.previousCanvas;
    for (auto _ : state) {
        auto start = Stopwatch::now();
        setup.tap(banner);
        // A new panel for every click; its page has its link and title once
        // the page shows the link.
        ZapriCanvasController* canvasController = nullptr;
        if (!waitFor([&] {
                canvasController = controller.canvasController();
                return canvasController && canvasController != previous.get() && canvasController->canvas() && !canvasController->canvas()->initialLoad();
            })) {
            state.SkipWithError("the canvas page did not load");
            return;
        }
        previous = canvasController;
        WebView& webView = canvasController->canvas()->webView();
        if (evaluate(webView, "document.getElementById('link').textContent").empty()) {
            state.SkipWithError("the canvas page did not get its link");
            return;
        }
        if (!waitForPaintedSnapshot(webView)) {
            state.SkipWithError("the canvas page was not painted");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Stopwatch::now() - start).count());

        state.PauseTiming();
        if (waitFor([&] { return ZapriModalViewController::onScreenModalViewController() == canvasController; }))
            recordPageUp(state, start);
        canvasController->relinquishScreen();
        waitUntilNoPageIsUp();
        state.ResumeTiming();
    }
}

void landingFloor(benchmark::State& state, const std::string& path)
{
    auto& setup = stage();
    for (auto* banner : { setup.browserBanner.get(), setup.canvasBanner.get() })
        banner->removeFromSuperview();
    URLRequest request;
    request.url = setup.server.baseURL() + path;
    for (auto _ : state) {
        auto start = Stopwatch::now();
        auto webView = WebView::create({ 0, 20, 320, 460 });
        setup.window->addSubview(webView);
        webView->loadRequest(request);
        if (!waitFor([&] { return !webView->isLoading(); }) || !waitForPaintedSnapshot(webView)) {
            state.SkipWithError("the page was not painted");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Stopwatch::now() - start).count());
        state.PauseTiming();
        webView->removeFromSuperview();
        state.ResumeTiming();
    }
}

// One page per repetition; the median of the repetitions is the figure.
constexpr int repetitions = 5;

BENCHMARK(landingClickToPaintBrowser)->Name("landingClickToPaint/browser")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(repetitions);
BENCHMARK(landingClickToPaintCanvas)->Name("landingClickToPaint/canvas")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(repetitions);
BENCHMARK_CAPTURE(landingFloor, browserPage, std::string("/landing/text.html"))->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(repetitions);
BENCHMARK_CAPTURE(landingFloor, canvasPage, std::string("/static/iphone/canvas.html"))->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(repetitions);

} // namespace

BENCHMARK_MAIN();
