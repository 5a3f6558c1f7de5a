/*
 * Builds the ad network's host URLs from main-bundle keys, falling back to defaultHost, and
 * appends fixed paths for the request and notice endpoints; each call reads the bundle again.
 */
#include "adcore/ZapriEndpoints.h"

#include "platform/base/String.h"
#include "platform/system/Bundle.h"

namespace zapri::ZapriEndpoints {

namespace {
std::string hostForKey(std::string_view key)
{
    auto* value = platform::Bundle::mainBundle().objectForInfoDictionaryKey(key);
    if (auto* text = platform::dynamicDowncast<platform::String>(value)) {
        std::string host(text->utf8());
        // Trailing slashes are stripped so the appended paths begin with one slash: "h//" becomes
        // "h". A value of only slashes ends empty and, like a non-string value, gives defaultHost.
        while (!host.empty() && host.back() == '/')
            host.pop_back();
        if (!host.empty())
            return host;
    }
    return defaultHost;
}
} // namespace

std::string requestHost()
{
    return hostForKey("ZapriRequestHost");
}

std::string noticeHost()
{
    return hostForKey("ZapriNoticeHost");
}

std::string staticHost()
{
    return hostForKey("ZapriStaticHost");
}

std::string adRequestEndpoint()
{
    return requestHost() + "/ad_source.php";
}

std::string developerNoticeEndpoint()
{
    return noticeHost() + "/v1/pubcode/iphone_sdk_simulator_notice";
}

} // namespace zapri::ZapriEndpoints
