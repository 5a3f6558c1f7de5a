/*
 * Formats a colour for debugging and parses "#rrggbb" or "#rrggbbaa" text into a colour.
 */
#include "platform/graphics/Color.h"

#include "platform/base/StringUtilities.h"

#include <cstdio>

namespace platform {

std::string Color::description() const
{
    char buffer[128];
    std::snprintf(buffer, sizeof(buffer), "<Color %g %g %g %g>", red, green, blue, alpha);
    return buffer;
}

namespace {

} // namespace

std::optional<Color> parseColor(std::string_view text)
{
    if (!text.starts_with('#'))
        return std::nullopt;
    text.remove_prefix(1);
    if (text.size() != 6 && text.size() != 8)
        return std::nullopt;
    // Alpha starts at 1, so the six-digit form stays opaque.
    double components[4] = { 0, 0, 0, 1 };
    for (size_t i = 0; i < text.size(); i += 2) {
        int high = hexDigitValue(text[i]);
        int low = hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // Each pair of digits becomes one component: in "#ff8000", "80" gives 128 / 255, about
        // 0.502.
        components[i / 2] = (high * 16 + low) / 255.0;
    }
    return Color { components[0], components[1], components[2], components[3] };
}

} // namespace platform
