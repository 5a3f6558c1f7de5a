// Drawing frames on the headless screen: the whole 320 by 480 screen with
// a text ad in its banner, and the banner alone while its action icon
// pulses after a tap. The ad comes from the reference ad network on
// 127.0.0.1, as in the application.
#include "adclient/ZapriView.h"
#include "adcore/ZapriAppData.h"
#include "adcore/ZapriImageCache.h"
#include "adcore/ZapriLocalizer.h"
#include "adviews/ZapriSingleAdView.h"
#include "platform/base/Array.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/system/Bundle.h"
#include "platform/system/Clock.h"
#include "platform/system/FileSystem.h"
#include "platform/system/RunLoop.h"
#include "platform/system/UserDefaults.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"
#include "server/ReferenceAdServer.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace {

using namespace zapri;
using namespace platform;

// Stands in as the host app: it gives the ad client a publisher id and sets `received` when an ad
// arrives, which the Scene constructor waits on.
class Host : public ZapriDelegate {
public:
    bool received { false };
    std::optional<std::string> publisherId() override { return "render-bench"; }
    void didReceiveAd(ZapriView&) override { received = true; }
};

// Fixture shared by both benchmarks: a local ad server, a scratch directory, and a window whose
// banner already holds a loaded text ad.
struct Scene {
    server::ReferenceAdServer server;
    std::filesystem::path directory;
    Host host;
    RefPtr<Window> window;
    RefPtr<ZapriView> banner;

    Scene()
    {
        // The directory name includes the process id, so two runs at once get separate
        // directories; the XDG variables point the library's data and settings into it.
        directory = std::filesystem::temp_directory_path() / ("zapri-render-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(directory);
        ::setenv("XDG_DATA_HOME", (directory / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (directory / "config").c_str(), 1);
        setApplicationName("zapri-render-bench");
        UserDefaults::standard().resetForTesting();
        UserDefaults::standard().setObject(Array::create({ String::create("en") }), "AppleLanguages");
        if (!server.start({})) {
            std::fprintf(stderr, "render_bench: cannot start the reference ad network\n");
            std::exit(1);
        }
        // The server answers with one kind of ad, "text".
        server.setAdSequence({ "text" });
        auto info = MutableDictionary::create();
        // All three hosts point at the local server, so requests, notices and static files all go
        // to 127.0.0.1.
        for (const char* key : { "ZapriRequestHost", "ZapriNoticeHost", "ZapriStaticHost" })
            info->setObject(String::create(server.baseURL()), key);
        Bundle::setMainBundle(Bundle::create(directory.string(), RefPtr<Dictionary>(std::move(info))));
        // Shared app data, image cache and localizer are reset after the bundle is replaced, so
        // each run starts without leftover state.
        ZapriAppData::sharedAppData().resetForTesting();
        ZapriImageCache::resetForTesting();
        ZapriLocalizer::sharedLocalizer().resetForTesting();

        // The screen starts 20 points down and is 460 high; the banner's frame at y 412 with
        // height 48 ends at 460, the screen's bottom edge.
        window = Window::create({ 0, 0, 320, 480 });
        auto screen = View::create({ 0, 20, 320, 460 });
        screen->setBackgroundColor(Color::fromRGBA(0.95, 0.6, 0.2, 1));
        window->addSubview(screen);
        auto button = View::create({ 60, 160, 200, 120 });
        button->setBackgroundColor(Color::fromRGBA(0.2, 0.3, 0.8, 1));
        screen->addSubview(button);
        banner = ZapriView::requestAdWithDelegate(host);
        // Runs the main loop until the host has been told of an ad, with 30 as the limit; without
        // an ad there is nothing to draw, so the process exits.
        if (!RunLoop::main().runUntil([&] { return host.received; }, 30)) {
            std::fprintf(stderr, "render_bench: no ad arrived\n");
            std::exit(1);
        }
        banner->setFrame({ 0, 412, 320, 48 });
        screen->addSubview(*banner);
    }
    // Drops the banner before stopping the server, then removes the directory through the
    // error_code overload, which does not throw.
    ~Scene()
    {
        banner = nullptr;
        server.stop();
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }
};

Scene& scene()
{
    // Function-local static: built on the first call from either benchmark and destroyed at exit.
    static Scene shared;
    return shared;
}

void fullScreenFrame(benchmark::State& state)
{
    auto& setup = scene();
    // The context is made once outside the loop, so only clearing, drawing and flushing are timed.
    auto context = GraphicsContext::createImageContext({ 320, 480 });
    for (auto _ : state) {
        context->setFillColor(Color::black());
        context->fillRect({ 0, 0, 320, 480 });
        renderView(*setup.window, *context, Clock::current().monotonicTime());
        // The flush makes Cairo finish pending drawing inside the timed iteration.
        cairo_surface_flush(cairo_get_target(context->cairo()));
    }
}

void bannerFrameDuringPulse(benchmark::State& state)
{
    auto& setup = scene();
    ZapriSingleAdView* adView = nullptr;
    // Every subview overwrites adView, so it ends up as the last subview cast to
    // ZapriSingleAdView, or null if that subview is another type.
    for (auto& subview : setup.banner->subviews())
        adView = dynamic_cast<ZapriSingleAdView*>(subview.ptr());
    if (!adView || !adView->clickAnimationView()) {
        state.SkipWithError("no ad view with an action icon");
        return;
    }
    auto pulse = ZapriSingleAdView::pulseAnimationWithDelegate(nullptr);
    pulse->setRepeatCount(1e9); // keeps pulsing while measured
    adView->clickAnimationView()->layer().addAnimation(pulse, "ZapriPulseAnimation");
    auto context = GraphicsContext::createImageContext({ 320, 48 });
    // A fixed start time, so each run draws the same sequence of pulse phases.
    double start = Clock::current().monotonicTime();
    int frame = 0;
    for (auto _ : state) {
        context->clearRect({ 0, 0, 320, 48 });
        // Times step 1/60 s apart over 30 frames: frame 0 draws at start, frame 29 at start +
        // 0.483, and frame 30 at start again.
        renderViewContent(*setup.banner, *context, start + (frame++ % 30) / 60.0);
        cairo_surface_flush(cairo_get_target(context->cairo()));
    }
    // Removes the pulse so it does not stay on the shared banner after this benchmark.
    adView->clickAnimationView()->layer().removeAnimationForKey("ZapriPulseAnimation");
}

} // namespace

BENCHMARK(fullScreenFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(bannerFrameDuringPulse)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
