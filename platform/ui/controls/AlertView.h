// An alert: a title, a message and its buttons in a box in the middle of
// the screen, modal over everything else. The cancel button has index 0
// when there is one; the other buttons follow in the order given.
#pragma once

#include "platform/ui/controls/ButtonPanel.h"

#include <optional>

namespace platform {

class AlertView;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(AlertView&, int index) = 0;
};

class AlertView final : public ButtonPanel {
public:
    static Ref<AlertView> create(std::string title, std::string message, std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles = {})
    {
        return adoptRef(*new AlertView(std::move(title), std::move(message), std::move(cancelButtonTitle), std::move(otherButtonTitles)));
    }
    const char* className() const override { return "AlertView"; }

    const std::string& title() const { return m_title; }
    const std::string& message() const { return m_message; }
    // Told which button was chosen; an Object that is an AlertViewDelegate,
    // not kept alive by the alert.
    void setDelegate(Object*);

    // Shows the alert over the screen; it stays alive while it is shown.
    void show();

    void drawRect(GraphicsContext&, Rect) override;

private:
    AlertView(std::string title, std::string message, std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles);
    void didChooseButton(int) override;
    void layout(double screenWidth, double screenHeight);

    std::string m_title;
    std::string m_message;
    WeakPtr<Object> m_delegate;
    double m_textHeight { 0 };
};

} // namespace platform
