/*
 * Draws a rounded push button and turns touches into actions. Touches highlight the button while
 * they are inside it, and a touch that ends inside calls each action from addTouchUpInsideAction
 * in the order added. settableProperties adds title, titleColor and font to a view's settable
 * properties.
 */
#include "platform/ui/controls/Button.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Touch.h"

#include <cmath>

namespace platform {

const PropertyTable& Button::settableProperties() const
{
    // Built once, on the first call, and chained to View's table so that a view's own properties
    // stay settable.
    static const PropertyTable table { &this->View::settableProperties(),
        {
            settableProperty<Button>("title", StringProperty {}, &Button::setTitle),
            settableProperty<Button>("titleColor", ColorProperty {}, &Button::setTitleColor),
            settableProperty<Button>("font", FontProperty {}, &Button::setFont),
        } };
    return table;
}

Button::Button(Rect frame)
    : View(frame)
    , m_font(Font::boldSystemFontOfSize(15))
{
}

void Button::setTitle(std::string title)
{
    m_title = std::move(title);
    setNeedsDisplay();
}

void Button::addTouchUpInsideAction(std::function<void(Button&)> action)
{
    m_actions.push_back(std::move(action));
}

void Button::setHighlighted(bool highlighted)
{
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    setNeedsDisplay();
}

void Button::drawRect(GraphicsContext& context, Rect)
{
    Rect box = bounds().insetBy(0.5, 0.5);
    // Corners are 9 points, or half the height on a short button: a 14-point button has a 13-point
    // box and a 6.5 radius, which gives it fully round ends.
    double radius = std::min(9.0, box.height() / 2);
    context.addRoundedRect(box, radius);
    context.setFillColor(m_highlighted ? Color::fromRGBA(0.27, 0.45, 0.87, 1) : Color::whiteColor());
    context.fillPath();
    context.addRoundedRect(box, radius);
    context.setStrokeColor(Color::white(0.55, 1));
    context.setLineWidth(1);
    context.strokePath();
    if (m_title.empty())
        return;
    // The title is measured within the box, cut at the tail when it is too wide, then centred in
    // the bounds.
    Size size = sizeWithFont(m_title, m_font, { box.width(), box.height() }, LineBreak::TruncateTail);
    Rect textRect((bounds().width() - size.width) / 2, (bounds().height() - size.height) / 2, size.width, size.height);
    // A highlighted button has a blue fill, so its title turns white.
    context.setFillColor(m_highlighted ? Color::whiteColor() : m_titleColor);
    drawText(context, m_title, m_font, textRect, LineBreak::TruncateTail, TextAlignment::Center);
}

void Button::touchesBegan(const TouchSet&, Event&)
{
    setHighlighted(true);
}

void Button::touchesMoved(const TouchSet& touches, Event&)
{
    setHighlighted(bounds().contains(touches.front()->locationInView(this)));
}

void Button::touchesEnded(const TouchSet& touches, Event&)
{
    setHighlighted(false);
    if (!bounds().contains(touches.front()->locationInView(this)))
        return;
    Ref<View> protectedThis { *this }; // an action may remove the button
    // The loop runs over a copy, so an action that adds actions does not disturb it.
    auto actions = m_actions;
    for (auto& action : actions)
        action(*this);
}

void Button::touchesCancelled(const TouchSet&, Event&)
{
    setHighlighted(false);
}

} // namespace platform
