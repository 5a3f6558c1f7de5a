// An absolute URL, parsed once into its parts. Percent escapes are kept as
// they were written.
#pragma once

#include "platform/base/Ref.h"
#include "platform/base/RefCounted.h"

#include <string>
#include <string_view>

namespace platform {

class URL : public ThreadSafeRefCounted<URL> {
public:
    // Null when the text is not an absolute URL or holds a character that a
    // URL may not contain as it is (controls, space, '"', '<', '>', '\',
    // '^', '`', '{', '|', '}', any non-ASCII byte).
    static RefPtr<URL> create(std::string_view text);
    // The reference resolved against a base URL.
    static RefPtr<URL> create(std::string_view relative, const URL& base);
    // A file: URL for an absolute path; null for a relative one.
    static RefPtr<URL> fileURLWithPath(const std::string& path);
    // The local path of a file: URL; empty for other URLs.
    std::string fileSystemPath() const;

    // The text as it was given.
    const std::string& string() const { return m_string; }
    // In lower case.
    const std::string& scheme() const { return m_scheme; }
    // Empty when there is none; an IPv6 address is without its brackets.
    const std::string& host() const { return m_host; }
    // -1 when there is none.
    int port() const { return m_port; }
    const std::string& path() const { return m_path; }
    // Without the '?'; empty when there is none.
    const std::string& query() const { return m_query; }
    // Without the '#'; empty when there is none.
    const std::string& fragment() const { return m_fragment; }

private:
    friend class ThreadSafeRefCounted<URL>;
    URL() = default;

    std::string m_string;
    std::string m_scheme;
    std::string m_host;
    int m_port { -1 };
    std::string m_path;
    std::string m_query;
    std::string m_fragment;
};

} // namespace platform
