/*
 * Keeps the one shared application object, its delegate and the hand-off of URLs. A URL must pass
 * the scheme check first, then goes to the installed opener when there is one, or else is spawned
 * to xdg-open without waiting for it to finish.
 */
#include "platform/Application.h"

#include "platform/Log.h"
#include "platform/URL.h"
#include "platform/Window.h"

#include <glib.h>

namespace platform {

Application& Application::shared()
{
    // Made on the first call and never deleted, so the returned reference stays valid until the
    // process exits.
    static Application* const application = new Application;
    return *application;
}

Window* Application::keyWindow() const
{
    return Window::keyWindow();
}

void Application::setDelegate(AnyObject object)
{
    // The delegate is kept only when the object is an ApplicationDelegate; m_delegateObject holds
    // the strong reference that keeps that raw pointer alive, and both are cleared otherwise.
    m_delegate = object.as<ApplicationDelegate>();
    m_delegateObject = m_delegate ? std::move(object) : AnyObject();
}

bool Application::setOutlet(std::string_view name, const AnyObject& object)
{
    // Any other outlet name, or an object that is not an ApplicationDelegate, is declined with
    // false and changes nothing.
    if (name != "delegate" || !object.as<ApplicationDelegate>())
        return false;
    setDelegate(object);
    return true;
}

bool Application::isAllowedScheme(std::string_view text)
{
    auto url = URL::create(text);
    // Text that does not parse as a URL is refused.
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
    // An installed opener still only sees URLs that passed the scheme check, and its answer is
    // returned as is.
    if (m_opener)
        return m_opener(url);
    // xdg-open takes the URL as its one argument; no shell sees it.
    const char* arguments[] = { "xdg-open", url.c_str(), nullptr };
    GError* error = nullptr;
    bool started = g_spawn_async(nullptr, const_cast<char**>(arguments), nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr, nullptr, nullptr, &error);
    if (!started) {
        log(std::string("Cannot hand the URL to the system: ") + (error ? error->message : "unknown error"));
        g_clear_error(&error);
    }
    // True means the child process started, not that any handler accepted the URL.
    return started;
}

} // namespace platform
