// The application object: its windows and the hand-off of URLs to the
// system.
#pragma once

#include "platform/base/Object.h"
#include "platform/base/WeakPtr.h"
#include "platform/graphics/Geometry.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Application;
class Window;

// What the application tells the object that runs it.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual void applicationDidFinishLaunching(Application&) { }
};

class Application : public Object {
public:
    static Application& shared();

    Window* keyWindow() const;
    // The windows on the screen, bottom to top: a window goes on top when
    // it is shown (made key and visible, or given to a screen) and leaves
    // when it is removed from the screen or destroyed. Hidden windows keep
    // their place.
    std::vector<Window*> windows() const;
    void orderWindowFront(Window&);
    void removeWindow(Window&);

    // The delegate, usually connected by the main interface file (outlet
    // "delegate"); the application keeps it alive.
    ApplicationDelegate* delegate() const { return m_delegate; }
    void setDelegate(RefPtr<Object>);
    bool setOutlet(std::string_view, Object&) override;

    // Hands the URL to the system's handler for its scheme, as an argument
    // vector (never through a shell). Only the schemes a user may be sent
    // to from an ad are handed over: http, https, mailto, tel, sms and the
    // store schemes (itms, itms-apps); others are refused (false).
    bool openURL(std::string_view url);
    static bool isAllowedScheme(std::string_view url);

    // Replaces the system hand-off (tests record the URLs instead, a run
    // without a display logs them).
    using URLOpener = std::function<bool(const std::string&)>;
    void setURLOpener(URLOpener);

    bool isStatusBarHidden() const { return m_statusBarHidden; }
    void setStatusBarHidden(bool hidden) { m_statusBarHidden = hidden; }
    // The 20-point bar at the top of the screen's bounds; an empty
    // rectangle while the status bar is hidden.
    Rect statusBarFrame() const;

private:
    Application() = default;
    URLOpener m_opener;
    std::vector<WeakPtr<Window>> m_windows;
    RefPtr<Object> m_delegateObject;
    ApplicationDelegate* m_delegate { nullptr };
    bool m_statusBarHidden { false };
};

} // namespace platform
