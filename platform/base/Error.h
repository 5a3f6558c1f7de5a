// An error object: a domain, a signed code (negative in this system) and an
// optional user-info dictionary whose "LocalizedDescription" entry is the
// text shown to people.
#pragma once

#include "platform/base/Dictionary.h"
#include "platform/base/RefCounted.h"

#include <string>
#include <string_view>

namespace platform {

class Error : public ThreadSafeRefCounted<Error> {
public:
    static constexpr std::string_view localizedDescriptionKey = "LocalizedDescription";

    static Ref<Error> create(std::string_view domain, int code, RefPtr<Dictionary> userInfo = nullptr);
    // An error whose user info holds only the given description.
    static Ref<Error> create(std::string_view domain, int code, std::string_view localizedDescription);

    const String& domain() const { return m_domain; }
    int code() const { return m_code; }
    Dictionary* userInfo() const { return m_userInfo.get(); }

    // The user info's description, or a generic text naming domain and code.
    std::string localizedDescription() const;

private:
    friend class ThreadSafeRefCounted<Error>;
    Error(Ref<String> domain, int code, RefPtr<Dictionary> userInfo)
        : m_domain(std::move(domain))
        , m_code(code)
        , m_userInfo(std::move(userInfo))
    {
    }
    Ref<String> m_domain;
    int m_code;
    RefPtr<Dictionary> m_userInfo;
};

} // namespace platform
