// UTF-8 validation and conversion from UTF-16 and UTF-32.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUTF8(const void* bytes, size_t length);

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
