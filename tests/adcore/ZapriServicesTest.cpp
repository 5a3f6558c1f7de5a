/*
 * Checks the process-wide services that ad requests draw on: the image cache, the localizer, the
 * location manager and the app data read from the bundle. Each service is a singleton, and the
 * fixture supplies a test clock (m_clock), a local server and a fake location provider
 * (m_locationProvider) that the services run against. Where a step stands for a new process, the
 * service's resetForTesting is called so that state held in memory is read again. What a request
 * would carry is checked through buildParams on a fresh ad whose host delegate is set.
 */
#include "tests/support/AdClientTestSupport.h"

using platform::Ref;

using namespace zapri;
using namespace zapri::testing;
using server::Fault;

class ZapriServicesTest : public AdClientTest {
protected:
    // At 4 by 4 pixels, this image barely adds to the cache's decoded-byte budget.
    Ref<platform::Image> smallImage() { return platform::Image::create(4, 4); }
};

TEST_F(ZapriServicesTest, ServicesAreSingleInstances)
{
    EXPECT_EQ(&ZapriImageCache::sharedCache(), &ZapriImageCache::sharedCache());
    EXPECT_EQ(&ZapriLocalizer::sharedLocalizer(), &ZapriLocalizer::sharedLocalizer());
    EXPECT_EQ(&ZapriLocationManager::sharedManager(), &ZapriLocationManager::sharedManager());
    EXPECT_EQ(&ZapriAppData::sharedAppData(), &ZapriAppData::sharedAppData());
}

// After the second useBundle call the bundle has no display name, and the request parameters then
// leave out pub_data[display_name] altogether instead of sending an empty value.
TEST_F(ZapriServicesTest, AppDataFromTheBundle)
{
    auto& data = ZapriAppData::sharedAppData();
    EXPECT_EQ(data.bundleDisplayName(), "Jestbox");
    EXPECT_EQ(data.bundleName(), "jestbox");
    EXPECT_EQ(data.bundleIdentifier(), "org.zapri.jestbox");
    useBundle(m_server.baseURL(), false);
    EXPECT_FALSE(ZapriAppData::sharedAppData().bundleDisplayName());
    TestHostDelegate host;
    auto ad = ZapriAd::initWithAdFormat(0);
    ad->setDelegate(&host);
    for (auto& [key, value] : ad->buildParams())
        EXPECT_NE(key, "pub_data[display_name]");
}

TEST_F(ZapriServicesTest, ImageCacheFreshnessFollowsTheClock)
{
    auto& cache = ZapriImageCache::sharedCache();
    EXPECT_FALSE(cache.imageIsInCache("icon"));
    EXPECT_FALSE(cache.fetchImageNamed("icon"));
    cache.storeImage(smallImage(), "icon");
    EXPECT_TRUE(cache.imageIsInCache("icon"));
    // The freshness boundary lies between 36 and 37 days on the test clock: fresh after 36 days,
    // stale one day later.
    m_clock.advance(36 * 86400.0);
    EXPECT_TRUE(cache.imageIsInCache("icon"));
    m_clock.advance(86400.0);
    EXPECT_FALSE(cache.imageIsInCache("icon")); // 37 days
    // Staleness only changes imageIsInCache; fetchImageNamed still returns the 4 by 4 image from
    // the stale file.
    auto fetched = cache.fetchImageNamed("icon");
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->width(), 4);
    cache.storeImage(smallImage(), "icon"); // overwritten: fresh again
    EXPECT_TRUE(cache.imageIsInCache("icon"));
    // A file replaced behind the cache's back is read again.
    std::string path = platform::appendingPathComponent(ZapriImageCache::imageCacheDirectory(), "icon");
    // Writing an 8 by 8 PNG dated one second after now makes the cache read the file again instead
    // of returning its decoded 4 by 4 copy.
    platform::writeFile(path, *platform::Image::create(8, 8)->pngRepresentation());
    platform::setModificationDate(path, m_clock.now() + 1);
    ASSERT_TRUE(cache.fetchImageNamed("icon"));
    EXPECT_EQ(cache.fetchImageNamed("icon")->width(), 8);
    // A file dated in the future is fresh.
    platform::setModificationDate(platform::appendingPathComponent(ZapriImageCache::imageCacheDirectory(), "icon"), m_clock.now() + 1e6);
    EXPECT_TRUE(cache.imageIsInCache("icon"));
}

