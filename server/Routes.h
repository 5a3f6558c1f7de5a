// Which path answers what: the endpoints of the reference network, the ad
// catalogue behind /ad_source.php and the redirect chains of the redirect
// faults.
#pragma once

#include "server/AdCatalogue.h"
#include "server/Content.h"
#include "server/RecordedRequest.h"
#include "server/Reply.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace zapri::server {

// The chains of redirects (302) that RedirectChain faults start, each
// through /redirect/chain/<token>/<hops left> and back to the URL first
// requested. Used on the server thread only.
class RedirectChains {
public:
    // Starts a chain of `hops` redirects that ends at `target` (a path and
    // query); returns the URL of its first redirect.
    std::string start(int hops, const std::string& target, const std::string& base);
    // The reply to /redirect/chain/`rest`: the next redirect, or 404.
    Reply follow(std::string_view rest, const std::string& base);
    // True, once, when `target` is where a chain ended: that request is
    // served without faults.
    bool takeEnd(const std::string& target);
    void clear();

private:
    std::map<uint64_t, std::string> m_chains; // token → the chain's final URL (path and query)
    std::multiset<std::string> m_ends; // URLs whose next request skips the faults
    uint64_t m_nextToken { 1 };
};

class Routes {
public:
    // The ad catalogue, safe to change from any thread.
    void setCatalogue(AdCatalogue);
    void setAd(std::string name, const platform::Dictionary&);
    void setAdSequence(std::vector<std::string> names);

    // The refusal of a request whose method the path does not take (405):
    // GET everywhere, POST for clicks too. Nothing when allowed.
    std::optional<Reply> refusal(const RecordedRequest&) const;
    // The reply to an allowed request; absolute URLs in it start with
    // `base`. On the server thread (the ad rotation and the redirect chains
    // move on).
    Reply route(const RecordedRequest&, const std::string& base);

    RedirectChains& redirectChains() { return m_redirectChains; }

    // Where store links lead; set before serving.
    void setStoreSites(StoreSites sites) { m_storeSites = std::move(sites); }

private:
    Reply storeReply(const RecordedRequest&, std::string_view appIdentifier, const std::string& base) const;

    StoreSites m_storeSites;
    mutable std::mutex m_catalogueMutex;
    AdCatalogue m_catalogue;
    RedirectChains m_redirectChains;
};

} // namespace zapri::server
