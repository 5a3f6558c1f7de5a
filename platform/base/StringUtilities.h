// Small text helpers shared across the client.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The text without white space and line ends at either end: the Unicode
// space separators (U+0020, U+00A0, U+1680, U+2000-U+200A, U+202F, U+205F,
// U+3000), the line and paragraph separators U+2028 and U+2029, and the
// controls U+0009-U+000D and U+0085. Bytes that are not UTF-8 are kept.
std::string trimmingWhitespaceAndNewlines(std::string_view text);

// The text after the white space and line ends at its start (the same
// characters as above).
std::string_view droppingLeadingWhitespaceAndNewlines(std::string_view text);

// Loose readings of text that may hold a number, for values written by
// hand. Each skips white space at the start, then reads an optional sign
// ('-' or '+'). The decimal separator is always '.', whatever the locale.
//
// The longest leading decimal number (digits with an optional fraction and
// an optional exponent, at least one digit before the exponent), or 0 when
// there is none: "12px" is 12, "abc" is 0, "2e" is 2.
double leadingDecimalNumberValue(std::string_view text);
// The leading digits as an integer, saturated at the type's limits, or 0
// when there are none: "3.9" is 3.
int64_t leadingIntegerValue(std::string_view text);
// True when the first character after any zeros is Y, y, T, t or a digit 1
// to 9: "yes", "true", "007" are true; "no", "0", "" are false.
bool leadingBooleanValue(std::string_view text);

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
