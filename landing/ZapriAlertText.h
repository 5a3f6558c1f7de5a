// Filling the localized formats of the alerts' titles.
#pragma once

#include <string>
#include <string_view>

namespace zapri {

// The format with its first "%@" replaced by the value (the format as it
// is when it has none, as a translation may leave it out).
inline std::string filledFormat(std::string format, std::string_view value)
{
    if (size_t at = format.find("%@"); at != std::string::npos)
        format.replace(at, 2, value);
    return format;
}

} // namespace zapri
