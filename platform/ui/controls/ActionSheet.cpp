/*
 * Builds, lays out and draws an action sheet. The constructor adds the buttons in their fixed
 * order. showFromToolbar stacks them under the measured title and fits the sheet to the bottom of
 * the window. A chosen button is passed on to the delegate.
 */
#include "platform/ui/controls/ActionSheet.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Screen.h"

namespace platform {

namespace {
constexpr double padding = 10;
constexpr double buttonHeight = 44;
constexpr double spacing = 8;

Font titleFont()
{
    return Font::systemFontOfSize(13);
}
} // namespace

ActionSheet::ActionSheet(std::string title, std::optional<std::string> cancelButtonTitle, std::optional<std::string> destructiveButtonTitle, std::vector<std::string> otherButtonTitles)
    : m_title(std::move(title))
{
    // Added first, the destructive button gets index 0 and a red title.
    if (destructiveButtonTitle) {
        m_destructiveButtonIndex = addButtonWithTitle(std::move(*destructiveButtonTitle));
        button(m_destructiveButtonIndex).setTitleColor(Color::fromRGBA(0.8, 0.1, 0.1, 1));
    }
    for (auto& other : otherButtonTitles) {
        int index = addButtonWithTitle(std::move(other));
        // The first other button is the one right after the destructive button: index 1 when there
        // is one, and index 0 without one (-1 + 1).
        if (index == m_destructiveButtonIndex + 1)
            setFirstOtherButtonIndex(index);
        setLastOtherButtonIndex(index);
    }
    if (cancelButtonTitle)
        setCancelButtonIndex(addButtonWithTitle(std::move(*cancelButtonTitle)));
}

void ActionSheet::setDelegate(Object* delegate)
{
    m_delegate = delegate;
}

void ActionSheet::showFromToolbar(Toolbar& toolbar)
{
    Window* window = toolbar.window();
    Rect screen = window ? window->frame() : Screen::bounds();
    double width = screen.width();
    double y = padding;
    if (!m_title.empty())
        y += std::ceil(sizeWithFont(m_title, titleFont(), { width - 2 * padding, 1e6 }).height) + spacing;
    for (int index = 0; index < numberOfButtons(); ++index) {
        // A little more room above the cancel button.
        if (index == cancelButtonIndex() && index > 0)
            y += spacing;
        button(index).setFrame({ padding, y, width - 2 * padding, buttonHeight });
        y += buttonHeight + spacing;
    }
    // Replaces the last spacing with padding. For example, destructive, one other and cancel
    // buttons are placed at y = 10, 62 and 122 (8 extra above cancel), y then reaches 174 and ends
    // at 176, so the sheet is 176 high at the bottom of the screen.
    y += padding - spacing;
    setFrame({ 0, screen.height() - y, width, y });
    presentInWindow(screen);
}

void ActionSheet::didChooseButton(int index)
{
    // A delegate that is gone, or that is not an ActionSheetDelegate, is not told.
    if (auto* delegate = dynamic_cast<ActionSheetDelegate*>(m_delegate.get()))
        delegate->actionSheetClickedButtonAtIndex(*this, index);
}

void ActionSheet::drawRect(GraphicsContext& context, Rect)
{
    Rect box = bounds();
    context.drawLinearGradient({ Color::white(0.35, 0.92), Color::white(0.12, 0.92) }, { 0, 1 }, { 0, box.minY() }, { 0, box.maxY() }, GradientExtension::None);
    context.setFillColor(Color::white(0.6, 1));
    context.fillRect({ box.minX(), box.minY(), box.width(), 1 });
    if (m_title.empty())
        return;
    context.setFillColor(Color::white(0.9, 1));
    // Drawn in the same rectangle the layout measured, so the text fills the room kept above the
    // buttons.
    drawText(context, m_title, titleFont(), { padding, padding, box.width() - 2 * padding, 1e6 }, LineBreak::WordWrap, TextAlignment::Center);
}

} // namespace platform
