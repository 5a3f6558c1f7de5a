/*
 * Provides the standard defaults store. It holds values saved by the application, loaded lazily
 * from a property list file in the user configuration directory, and falls back to values derived
 * from locale environment variables. Each access takes the lock and triggers a single load of the
 * file. Lookups check stored values before environment values. synchronize writes only the stored
 * values, as XML, replacing the file atomically.
 */
#include "platform/system/UserDefaults.h"

#include "platform/base/Log.h"
#include "platform/base/Number.h"
#include "platform/system/FileSystem.h"
#include "platform/system/PropertyList.h"

#include <algorithm>
#include <cstdlib>

namespace platform {

namespace {

std::string_view environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    // An unset variable reads as empty.
    return value ? value : "";
}

// "fr_FR.UTF-8@euro" is "fr_FR".
std::string_view withoutEncodingAndModifier(std::string_view locale)
{
    // A locale with neither '.' nor '@' is returned whole.
    return locale.substr(0, locale.find_first_of(".@"));
}

bool isPOSIXLocale(std::string_view locale)
{
    return locale == "C" || locale == "POSIX";
}

std::string_view localeFromEnvironment()
{
    // The first non-empty variable wins, in this order.
    for (const char* name : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
        if (auto value = environmentValue(name); !value.empty())
            return value;
    }
    return {};
}

Ref<MutableArray> preferredLanguages()
{
    auto languages = MutableArray::create();
    auto add = [&](std::string language) {
        for (Value* existing : languages.get()) {
            if (downcast<String>(*existing) == language)
                return;
        }
        languages->addObject(String::create(language));
    };

    std::string_view list = environmentValue("LANGUAGE");
    for (size_t start = 0; start < list.size();) {
        // The last entry has no colon: find returns npos and min clamps it to the size. "fr_FR:de"
        // yields "fr-FR" and then "de".
        size_t end = std::min(list.find(':', start), list.size());
        auto entry = withoutEncodingAndModifier(list.substr(start, end - start));
        start = end + 1;
        if (entry.empty())
            continue;
        // C and POSIX become "en"; underscores become hyphens, and duplicates are skipped by add.
        std::string language = isPOSIXLocale(entry) ? "en" : std::string(entry);
        std::replace(language.begin(), language.end(), '_', '-');
        add(std::move(language));
    }
    // The locale is used only when LANGUAGE produced nothing.
    if (!languages->isEmpty())
        return languages;

    auto locale = withoutEncodingAndModifier(localeFromEnvironment());
    if (isPOSIXLocale(locale))
        add("en");
    else if (auto language = locale.substr(0, locale.find('_')); !language.empty())
        add(std::string(language));
    return languages;
}

Ref<MutableDictionary> environmentDefaults()
{
    auto defaults = MutableDictionary::create();
    if (auto languages = preferredLanguages(); !languages->isEmpty())
        defaults->setObject(std::move(languages), "AppleLanguages");
    if (auto locale = withoutEncodingAndModifier(localeFromEnvironment()); !locale.empty())
        defaults->setObject(String::create(isPOSIXLocale(locale) ? "en_US" : locale), "AppleLocale");
    return defaults;
}

// Containers are copied, so a caller changing its own afterwards does not
// change the stored value behind the lock.
Ref<Value> copyValue(Value& value)
{
    if (auto* array = dynamicDowncast<Array>(&value)) {
        auto copy = MutableArray::create();
        for (Value* item : *array)
            copy->addObject(copyValue(*item));
        return copy;
    }
    if (auto* dictionary = dynamicDowncast<Dictionary>(&value)) {
        auto copy = MutableDictionary::create();
        for (auto& entry : *dictionary)
            copy->setObject(copyValue(*entry.value), *entry.key);
        return copy;
    }
    // Non-container values are returned as the same object.
    return value;
}

std::string defaultsDirectory()
{
    return appendingPathComponent(userConfigDirectory(), applicationName());
}

} // namespace

UserDefaults& UserDefaults::standard()
{
    // A function-local static is made once, under the compiler's lock.
    static UserDefaults* defaults = new UserDefaults;
    return *defaults;
}

UserDefaults::UserDefaults()
    : m_values(MutableDictionary::create())
    , m_environmentDefaults(environmentDefaults())
{
}

std::string UserDefaults::filePath()
{
    return appendingPathComponent(defaultsDirectory(), "defaults.plist");
}

void UserDefaults::loadIfNeeded()
{
    if (m_loaded)
        return;
    // Set before reading, so a missing or unreadable file is not read again on every access.
    m_loaded = true;
    auto path = filePath();
    auto bytes = readFile(path);
    if (!bytes)
        return;
    // A document that is not a dictionary is treated like an unreadable one.
    auto values = dynamicDowncast<Dictionary>(propertyListFromData(*bytes));
    if (!values) {
        log("Ignoring the unreadable defaults file " + path);
        return;
    }
    m_values = values->mutableCopy();
}

RefPtr<Value> UserDefaults::lookUp(std::string_view key)
{
    std::lock_guard lock(m_lock);
    loadIfNeeded();
    // Stored values take precedence over environment-derived ones.
    if (auto* value = m_values->objectForKey(key))
        return value;
    return m_environmentDefaults->objectForKey(key);
}

RefPtr<Value> UserDefaults::objectForKey(std::string_view key)
{
    return lookUp(key);
}

RefPtr<String> UserDefaults::stringForKey(std::string_view key)
{
    return dynamicDowncast<String>(lookUp(key));
}

RefPtr<Array> UserDefaults::arrayForKey(std::string_view key)
{
    return dynamicDowncast<Array>(lookUp(key));
}

std::optional<double> UserDefaults::doubleForKey(std::string_view key)
{
    if (auto number = dynamicDowncast<Number>(lookUp(key)))
        return number->doubleValue();
    return std::nullopt;
}

void UserDefaults::setObject(Ref<Value> value, std::string_view key)
{
    // Values containing a null are rejected before anything is stored.
    if (!isPropertyListValue(value)) {
        log("Refusing to store a value that is not a property list under the key " + std::string(key));
        return;
    }
    // The copy is made before taking the lock, so the lock covers only the store itself.
    auto copy = copyValue(value);
    std::lock_guard lock(m_lock);
    loadIfNeeded();
    m_values->setObject(std::move(copy), key);
}

void UserDefaults::removeObjectForKey(std::string_view key)
{
    std::lock_guard lock(m_lock);
    loadIfNeeded();
    m_values->removeObjectForKey(key);
}

bool UserDefaults::synchronize()
{
    std::string document;
    {
        std::lock_guard lock(m_lock);
        loadIfNeeded();
        // Serialised under the lock; the file is written after the lock is released.
        document = xmlDataFromPropertyList(m_values);
    }
    auto directory = defaultsDirectory();
    // An empty document means serialisation failed, so nothing is written.
    if (document.empty() || !createDirectories(directory))
        return false;
    return writeFileAtomically(appendingPathComponent(directory, "defaults.plist"), document);
}

void UserDefaults::resetForTesting(ReadFile readFile)
{
    std::lock_guard lock(m_lock);
    m_values = MutableDictionary::create();
    m_environmentDefaults = environmentDefaults();
    // ReadFile::No marks the store as loaded so the file is skipped; Yes makes loadIfNeeded read
    // it again.
    m_loaded = readFile == ReadFile::No;
    loadIfNeeded();
}

} // namespace platform
