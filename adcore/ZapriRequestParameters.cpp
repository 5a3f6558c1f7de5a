/*
 * Builds the key-value parameters of an ad request and turns them into a query string.
 * requestParameters() first requires a publisher id. It then adds fixed client fields, application
 * data from ZapriAppData, the device identifier from ZapriURLDownload, the host's test-ad choices,
 * the demographic fields, the preferred language from ZapriLocalizer, and search and keywords.
 * put() keeps every key unique and in the order it was first added. demographicParameters()
 * prefers a location given by the host and otherwise falls back to the cached fix in
 * ZapriLocationManager.
 */
#include "adcore/ZapriRequestParameters.h"

#include "adcore/ZapriAppData.h"
#include "adcore/ZapriLocalizer.h"
#include "adcore/ZapriLocationManager.h"
#include "adcore/ZapriURLDownload.h"
#include "adcore/ZapriVersion.h"
#include "platform/net/PercentEscaping.h"
#include "platform/system/ClassRegistry.h"

#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace zapri {

namespace {

// A linear scan: a repeated key overwrites its value in place, so the order of first insertion is
// kept.
void put(ZapriParameters& parameters, std::string key, std::string value)
{
    for (auto& entry : parameters) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    parameters.emplace_back(std::move(key), std::move(value));
}

} // namespace

ZapriParameters demographicParameters(ZapriDelegate* delegate)
{
    ZapriParameters info;
    if (!delegate)
        return info;
    // An absent answer to mayAskForLocation counts as a refusal, so no location of any kind is
    // sent.
    if (delegate->mayAskForLocation().value_or(false)) {
        // An absent answer means the host leaves location to the client; an answer holding null
        // means the host has none, and nothing is sent.
        if (auto answer = delegate->location()) {
            if (*answer)
                info.emplace_back("d[coord]", ZapriLocationManager::stringForLocation((*answer)->latitude, (*answer)->longitude));
        } else {
            auto& manager = ZapriLocationManager::sharedManager();
            if (manager.locationServicesEnabled()) {
                // This may only start the location service; the values read next are whatever fix
                // is cached now.
                manager.updateIfAppropriate();
                auto location = manager.locationString();
                auto updated = manager.lastUpdated();
                // Both values are needed, so that a coordinate is never sent without its age.
                if (location && updated) {
                    info.emplace_back("d[coord]", *location);
                    char seconds[64];
                    // Seconds since 1970, with six decimals: 1245000000.5 becomes
                    // "1245000000.500000".
                    std::snprintf(seconds, sizeof seconds, "%f", *updated);
                    info.emplace_back("d[coord_timestamp]", seconds);
                }
            }
        }
    }
    if (auto postalCode = delegate->postalCode())
        info.emplace_back("d[pc]", *postalCode);
    if (auto areaCode = delegate->areaCode())
        info.emplace_back("d[ac]", *areaCode);
    if (auto gender = delegate->gender())
        info.emplace_back("d[gender]", *gender);
    if (auto dateOfBirth = delegate->dateOfBirth()) {
        // The fraction of a second is dropped, and the date is formatted in the device's local
        // time zone, so a birth instant near midnight can print as a different day.
        std::time_t seconds = static_cast<std::time_t>((*dateOfBirth)->timeIntervalSince1970());
        std::tm local {};
        localtime_r(&seconds, &local);
        char text[16];
        std::strftime(text, sizeof text, "%Y%m%d", &local);
        info.emplace_back("d[dob]", text);
    }
    return info;
}

ZapriParameters requestParameters(ZapriDelegate* delegate, int32_t format)
{
    // Checked first, so that a missing host or publisher throws before anything is built.
    std::optional<std::string> publisher = delegate ? delegate->publisherId() : std::nullopt;
    if (!publisher)
        throw std::invalid_argument("no publisher id");

    ZapriParameters parameters;
    parameters.reserve(23);
    put(parameters, "s", *publisher);
    put(parameters, "f", "jsonp");
    put(parameters, "v", std::string(ZapriVersion) + "-iSDK-8400ae903eddfc60");
    put(parameters, "ex", "1");
    put(parameters, "client_sdk", "1");
    // Any nonzero format asks for a full-screen ad; 0 asks for a bar.
    put(parameters, "ad_type", format ? "full_screen" : "bar");
    // These flags depend only on whether the named classes are present in the running process.
    if (platform::classExists("ARRollerView"))
        put(parameters, "pub_data[ar]", "1");
    if (platform::classExists("TapjoyConnect"))
        put(parameters, "pub_data[tj]", "1");
    if (auto& identifier = ZapriURLDownload::deviceIdentifier())
        put(parameters, "isu", *identifier);
    auto& appData = ZapriAppData::sharedAppData();
    if (auto& name = appData.bundleDisplayName())
        put(parameters, "pub_data[display_name]", *name);
    if (auto& name = appData.bundleName())
        put(parameters, "pub_data[name]", *name);
    if (auto& identifier = appData.bundleIdentifier())
        put(parameters, "pub_data[identifier]", *identifier);
    // test_action is sent only together with test mode.
    if (delegate->useTestAd().value_or(false)) {
        put(parameters, "m", "test");
        if (auto action = delegate->testAdAction())
            put(parameters, "test_action", *action);
    }
    // Added through put(), so a demographic key that is already present would replace the earlier
    // value in place.
    for (auto& [key, value] : demographicParameters(delegate))
        put(parameters, key, value);
    // Absent only when the user default itself is missing; an empty language list gives "en".
    if (auto& language = ZapriLocalizer::sharedLocalizer().preferredLanguage())
        put(parameters, "l", *language);
    if (auto search = delegate->searchString())
        put(parameters, "search", *search);
    if (auto keywords = delegate->keywords())
        put(parameters, "k", *keywords);
    return parameters;
}

std::string queryString(const ZapriParameters& parameters)
{
    // Empty parameters give an empty string, with no separator.
    std::string query;
    for (auto& [key, value] : parameters) {
        if (!query.empty())
            query += '&';
        query += platform::addingPercentEscapesForQueryComponent(key);
        query += '=';
        query += platform::addingPercentEscapesForQueryComponent(value);
    }
    return query;
}

} // namespace zapri
