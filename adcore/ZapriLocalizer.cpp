/*
 * Translates the client's English strings through a strings file per language, cached under the
 * documents directory in a subdirectory per client version. setUp picks the preferred language
 * from user defaults. downloadResourcesIfNecessary fetches that language's file from the static
 * host when none is cached, and the download callbacks write the file and drop the download from
 * the running list. loadStrings reads the file on the first lookup and keeps the dictionary, so a
 * file written later is not read until resetForTesting clears it.
 */
#include "adcore/ZapriLocalizer.h"

#include "adcore/ZapriEndpoints.h"
#include "adcore/ZapriVersion.h"
#include "platform/base/Array.h"
#include "platform/net/PercentEscaping.h"
#include "platform/system/FileSystem.h"
#include "platform/system/PropertyList.h"
#include "platform/system/UserDefaults.h"

#include <algorithm>

namespace zapri {

ZapriLocalizer& ZapriLocalizer::sharedLocalizer()
{
    static ZapriLocalizer* const instance = new ZapriLocalizer;
    return *instance;
}

ZapriLocalizer::ZapriLocalizer()
{
    setUp();
}

void ZapriLocalizer::setUp()
{
    m_localizationCacheDirectory = platform::appendingPathComponent(platform::documentsDirectory(), std::string("zapri/localization_cache/") + ZapriVersion);
    platform::createDirectories(m_localizationCacheDirectory); // failures only mean nothing is cached

    m_preferredLanguage = std::nullopt;
    // Without AppleLanguages there is no language; a value that is not a list, or an empty list,
    // gives "en"; a list whose first item is not a string leaves none.
    if (auto languages = platform::UserDefaults::standard().objectForKey("AppleLanguages")) {
        auto* list = platform::dynamicDowncast<platform::Array>(languages.get());
        if (list && !list->isEmpty()) {
            if (auto* first = platform::dynamicDowncast<platform::String>(&list->objectAtIndex(0)))
                m_preferredLanguage = std::string(first->utf8());
        } else
            m_preferredLanguage = "en";
    }
}

void ZapriLocalizer::resetForTesting()
{
    // Running downloads are cancelled and forgotten, so an old entry for the same language cannot
    // make the duplicate check skip a new fetch.
    for (auto& download : m_runningDownloads)
        download->cancel();
    m_runningDownloads.clear();
    m_strings = nullptr;
    setUp();
}

std::optional<std::string> ZapriLocalizer::currentLocale() const
{
    if (auto locale = platform::UserDefaults::standard().stringForKey("AppleLocale"))
        return std::string(locale->utf8());
    return std::nullopt;
}

std::string ZapriLocalizer::stringsPathForLanguage(std::string_view language) const
{
    return platform::appendingPathComponent(m_localizationCacheDirectory, std::string(language) + ".strings");
}

void ZapriLocalizer::loadStrings()
{
    if (m_strings)
        return;
    // Falls back to an empty dictionary when there is no language, no file, or a file that is not
    // a dictionary property list, so every lookup then returns its English key.
    if (m_preferredLanguage) {
        if (auto bytes = platform::readFile(stringsPathForLanguage(*m_preferredLanguage))) {
            if (auto list = platform::propertyListFromData(*bytes); list && platform::is<platform::Dictionary>(*list)) {
                m_strings = platform::dynamicDowncast<platform::Dictionary>(list);
                return;
            }
        }
    }
    m_strings = platform::Dictionary::create();
}

std::string ZapriLocalizer::localizedStringForKey(std::string_view english)
{
    loadStrings();
    // An empty translation counts as missing, and the English key is returned unchanged.
    auto* translation = m_strings->objectForKey<platform::String>(english);
    if (!translation || translation->isEmpty())
        return std::string(english);
    return std::string(translation->utf8());
}

void ZapriLocalizer::downloadResourcesIfNecessary()
{
    // Without a preferred language there is nothing to fetch.
    if (!m_preferredLanguage || platform::fileExists(stringsPathForLanguage(*m_preferredLanguage)))
        return;
    // Ads started while the file is on its way do not fetch it again.
    if (std::any_of(m_runningDownloads.begin(), m_runningDownloads.end(), [&](auto& running) { return running->identifier() == m_preferredLanguage; }))
        return;
    // The language is escaped for the URL as ASCII first and as UTF-8 if that fails; if both fail,
    // no download starts.
    auto escaped = platform::addingPercentEscapes(*m_preferredLanguage, platform::TextEncoding::ASCII);
    if (!escaped)
        escaped = platform::addingPercentEscapes(*m_preferredLanguage, platform::TextEncoding::UTF8);
    if (!escaped)
        return;
    auto download = ZapriURLDownload::create();
    // The identifier carries the language to the callbacks, which name the file from it rather
    // than from the current preferred language, and to the duplicate check above.
    download->setIdentifier(*m_preferredLanguage);
    download->setDelegate(*this, &ZapriLocalizer::downloadDidSucceed, &ZapriLocalizer::downloadDidFail);
    m_runningDownloads.push_back(download);
    download->loadContentsOfURLAtString(ZapriEndpoints::staticHost() + "/static/iphone/i18n/" + ZapriVersion + "/" + *escaped + ".strings");
}

void ZapriLocalizer::forget(ZapriURLDownload& download)
{
    // Matches by identity; a download that is not in the list is ignored.
    auto found = std::find_if(m_runningDownloads.begin(), m_runningDownloads.end(), [&](auto& running) { return running.ptr() == &download; });
    if (found != m_runningDownloads.end())
        m_runningDownloads.erase(found);
}

void ZapriLocalizer::downloadDidSucceed(ZapriURLDownload& download)
{
    // A download without data writes nothing but is still forgotten, so the next ad asks again.
    if (download.identifier() && download.data())
        platform::writeFileAtomically(stringsPathForLanguage(*download.identifier()), *download.data());
    forget(download);
}

// The empty file makes fileExists true, so downloadResourcesIfNecessary stops asking for that
// language while the file stays.
void ZapriLocalizer::downloadDidFail(ZapriURLDownload& download)
{
    // A refusal is remembered with an empty file; other failures are
    // retried by the next ad.
    if (download.identifier() && download.error() && download.error()->code() == ZapriURLDownload::HTTPStatus)
        platform::writeFileAtomically(stringsPathForLanguage(*download.identifier()), "");
    forget(download);
}

} // namespace zapri
