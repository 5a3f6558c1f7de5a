// An RGBA colour with components from 0 to 1, not premultiplied.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct Color {
    double red { 0 };
    double green { 0 };
    double blue { 0 };
    double alpha { 0 };

    bool operator==(const Color&) const = default;

    // A grey of the given brightness.
    static Color white(double white, double alpha) { return { white, white, white, alpha }; }
    static Color fromRGBA(double red, double green, double blue, double alpha) { return { red, green, blue, alpha }; }
    static Color clear() { return { 0, 0, 0, 0 }; }
    static Color black() { return { 0, 0, 0, 1 }; }
    static Color whiteColor() { return { 1, 1, 1, 1 }; }

    Color colorWithAlphaComponent(double alpha) const { return { red, green, blue, alpha }; }

    // "<Color r g b a>", each component printed with up to six digits.
    std::string description() const;
};

// "#rrggbb" (opaque) or "#rrggbbaa", hexadecimal digits in either case;
// null for anything else.
std::optional<Color> parseColor(std::string_view);

} // namespace platform
