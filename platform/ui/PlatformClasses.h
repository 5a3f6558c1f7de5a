// The platform's own classes, for interface files.
#pragma once

namespace platform {

// Registers the platform's own views, controls and controllers (View,
// Window, Label, ImageView, Button, ActivityIndicatorView, ViewController)
// under the names not already registered. Interface loading does this
// before it reads its first file.
void registerPlatformClasses();

} // namespace platform