TEST_F(ZapriServicesTest, ImageCacheKeepsDecodedImagesWithinItsByteLimit)
{
    auto& cache = ZapriImageCache::sharedCache();
    // 512 x 512 ARGB: 1 MiB each, so eight fill the budget.
    for (int i = 0; i < 20; ++i) {
        std::string name = "tile" + std::to_string(i);
        cache.storeImage(*platform::Image::create(512, 512), name);
        // Each tile is fetched so that its decoded pixels are kept; the count must stay within the
        // limit after every one of the 20 tiles, not only at the end.
        ASSERT_TRUE(cache.fetchImageNamed(name));
        EXPECT_LE(cache.decodedByteCountForTesting(), ZapriImageCache::decodedByteLimit) << name;
        EXPECT_GT(cache.decodedByteCountForTesting(), 0u);
    }
    // An image larger than the whole budget is served but not kept.
    size_t before = cache.decodedByteCountForTesting();
    // 2048 by 1025 pixels at 4 bytes each is 8,396,800 bytes, one row (8,192 bytes) more than the
    // eight-tile budget of 8,388,608, so this single image cannot fit.
    cache.storeImage(*platform::Image::create(2048, 1025), "huge");
    auto huge = cache.fetchImageNamed("huge");
    ASSERT_TRUE(huge);
    EXPECT_EQ(cache.decodedByteCountForTesting(), before);
    // tile19 was the last tile stored, so its pixels were still counted; replacing it with a 4 by
    // 4 image removes them from the count.
    cache.storeImage(smallImage(), "tile19"); // replaced: its old pixels no longer count
    EXPECT_LT(cache.decodedByteCountForTesting(), before);
}

TEST_F(ZapriServicesTest, ImageCacheRefusesNamesOutsideItsDirectory)
{
    auto& cache = ZapriImageCache::sharedCache();
    // The list includes an empty name, dot names, parent traversal, a slash and an embedded NUL;
    // that last string is built with an explicit length of 8 so the NUL is kept.
    for (std::string name : std::vector<std::string> { "", ".", "..", "../outside", "sub/name", std::string("nul\0byte", 8) }) {
        cache.storeImage(smallImage(), name);
        EXPECT_FALSE(cache.imageIsInCache(name)) << name;
        EXPECT_FALSE(cache.fetchImageNamed(name)) << name;
    }
    // Nothing may land beside the cache directory or inside it, so every name must be refused at
    // store time and not merely hidden afterwards.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(ZapriImageCache::imageCacheDirectory()).parent_path() / "outside"));
    EXPECT_TRUE(std::filesystem::is_empty(ZapriImageCache::imageCacheDirectory()));
}

TEST_F(ZapriServicesTest, LocalizerDownloadsOnceAndTranslates)
{
    auto& localizer = ZapriLocalizer::sharedLocalizer();
    EXPECT_EQ(localizer.preferredLanguage(), "fr");
    EXPECT_EQ(localizer.currentLocale(), "fr_FR");
    // Calls made before the file exists must share one request rather than each start their own.
    for (int ad = 0; ad < 3; ++ad) // three ads start before the file arrives
        localizer.downloadResourcesIfNecessary();
    std::string path = localizer.stringsPathForLanguage("fr");
    ASSERT_TRUE(runUntil([&] { return platform::fileExists(path); }));
    // The condition should never become true: during half a second no second request may reach the
    // server.
    EXPECT_FALSE(runUntil([&] { return m_server.requestCount("/static/iphone/i18n/20090617/fr.strings") > 1; }, 0.5));
    localizer.downloadResourcesIfNecessary(); // on disk: nothing more
    // runPending delivers any work the extra call queued before the request count is read.
    platform::RunLoop::main().runPending();
    EXPECT_EQ(m_server.requestCount("/static/iphone/i18n/20090617/fr.strings"), 1u);
    // A key found in the file is translated; a key that is not in the file comes back unchanged.
    EXPECT_NE(localizer.localizedStringForKey("Cancel"), "Cancel");
    EXPECT_EQ(localizer.localizedStringForKey("No such English text"), "No such English text");
}

