// The cost of one ad from request() to Ready, next to fetching the same
// URLs with plain libsoup calls, against the reference ad network started
// as a separate process on 127.0.0.1 (so that process CPU time is the
// client's own).
//
// Each ad asks /ad_source.php for a text ad (test mode, action "call": the
// network's "url" test ad is a flex ad, which this program does not show) and
// downloads its image; the browser icons and the action icon are cached
// after the first ad, as in a running application. The plain fetches get
// the same two URLs one after the other on the same main loop.
#include "adcore/ZapriAd.h"
#include "adcore/ZapriAppData.h"
#include "adcore/ZapriImageCache.h"
#include "adcore/ZapriLocalizer.h"
#include "platform/base/Array.h"
#include "platform/system/Bundle.h"
#include "platform/system/FileSystem.h"
#include "platform/system/RunLoop.h"
#include "platform/system/UserDefaults.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <libsoup/soup.h>
#include <signal.h>
#include <unistd.h>

namespace {

using namespace zapri;

class BenchHost : public ZapriDelegate {
public:
    std::optional<std::string> publisherId() override { return "bench-publisher"; }
    std::optional<bool> useTestAd() override { return true; }
    std::optional<std::string> testAdAction() override { return "call"; }
};

class BenchOwner : public ZapriAdDelegate {
public:
    int outcomes { 0 };
    int failures { 0 };
    ZapriSize adSize() override { return { 320, 48 }; }
    void adDidLoad(ZapriAd&) override { ++outcomes; }
    void adDidFailToLoad(ZapriAd&) override
    {
        ++outcomes;
        ++failures;
    }
    void clickDidSucceed(ZapriAd&, platform::Dictionary*) override { }
    void clickDidFail(ZapriAd&) override { }
};

struct Environment {
    GPid server { 0 };
    std::string base;
    std::filesystem::path directory;
    std::string imageURL;

    Environment()
    {
        directory = std::filesystem::temp_directory_path() / ("zapri-ad-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(directory);
        ::setenv("XDG_DATA_HOME", (directory / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (directory / "config").c_str(), 1);
        platform::setApplicationName("zapri-ad-bench");
        platform::UserDefaults::standard().resetForTesting();
        platform::UserDefaults::standard().setObject(platform::Array::create({ platform::String::create("en") }), "AppleLanguages");

        const char* arguments[] = { ZAPRI_EXECUTABLE, "server", "--port", "0", nullptr };
        int output = -1;
        GError* error = nullptr;
        if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(arguments), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &server, nullptr, &output, nullptr, &error)) {
            std::fprintf(stderr, "ad_bench: cannot start the server: %s\n", error->message);
            std::exit(1);
        }
        FILE* lines = fdopen(output, "r");
        char line[256] = {};
        if (!std::fgets(line, sizeof line, lines) || !std::strstr(line, "http://")) {
            std::fprintf(stderr, "ad_bench: the server did not start\n");
            std::exit(1);
        }
        base = std::strstr(line, "http://");
        while (!base.empty() && (base.back() == '\n' || base.back() == '\r'))
            base.pop_back();

        auto info = platform::MutableDictionary::create();
        info->setObject(platform::String::create("org.zapri.bench"), "CFBundleIdentifier");
        for (const char* key : { "ZapriRequestHost", "ZapriNoticeHost", "ZapriStaticHost" })
            info->setObject(platform::String::create(base), key);
        platform::Bundle::setMainBundle(platform::Bundle::create(directory.string(), platform::RefPtr<platform::Dictionary>(std::move(info))));
        ZapriAppData::sharedAppData().resetForTesting();
        ZapriImageCache::resetForTesting();
        ZapriLocalizer::sharedLocalizer().resetForTesting();

        // A first ad fills the caches, as in a running application.
        BenchHost host;
        loadOneAd(host);
        imageURL = base + "/static/iphone/ads/text/icon.png";
    }

    ~Environment()
    {
        if (server)
            ::kill(server, SIGTERM);
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }

    platform::Ref<ZapriAd> loadOneAd(ZapriDelegate& host)
    {
        BenchOwner owner;
        auto ad = ZapriAd::initWithAdFormat(0);
        ad->setDelegate(&host);
        ad->setAdDelegate(&owner);
        ad->request();
        platform::RunLoop::main().runUntil([&] { return owner.outcomes > 0; }, 30.0);
        if (owner.failures || !owner.outcomes) {
            std::fprintf(stderr, "ad_bench: an ad did not load: %s\n", ad->description().c_str());
            std::exit(1);
        }
        return ad;
    }
};

Environment& environment()
{
    // Destroyed at exit, which stops the server process.
    static Environment shared;
    return shared;
}

void adFromRequestToReady(benchmark::State& state)
{
    auto& setup = environment();
    BenchHost host;
    for (auto _ : state)
        setup.loadOneAd(host);
}

void plainLibsoupFetches(benchmark::State& state)
{
    auto& setup = environment();
    BenchHost host;
    auto probe = ZapriAd::initWithAdFormat(0);
    probe->setDelegate(&host);
    std::string adURL = setup.base + "/ad_source.php?" + ZapriAd::queryStringFromDictionary(probe->buildParams());
    std::string imageURL = setup.imageURL;
    SoupSession* session = soup_session_new();
    auto fetch = [&](const std::string& url) {
        SoupMessage* message = soup_message_new("GET", url.c_str());
        bool done = false;
        soup_session_send_and_read_async(
            session, message, G_PRIORITY_DEFAULT, nullptr, [](GObject* source, GAsyncResult* result, gpointer data) {
            GBytes* body = soup_session_send_and_read_finish(SOUP_SESSION(source), result, nullptr);
            if (body)
                g_bytes_unref(body);
            *static_cast<bool*>(data) = true; }, &done);
        platform::RunLoop::main().runUntil([&] { return done; }, 30.0);
        g_object_unref(message);
    };
    for (auto _ : state) {
        fetch(adURL);
        fetch(imageURL);
    }
    g_object_unref(session);
}

} // namespace

BENCHMARK(adFromRequestToReady)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(plainLibsoupFetches)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
