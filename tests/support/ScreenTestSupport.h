// Helpers for tests of what shows on the screen: the URLs handed to the
// system, and the alerts and sheets shown.
#pragma once

#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/ButtonPanel.h"

#include <string>
#include <vector>

namespace platform::test {

// Records the URLs handed to the system while it lives, instead of opening
// them.
class OpenedURLs {
public:
    OpenedURLs()
    {
        Application::shared().setURLOpener([this](const std::string& url) {
            urls.push_back(url);
            return true;
        });
    }
    ~OpenedURLs() { Application::shared().setURLOpener(nullptr); }
    std::vector<std::string> urls;
};

// The alert or action sheet of the class that is on screen, if any.
template<typename Panel> Panel* shownPanel()
{
    for (auto* window : Application::shared().windows()) {
        for (auto& view : window->subviews()) {
            if (auto* panel = dynamic_cast<Panel*>(view.ptr()); panel && panel->isVisible())
                return panel;
        }
    }
    return nullptr;
}

} // namespace platform::test
