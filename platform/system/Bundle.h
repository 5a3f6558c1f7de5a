// A folder of resources with an information dictionary (its Info.plist).
#pragma once

#include "platform/base/Dictionary.h"
#include "platform/base/RefCounted.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Bundle : public ThreadSafeRefCounted<Bundle> {
public:
    // Without a dictionary, it is read from resourcePath/Info.plist; a
    // missing or unreadable one gives an empty dictionary.
    static Ref<Bundle> create(std::string resourcePath, RefPtr<Dictionary> infoDictionary = nullptr);

    // The bundle set with setMainBundle(), by default the folder of the
    // running executable. A main bundle that is replaced stays alive, so
    // references to it remain valid.
    static Bundle& mainBundle();
    static void setMainBundle(Ref<Bundle>);

    const std::string& resourcePath() const { return m_resourcePath; }
    Dictionary& infoDictionary() const { return m_infoDictionary; }
    Value* objectForInfoDictionaryKey(std::string_view key) const { return m_infoDictionary->objectForKey(key); }

    // resourcePath/name.type (resourcePath/name without a type) when there
    // is such a file.
    std::optional<std::string> pathForResource(std::string_view name, std::string_view type) const;

private:
    friend class ThreadSafeRefCounted<Bundle>;
    Bundle(std::string resourcePath, Ref<Dictionary> infoDictionary)
        : m_resourcePath(std::move(resourcePath))
        , m_infoDictionary(std::move(infoDictionary))
    {
    }

    std::string m_resourcePath;
    Ref<Dictionary> m_infoDictionary;
};

} // namespace platform
