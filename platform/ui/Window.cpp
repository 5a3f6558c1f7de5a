#include "platform/ui/Window.h"

namespace platform {

namespace {
WeakPtr<View>& keyWindowReference()
{
    static auto* reference = new WeakPtr<View>;
    return *reference;
}
} // namespace

Window::~Window() = default;

void Window::makeKeyAndVisible()
{
    keyWindowReference() = *this;
    setHidden(false);
    setNeedsDisplay();
}

bool Window::isKeyWindow() const
{
    return keyWindowReference().get() == this;
}

Window* Window::keyWindow()
{
    return static_cast<Window*>(keyWindowReference().get());
}

} // namespace platform
