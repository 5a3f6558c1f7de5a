/*
 * Reads the lists of hosts that decide which links leave the application from the main bundle's
 * information dictionary, falls back to built-in defaults, and matches links against those lists.
 * Each accessor reads the dictionary again on every call, so the is...URL predicates look their
 * entries up anew each time they run. hostMatches is the one place where a listed host's optional
 * port is parsed and compared.
 */
#include "landing/ZapriLinkHosts.h"

#include "platform/base/Array.h"
#include "platform/base/String.h"
#include "platform/system/Bundle.h"

#include <algorithm>
#include <charconv>

namespace zapri::ZapriLinkHosts {

namespace {

// An entry that is missing, is not an array, is empty, or holds even one non-string item yields
// the whole default list. An array such as ["a", 3] is never partly used.
std::vector<std::string> hostsForKey(std::string_view key, std::vector<std::string> defaults)
{
    auto* array = platform::dynamicDowncast<platform::Array>(platform::Bundle::mainBundle().objectForInfoDictionaryKey(key));
    if (!array || array->isEmpty())
        return defaults;
    std::vector<std::string> hosts;
    for (auto* item : *array) {
        auto* text = platform::dynamicDowncast<platform::String>(item);
        if (!text)
            return defaults;
        hosts.emplace_back(text->utf8());
    }
    return hosts;
}

// True when any listed host matches the link under hostMatches's port rules. An empty list matches
// nothing.
bool contains(const std::vector<std::string>& hosts, const platform::URL& url)
{
    return std::any_of(hosts.begin(), hosts.end(), [&](const std::string& host) { return hostMatches(url, host); });
}

} // namespace

bool hostMatches(const platform::URL& url, std::string_view host)
{
    // A link with no host matches no listed host.
    if (url.host().empty())
        return false;
    // The last colon is taken to split off a port. If a ']' follows that colon, the colon belongs
    // to a bracketed address such as "[::1]", and the text is compared whole.
    size_t colon = host.rfind(':');
    if (colon == std::string_view::npos || host.find(']', colon) != std::string_view::npos)
        return url.host() == host;
    int port = 0;
    std::string_view digits = host.substr(colon + 1);
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return url.host() == host;
    return url.host() == host.substr(0, colon) && url.port() == port;
}

std::vector<std::string> mapHostPrefixes()
{
    return hostsForKey("ZapriMapHostPrefixes", { "maps.google.", "maps.apple.com" });
}

std::vector<std::string> videoHosts()
{
    return hostsForKey("ZapriVideoHosts", { "www.youtube.com", "m.youtube.com" });
}

std::vector<std::string> storeHosts()
{
    return hostsForKey("ZapriStoreHosts", { "itunes.apple.com", "phobos.apple.com", "apps.apple.com", "buy.itunes.apple.com" });
}

std::string affiliateRedirectHost()
{
    if (auto* text = platform::dynamicDowncast<platform::String>(platform::Bundle::mainBundle().objectForInfoDictionaryKey("ZapriAffiliateRedirectHost")))
        return std::string(text->utf8());
    return "click.linksynergy.com";
}

bool isMapURL(const platform::URL& url)
{
    auto prefixes = mapHostPrefixes();
    // These are prefixes, not exact hosts. "maps.google." matches any host that begins with it,
    // and ports play no part here.
    return std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& prefix) { return url.host().starts_with(prefix); });
}

bool isVideoURL(const platform::URL& url)
{
    // Both paths are tested by prefix, so any path that begins with "/watch" counts.
    return contains(videoHosts(), url) && (url.path().starts_with("/watch") || url.path().starts_with("/v/"));
}

bool isStoreURL(const platform::URL& url)
{
    // The affiliate host is compared under the same port rules. The scheme test comes last, so an
    // "itms" link on any host counts as well.
    if (contains(storeHosts(), url) || hostMatches(url, affiliateRedirectHost()))
        return true;
    return url.scheme() == "itms";
}

} // namespace zapri::ZapriLinkHosts
