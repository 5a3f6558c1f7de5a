/*
 * Parses absolute URLs with GLib's GUri after a byte check, keeping the original text and its
 * parts, and converts between file: URLs and local paths. Relative references are resolved to text
 * first and then go through the same create path, so every URL passes one set of checks.
 */
#include "platform/net/URL.h"

#include "platform/system/GLibOwnership.h"

#include <glib.h>

namespace platform {

namespace {

bool isAllowedInURL(unsigned char c)
{
    // This refuses controls, space, DEL and every non-ASCII byte; '%', '#', '[' and ']' pass here
    // and are left to the parser.
    if (c <= 0x20 || c >= 0x7F)
        return false;
    switch (c) {
    case '"':
    case '<':
    case '>':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
        return false;
    default:
        return true;
    }
}

bool isAllowedURLText(std::string_view text)
{
    for (char c : text) {
        if (!isAllowedInURL(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

std::string stringOrEmpty(const char* text)
{
    return text ? std::string(text) : std::string();
}

} // namespace

RefPtr<URL> URL::fileURLWithPath(const std::string& path)
{
    GUniquePtr<char> uri { g_filename_to_uri(path.c_str(), nullptr, nullptr) };
    if (!uri)
        return nullptr;
    return create(uri.get());
}

std::string URL::fileSystemPath() const
{
    // g_filename_from_uri fails for a URI that is not a file: URI, and that failure becomes the
    // empty string.
    GUniquePtr<char> path { g_filename_from_uri(m_string.c_str(), nullptr, nullptr) };
    if (!path)
        return {};
    return path.get();
}

RefPtr<URL> URL::create(std::string_view text)
{
    if (!isAllowedURLText(text))
        return nullptr;
    std::string string(text);
    // Encoded: GUri keeps escapes as written instead of decoding them.
    GUniquePtr<GUri> uri { g_uri_parse(string.c_str(), G_URI_FLAGS_ENCODED, nullptr) };
    if (!uri)
        return nullptr;

    auto url = adoptRef(*new URL);
    url->m_string = std::move(string);
    url->m_scheme = stringOrEmpty(g_uri_get_scheme(uri.get()));
    // Only the scheme is lowered, in ASCII; the host and the other parts keep their case.
    for (char& c : url->m_scheme)
        c = g_ascii_tolower(c);
    url->m_host = stringOrEmpty(g_uri_get_host(uri.get()));
    url->m_port = g_uri_get_port(uri.get());
    url->m_path = stringOrEmpty(g_uri_get_path(uri.get()));
    url->m_query = stringOrEmpty(g_uri_get_query(uri.get()));
    url->m_fragment = stringOrEmpty(g_uri_get_fragment(uri.get()));
    return url;
}

RefPtr<URL> URL::create(std::string_view relative, const URL& base)
{
    if (!isAllowedURLText(relative))
        return nullptr;
    std::string reference(relative);
    // The resolved text is parsed again by create, so it is checked like any absolute URL, and
    // string() returns the resolved form rather than the relative input.
    GUniquePtr<char> resolved { g_uri_resolve_relative(base.string().c_str(), reference.c_str(), G_URI_FLAGS_ENCODED, nullptr) };
    if (!resolved)
        return nullptr;
    return create(resolved.get());
}

} // namespace platform
