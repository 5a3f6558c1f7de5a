/*
 * Keeps the key window in one process-wide weak reference and routes a window's keys and text to
 * its views. Showing and removing go through the application's window list, whose last entry
 * counts as topmost. A key window that leaves the screen or is destroyed hands the keys to the
 * topmost window still shown.
 */
#include "platform/ui/Window.h"

#include "platform/ui/Application.h"

#include <algorithm>

namespace platform {

namespace {
WeakPtr<View>& keyWindowReference()
{
    // Allocated once and never freed, so it stays usable while other statics are destroyed.
    static auto* reference = new WeakPtr<View>;
    return *reference;
}

// The topmost shown window other than `leaving`, or none.
Window* topmostVisibleWindow(const Window* leaving)
{
    auto windows = Application::shared().windows();
    // Walks from the back of the list, which is the top of the stack.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (*it != leaving && !(*it)->isHidden())
            return *it;
    }
    return nullptr;
}

bool offerKey(View& view, Key key)
{
    // A hidden view refuses the key for its whole subtree. Otherwise its subviews, frontmost
    // first, are offered the key before the view itself.
    if (view.isHidden())
        return false;
    const auto& subviews = view.subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        if (offerKey(*it, key))
            return true;
    }
    return view.keyDown(key);
}
} // namespace

Window::~Window()
{
    // The handoff runs before removal and skips this window, which is still in the list.
    if (isKeyWindow())
        keyWindowReference() = topmostVisibleWindow(this);
    Application::shared().removeWindow(*this);
}

void Window::makeKeyAndVisible()
{
    keyWindowReference() = *this;
    makeVisible();
}

void Window::makeKeyWindow()
{
    keyWindowReference() = *this;
}

void Window::makeVisible()
{
    Application::shared().orderWindowFront(*this);
    setHidden(false);
    setNeedsDisplay();
}

void Window::removeFromScreen()
{
    if (isKeyWindow())
        keyWindowReference() = topmostVisibleWindow(this);
    Application::shared().removeWindow(*this);
    setNeedsDisplay();
}

bool Window::isKeyWindow() const
{
    return keyWindowReference().get() == this;
}

bool Window::isOnScreen() const
{
    auto windows = Application::shared().windows();
    return std::find(windows.begin(), windows.end(), this) != windows.end();
}

Window* Window::keyWindow()
{
    return static_cast<Window*>(keyWindowReference().get());
}

bool Window::dispatchKey(Key key)
{
    // The RefPtr keeps the responder alive while it handles the key.
    if (RefPtr<View> responder = firstResponder(); responder && !responder->isHidden() && responder->keyDown(key))
        return true;
    const auto& subviews = this->subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        if (offerKey(*it, key))
            return true;
    }
    return false;
}

bool Window::dispatchText(const std::string& text)
{
    RefPtr<View> responder = firstResponder();
    if (!responder || responder->isHidden() || !responder->acceptsTextInput())
        return false;
    responder->insertText(text);
    return true;
}

} // namespace platform
