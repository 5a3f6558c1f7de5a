/*
 * Builds the path of the current place in flex markup and passes warnings, with their full paths,
 * to the diagnostics when there are any. Each step records the path's length before growing it, so
 * its destructor cuts the path back to that length; nested steps must therefore end in reverse
 * order.
 */
#include "flex/ZapriFlexMarkupDiagnostics.h"

#include "platform/base/String.h"

#include <algorithm>

namespace zapri {

namespace {

// For example, a path of "v[0]" and a key of "p" give "v[0].p". An empty path gives the key alone,
// and an empty key gives the path unchanged.
std::string joined(const std::string& path, std::string_view key)
{
    if (path.empty())
        return std::string(key);
    if (key.empty())
        return path;
    return path + "." + std::string(key);
}

} // namespace

ZapriFlexMarkupLocation::Step ZapriFlexMarkupLocation::enter(std::string_view key)
{
    // A step without a location restores nothing, so the path stays empty.
    if (!isReporting())
        return { nullptr, 0 };
    size_t length = m_path.size();
    m_path = joined(m_path, key);
    return { this, length };
}

ZapriFlexMarkupLocation::Step ZapriFlexMarkupLocation::enter(size_t index)
{
    if (!isReporting())
        return { nullptr, 0 };
    size_t length = m_path.size();
    // Indexes are added with no dot, so "v" and 2 give "v[2]".
    m_path += "[" + std::to_string(index) + "]";
    return { this, length };
}

void ZapriFlexMarkupLocation::warn(std::string_view key, std::string message) const
{
    // The diagnostics are held weakly, so once they are gone the warning is dropped.
    if (auto* diagnostics = m_diagnostics.get())
        diagnostics->warn(joined(m_path, key), std::move(message));
}

void ZapriFlexMarkupLocation::warnOfUnknownKeys(const platform::Dictionary& dictionary, std::span<const std::string_view> common,
    std::span<const std::string_view> own, std::string_view what) const
{
    if (!isReporting())
        return;
    for (const auto& entry : dictionary) {
        std::string_view key = entry.key->utf8();
        if (std::find(common.begin(), common.end(), key) == common.end() && std::find(own.begin(), own.end(), key) == own.end())
            warn(key, "not a key of " + std::string(what) + ": ignored");
    }
}

} // namespace zapri
