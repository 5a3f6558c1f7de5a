// Starting an application: the main interface file, then the delegate.
#pragma once

#include "platform/system/Bundle.h"
#include "platform/ui/Application.h"

namespace platform {

// The bundle's information dictionary key naming the main interface file.
inline constexpr const char* mainInterfaceFileKey = "MainInterfaceFile";

// Loads the main interface file that the bundle names, with the shared
// application as its owner (so it connects the application's delegate),
// then sends applicationDidFinishLaunching to the delegate. False, with a
// log line, when the file does not load or connects no delegate.
bool launchApplication(const Bundle&);

} // namespace platform
