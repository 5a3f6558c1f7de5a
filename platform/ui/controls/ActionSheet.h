// A sheet of choices that rises from the bottom of the screen over a
// toolbar: an optional title, then the destructive button (index 0 when
// there is one), the other buttons in the order given, and the cancel
// button last.
#pragma once

#include "platform/ui/controls/ButtonPanel.h"
#include "platform/ui/controls/Toolbar.h"

#include <optional>

namespace platform {

class ActionSheet;

class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(ActionSheet&, int index) = 0;
};

class ActionSheet final : public ButtonPanel {
public:
    static Ref<ActionSheet> create(std::string title, std::optional<std::string> cancelButtonTitle, std::optional<std::string> destructiveButtonTitle, std::vector<std::string> otherButtonTitles)
    {
        return adoptRef(*new ActionSheet(std::move(title), std::move(cancelButtonTitle), std::move(destructiveButtonTitle), std::move(otherButtonTitles)));
    }
    const char* className() const override { return "ActionSheet"; }

    const std::string& title() const { return m_title; }
    int destructiveButtonIndex() const { return m_destructiveButtonIndex; }
    // Told which button was chosen; an Object that is an
    // ActionSheetDelegate, not kept alive by the sheet.
    void setDelegate(Object*);

    // Shows the sheet over the bottom of the toolbar's window, covering the
    // toolbar; it stays alive while it is shown.
    void showFromToolbar(Toolbar&);

    void drawRect(GraphicsContext&, Rect) override;

private:
    ActionSheet(std::string title, std::optional<std::string> cancelButtonTitle, std::optional<std::string> destructiveButtonTitle, std::vector<std::string> otherButtonTitles);
    void didChooseButton(int) override;

    std::string m_title;
    int m_destructiveButtonIndex { -1 };
    WeakPtr<Object> m_delegate;
};

} // namespace platform
