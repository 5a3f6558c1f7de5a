/*
 * Keeps a process-wide map from class name to factory, guarded by one mutex. A name can be entered
 * without a factory: classExists is then true while createObjectOfClass still returns an empty
 * object.
 */
#include "platform/ClassRegistry.h"

#include "platform/ActivityIndicatorView.h"
#include "platform/Button.h"
#include "platform/ImageView.h"
#include "platform/Label.h"
#include "platform/ViewController.h"
#include "platform/Window.h"

#include <map>
#include <mutex>

namespace platform {

namespace {

// Guards every read and write of the map returned by classes().
std::mutex registryLock;

// Never destroyed: classes are asked for until the very end of the process.
std::map<std::string, ClassFactory, std::less<>>& classes()
{
    static auto* registered = new std::map<std::string, ClassFactory, std::less<>>;
    return *registered;
}

} // namespace

void registerClassName(std::string_view name)
{
    std::lock_guard lock(registryLock);
    // try_emplace leaves an existing entry and its factory untouched; a new name gets an empty
    // factory.
    classes().try_emplace(std::string(name));
}

bool classExists(std::string_view name)
{
    std::lock_guard lock(registryLock);
    return classes().find(name) != classes().end();
}

void registerClass(std::string_view name, ClassFactory factory)
{
    std::lock_guard lock(registryLock);
    // Replaces any factory already there, including a platform one installed by
    // registerPlatformClasses.
    classes().insert_or_assign(std::string(name), std::move(factory));
}

AnyObject createObjectOfClass(std::string_view name)
{
    // The factory is copied under the lock and called after the lock is released, so a factory may
    // itself register or create classes without blocking on this non-recursive mutex.
    ClassFactory factory;
    {
        std::lock_guard lock(registryLock);
        auto found = classes().find(name);
        if (found == classes().end() || !found->second)
            return {};
        factory = found->second;
    }
    return factory();
}

void registerPlatformClasses()
{
    // A class the program registered itself under one of these names keeps
    // its factory, whichever was registered first.
    auto registerIfAbsent = [](std::string_view name, ClassFactory factory) {
        std::lock_guard lock(registryLock);
        auto& factories = classes();
        auto found = factories.find(name);
        if (found == factories.end())
            factories.emplace(std::string(name), std::move(factory));
        else if (!found->second)
            found->second = std::move(factory);
    };
    registerIfAbsent("View", [] { return AnyObject(View::create()); });
    // The window starts with an empty frame.
    registerIfAbsent("Window", [] { return AnyObject(Window::create({})); });
    registerIfAbsent("Label", [] { return AnyObject(Label::create()); });
    registerIfAbsent("ImageView", [] { return AnyObject(ImageView::create(nullptr)); });
    registerIfAbsent("Button", [] { return AnyObject(Button::create({})); });
    registerIfAbsent("ActivityIndicatorView", [] { return AnyObject(ActivityIndicatorView::create()); });
    registerIfAbsent("ViewController", [] { return AnyObject(ViewController::create()); });
}

} // namespace platform
