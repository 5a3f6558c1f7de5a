// Translations of the client's user-visible texts, looked up by their
// English wording (which is also what shows when there is no translation).
//
// One strings file per language is downloaded from the static-content host
// the first time an ad is requested and kept for good under the documents
// directory ("zapri/localization_cache/20090617/<language>.strings"), one
// download per language at a time. A
// refusal from the server (status 400 and up) leaves an empty file, so the
// language is not asked for again; other failures leave nothing, so the
// next ad asks again. Translations are read once per process.
#pragma once

#include "adcore/ZapriURLDownload.h"
#include "platform/base/Dictionary.h"
#include "platform/base/WeakPtr.h"

#include <optional>
#include <string>
#include <vector>

namespace zapri {

class ZapriLocalizer : public virtual platform::CanMakeWeakPtr {
public:
    static ZapriLocalizer& sharedLocalizer();

    // The first entry of the user default "AppleLanguages"; "en" when that
    // list is empty; absent when there is no such default.
    const std::optional<std::string>& preferredLanguage() const { return m_preferredLanguage; }
    // The user default "AppleLocale", read afresh on every call.
    std::optional<std::string> currentLocale() const;

    std::string localizedStringForKey(std::string_view english);
    void downloadResourcesIfNecessary();
    std::string stringsPathForLanguage(std::string_view language) const;

    // Recomputes the directory and the language and forgets the loaded
    // translations (tests run several "processes" in one).
    void resetForTesting();

private:
    ZapriLocalizer();
    ZapriLocalizer(const ZapriLocalizer&) = delete;
    void setUp();
    void loadStrings();
    void downloadDidSucceed(ZapriURLDownload&);
    void downloadDidFail(ZapriURLDownload&);
    void forget(ZapriURLDownload&);

    std::string m_localizationCacheDirectory;
    std::optional<std::string> m_preferredLanguage;
    platform::RefPtr<platform::Dictionary> m_strings;
    // Running downloads, each with its language as its identifier, kept
    // alive until they end.
    std::vector<platform::Ref<ZapriURLDownload>> m_runningDownloads;
};

} // namespace zapri
