// The application's preferences: values under string keys, kept in
// <user config>/<application name>/defaults.plist. A lookup sees the values
// set (or read from that file) first, then the defaults taken from the
// environment:
//   "AppleLanguages": the preferred languages, from LANGUAGE ("pt_BR:de" is
//     ["pt-BR", "de"]), else the language of the locale ("fr_FR.UTF-8" is
//     ["fr"]); "C" and "POSIX" are ["en"].
//   "AppleLocale": the locale without encoding or modifier ("de_DE"); "C"
//     and "POSIX" are "en_US".
// The locale is the first of LC_ALL, LC_MESSAGES and LANG that is set and
// not empty; a key is absent when the environment says nothing.
// Every function may be called from any thread.
#pragma once

#include "platform/base/Array.h"
#include "platform/base/Dictionary.h"
#include "platform/base/String.h"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class UserDefaults {
public:
    // Made on first use and never destroyed. The file is read on the first
    // lookup or change.
    static UserDefaults& standard();

    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    RefPtr<Value> objectForKey(std::string_view key);
    // The value when it is of the given kind, else null.
    RefPtr<String> stringForKey(std::string_view key);
    RefPtr<Array> arrayForKey(std::string_view key);
    std::optional<double> doubleForKey(std::string_view key);

    // Stores a copy of the value. A value that cannot be written to the file
    // (one holding a null) is refused with a log line.
    void setObject(Ref<Value>, std::string_view key);
    void removeObjectForKey(std::string_view key);

    // Writes the values set to the file, replacing it atomically.
    bool synchronize();
    static std::string filePath();

    // Forgets every value and takes the environment's defaults again; the
    // file is read again only when asked.
    enum class ReadFile : bool {
        No,
        Yes,
    };
    void resetForTesting(ReadFile = ReadFile::No);

private:
    UserDefaults();
    ~UserDefaults() = delete;
    void loadIfNeeded();
    RefPtr<Value> lookUp(std::string_view key);

    std::mutex m_lock;
    Ref<MutableDictionary> m_values;
    Ref<MutableDictionary> m_environmentDefaults;
    bool m_loaded { false };
};

} // namespace platform
