// Classes known to the process by name: for code that asks at run time
// whether a class is present, and for interface files, which make their
// objects by class name.
#pragma once

#include "platform/base/Object.h"
#include "platform/base/Ref.h"

#include <functional>
#include <string>
#include <string_view>

namespace platform {

void registerClassName(std::string_view name);
bool classExists(std::string_view name);

// A class that interface files can make: the factory returns a new
// instance (a view made this way gets its frame from the file).
using ClassFactory = std::function<Ref<Object>()>;
void registerClass(std::string_view name, ClassFactory);
// Registers the factory unless a factory is already registered under the
// name (a program's own class keeps its name, whichever came first).
void registerClassIfAbsent(std::string_view name, ClassFactory);
// A new instance of the named class; null for a class without a factory.
RefPtr<Object> createObjectOfClass(std::string_view name);

} // namespace platform
