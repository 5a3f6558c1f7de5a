/*
 * Holds a panel's titles, buttons and indexes, and shows and hides the panel. presentInWindow puts
 * the panel in its own alert-level key window. dismissWithClickedButtonIndex is reached from a
 * button's action or from keyDown; it takes that window down, hands the keys back and calls the
 * subclass's didChooseButton.
 */
#include "platform/ui/controls/ButtonPanel.h"

namespace platform {

ButtonPanel::ButtonPanel()
    : View({})
{
}

std::string ButtonPanel::buttonTitleAtIndex(int index) const
{
    if (index < 0 || index >= numberOfButtons())
        return {};
    return m_buttonTitles[size_t(index)];
}

int ButtonPanel::defaultButtonIndex() const
{
    return m_lastOtherButtonIndex >= 0 ? m_lastOtherButtonIndex : m_cancelButtonIndex;
}

Rect ButtonPanel::buttonFrame(int index) const
{
    if (index < 0 || index >= numberOfButtons())
        return {};
    return m_buttons[size_t(index)]->frame();
}

int ButtonPanel::addButtonWithTitle(std::string title)
{
    // The new button's index is the count before it is added, so indexes follow the order of the
    // calls.
    int index = numberOfButtons();
    auto button = Button::create({});
    button->setTitle(title);
    button->addTouchUpInsideAction([this, index](Button&) { dismissWithClickedButtonIndex(index); });
    addSubview(button);
    m_buttons.push_back(button);
    m_buttonTitles.push_back(std::move(title));
    return index;
}

void ButtonPanel::presentInWindow(Rect windowFrame)
{
    // A panel that is already shown is left as it is.
    if (m_window)
        return;
    m_previousKeyWindow = Window::keyWindow();
    m_window = Window::create(windowFrame);
    m_window->setBackgroundColor(Color::white(0, 0.4));
    m_window->setWindowLevel(WindowLevel::Alert);
    m_window->addSubview(*this);
    m_window->makeKeyAndVisible();
}

void ButtonPanel::dismissWithClickedButtonIndex(int index)
{
    if (!m_window)
        return;
    // Keeps the panel alive once it leaves its window. Moving the window out makes isVisible
    // false, so a second dismiss returns at once.
    Ref<ButtonPanel> protectedThis { *this };
    RefPtr<Window> window = std::move(m_window);
    // The keys go back where they were, unless another window took them
    // while the panel was shown, or the old key window has left.
    bool wasKey = window->isKeyWindow();
    window->removeFromScreen();
    removeFromSuperview();
    if (auto* previous = m_previousKeyWindow.get(); previous && wasKey && previous->isOnScreen())
        previous->makeKeyWindow();
    // The choice is reported only after the panel is off the screen.
    didChooseButton(index);
}

bool ButtonPanel::keyDown(Key key)
{
    int index = key == Key::Return ? defaultButtonIndex() : key == Key::Escape ? m_cancelButtonIndex
                                                                               : -1;
    // Another key, a key with no button for it, or a panel that is not shown returns false,
    // leaving the key unhandled.
    if (index < 0 || !m_window)
        return false;
    dismissWithClickedButtonIndex(index);
    return true;
}

} // namespace platform
