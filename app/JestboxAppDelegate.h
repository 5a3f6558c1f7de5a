// The application delegate: puts the splash controller's view in the
// window at launch.
#pragma once

#include "platform/base/Object.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace jestbox {

// Holds both the window and the root controller strongly: the window comes from the outlet, the
// controller from launch.
class JestboxAppDelegate final : public platform::Object, public platform::ApplicationDelegate {
public:
    // Construction goes only through create(), which adopts the first reference.
    static platform::Ref<JestboxAppDelegate> create() { return platform::adoptRef(*new JestboxAppDelegate); }

    platform::Window* window() const { return m_window.get(); }
    // Only assigns the pointer, so a window set after launch gets nothing added to it by this
    // class.
    void setWindow(platform::RefPtr<platform::Window> window) { m_window = std::move(window); }
    platform::ViewController* viewController() const { return m_viewController.get(); }
    void setViewController(platform::RefPtr<platform::ViewController> controller) { m_viewController = std::move(controller); }

    void applicationDidFinishLaunching(platform::Application&) override;
    // The "window" outlet.
    bool setOutlet(std::string_view, platform::Object&) override;

private:
    JestboxAppDelegate() = default;

    platform::RefPtr<platform::Window> m_window;
    // Set at launch before the window is checked, so it exists even when nothing is shown.
    platform::RefPtr<platform::ViewController> m_viewController;
};

} // namespace jestbox
