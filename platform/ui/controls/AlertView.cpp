/*
 * Builds an alert's buttons and lays out its box. The constructor adds the cancel button first, so
 * it gets index 0, then adds the others, records the first and last of them, and sizes the box for
 * the current screen. show lays the box out again for the screen bounds at that moment before
 * ButtonPanel presents it. A chosen button comes back through didChooseButton, which tells the
 * delegate. drawRect paints the box and steps down through the title and message with the same
 * advances that layout uses.
 */
#include "platform/ui/controls/AlertView.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Screen.h"

namespace platform {

namespace {
constexpr double alertWidth = 284;
constexpr double padding = 16;
constexpr double buttonHeight = 43;
constexpr double spacing = 8;

Font titleFont()
{
    return Font::boldSystemFontOfSize(18);
}

Font messageFont()
{
    return Font::systemFontOfSize(16);
}

double textWidth()
{
    // With these constants this is 284 − 2 × 16 = 252 points, the width of the text and of a
    // full-width button.
    return alertWidth - 2 * padding;
}
} // namespace

AlertView::AlertView(std::string title, std::string message, std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles)
    : m_title(std::move(title))
    , m_message(std::move(message))
{
    if (cancelButtonTitle)
        setCancelButtonIndex(addButtonWithTitle(std::move(*cancelButtonTitle)));
    for (auto& other : otherButtonTitles) {
        int index = addButtonWithTitle(std::move(other));
        // The first of the other buttons is index 0 when there is no cancel button, or index 1
        // right after a cancel button at 0. Every other button only moves the last index on.
        if (index == 0 || cancelButtonIndex() == index - 1)
            setFirstOtherButtonIndex(index);
        setLastOtherButtonIndex(index);
    }
    Rect screen = Screen::bounds();
    layout(screen.width(), screen.height());
}

void AlertView::setDelegate(Object* delegate)
{
    m_delegate = delegate;
}

void AlertView::layout(double screenWidth, double screenHeight)
{
    double y = padding;
    if (!m_title.empty())
        y += std::ceil(sizeWithFont(m_title, titleFont(), { textWidth(), 1e6 }).height) + 6;
    if (!m_message.empty())
        y += std::ceil(sizeWithFont(m_message, messageFont(), { textWidth(), 1e6 }).height) + 6;
    m_textHeight = y;
    y += spacing;
    int count = numberOfButtons();
    // Two buttons are 122 points wide each, (252 − 8) / 2, and the second starts at 16 + 122 + 8 =
    // 146.
    if (count == 2) {
        // Side by side, the cancel button on the left.
        double width = (textWidth() - spacing) / 2;
        button(0).setFrame({ padding, y, width, buttonHeight });
        button(1).setFrame({ padding + width + spacing, y, width, buttonHeight });
        y += buttonHeight + padding;
    } else {
        // Stacked, the cancel button at the bottom.
        for (int index = 0; index < count; ++index) {
            if (index == cancelButtonIndex())
                continue;
            button(index).setFrame({ padding, y, textWidth(), buttonHeight });
            y += buttonHeight + spacing;
        }
        if (cancelButtonIndex() >= 0) {
            button(cancelButtonIndex()).setFrame({ padding, y, textWidth(), buttonHeight });
            y += buttonHeight + spacing;
        }
        // Each stacked button added a spacing after itself; this swaps the last spacing for the
        // bottom padding.
        y += padding - spacing;
    }
    // Example: a title measuring 22 with two buttons gives a height of 16 + 28 + 8 + 43 + 16 =
    // 111; on a 480-point screen the box top is round(184.5) = 185.
    setFrame({ std::round((screenWidth - alertWidth) / 2), std::round((screenHeight - y) / 2), alertWidth, y });
}

void AlertView::show()
{
    Rect screen = Screen::bounds();
    layout(screen.width(), screen.height());
    presentInWindow(screen);
}

void AlertView::didChooseButton(int index)
{
    // If the delegate is gone or is not an AlertViewDelegate, nobody is told.
    if (auto* delegate = dynamic_cast<AlertViewDelegate*>(m_delegate.get()))
        delegate->alertViewClickedButtonAtIndex(*this, index);
}

void AlertView::drawRect(GraphicsContext& context, Rect)
{
    // The 1.5 inset keeps the 2-point border, which straddles its path, inside the bounds.
    Rect box = bounds().insetBy(1.5, 1.5);
    double radius = 10;
    context.addRoundedRect(box, radius);
    context.setFillColor(Color::fromRGBA(0.05, 0.11, 0.3, 0.92));
    context.fillPath();
    context.addRoundedRect(box, radius);
    context.setStrokeColor(Color::white(1, 0.85));
    context.setLineWidth(2);
    context.strokePath();

    context.setFillColor(Color::whiteColor());
    double y = padding;
    if (!m_title.empty()) {
        Size size = drawText(context, m_title, titleFont(), { padding, y, textWidth(), 1e6 }, LineBreak::WordWrap, TextAlignment::Center);
        y += std::ceil(size.height) + 6;
    }
    if (!m_message.empty())
        drawText(context, m_message, messageFont(), { padding, y, textWidth(), 1e6 }, LineBreak::WordWrap, TextAlignment::Center);
}

} // namespace platform
