// The host application's name and identifier, read once from the main
// bundle's information dictionary, for the ad request parameters.
//
// Like the other process-wide services of the client (image cache,
// location manager, localizer), there is one instance, made on first use
// under a lock and never destroyed.
#pragma once

#include <optional>
#include <string>

namespace zapri {

class ZapriAppData {
public:
    static ZapriAppData& sharedAppData();

    // Each absent when the bundle does not define its key.
    const std::optional<std::string>& bundleDisplayName() const { return m_bundleDisplayName; }
    const std::optional<std::string>& bundleName() const { return m_bundleName; }
    const std::optional<std::string>& bundleIdentifier() const { return m_bundleIdentifier; }

    // Reads the bundle again (tests change the main bundle between cases).
    void resetForTesting();

private:
    ZapriAppData();
    ZapriAppData(const ZapriAppData&) = delete;
    void read();

    std::optional<std::string> m_bundleDisplayName;
    std::optional<std::string> m_bundleName;
    std::optional<std::string> m_bundleIdentifier;
};

} // namespace zapri
