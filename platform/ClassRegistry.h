// Classes known to the process by name: for code that asks at run time
// whether a class is present, and for interface files, which make their
// objects by class name.
#pragma once

#include "platform/Object.h"

#include <functional>
#include <string>
#include <string_view>

namespace platform {

void registerClassName(std::string_view name);
bool classExists(std::string_view name);

// A class that interface files can make: the factory returns a new
// instance (a view made this way gets its frame from the file).
using ClassFactory = std::function<AnyObject()>;
void registerClass(std::string_view name, ClassFactory);
// A new instance of the named class; empty for a class without a factory.
AnyObject createObjectOfClass(std::string_view name);

// Registers the platform's own views, controls and controllers (View,
// Window, Label, ImageView, Button, ActivityIndicatorView, ViewController)
// under the names not already registered. Interface loading does this
// before it reads its first file.
void registerPlatformClasses();

} // namespace platform
