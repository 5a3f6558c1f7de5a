/*
 * Describes the running machine once per process: the system name and version from an os-release
 * file, the architecture and kernel release from uname, the DMI product name, and the machine id.
 * Device::current reads these sources, trying a second path for os-release and machine-id, and
 * passes the raw texts to the constructor, which parses them and fills in defaults.
 * uniqueIdentifierForApplication derives an identifier per application from the machine id with an
 * HMAC.
 */
#include "platform/system/Device.h"

#include "platform/system/FileSystem.h"
#include "platform/system/GLibOwnership.h"

#include <glib.h>
#include <sys/utsname.h>

namespace platform {

namespace {

std::string_view trimmed(std::string_view text)
{
    constexpr std::string_view whitespace = " \t\r\n";
    auto start = text.find_first_not_of(whitespace);
    if (start == std::string_view::npos)
        return {};
    // The length counts up to the last non-blank character, so "  ab \n" gives start 2 and length
    // 2, which yields "ab".
    return text.substr(start, text.find_last_not_of(whitespace) - start + 1);
}

// The value of a KEY=value line of an os-release file. Values may be quoted
// with '"' or '\'', and a backslash inside double quotes escapes the next
// character.
std::optional<std::string> osReleaseValue(std::string_view text, std::string_view key)
{
    while (!text.empty()) {
        auto lineEnd = text.find('\n');
        auto line = trimmed(text.substr(0, lineEnd));
        // A last line with no newline consumes the rest of the text and ends the loop.
        text.remove_prefix(lineEnd == std::string_view::npos ? text.size() : lineEnd + 1);
        // '=' must follow the key directly, so the key NAME does not match "NAME_X=..." or
        // "PRETTY_NAME=...".
        if (!line.starts_with(key) || line.size() == key.size() || line[key.size()] != '=')
            continue;
        auto raw = line.substr(key.size() + 1);
        // Unquoted or unbalanced values are returned as they are, so ID=fedora gives "fedora" and
        // "abc keeps its opening quote.
        if (raw.size() < 2 || (raw.front() != '"' && raw.front() != '\'') || raw.back() != raw.front())
            return std::string(raw);
        char quote = raw.front();
        raw = raw.substr(1, raw.size() - 2);
        std::string value;
        for (size_t i = 0; i < raw.size(); ++i) {
            if (quote == '"' && raw[i] == '\\' && i + 1 < raw.size())
                ++i;
            value += raw[i];
        }
        return value;
    }
    return std::nullopt;
}

std::string nonEmptyOr(std::optional<std::string> value, std::string fallback)
{
    if (value && !value->empty())
        return std::move(*value);
    return fallback;
}

} // namespace

// A missing or empty NAME becomes "Linux", and a missing or empty VERSION_ID falls back to the
// kernel release.
Device::Device(std::string osReleaseText, std::string machine, std::optional<std::string> machineId, std::string model, std::string kernelRelease)
    : m_model(std::move(model))
    , m_systemName(nonEmptyOr(osReleaseValue(osReleaseText, "NAME"), "Linux"))
    , m_systemVersion(nonEmptyOr(osReleaseValue(osReleaseText, "VERSION_ID"), std::move(kernelRelease)))
    , m_machine(std::move(machine))
{
    if (machineId) {
        // The machine-id file ends with a newline, which is trimmed; a blank file leaves no id.
        if (auto id = trimmed(*machineId); !id.empty())
            m_machineId = std::string(id);
    }
}

const Device& Device::current()
{
    // A function-local static is made once, under the compiler's lock.
    static const Device* device = [] {
        auto osRelease = readFile("/etc/os-release");
        if (!osRelease)
            osRelease = readFile("/usr/lib/os-release");
        auto machineId = readFile("/etc/machine-id");
        if (!machineId)
            machineId = readFile("/var/lib/dbus/machine-id");
        // A missing DMI product name gives the model "Computer".
        std::string model(trimmed(readFile("/sys/class/dmi/id/product_name").value_or("")));
        struct utsname names { };
        // When uname fails, the machine and the kernel release are empty strings.
        bool haveNames = !uname(&names);
        return new Device(osRelease.value_or(""), haveNames ? names.machine : "", std::move(machineId), model.empty() ? "Computer" : model, haveNames ? names.release : "");
    }();
    return *device;
}

std::optional<std::string> Device::uniqueIdentifierForApplication(std::string_view applicationIdentifier) const
{
    if (!m_machineId)
        return std::nullopt;
    std::string key = "zapri-device-identifier:";
    key += applicationIdentifier;
    // The prefixed application identifier is the HMAC key and the machine id is the data, so two
    // applications get different identifiers on the same machine, and the machine id itself is not
    // exposed.
    GUniquePtr<char> digest { g_compute_hmac_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(key.data()), key.size(), reinterpret_cast<const guchar*>(m_machineId->data()), m_machineId->size()) };
    if (!digest)
        return std::nullopt;
    // The hex digest is in lower case; 40 digits are the first 20 bytes.
    return std::string(digest.get(), 40);
}

} // namespace platform
