/*
 * Runs the single application object. It keeps its windows as weak references ordered bottom to
 * top, derives the status bar frame from the screen bounds, and owns its delegate while caching a
 * typed pointer to it. URLs of allowed schemes go to a replaceable opener, or else to xdg-open.
 */
#include "platform/ui/Application.h"

#include "platform/base/Log.h"
#include "platform/net/URL.h"
#include "platform/system/GLibOwnership.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <glib.h>

namespace platform {

Application& Application::shared()
{
    // Never destroyed: the application lasts as long as the process.
    static Application* const application = adoptRef(*new Application).leakRef();
    return *application;
}

Window* Application::keyWindow() const
{
    return Window::keyWindow();
}

Rect Application::statusBarFrame() const
{
    if (m_statusBarHidden)
        return {};
    // The bar spans the screen's width at its top edge, e.g. screen bounds 0,0,320,480 give
    // 0,0,320,20.
    Rect screen = Screen::bounds();
    return { screen.x(), screen.y(), screen.width(), 20 };
}

std::vector<Window*> Application::windows() const
{
    std::vector<Window*> result;
    for (auto& window : m_windows) {
        if (auto* live = window.get())
            result.push_back(live);
    }
    return result;
}

void Application::orderWindowFront(Window& window)
{
    // Drops entries whose window is gone, and any earlier place of this window, so the window
    // appears once in the list.
    std::erase_if(m_windows, [&](const WeakPtr<Window>& entry) { return !entry || entry.get() == &window; });
    // On top of its level, under the windows of higher levels.
    auto above = std::find_if(m_windows.begin(), m_windows.end(), [&](const WeakPtr<Window>& entry) { return entry->windowLevel() > window.windowLevel(); });
    // Inserting before the first higher-level window puts it last among its own level. For
    // example, levels [0,0,1] plus a new level-0 window give [0,0,new,1].
    m_windows.emplace(above, window);
}

void Application::removeWindow(Window& window)
{
    std::erase_if(m_windows, [&](const WeakPtr<Window>& entry) { return !entry || entry.get() == &window; });
}

void Application::setDelegate(RefPtr<Object> object)
{
    // An object that is not an ApplicationDelegate clears both the pointer and the owning
    // reference, rather than keeping the old delegate.
    m_delegate = dynamic_cast<ApplicationDelegate*>(object.get());
    m_delegateObject = m_delegate ? std::move(object) : nullptr;
}

bool Application::setOutlet(std::string_view name, Object& object)
{
    // Other outlet names, and objects that are not delegates, get false and leave the delegate
    // unchanged.
    if (name != "delegate" || !dynamic_cast<ApplicationDelegate*>(&object))
        return false;
    setDelegate(&object);
    return true;
}

bool Application::isAllowedScheme(std::string_view text)
{
    auto url = URL::create(text);
    if (!url)
        return false;
    const std::string& scheme = url->scheme();
    return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel" || scheme == "sms" || scheme == "itms" || scheme == "itms-apps";
}

void Application::setURLOpener(URLOpener opener)
{
    m_opener = std::move(opener);
}

bool Application::openURL(std::string_view text)
{
    if (!isAllowedScheme(text)) {
        log("Refusing to open a URL of a scheme that is not allowed: " + std::string(text));
        return false;
    }
    std::string url(text);
    // A set opener replaces xdg-open entirely, and its answer is returned as it stands.
    if (m_opener)
        return m_opener(url);
    // xdg-open takes the URL as its one argument; no shell sees it.
    const char* arguments[] = { "xdg-open", url.c_str(), nullptr };
    GUniquePtr<GError> error;
    // The call returns once the child process has started, with its output sent to /dev/null. So
    // true means launched, not that a handler opened the URL.
    bool started = g_spawn_async(nullptr, const_cast<char**>(arguments), nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr, nullptr, nullptr, out(error));
    if (!started)
        log(std::string("Cannot hand the URL to the system: ") + messageOf(error));
    return started;
}

} // namespace platform
