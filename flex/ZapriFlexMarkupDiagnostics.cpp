#include "flex/ZapriFlexMarkupDiagnostics.h"

namespace zapri {

namespace {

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
    m_path += "[" + std::to_string(index) + "]";
    return { this, length };
}

void ZapriFlexMarkupLocation::warn(std::string_view key, std::string message) const
{
    if (auto* diagnostics = m_diagnostics.get())
        diagnostics->warn(joined(m_path, key), std::move(message));
}

} // namespace zapri
