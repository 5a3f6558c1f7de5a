/*
 * Builds errors and turns them into text for people.
 */
#include "platform/base/Error.h"

namespace platform {

Ref<Error> Error::create(std::string_view domain, int code, RefPtr<Dictionary> userInfo)
{
    return adoptRef(*new Error(String::create(domain), code, std::move(userInfo)));
}

Ref<Error> Error::create(std::string_view domain, int code, std::string_view localizedDescription)
{
    auto userInfo = MutableDictionary::create();
    userInfo->setObject(String::create(localizedDescription), localizedDescriptionKey);
    return create(domain, code, RefPtr<Dictionary>(std::move(userInfo)));
}

std::string Error::localizedDescription() const
{
    if (m_userInfo) {
        // A description entry that is missing or is not a String falls back to the generic text.
        if (auto* text = m_userInfo->objectForKey<String>(localizedDescriptionKey))
            return std::string(text->utf8());
    }
    // For domain Net and code -5 this yields: The operation couldn't be completed. (Net error -5.)
    return "The operation couldn't be completed. (" + std::string(m_domain->utf8()) + " error " + std::to_string(m_code)
        + ".)";
}

} // namespace platform
