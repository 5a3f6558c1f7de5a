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

std::string landingPage(std::string_view adName);
std::string canvasPage();
// A transparent 1 x 1 GIF.
std::string_view pixelGIF();

// The reply to a click on the ad named `adName` whose action is `action`,
// with absolute URLs on `base`.
platform::Ref<platform::Dictionary> clickReply(std::string_view action, std::string_view adName, std::string_view base);
// The contact card of a "contact" click reply.
platform::Ref<platform::Dictionary> contactCard(std::string_view adName, std::string_view base);
// {"data": [suggestions]} for the text typed so far.
platform::Ref<platform::Dictionary> suggestions(std::string_view query);
// {"data": notice} for the publisher identifier.
platform::Ref<platform::Dictionary> developerNotice(std::string_view publisherId);

} // namespace zapri::server
