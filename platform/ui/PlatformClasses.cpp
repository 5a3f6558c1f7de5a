/*
 * Adds a factory for each of the platform's own classes to the class registry, under its class
 * name. Each factory takes no arguments and returns a new object as a Ref<Object>.
 */
#include "platform/ui/PlatformClasses.h"

#include "platform/system/ClassRegistry.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/ActivityIndicatorView.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/controls/NavigationBar.h"
#include "platform/ui/controls/PageControl.h"
#include "platform/ui/controls/ScrollView.h"
#include "platform/ui/controls/SearchBar.h"
#include "platform/ui/controls/TableView.h"
#include "platform/ui/controls/Toolbar.h"

namespace platform {

// Calling this again registers nothing new, since every name is then present and keeps its first
// factory.
void registerPlatformClasses()
{
    // A class the program registered itself under one of these names keeps
    // its factory, whichever was registered first.
    registerClassIfAbsent("View", [] { return Ref<Object>(View::create()); });
    // Window and Button are created from an empty argument, and ImageView from a null image.
    // Because the factories take no arguments, nothing from an interface file reaches create.
    registerClassIfAbsent("Window", [] { return Ref<Object>(Window::create({})); });
    registerClassIfAbsent("Label", [] { return Ref<Object>(Label::create()); });
    registerClassIfAbsent("ImageView", [] { return Ref<Object>(ImageView::create(nullptr)); });
    registerClassIfAbsent("Button", [] { return Ref<Object>(Button::create({})); });
    registerClassIfAbsent("ActivityIndicatorView", [] { return Ref<Object>(ActivityIndicatorView::create()); });
    registerClassIfAbsent("ScrollView", [] { return Ref<Object>(ScrollView::create()); });
    registerClassIfAbsent("PageControl", [] { return Ref<Object>(PageControl::create()); });
    registerClassIfAbsent("NavigationBar", [] { return Ref<Object>(NavigationBar::create()); });
    registerClassIfAbsent("Toolbar", [] { return Ref<Object>(Toolbar::create()); });
    registerClassIfAbsent("SearchBar", [] { return Ref<Object>(SearchBar::create()); });
    registerClassIfAbsent("TableView", [] { return Ref<Object>(TableView::create()); });
    registerClassIfAbsent("ViewController", [] { return Ref<Object>(ViewController::create()); });
}

} // namespace platform
