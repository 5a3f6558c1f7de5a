// What the builder of a flex ad noticed in its markup: every value that was
// present but fell back to its default or was read in an odd way, every
// entry that was left out and every key it does not read, each with its
// path in the markup ("v[2].a[0].kt: first key time is not 0"). The ad
// client gives its flex ads no diagnostics and builds exactly the same
// views with or without them; tools give one to tell ad makers why an ad
// looks wrong.
#pragma once

#include "flex/ZapriFlexAdDictionaryParsing.h"
#include "platform/base/Dictionary.h"
#include "platform/base/WeakPtr.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zapri {

class ZapriFlexMarkupDiagnostics : public virtual platform::CanMakeWeakPtr {
public:
    struct Warning {
        std::string path; // "v[0].p[1].v[3]", "ta", "$.logo.u"
        std::string message;

        bool operator==(const Warning&) const = default;
        // "path: message"
        std::string line() const { return path.empty() ? message : path + ": " + message; }
    };

    void warn(std::string path, std::string message) { m_warnings.push_back({ std::move(path), std::move(message) }); }
    const std::vector<Warning>& warnings() const { return m_warnings; }

private:
    std::vector<Warning> m_warnings;
};

// Where the builder is in the markup while it walks it, and where its
// warnings go. Without diagnostics it keeps no path and warns nobody, so
// the client pays nothing for it.
class ZapriFlexMarkupLocation {
public:
    explicit ZapriFlexMarkupLocation(ZapriFlexMarkupDiagnostics* diagnostics = nullptr)
        : m_diagnostics(diagnostics)
    {
    }

    bool isReporting() const { return m_diagnostics.get(); }
    const std::string& path() const { return m_path; }

    // One step down the markup (a key of a dictionary or an index of an
    // array) for the life of the step.
    class Step {
    public:
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;
        ~Step()
        {
            if (m_location)
                m_location->m_path.resize(m_length);
        }

    private:
        friend class ZapriFlexMarkupLocation;
        Step(ZapriFlexMarkupLocation* location, size_t length)
            : m_location(location)
            , m_length(length)
        {
        }
        ZapriFlexMarkupLocation* m_location;
        size_t m_length;
    };
    [[nodiscard]] Step enter(std::string_view key);
    [[nodiscard]] Step enter(size_t index);

    // A warning about the value under `key` of the current place, or, with
    // an empty key, about the current place itself.
    void warn(std::string_view key, std::string message) const;

    // Warns of every key of the dictionary that is in neither list: the
    // builder ignores it, and it is most often a typing mistake. `what`
    // names the entry ("a label").
    void warnOfUnknownKeys(const platform::Dictionary&, std::span<const std::string_view> common, std::span<const std::string_view> own, std::string_view what) const;

    // The value under `key` of the dictionary (none when the dictionary is
    // absent) read with one of the readers of ZapriFlexAdDictionaryParsing;
    // a problem becomes a warning at the key. None when the value is absent
    // or unusable, so the caller takes its default.
    template<typename T>
    std::optional<T> read(const platform::Dictionary* dictionary, std::string_view key, ZapriFlexValueReading<T> (*reader)(const platform::Value*)) const
    {
        auto reading = reader(dictionary ? dictionary->objectForKey(key) : nullptr);
        if (!reading.problem.empty())
            warn(key, reading.value ? std::move(reading.problem) : std::move(reading.problem) + "; using the default");
        return std::move(reading.value);
    }

private:
    platform::WeakPtr<ZapriFlexMarkupDiagnostics> m_diagnostics;
    std::string m_path;
};

} // namespace zapri
