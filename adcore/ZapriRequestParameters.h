// The parameters of an ad request and of the developer notice: who asks
// (publisher, client version, application), what for (format, test ads,
// search, keywords) and, as far as the host allows, about whom (location,
// postal and area code, gender, date of birth, language).
#pragma once

#include "adcore/ZapriDelegate.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zapri {

// Keys in the order they were first put; a key put again keeps its place
// and takes the new value.
using ZapriParameters = std::vector<std::pair<std::string, std::string>>;

// Throws std::invalid_argument when the host gives no publisher id.
ZapriParameters requestParameters(ZapriDelegate* host, int32_t format);
// The "d[...]" parameters the host agrees to share; none without a host.
ZapriParameters demographicParameters(ZapriDelegate* host);
// "key=value&key=value" with keys and values percent-escaped.
std::string queryString(const ZapriParameters&);

} // namespace zapri
