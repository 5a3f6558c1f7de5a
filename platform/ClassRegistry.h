// Classes known to the process by name, for code that asks at run time
// whether a class is present (and, later, interface files that make
// objects by class name).
#pragma once

#include <string>
#include <string_view>

namespace platform {

void registerClassName(std::string_view name);
bool classExists(std::string_view name);

} // namespace platform
