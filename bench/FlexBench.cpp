// Flex ads on the headless screen: from markup text to the first frame for
// each flex ad of the reference network's catalogue, and one frame of the
// three-page carousel while it pages.
//
// First frame: decode the markup text with the client's JSON codec, build
// the flex ad, wait for its images and draw the first frame of its
// container (which starts its animations). The images come over HTTP from
// the reference ad network on 127.0.0.1, running in this process on its own
// thread; flexAssetFetch/<ad> fetches the same images alone, the same way,
// so the difference between the two rows is the client's own work.
//
// Animation frames, each iteration 1/60 s later on a manual clock (the
// timers that come due fire first): the carousel's pages view moving from
// page to page (an animated content offset, through pages one, two, three
// and back), and the flip ad's picture turning in perspective.
//
// CPU times are the benchmark thread's: the client's own work, without the
// server's thread.
#include "adcore/ZapriDownloadLimits.h"
#include "adcore/ZapriURLDownload.h"
#include "adviews/ZapriFlexAdContainerView.h"
#include "adviews/ZapriPagingScrollView.h"
#include "flex/ZapriFlexAd.h"
#include "platform/base/Data.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/system/Clock.h"
#include "platform/system/RunLoop.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/ScrollView.h"
#include "server/AdCatalogue.h"
#include "server/ReferenceAdServer.h"
#include "json/CJSONDeserializer.h"
#include "json/CJSONSerializer.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace zapri;
using namespace platform;

const char* const flexAds[] = { "flex-label", "flex-gradient", "flex-carousel", "flex-flip" };

class Owner final : public ZapriFlexAdDelegate {
public:
    bool loaded { false };
    bool failed { false };
    void flexAdDidLoad(ZapriFlexAdBase&) override { loaded = true; }
    void flexAdDidFailLoadWithError(ZapriFlexAdBase&, Error&) override { failed = true; }
};

struct Network {
    ManualClock clock;
    server::ReferenceAdServer server;
    server::AdCatalogue catalogue;

    Network()
    {
        Clock::setCurrent(&clock);
        if (!server.start({})) {
            std::fprintf(stderr, "flex_bench: cannot start the reference ad network\n");
            std::exit(1);
        }
    }

    // The ad's markup as the client receives it: JSON text with the
    // server's address in its asset URLs.
    std::string markupText(const std::string& name)
    {
        auto ad = catalogue.ad(name);
        auto* markup = ad ? ad->objectForKey("markup") : nullptr;
        if (!markup) {
            std::fprintf(stderr, "flex_bench: the catalogue has no markup for %s\n", name.c_str());
            std::exit(1);
        }
        std::string text;
        json::CJSONSerializer::appendObject(text, server::replacingBase(*markup, server.baseURL()));
        return text;
    }
};

Network& network()
{
    static Network* const shared = new Network; // the server runs until the process ends
    return *shared;
}

Ref<ZapriFlexAd> loadFlexAd(const std::string& text, Owner& owner)
{
    auto markup = json::CJSONDeserializer::deserializer().deserializeAsDictionary(Data::create(text));
    if (!markup) {
        std::fprintf(stderr, "flex_bench: markup does not decode\n");
        std::exit(1);
    }
    auto flexAd = ZapriFlexAd::initWithDictionary(*markup, owner, nullptr, { 0, 0, 320, 48 });
    RunLoop::main().runUntil([&] { return owner.loaded || owner.failed; }, 10);
    return flexAd;
}

void drawFrame(View& view, GraphicsContext& context)
{
    context.clearRect({ 0, 0, 320, 48 });
    renderView(view, context, Clock::current().monotonicTime());
    cairo_surface_flush(cairo_get_target(context.cairo()));
}

void flexFirstFrame(benchmark::State& state, const std::string& name)
{
    auto& setup = network();
    std::string text = setup.markupText(name);
    auto window = Window::create({ 0, 0, 320, 48 });
    auto context = GraphicsContext::createImageContext({ 320, 48 });
    for (auto _ : state) {
        Owner owner;
        auto flexAd = loadFlexAd(text, owner);
        if (!owner.loaded) {
            state.SkipWithError("the flex ad did not load");
            return;
        }
        window->addSubview(flexAd->containerView());
        drawFrame(window, *context);
        flexAd->containerView().removeFromSuperview();
    }
}

