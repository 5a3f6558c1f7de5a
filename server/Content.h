// The fixed replies of the reference network: strings files, pages, the
// pixel image, click replies, suggestions and the developer notice.
#pragma once

#include "platform/base/Dictionary.h"

#include <optional>
#include <string>
#include <string_view>

namespace zapri::server {

// The strings file of a language ("fr", "de", "es"): lines of
// "English" = "Translation"; in UTF-8. Other languages: nothing.
std::optional<std::string> stringsFile(std::string_view language);

// The landing page of an ad, the first page of a small site whose links
// try the in-app browser's link policy: another page of the site, a tel:
// link, a file: link, store links (the store scheme and a store host) and
// a link to a loopback port that refuses connections.
std::string landingPage(std::string_view adName);
// The other pages of that site ("second"); nothing for unknown names.
std::optional<std::string> landingSitePage(std::string_view name);
// The link of the site's failing page: a loopback port nothing listens on.
std::string unreachableLink();
// The content a "canvas" click leads to, shown inside the canvas page.
std::string canvasContentPage(std::string_view adName);
// The canvas page of the static host: the client's script object `zapri`,
// cb(link, title), and the launch and close commands.
std::string canvasPage();
// A page in the canvas page's place that lacks the script object (served
// under the static host "/plain"), for the client's check.
std::string pageWithoutScriptObject();
// A transparent 1 x 1 GIF.
std::string_view pixelGIF();

// The network's stand-ins for the application store, as base URLs: the
// affiliate redirector whose links lead to the store through redirects,
// and the store itself. Empty: the network's own base.
struct StoreSites {
    std::string affiliate;
    std::string store;
};

// The store's identifier of the demo application.
inline constexpr std::string_view storeAppIdentifier = "id123456789";

// The reply to a click on the ad named `adName` whose action is `action`,
// with absolute URLs on `base`. Store clicks ("itunes", "app") lead to the
// affiliate redirector: two redirects to the store's page, or, for the ad
// "itunes-loop", a loop of redirects.
platform::Ref<platform::Dictionary> clickReply(std::string_view action, std::string_view adName, std::string_view base, const StoreSites& = {});
// The store's page of an application.
std::string storePage(std::string_view appIdentifier);
// The contact card of a "contact" click reply.
platform::Ref<platform::Dictionary> contactCard(std::string_view adName, std::string_view base);
// {"data": [suggestions]} for the text typed so far.
platform::Ref<platform::Dictionary> suggestions(std::string_view query);
// {"data": notice} for the publisher identifier.
platform::Ref<platform::Dictionary> developerNotice(std::string_view publisherId);

} // namespace zapri::server
