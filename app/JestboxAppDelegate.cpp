/*
 * Installs the splash controller at launch and takes the window from the interface file's "window"
 * outlet, which launch needs before it can show anything.
 */
#include "app/JestboxAppDelegate.h"

#include "app/SplashViewController.h"

namespace jestbox {

using namespace platform;

void JestboxAppDelegate::applicationDidFinishLaunching(Application&)
{
    setViewController(SplashViewController::create());
    // Without a window, launch only stores the controller.
    if (!m_window)
        return;
    m_window->addSubview(m_viewController->view());
    m_window->makeKeyAndVisible();
}

bool JestboxAppDelegate::setOutlet(std::string_view name, Object& object)
{
    if (auto* window = dynamic_cast<Window*>(&object); window && name == "window") {
        setWindow(window);
        return true;
    }
    return Object::setOutlet(name, object);
}

} // namespace jestbox
