// The hosts whose links the landing pages send out of the application:
// map sites, video sites and the application store. Each set is read from
// the main bundle's information dictionary, where a deployment may replace
// it; without an entry (or with one that is not an array of strings) the
// defaults below apply.
//
//   "ZapriMapHostPrefixes"        hosts beginning with one of these are map
//                                 sites; default "maps.google.",
//                                 "maps.apple.com"
//   "ZapriVideoHosts"             video sites, whose "/watch" and "/v/"
//                                 paths leave the browser; default
//                                 "www.youtube.com", "m.youtube.com"
//   "ZapriStoreHosts"             the store's hosts, the first being the one
//                                 that cleaned store links point to; default
//                                 "itunes.apple.com", "phobos.apple.com",
//                                 "apps.apple.com", "buy.itunes.apple.com"
//   "ZapriAffiliateRedirectHost"  a string: the host of affiliate links that
//                                 redirect to the store; default
//                                 "click.linksynergy.com"
//
// Host comparisons are exact and case-sensitive. A store or video host may
// name a port ("127.0.0.3:8080"): it then matches links with that host and
// port only, and cleaned store links keep it.
#pragma once

#include "platform/net/URL.h"

#include <string>
#include <vector>

namespace zapri::ZapriLinkHosts {

std::vector<std::string> mapHostPrefixes();
std::vector<std::string> videoHosts();
std::vector<std::string> storeHosts();
std::string affiliateRedirectHost();

// Whether the link is on the host: "name" matches the link's host whatever
// its port, "name:port" that host and port only.
bool hostMatches(const platform::URL&, std::string_view host);

bool isMapURL(const platform::URL&);
// A video site's page of one video: the host is a video host and the path
// begins with "/watch" or "/v/".
bool isVideoURL(const platform::URL&);
// A link to the store: on a store host or the affiliate redirect host, or
// of the "itms" scheme.
bool isStoreURL(const platform::URL&);

} // namespace zapri::ZapriLinkHosts