TEST_F(ZapriServicesTest, LocalizerLooksUpOnceAndSkipsEmptyTranslations)
{
    auto& localizer = ZapriLocalizer::sharedLocalizer();
    // A lookup before the file exists fixes an empty table for the process.
    EXPECT_EQ(localizer.localizedStringForKey("Cancel"), "Cancel");
    platform::writeFile(localizer.stringsPathForLanguage("fr"), "\"Cancel\" = \"Annuler\";\n\"Done\" = \"\";\n");
    EXPECT_EQ(localizer.localizedStringForKey("Cancel"), "Cancel");
    localizer.resetForTesting(); // a new process
    EXPECT_EQ(localizer.localizedStringForKey("Cancel"), "Annuler");
    // "Done" has an empty translation in the file, and an empty translation falls back to the key.
    EXPECT_EQ(localizer.localizedStringForKey("Done"), "Done");
}

// A language the server refuses ends as an empty file on disk; a download that hangs leaves no
// file, so a later call asks the server again.
TEST_F(ZapriServicesTest, LocalizerRefusalLeavesAnEmptyFileOtherFailuresNothing)
{
    auto& defaults = platform::UserDefaults::standard();
    defaults.setObject(platform::Array::create({ platform::String::create("xx") }), "AppleLanguages");
    auto& localizer = ZapriLocalizer::sharedLocalizer();
    localizer.resetForTesting();
    localizer.downloadResourcesIfNecessary();
    std::string path = localizer.stringsPathForLanguage("xx");
    ASSERT_TRUE(runUntil([&] { return platform::fileExists(path); }));
    EXPECT_EQ(platform::readFile(path), "");

    defaults.setObject(platform::Array::create({ platform::String::create("de") }), "AppleLanguages");
    localizer.resetForTesting();
    m_server.setFault("/static/iphone/i18n/", Fault::hang());
    localizer.downloadResourcesIfNecessary();
    ASSERT_TRUE(runUntil([&] { return m_server.requestCount("/static/iphone/i18n/20090617/de.strings") == 1; }));
    // Once the test clock has moved 61 seconds, the hanging download gives up; the 0.2-second spin
    // below lets the main loop handle that.
    m_clock.advance(61);
    platform::RunLoop::main().runUntil([] { return false; }, 0.2);
    EXPECT_FALSE(platform::fileExists(localizer.stringsPathForLanguage("de")));
    m_server.clearFaults();
    localizer.downloadResourcesIfNecessary(); // asked again
    EXPECT_TRUE(runUntil([&] { return platform::fileExists(localizer.stringsPathForLanguage("de")); }));
}

TEST_F(ZapriServicesTest, LanguageDefaults)
{
    auto& defaults = platform::UserDefaults::standard();
    auto& localizer = ZapriLocalizer::sharedLocalizer();
    defaults.setObject(platform::MutableArray::create(), "AppleLanguages");
    localizer.resetForTesting();
    // An empty language list falls back to "en".
    EXPECT_EQ(localizer.preferredLanguage(), "en");

    defaults.removeObjectForKey("AppleLanguages");
    ::unsetenv("LANGUAGE");
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    ::unsetenv("LANG");
    defaults.resetForTesting();
    localizer.resetForTesting();
    // With no language list and none of the four locale variables set, there is no language at
    // all: requests carry no "l" parameter, nothing is downloaded and lookups return the key.
    EXPECT_FALSE(localizer.preferredLanguage());
    TestHostDelegate host;
    auto ad = ZapriAd::initWithAdFormat(0);
    ad->setDelegate(&host);
    for (auto& [key, value] : ad->buildParams())
        EXPECT_NE(key, "l");
    localizer.downloadResourcesIfNecessary(); // nothing to fetch
    EXPECT_EQ(localizer.localizedStringForKey("Cancel"), "Cancel");
}

