// UTF-8 validation and conversion from UTF-16 and UTF-32.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUTF8(const void* bytes, size_t length);

// The longest prefix of the text of at most maxBytes bytes that does not
// end inside a multi-byte sequence (bytes that are not UTF-8 count as one
// character each).
std::string_view prefixOfUTF8(std::string_view text, size_t maxBytes);

// Appends the UTF-8 form of a code point (which must be a scalar value).
void appendUTF8(std::string&, char32_t);

enum class UnicodeEncoding {
    UTF16BigEndian,
    UTF16LittleEndian,
    UTF32BigEndian,
    UTF32LittleEndian,
};

// The UTF-8 form of text in the given encoding, or nothing when the bytes do
// not decode: an odd length, an unpaired surrogate, a code point out of range.
std::optional<std::string> convertToUTF8(const void* bytes, size_t length, UnicodeEncoding);

} // namespace platform
