// A fresh "process" for each ad client test: documents and settings in a
// temporary directory, a manual clock, a main bundle pointing the client at
// the reference ad network started on 127.0.0.1, and the process-wide
// services reset.
#pragma once

#include "adcore/ZapriAd.h"
#include "adcore/ZapriAppData.h"
#include "adcore/ZapriImageCache.h"
#include "adcore/ZapriLocalizer.h"
#include "adcore/ZapriLocationManager.h"
#include "platform/base/Array.h"
#include "platform/system/Bundle.h"
#include "platform/system/Clock.h"
#include "platform/system/FileSystem.h"
#include "platform/system/LocationService.h"
#include "platform/system/RunLoop.h"
#include "platform/system/UserDefaults.h"
#include "server/ReferenceAdServer.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace zapri::testing {

// Each override returns its matching Answer field, so a test sets a field to script the host; an
// empty optional means the host gives no answer, and only publisherId answers by default.
class TestHostDelegate : public ZapriDelegate {
public:
    std::optional<std::string> publisherIdAnswer { "a14b2c3d4e5f6" };
    std::optional<bool> useTestAdAnswer;
    std::optional<std::string> testAdActionAnswer;
    std::optional<std::string> searchStringAnswer;
    std::optional<std::string> keywordsAnswer;
    std::optional<bool> mayAskForLocationAnswer;
    // Two levels: an empty outer optional means no answer, while an empty inner one answers that
    // there is no location.
    std::optional<std::optional<ZapriLocation>> locationAnswer;
    std::optional<std::string> postalCodeAnswer;
    std::optional<std::string> areaCodeAnswer;
    std::optional<std::string> genderAnswer;
    std::optional<platform::Ref<platform::Date>> dateOfBirthAnswer;
    std::optional<std::string> endpointAnswer;

    std::optional<std::string> publisherId() override { return publisherIdAnswer; }
    std::optional<bool> useTestAd() override { return useTestAdAnswer; }
    std::optional<std::string> testAdAction() override { return testAdActionAnswer; }
    std::optional<std::string> searchString() override { return searchStringAnswer; }
    std::optional<std::string> keywords() override { return keywordsAnswer; }
    std::optional<bool> mayAskForLocation() override { return mayAskForLocationAnswer; }
    std::optional<std::optional<ZapriLocation>> location() override { return locationAnswer; }
    std::optional<std::string> postalCode() override { return postalCodeAnswer; }
    std::optional<std::string> areaCode() override { return areaCodeAnswer; }
    std::optional<std::string> gender() override { return genderAnswer; }
    std::optional<platform::Ref<platform::Date>> dateOfBirth() override { return dateOfBirthAnswer; }
    std::optional<std::string> adserverEndpoint() override { return endpointAnswer; }
};

// Counts each callback so tests can wait on them and assert how many arrived.
class TestAdDelegate : public ZapriAdDelegate {
public:
    int loaded { 0 };
    int failed { 0 };
    int clicksSucceeded { 0 };
    int clicksFailed { 0 };
    platform::RefPtr<platform::Dictionary> lastResponse;
    bool lastResponseWasNull { false };

    // Every ad is requested at 320 by 48.
    ZapriSize adSize() override { return { 320, 48 }; }
    void adDidLoad(ZapriAd&) override { ++loaded; }
    void adDidFailToLoad(ZapriAd&) override { ++failed; }
    void clickDidSucceed(ZapriAd&, platform::Dictionary* response) override
    {
        ++clicksSucceeded;
        lastResponse = response;
        // lastResponse is also null before any click, so this flag separates a success that
        // carried no response from no success at all.
        lastResponseWasNull = !response;
    }
    void clickDidFail(ZapriAd&) override { ++clicksFailed; }
    // loadAd waits on this sum, so either a load or a failure ends its wait.
    int outcomes() const { return loaded + failed; }
};

// A location service that the test drives by hand.
class TestLocationProvider : public platform::LocationProvider {
public:
    bool available { true };
    bool running { false };
    int starts { 0 };
    // Weak reference to the client given to start(), kept so that a test can send it positions by
    // hand.
    platform::WeakPtr<platform::LocationServiceClient> client;

    bool isAvailable() override { return available; }
    void start(platform::LocationServiceClient& c) override
    {
        running = true;
        ++starts;
        client = c;
    }
    // Only clears running; starts and client are kept, so a test can still count starts after a
    // stop.
    void stop() override { running = false; }
};

