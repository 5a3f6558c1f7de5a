// The device location for ad requests, when the host allows location but
// does not give one itself. The last good fix is kept as text ("%f,%f",
// latitude first) in "zapri/location_cache/location.txt" under the
// documents directory, so it survives restarts (replaced atomically, never
// rewritten in place); the file's modification
// time is the fix's age. The location service is started only when that
// fix is missing or more than a day old, stopped once a fix is within 200
// metres, and not started again in this process once the user refused.
#pragma once

#include "platform/system/LocationService.h"

#include <optional>
#include <string>

namespace zapri {

class ZapriLocationManager final : public platform::LocationServiceClient {
public:
    static constexpr double renewalInterval = 86400.0;
    static constexpr double sufficientAccuracy = 200.0;

    static ZapriLocationManager& sharedManager();
    static const std::string& locationCachePath();
    static std::string stringForLocation(double latitude, double longitude);

    bool locationServicesEnabled();
    // Read from the cache file the first time they are asked for.
    const std::optional<std::string>& locationString();
    // Seconds since 1970.
    const std::optional<double>& lastUpdated();
    void setLocationString(std::optional<std::string> text) { m_locationString = std::move(text); }
    void setLastUpdated(std::optional<double> time) { m_lastUpdated = time; }

    void updateIfAppropriate();
    void writeLocationStringToCache();
    bool canceledByUser() const { return m_canceledByUser; }

    // Forgets the loaded fix and the refusal, and recomputes the cache path.
    void resetForTesting();

private:
    ZapriLocationManager() = default;
    ZapriLocationManager(const ZapriLocationManager&) = delete;
    void locationServiceDidUpdate(const platform::LocationFix&) override;
    void locationServiceDidFail(int code) override;

    std::optional<double> m_lastUpdated;
    std::optional<std::string> m_locationString;
    bool m_canceledByUser { false };
};

} // namespace zapri
