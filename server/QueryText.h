// Small text helpers of the reference server: query decoding and the
// escapes used when building URLs and HTML.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zapri::server {

// "%XX" with two hexadecimal digits becomes that byte; anything else,
// '+' included, stays as it is.
std::string percentDecode(std::string_view);

// The pairs of a query in order: pieces split at '&', each at its first
// '=' (a piece without one is a key with an empty value); empty pieces are
// skipped; keys and values are percent-decoded.
std::vector<std::pair<std::string, std::string>> decodeQuery(std::string_view query);

// Escapes every byte but letters, digits and "-._~" as "%XX", for a query
// value or a path segment.
std::string escapeComponent(std::string_view);

// Escapes & < > " ' for HTML text and attribute values.
std::string escapeHTML(std::string_view);

} // namespace zapri::server