// Each test gets its own temporary directory, French language settings, a running reference server
// with the text, banner and search ads in turn, and freshly reset shared services.
class AdClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and a per-process counter keep the directory distinct across concurrent
        // test processes and across tests in one process.
        m_directory = std::filesystem::temp_directory_path() / ("zapri-adclient-" + std::to_string(::getpid()) + "-" + std::to_string(++s_counter));
        std::filesystem::create_directories(m_directory);
        ::setenv("XDG_DATA_HOME", (m_directory / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_directory / "config").c_str(), 1);
        platform::setApplicationName("zapri-tests");
        // Installs the fixture's manual clock process-wide; TearDown removes it before the fixture
        // is destroyed.
        platform::Clock::setCurrent(&m_clock);

        auto& defaults = platform::UserDefaults::standard();
        defaults.resetForTesting();
        // The language list and the locale both name French, so localized texts resolve to the fr
        // strings.
        defaults.setObject(platform::Array::create({ platform::String::create("fr") }), "AppleLanguages");
        defaults.setObject(platform::String::create("fr_FR"), "AppleLocale");

        std::string failure;
        // An ASSERT in SetUp ends the test before its body runs and reports why the server did not
        // start.
        ASSERT_TRUE(m_server.start({}, &failure)) << failure;
        // Tests that do not choose their ads get the classic ones.
        m_server.setAdSequence({ "text", "banner", "search" });
        // Points the main bundle at the base URL of the server that was just started.
        useBundle(m_server.baseURL());

        // Shared singletons are reset so that nothing cached by an earlier test reaches this one.
        ZapriAppData::sharedAppData().resetForTesting();
        ZapriImageCache::resetForTesting();
        ZapriLocalizer::sharedLocalizer().resetForTesting();
        ZapriLocationManager::sharedManager().resetForTesting();
        auto provider = std::make_unique<TestLocationProvider>();
        m_locationProvider = provider.get();
        // The location service takes ownership of the provider; m_locationProvider is a non-owning
        // pointer to it.
        platform::LocationService::shared().setProviderForTesting(std::move(provider));
        ZapriAd::resetCheckedForMessagesForTesting();
    }

    void TearDown() override
    {
        // Runs callbacks still queued on the main loop while the server and the manual clock are
        // still in place.
        platform::RunLoop::main().runPending();
        m_server.stop();
        platform::Clock::setCurrent(nullptr);
        // Errors while deleting the directory are ignored, so cleanup cannot fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(m_directory, ignored);
    }

    // A main bundle whose three ad network hosts are the given base URL.
    void useBundle(const std::string& base, bool withDisplayName = true)
    {
        // With withDisplayName false, CFBundleDisplayName is left out and only CFBundleName names
        // the app.
        auto info = platform::MutableDictionary::create();
        if (withDisplayName)
            info->setObject(platform::String::create("Jestbox"), "CFBundleDisplayName");
        info->setObject(platform::String::create("jestbox"), "CFBundleName");
        info->setObject(platform::String::create("org.zapri.jestbox"), "CFBundleIdentifier");
        // The request, notice and static hosts all point at the same base URL.
        for (const char* key : { "ZapriRequestHost", "ZapriNoticeHost", "ZapriStaticHost" })
            info->setObject(platform::String::create(base), key);
        platform::Bundle::setMainBundle(platform::Bundle::create(m_directory.string(), platform::RefPtr<platform::Dictionary>(std::move(info))));
        // Shared app data is reset each time the bundle changes.
        ZapriAppData::sharedAppData().resetForTesting();
    }

    // Requests an ad and runs the loop until it is Ready or Failed.
    platform::Ref<ZapriAd> loadAd(TestHostDelegate& host, TestAdDelegate& owner)
    {
        auto ad = ZapriAd::initWithAdFormat(0);
        ad->setDelegate(&host);
        ad->setAdDelegate(&owner);
        ad->request();
        // The wait is an EXPECT, so after a 20 second timeout the test goes on and receives the ad
        // in whatever state it is in.
        EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return owner.outcomes() > 0; }, 20.0)) << ad->description();
        return ad;
    }

    bool runUntil(const std::function<bool()>& condition, double seconds = 20.0)
    {
        return platform::RunLoop::main().runUntil(condition, seconds);
    }

    std::filesystem::path m_directory;
    platform::ManualClock m_clock;
    server::ReferenceAdServer m_server;
    // Set in SetUp; the provider it points at belongs to the location service.
    TestLocationProvider* m_locationProvider { nullptr };
    // Only ever incremented, so each SetUp in this process gets a new directory suffix.
    static inline int s_counter = 0;
};

} // namespace zapri::testing
