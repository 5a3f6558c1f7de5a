// The keys of the ad network's replies, named once. The ad reply uses short
// numeric keys for some fields; nothing else in the client spells them.
#pragma once

#include <string_view>

namespace zapri::ZapriReplyKey {

// Ad reply.
inline constexpr std::string_view Text = "text";
inline constexpr std::string_view Action = "6";
inline constexpr std::string_view UserString = "8";
inline constexpr std::string_view ActionImageName = "18";
inline constexpr std::string_view SearchAd = "20"; // present (any value): the ad is a search ad
inline constexpr std::string_view SearchPlaceholder = "21";
inline constexpr std::string_view SearchHelpURL = "22";
inline constexpr std::string_view IconPath = "204"; // path of the text ad's icon on the static host
inline constexpr std::string_view JSONPURL = "jsonp_url";
inline constexpr std::string_view SuggestionURL = "suggestion_url";
inline constexpr std::string_view Banner = "banner";
inline constexpr std::string_view AccountingPixelURL = "cpm_url";
inline constexpr std::string_view TrackingPixelURL = "tracking_pixel";
inline constexpr std::string_view Markup = "markup";

// Click reply.
inline constexpr std::string_view RedirectURL = "redirect_url";
inline constexpr std::string_view AcquisitionURL = "acquisition_url";
inline constexpr std::string_view Contact = "contact";

// Developer notice reply.
inline constexpr std::string_view NoticeText = "data";

} // namespace zapri::ZapriReplyKey
