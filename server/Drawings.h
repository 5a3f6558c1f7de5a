// The server's images, drawn with Cairo when asked for and returned as PNG
// bytes. Every name comes from a fixed set; nothing is read from disk.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zapri::server {

// An action icon, 40 x 40 on a transparent background, for the names
// url, call, app, itunes, canvas, contact, search (each its own glyph) and
// video, audio, map, mail, arrow (a generic arrow). Other names: nothing.
std::optional<std::string> actionIconPNG(std::string_view name);
bool isActionIconName(std::string_view name);

// A browser button, 30 x 30: back, back_disable, forward, forward_disable
// (the disabled ones greyed). Other names: nothing.
std::optional<std::string> browserIconPNG(std::string_view name);

// An ad's image: "icon" (40 x 40), "banner" (320 x 48) or "picture"
// (64 x 64, a contact's picture), coloured after the ad's name. Other
// kinds: nothing.
std::optional<std::string> adImagePNG(std::string_view adName, std::string_view kind);

} // namespace zapri::server
