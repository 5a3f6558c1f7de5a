// The old-style text property list format, the one of ".strings" files:
//
//     /* A comment. */
//     "greeting" = "Hello,\nworld";
//     count = 3;                          // unquoted words
//     "alone";                            // a key standing for itself
//
// and, as a whole document, any single value: a dictionary
// { key = value; ... }, an array ( a, b, ), data <0fbd 7777> or a string.
// Every scalar is a string; there are no numbers, booleans or dates.
#pragma once

#include "platform/base/Value.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The UTF-8 text of a text file: UTF-16 (little or big endian) when it
// starts with a byte-order mark, else UTF-8 with or without a byte-order
// mark. Nothing when the bytes do not decode.
std::optional<std::string> decodeTextFile(std::string_view bytes);

// Parses old-style text given as UTF-8 without a byte-order mark. A document
// of bare key-value pairs, and an empty one, is a dictionary. Null when the
// text is malformed or nests containers more than 512 deep.
RefPtr<Value> parseOldStylePropertyList(std::string_view text);

} // namespace platform
