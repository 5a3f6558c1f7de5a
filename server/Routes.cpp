/*
 * Maps a request's path to a Reply and keeps the one-shot redirect chains. route() tests fixed
 * paths first, then single-segment prefixes, then the affiliate, store and redirect paths, and
 * gives 404 otherwise. Setters change the catalogue from other threads while route() reads it on
 * the server thread, so each use takes m_catalogueMutex. RedirectChains has no lock of its own;
 * start() registers a target, follow() walks the hops, and handle() consumes the end with
 * takeEnd().
 */
#include "server/Routes.h"

#include "server/Content.h"
#include "server/Drawings.h"
#include "server/QueryText.h"

#include <algorithm>
#include <charconv>

namespace zapri::server {

namespace {

// ("ad.png", ".png") gives "ad"; ".png" alone or "ad.gif" give an empty name, which the lookups
// get as is.
std::string_view fileStem(std::string_view name, std::string_view extension)
{
    if (name.size() <= extension.size() || !name.ends_with(extension))
        return {};
    return name.substr(0, name.size() - extension.size());
}

// The one segment after `prefix` (no further '/'), or nothing.
std::optional<std::string_view> segmentAfter(std::string_view path, std::string_view prefix)
{
    if (!path.starts_with(prefix))
        return std::nullopt;
    std::string_view rest = path.substr(prefix.size());
    if (rest.empty() || rest.find('/') != std::string_view::npos)
        return std::nullopt;
    return rest;
}

// "id" and digits, as the store names applications.
bool isStoreAppIdentifier(std::string_view text)
{
    // "id" and 1 to 18 digits: "id123" passes, "id" and "idx1" do not.
    return text.size() > 2 && text.size() <= 20 && text.starts_with("id")
        && std::all_of(text.begin() + 2, text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

// With 3 hops and token 0 this returns base + "/redirect/chain/0/2"; follow() then leads to
// ".../0/1" and then to the target, three redirects in all; 1 hop or fewer goes straight to the
// target.
std::string RedirectChains::start(int hops, const std::string& target, const std::string& base)
{
    if (hops <= 1) {
        m_ends.insert(target);
        return base + target;
    }
    uint64_t token = m_nextToken++;
    m_chains[token] = target;
    return base + "/redirect/chain/" + std::to_string(token) + "/" + std::to_string(hops - 1);
}

Reply RedirectChains::follow(std::string_view rest, const std::string& base)
{
    // <token>/<hops left>
    size_t slash = rest.find('/');
    uint64_t token = 0;
    int left = 0;
    // Each number must take up its part exactly: "0/2x", "/2" and "0/0" all give 404.
    if (slash == std::string_view::npos
        || std::from_chars(rest.data(), rest.data() + slash, token).ptr != rest.data() + slash
        || std::from_chars(rest.data() + slash + 1, rest.data() + rest.size(), left).ptr != rest.data() + rest.size()
        || left < 1)
        return notFound();
    auto chain = m_chains.find(token);
    if (chain == m_chains.end())
        return notFound();
    if (left > 1)
        return redirectTo(base + "/redirect/chain/" + std::to_string(token) + "/" + std::to_string(left - 1));
    // Copied before the erase, which invalidates the iterator.
    std::string target = chain->second;
    m_chains.erase(chain);
    // The token is gone, so following it again gives 404; the end lets handle() serve the target
    // without a fault.
    m_ends.insert(target);
    return redirectTo(base + target);
}

bool RedirectChains::takeEnd(const std::string& target)
{
    auto end = m_ends.find(target);
    if (end == m_ends.end())
        return false;
    // Removes only the one entry found.
    m_ends.erase(end);
    return true;
}

void RedirectChains::clear()
{
    m_chains.clear();
    m_ends.clear();
}

void Routes::setCatalogue(AdCatalogue catalogue)
{
    std::lock_guard lock(m_catalogueMutex);
    m_catalogue = std::move(catalogue);
}

void Routes::setAd(std::string name, const platform::Dictionary& ad)
{
    std::lock_guard lock(m_catalogueMutex);
    m_catalogue.setAd(std::move(name), ad);
}

void Routes::setAdSequence(std::vector<std::string> names)
{
    std::lock_guard lock(m_catalogueMutex);
    m_catalogue.setSequence(std::move(names));
}

std::optional<Reply> Routes::refusal(const RecordedRequest& request) const
{
    bool isClick = request.path == "/jsonp/click";
    // Only GET, plus POST on /jsonp/click; anything else, HEAD included, gets 405.
    if (request.method != "GET" && !(isClick && request.method == "POST"))
        return methodNotAllowed();
    return std::nullopt;
}

Reply Routes::route(const RecordedRequest& request, const std::string& base)
{
    const std::string& path = request.path;
    if (path == "/ad_source.php") {
        AdCatalogue::Choice choice;
        {
            std::lock_guard lock(m_catalogueMutex);
            // The lock covers only the choice; encoding the reply happens outside it.
            choice = m_catalogue.next(request.parameters);
        }
        if (!choice.ad)
            return notFound();
        return jsonReply(replacingBase(*choice.ad, base));
    }
    if (path == "/v1/pubcode/iphone_sdk_simulator_notice")
        return jsonReply(developerNotice(request.parameter("s").value_or("")));
    if (path == "/jsonp/click") {
        std::string adName = request.parameter("ad").value_or("");
        std::string action = request.parameter("action").value_or("");
        // An explicit action wins; otherwise the ad's own; with neither, 404.
        if (action.empty()) {
            std::lock_guard lock(m_catalogueMutex);
            action = m_catalogue.actionOf(adName);
        }
        if (action.empty())
            return notFound();
        return jsonReply(clickReply(action, adName, base, m_storeSites));
    }
    if (path == "/suggest")
        return jsonReply(suggestions(request.parameter("query").value_or("")));
    if (path == "/acquire")
        return Reply {};
    // Both pixel paths answer with the same GIF.
    if (path == "/pixel/cpm" || path == "/pixel/track.gif")
        return { 200, "image/gif", std::string(pixelGIF()), {} };
    if (path == "/static/iphone/canvas.html")
        return { 200, "text/html; charset=utf-8", canvasPage(), {} };
    if (path == "/plain/static/iphone/canvas.html")
        return { 200, "text/html; charset=utf-8", pageWithoutScriptObject(), {} };
    if (auto name = segmentAfter(path, "/static/iphone/img/"))
        return pngReply(actionIconPNG(fileStem(*name, ".png")));
    if (auto name = segmentAfter(path, "/static/iphone/browser/"))
        return pngReply(browserIconPNG(fileStem(*name, ".png")));
    if (auto name = segmentAfter(path, "/static/iphone/i18n/20090617/")) {
        auto file = stringsFile(fileStem(*name, ".strings"));
        if (!file)
            return notFound();
        return { 200, "text/plain; charset=utf-8", std::move(*file), {} };
    }
    if (path.starts_with("/static/iphone/ads/")) {
        // 19 is the length of "/static/iphone/ads/".
        std::string_view rest = std::string_view(path).substr(19);
        size_t slash = rest.find('/');
        // "/static/iphone/ads/My%20Ad/banner.png" gives the ad "My Ad" and the kind "banner"; the
        // name must be 1 to 64 bytes before decoding, with exactly one segment after it.
        if (slash == std::string_view::npos || !slash || slash > 64)
            return notFound();
        auto kind = segmentAfter(rest, rest.substr(0, slash + 1));
        if (!kind)
            return notFound();
        return pngReply(adImagePNG(percentDecode(rest.substr(0, slash)), fileStem(*kind, ".png")));
    }
    if (auto name = segmentAfter(path, "/landing/")) {
        std::string_view stem = fileStem(*name, ".html");
        // 1 to 64 bytes, counted before percent-decoding.
        if (stem.empty() || stem.size() > 64)
            return notFound();
        return { 200, "text/html; charset=utf-8", landingPage(percentDecode(stem)), {} };
    }
    if (auto name = segmentAfter(path, "/site/")) {
        auto page = landingSitePage(fileStem(*name, ".html"));
        if (!page)
            return notFound();
        return { 200, "text/html; charset=utf-8", std::move(*page), {} };
    }
    if (auto name = segmentAfter(path, "/canvas/")) {
        std::string_view stem = fileStem(*name, ".html");
        if (stem.empty() || stem.size() > 64)
            return notFound();
        return { 200, "text/html; charset=utf-8", canvasContentPage(percentDecode(stem)), {} };
    }
    // An affiliate link: on to the store, which redirects once more to
    // its page of the application.
    if (auto identifier = segmentAfter(path, "/affiliate/"); identifier && isStoreAppIdentifier(*identifier)) {
        // Without store listeners the redirect stays on the network's base; "/affiliate/id42" goes
        // to store + "/app/id42?mt=8".
        std::string store = m_storeSites.store.empty() ? base : m_storeSites.store;
        return redirectTo(store + "/app/" + std::string(*identifier) + "?mt=8");
    }
    if (auto identifier = segmentAfter(path, "/app/"); identifier && isStoreAppIdentifier(*identifier))
        return storeReply(request, *identifier, base);
    // "a" and "b" redirect to each other with no end.
    if (auto rest = segmentAfter(path, "/redirect/loop/")) {
        if (*rest == "a")
            return redirectTo(base + "/redirect/loop/b");
        if (*rest == "b")
            return redirectTo(base + "/redirect/loop/a");
        return notFound();
    }
    if (path.starts_with("/redirect/chain/"))
        return m_redirectChains.follow(std::string_view(path).substr(16), base);
    return notFound();
}

Reply Routes::storeReply(const RecordedRequest& request, std::string_view appIdentifier, const std::string& base) const
{
    // The store's page is where its redirects end ("ls=1"); a link without
    // it is sent there, as the store does with links from outside.
    if (request.parameter("ls") == "1")
        return { 200, "text/html; charset=utf-8", storePage(appIdentifier), {} };
    // "/app/id42?mt=8" goes to base + "/app/id42?mt=8&ls=1", and with no query to "?ls=1"; that
    // second request gets the page.
    return redirectTo(base + request.path + "?" + (request.query.empty() ? "" : request.query + "&") + "ls=1");
}

} // namespace zapri::server
