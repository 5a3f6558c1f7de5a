// The application object: its windows and the hand-off of URLs to the
// system.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform {

class Window;

class Application {
public:
    static Application& shared();

    Window* keyWindow() const;

    // Hands the URL to the system's handler for its scheme, as an argument
    // vector (never through a shell). Only the schemes a user may be sent
    // to from an ad are handed over: http, https, mailto, tel, sms and the
    // store schemes (itms, itms-apps); others are refused (false).
    bool openURL(std::string_view url);
    static bool isAllowedScheme(std::string_view url);

    // Replaces the system hand-off (tests record the URLs instead).
    using URLOpener = std::function<bool(const std::string&)>;
    void setURLOpenerForTesting(URLOpener);

    bool isStatusBarHidden() const { return m_statusBarHidden; }
    void setStatusBarHidden(bool hidden) { m_statusBarHidden = hidden; }

private:
    Application() = default;
    URLOpener m_opener;
    bool m_statusBarHidden { false };
};

} // namespace platform
