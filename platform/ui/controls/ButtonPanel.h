// What an alert and an action sheet share: a panel of titled buttons shown
// modal in a window of its own over everything on the screen, dimming what
// is under it, until a button is chosen by a tap or a key (Return: the
// default button, Escape: the cancel button).
#pragma once

#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"

#include <string>
#include <vector>

namespace platform {

class ButtonPanel : public View {
public:
    int numberOfButtons() const { return int(m_buttonTitles.size()); }
    std::string buttonTitleAtIndex(int) const;
    // -1 when the panel has none.
    int cancelButtonIndex() const { return m_cancelButtonIndex; }
    // What Return chooses: the last of the other buttons, else the cancel
    // button.
    int defaultButtonIndex() const;
    bool isVisible() const { return bool(m_window); }
    // Where the button of the index is, in the panel.
    Rect buttonFrame(int index) const;

    // Takes the panel off the screen as if the button had been chosen.
    void dismissWithClickedButtonIndex(int);

    bool keyDown(Key) override;

protected:
    ButtonPanel();
    // The buttons are created by the subclass's constructor, in index order.
    int addButtonWithTitle(std::string);
    void setCancelButtonIndex(int index) { m_cancelButtonIndex = index; }
    void setFirstOtherButtonIndex(int index) { m_firstOtherButtonIndex = index; }
    void setLastOtherButtonIndex(int index) { m_lastOtherButtonIndex = index; }
    Button& button(int index) { return m_buttons[size_t(index)]; }

    // Shows the panel in a new key window of the frame, over a dimming
    // backdrop; the window that was key gets the keys back afterwards.
    void presentInWindow(Rect windowFrame);
    // Tells the delegate.
    virtual void didChooseButton(int) = 0;

private:
    std::vector<std::string> m_buttonTitles;
    std::vector<Ref<Button>> m_buttons;
    int m_cancelButtonIndex { -1 };
    int m_firstOtherButtonIndex { -1 };
    int m_lastOtherButtonIndex { -1 };
    RefPtr<Window> m_window;
    WeakPtr<Window> m_previousKeyWindow;
};

} // namespace platform
