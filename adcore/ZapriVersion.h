// The client's version: sent as the request parameter "v" (inside a longer
// text), in the user agent and in the paths of the localized strings.
#pragma once

namespace zapri {

inline constexpr const char* ZapriVersion = "20090617";

} // namespace zapri