TEST_F(ZapriServicesTest, LocationManagerRules)
{
    auto& manager = ZapriLocationManager::sharedManager();
    TestHostDelegate host;
    host.mayAskForLocationAnswer = true;
    auto ad = ZapriAd::initWithAdFormat(0);
    ad->setDelegate(&host);

    // No stored fix: the service starts, the request carries no location.
    auto hasCoordinate = [&] {
        for (auto& [key, value] : ad->buildParams()) {
            if (key == "d[coord]")
                return true;
        }
        return false;
    };
    EXPECT_FALSE(hasCoordinate());
    EXPECT_TRUE(m_locationProvider->running);
    ASSERT_TRUE(m_locationProvider->client);

    // Near 0,0 or older than a day: ignored.
    m_locationProvider->client->locationServiceDidUpdate({ 0.0005, -0.0009, 10, m_clock.now() });
    m_locationProvider->client->locationServiceDidUpdate({ 48.8, 2.3, 10, m_clock.now() - 86401 });
    EXPECT_FALSE(manager.locationString());
    // 500 metres: stored, still running; 50 metres: stored and stopped.
    m_locationProvider->client->locationServiceDidUpdate({ 0.0005, 2.3, 500, m_clock.now() });
    // Coordinates are written with six decimals each, joined by a comma.
    EXPECT_EQ(manager.locationString(), "0.000500,2.300000");
    EXPECT_TRUE(m_locationProvider->running);
    m_locationProvider->client->locationServiceDidUpdate({ 48.8566, 2.3522, 50, m_clock.now() });
    EXPECT_FALSE(m_locationProvider->running);
    EXPECT_EQ(platform::readFile(ZapriLocationManager::locationCachePath()), "48.856600,2.352200");

    // The next request carries the fix and its time.
    auto parameters = ad->buildParams();
    std::map<std::string, std::string> values(parameters.begin(), parameters.end());
    EXPECT_EQ(values["d[coord]"], "48.856600,2.352200");
    char expected[64];
    // The timestamp is the clock's seconds printed with %f, so the expected string is built with
    // the same format.
    std::snprintf(expected, sizeof expected, "%f", m_clock.now());
    EXPECT_EQ(values["d[coord_timestamp]"], expected);

    // A new process 23 hours later: the stored fix is used, no start.
    m_clock.advance(23 * 3600);
    manager.resetForTesting();
    int starts = m_locationProvider->starts;
    EXPECT_TRUE(hasCoordinate());
    EXPECT_EQ(m_locationProvider->starts, starts);
    // 25 hours: due again.
    m_clock.advance(2 * 3600);
    manager.resetForTesting();
    EXPECT_TRUE(hasCoordinate());
    EXPECT_EQ(m_locationProvider->starts, starts + 1);

    // Denial stops the service and turns location off for the process.
    m_locationProvider->client->locationServiceDidFail(platform::LocationService::deniedCode);
    EXPECT_FALSE(m_locationProvider->running);
    EXPECT_FALSE(manager.locationServicesEnabled());
    EXPECT_FALSE(hasCoordinate());
}

TEST_F(ZapriServicesTest, NoLocationWithoutPermission)
{
    // Without a permission answer from the host, neither a fresh stored fix nor a start of the
    // service may show up in a request.
    TestHostDelegate host; // mayAskForLocation not implemented
    auto ad = ZapriAd::initWithAdFormat(0);
    ad->setDelegate(&host);
    ZapriLocationManager::sharedManager().setLocationString("1.000000,2.000000");
    ZapriLocationManager::sharedManager().setLastUpdated(m_clock.now());
    for (auto& [key, value] : ad->buildParams())
        EXPECT_EQ(key.find("coord"), std::string::npos);
    EXPECT_EQ(m_locationProvider->starts, 0);
}

// The fixed provider reads "latitude,longitude,accuracy" from the FixedLocation default. It
// reports location as off until that default exists. The manager's string keeps only the two
// coordinates, at six decimals, and a 25-metre accuracy stops updating once the fix arrives.
TEST_F(ZapriServicesTest, FixedPositionFromTheUserDefaults)
{
    platform::LocationService::shared().setProviderForTesting(platform::makeFixedLocationProvider());
    auto& defaults = platform::UserDefaults::standard();
    EXPECT_FALSE(platform::LocationService::shared().locationServicesEnabled());
    defaults.setObject(platform::String::create("45.764043,4.835659,25"), "FixedLocation");
    auto& manager = ZapriLocationManager::sharedManager();
    EXPECT_TRUE(manager.locationServicesEnabled());
    manager.updateIfAppropriate();
    ASSERT_TRUE(runUntil([&] { return manager.locationString().has_value(); }));
    EXPECT_EQ(manager.locationString(), "45.764043,4.835659");
    EXPECT_FALSE(platform::LocationService::shared().isUpdating());
}
