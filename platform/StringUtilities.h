// Small text helpers shared across the client.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The text without white space and line ends at either end.
inline std::string trimmingWhitespaceAndNewlines(std::string_view text)
{
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

} // namespace platform
