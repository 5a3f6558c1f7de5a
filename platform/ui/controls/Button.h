// A push button: a rounded rectangle with a centred title, highlighted
// while a finger is on it, that sends its actions when a touch ends inside.
#pragma once

#include "platform/graphics/Font.h"
#include "platform/ui/View.h"

#include <functional>
#include <string>
#include <vector>

namespace platform {

class Button : public View {
public:
    static Ref<Button> create(Rect frame) { return adoptRef(*new Button(frame)); }
    const char* className() const override { return "Button"; }
    // A view's, and title, titleColor and font.
    const PropertyTable& settableProperties() const override;

    const std::string& title() const { return m_title; }
    void setTitle(std::string);
    void setTitleColor(Color color)
    {
        m_titleColor = color;
        setNeedsDisplay();
    }
    void setFont(Font font)
    {
        m_font = std::move(font);
        setNeedsDisplay();
    }
    bool isHighlighted() const { return m_highlighted; }

    // Called, in the order added, for each touch that ends inside.
    void addTouchUpInsideAction(std::function<void(Button&)>);

    void drawRect(GraphicsContext&, Rect) override;
    void touchesBegan(const TouchSet&, Event&) override;
    void touchesMoved(const TouchSet&, Event&) override;
    void touchesEnded(const TouchSet&, Event&) override;
    void touchesCancelled(const TouchSet&, Event&) override;

private:
    explicit Button(Rect frame);
    void setHighlighted(bool);

    std::string m_title;
    Color m_titleColor { Color::fromRGBA(0.196, 0.310, 0.522, 1) };
    Font m_font;
    bool m_highlighted { false };
    std::vector<std::function<void(Button&)>> m_actions;
};

} // namespace platform