// The asset downloads of the ad alone, started together as the flex ad
// starts them.
void flexAssetFetch(benchmark::State& state, const std::string& name)
{
    auto& setup = network();
    auto markup = json::CJSONDeserializer::deserializer().deserializeAsDictionary(Data::create(setup.markupText(name)));
    std::vector<std::string> urls;
    if (auto* assets = markup ? markup->objectForKey<Dictionary>("$") : nullptr) {
        for (auto& asset : *assets) {
            auto* entry = dynamicDowncast<Dictionary>(asset.value);
            if (auto* url = entry ? entry->objectForKey<String>("u") : nullptr)
                urls.emplace_back(url->utf8());
        }
    }
    class Collector : public CanMakeWeakPtr {
    public:
        size_t finished { 0 };
        void done(ZapriURLDownload&) { ++finished; }
    };
    for (auto _ : state) {
        Collector collector;
        std::vector<Ref<ZapriURLDownload>> downloads;
        for (auto& url : urls) {
            auto download = ZapriURLDownload::create(downloadLimit::image);
            download->setDelegate(collector, &Collector::done, &Collector::done);
            download->loadContentsOfURLAtString(url);
            downloads.push_back(download);
        }
        RunLoop::main().runUntil([&] { return collector.finished == urls.size(); }, 10);
    }
}

void carouselFramePaging(benchmark::State& state)
{
    auto& setup = network();
    Owner owner;
    auto flexAd = loadFlexAd(setup.markupText("flex-carousel"), owner);
    ZapriPagingScrollView* pages = nullptr;
    for (auto& view : flexAd->containerView().subviews())
        pages = pages ? pages : dynamic_cast<ZapriPagingScrollView*>(view.ptr());
    if (!owner.loaded || !pages) {
        state.SkipWithError("no carousel");
        return;
    }
    auto window = Window::create({ 0, 0, 320, 48 });
    window->addSubview(flexAd->containerView());
    auto context = GraphicsContext::createImageContext({ 320, 48 });
    drawFrame(window, *context); // the first draw starts the animations
    auto& scrollView = pages->scrollView();
    unsigned page = 0;
    for (auto _ : state) {
        if (scrollView.contentOffset().x == 320.0 * page) { // arrived: on to the next page
            page = (page + 1) % 3;
            scrollView.setContentOffset({ 320.0 * page, 0 }, Animated::Yes);
        }
        setup.clock.advance(1 / 60.0);
        drawFrame(window, *context);
    }
    flexAd->containerView().removeFromSuperview();
}

// The flip ad's picture turning in perspective: one frame every 1/60 s.
void flipFrameTurning(benchmark::State& state)
{
    auto& setup = network();
    Owner owner;
    auto flexAd = loadFlexAd(setup.markupText("flex-flip"), owner);
    if (!owner.loaded) {
        state.SkipWithError("the flex ad did not load");
        return;
    }
    auto window = Window::create({ 0, 0, 320, 48 });
    window->addSubview(flexAd->containerView());
    auto context = GraphicsContext::createImageContext({ 320, 48 });
    drawFrame(window, *context); // the first draw starts the animations
    for (auto _ : state) {
        setup.clock.advance(1 / 60.0);
        drawFrame(window, *context);
    }
    flexAd->containerView().removeFromSuperview();
}

} // namespace

int main(int argc, char** argv)
{
    for (const char* name : flexAds)
        benchmark::RegisterBenchmark((std::string("flexFirstFrame/") + name).c_str(), flexFirstFrame, std::string(name))->Unit(benchmark::kMicrosecond);
    for (const char* name : flexAds)
        benchmark::RegisterBenchmark((std::string("flexAssetFetch/") + name).c_str(), flexAssetFetch, std::string(name))->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("carouselFramePaging", carouselFramePaging)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("flipFrameTurning", flipFrameTurning)->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
