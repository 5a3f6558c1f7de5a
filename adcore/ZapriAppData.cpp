/*
 * Reads the host application's display name, name and identifier from the main bundle's
 * information dictionary, once when the shared instance is made and again on each resetForTesting.
 */
#include "adcore/ZapriAppData.h"

#include "platform/base/String.h"
#include "platform/system/Bundle.h"

namespace zapri {

ZapriAppData& ZapriAppData::sharedAppData()
{
    // A function-local static is created once, under the compiler's lock.
    static ZapriAppData* const instance = new ZapriAppData;
    return *instance;
}

ZapriAppData::ZapriAppData()
{
    read();
}

void ZapriAppData::resetForTesting()
{
    read();
}

void ZapriAppData::read()
{
    auto& bundle = platform::Bundle::mainBundle();
    // A key that is absent or holds a non-string value reads as absent, and all three fields are
    // overwritten, so a key dropped between tests becomes absent.
    auto stringForKey = [&](std::string_view key) -> std::optional<std::string> {
        if (auto* text = platform::dynamicDowncast<platform::String>(bundle.objectForInfoDictionaryKey(key)))
            return std::string(text->utf8());
        return std::nullopt;
    };
    m_bundleDisplayName = stringForKey("CFBundleDisplayName");
    m_bundleName = stringForKey("CFBundleName");
    m_bundleIdentifier = stringForKey("CFBundleIdentifier");
}

} // namespace zapri
