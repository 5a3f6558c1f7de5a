// Percent escapes in URL text (%XX, one byte each).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class TextEncoding {
    ASCII,
    UTF8,
};

// Escapes as %XX (upper-case hex) every character that may not appear in a
// URL as it is: control characters, space, '"', '#', '%', '<', '>', '[',
// '\', ']', '^', '`', '{', '|', '}' and, with UTF8, every byte of a
// non-ASCII character. Letters, digits and the characters
// ! $ & ' ( ) * + , - . / : ; = ? @ _ ~ are kept as they are. Nothing when
// the text cannot be represented in the encoding: any non-ASCII byte for
// ASCII, invalid UTF-8 for UTF8.
std::optional<std::string> addingPercentEscapes(std::string_view text, TextEncoding);

// Escapes text as one key or value of a query: as addingPercentEscapes with
// UTF8 does, plus the characters that delimit query parameters ('&', '=',
// '+', ';'). Text that is not UTF-8 is not refused: each of its bytes beyond
// ASCII is escaped, so the receiver gets the bytes as they were.
std::string addingPercentEscapesForQueryComponent(std::string_view text);

// Replaces every %XX by its byte; a '%' not followed by two hex digits is
// kept as it is.
std::string removingPercentEscapes(std::string_view text);

} // namespace platform
