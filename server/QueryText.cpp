/*
 * Byte-level text helpers for queries, URLs and HTML. Decoding is delegated to the platform's
 * percent-escape removal. The encoders walk the input one byte at a time and substitute escapes.
 */
#include "server/QueryText.h"

#include "platform/net/PercentEscaping.h"

namespace zapri::server {

namespace {

bool isUnreserved(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
}

} // namespace

std::string percentDecode(std::string_view text)
{
    return platform::removingPercentEscapes(text);
}

std::vector<std::pair<std::string, std::string>> decodeQuery(std::string_view query)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    while (!query.empty()) {
        size_t end = query.find('&');
        std::string_view piece = query.substr(0, end);
        // Example: "a=1&&b" yields the pieces "a=1", "" and "b". The empty piece is skipped,
        // giving ("a","1") and ("b","").
        query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
        if (piece.empty())
            continue;
        // Only the first '=' splits, so "k=a=b" gives ("k","a=b").
        size_t equals = piece.find('=');
        if (equals == std::string_view::npos)
            pairs.emplace_back(percentDecode(piece), std::string());
        else
            pairs.emplace_back(percentDecode(piece.substr(0, equals)), percentDecode(piece.substr(equals + 1)));
    }
    return pairs;
}

std::string escapeComponent(std::string_view text)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (isUnreserved(byte)) {
            out += c;
            continue;
        }
        out += '%';
        // The high nibble comes first, so a space (byte 32) becomes "%20".
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

std::string escapeHTML(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            // A numeric reference is used for the apostrophe.
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace zapri::server
