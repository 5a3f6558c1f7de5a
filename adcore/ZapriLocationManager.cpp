/*
 * Reads, refreshes and stores the device's last location fix for ad requests. The cache file path
 * is built once, under a lock, and shared by every reader and writer. locationString() and
 * lastUpdated() load the file's text and modification time the first time they are asked for and
 * keep them in memory. updateIfAppropriate() starts the platform location service when the fix is
 * missing or stale. The service's callbacks then write each usable fix back to the file and stop
 * the service once a fix is accurate enough, or once the user refuses.
 */
#include "adcore/ZapriLocationManager.h"

#include "platform/system/Clock.h"
#include "platform/system/FileSystem.h"

#include <cmath>
#include <cstdio>
#include <mutex>

namespace zapri {

namespace {
// Guards cachePath, which locationCachePath() and resetForTesting() both set.
std::mutex pathLock;
std::string* cachePath = nullptr;

std::string makeCachePath()
{
    std::string directory = platform::appendingPathComponent(platform::documentsDirectory(), "zapri/location_cache");
    platform::createDirectories(directory); // failures only mean no fix survives the process
    return platform::appendingPathComponent(directory, "location.txt");
}
} // namespace

ZapriLocationManager& ZapriLocationManager::sharedManager()
{
    // The path, and so the cache directory, is made before the manager exists, so any later read
    // or write finds the directory in place.
    static ZapriLocationManager* const instance = [] {
        locationCachePath();
        return new ZapriLocationManager;
    }();
    return *instance;
}

const std::string& ZapriLocationManager::locationCachePath()
{
    std::lock_guard lock(pathLock);
    if (!cachePath)
        cachePath = new std::string(makeCachePath());
    return *cachePath;
}

void ZapriLocationManager::resetForTesting()
{
    platform::LocationService::shared().stopUpdatingLocation();
    {
        std::lock_guard lock(pathLock);
        delete cachePath;
        cachePath = new std::string(makeCachePath());
    }
    m_lastUpdated = std::nullopt;
    m_locationString = std::nullopt;
    m_canceledByUser = false;
}

std::string ZapriLocationManager::stringForLocation(double latitude, double longitude)
{
    char text[96];
    // "%f" prints six decimals, so 52.5 and 13.4 become "52.500000,13.400000".
    std::snprintf(text, sizeof text, "%f,%f", latitude, longitude);
    return text;
}

bool ZapriLocationManager::locationServicesEnabled()
{
    return platform::LocationService::shared().locationServicesEnabled() && !m_canceledByUser;
}

const std::optional<double>& ZapriLocationManager::lastUpdated()
{
    // When the file has no modification date, the member stays empty and the file is asked again
    // on the next call.
    if (!m_lastUpdated)
        m_lastUpdated = platform::modificationDate(locationCachePath());
    return m_lastUpdated;
}

const std::optional<std::string>& ZapriLocationManager::locationString()
{
    if (!m_locationString)
        m_locationString = platform::readFile(locationCachePath());
    return m_locationString;
}

void ZapriLocationManager::writeLocationStringToCache()
{
    double now = platform::Clock::current().now();
    // Replaced in one step: a reader, or the next process after a crash,
    // finds the old fix or the new one, never a truncated file.
    if (m_locationString && platform::writeFileAtomically(locationCachePath(), *m_locationString))
        platform::setModificationDate(locationCachePath(), now); // the age runs on the platform clock
    // The in-memory age restarts even when nothing was written, so updateIfAppropriate() in this
    // process waits a full renewalInterval before starting the service again.
    m_lastUpdated = now;
}

void ZapriLocationManager::updateIfAppropriate()
{
    auto& updated = lastUpdated();
    // With the fix dated 1000 and the clock at 87401, the difference is 86401, which is more than
    // 86400, so an update is due.
    bool due = !updated || platform::Clock::current().now() - *updated > renewalInterval;
    if (!locationServicesEnabled() || !due)
        return;
    auto& service = platform::LocationService::shared();
    // The client is set before starting, so the first fix reaches locationServiceDidUpdate().
    service.setClient(this);
    service.startUpdatingLocation();
}

void ZapriLocationManager::locationServiceDidUpdate(const platform::LocationFix& fix)
{
    // A position at 0,0 stands for no position.
    if (std::fabs(fix.latitude) <= 0.001 && std::fabs(fix.longitude) <= 0.001)
        return;
    // A fix the service reports as older than a day is not taken as current.
    if (platform::Clock::current().now() - fix.timestamp > renewalInterval)
        return;
    m_locationString = stringForLocation(fix.latitude, fix.longitude);
    writeLocationStringToCache();
    // A less accurate fix is still stored, but the service keeps running in the hope of a better
    // one.
    if (fix.horizontalAccuracy <= sufficientAccuracy)
        platform::LocationService::shared().stopUpdatingLocation();
}

void ZapriLocationManager::locationServiceDidFail(int code)
{
    if (code != platform::LocationService::deniedCode)
        return; // transient: the service keeps running
    // This refusal makes locationServicesEnabled() false until resetForTesting() clears it.
    m_canceledByUser = true;
    platform::LocationService::shared().stopUpdatingLocation();
}

} // namespace zapri
