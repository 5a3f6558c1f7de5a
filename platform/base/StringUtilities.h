// Small text helpers shared across the client.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The text without white space and line ends at either end: the Unicode
// space separators (U+0020, U+00A0, U+1680, U+2000-U+200A, U+202F, U+205F,
// U+3000), the line and paragraph separators U+2028 and U+2029, and the
// controls U+0009-U+000D and U+0085. Bytes that are not UTF-8 are kept.
std::string trimmingWhitespaceAndNewlines(std::string_view text);

// The text between double quotes, as it is (for messages that name a key
// or a value).
std::string quoted(std::string_view text);

// The value of a hexadecimal digit (either case), or -1.
inline int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace platform
