#include "platform/ui/controls/Label.h"

#include "platform/graphics/GraphicsContext.h"

#include <algorithm>

namespace platform {

const PropertyTable& Label::settableProperties() const
{
    static const PropertyTable table { &this->View::settableProperties(),
        {
            settableProperty<Label>("text", StringProperty {}, &Label::setText),
            settableProperty<Label>("textColor", ColorProperty {}, &Label::setTextColor),
            settableProperty<Label>("font", FontProperty {}, &Label::setFont),
            settableProperty<Label>("numberOfLines", NumberProperty {}, [](Label& label, double lines) { label.setNumberOfLines(int(std::clamp(lines, 0.0, 1000.0))); }),
            settableProperty<Label>("textAlignment", EnumerationProperty<TextAlignment> { { { "left", TextAlignment::Left }, { "center", TextAlignment::Center }, { "right", TextAlignment::Right } } }, &Label::setTextAlignment),
        } };
    return table;
}

Label::Label(Rect frame)
    : View(frame)
    , m_font(Font::systemFontOfSize(17))
{
    setUserInteractionEnabled(false);
}

void Label::setText(std::string text)
{
    m_text = std::move(text);
    setNeedsDisplay();
}

void Label::setFont(Font font)
{
    m_font = std::move(font);
    setNeedsDisplay();
}

void Label::setTextColor(Color color)
{
    m_textColor = color;
    setNeedsDisplay();
}

void Label::setTextAlignment(TextAlignment alignment)
{
    m_alignment = alignment;
    setNeedsDisplay();
}

void Label::setNumberOfLines(int lines)
{
    m_numberOfLines = std::max(0, lines);
    setNeedsDisplay();
}

void Label::drawRect(GraphicsContext& context, Rect)
{
    if (m_text.empty())
        return;
    Rect box = bounds();
    LineBreak lineBreak = m_numberOfLines == 1 ? LineBreak::TruncateTail : LineBreak::WordWrap;
    Size constraint { box.width(), box.height() };
    if (m_numberOfLines > 1) {
        double lineHeight = sizeWithFont("X", m_font).height;
        constraint.height = std::min(constraint.height, lineHeight * m_numberOfLines);
    }
    Size size = sizeWithFont(m_text, m_font, constraint, lineBreak);
    Rect textRect(box.minX(), box.minY() + (box.height() - size.height) / 2, box.width(), size.height);
    context.setFillColor(m_textColor);
    drawText(context, m_text, m_font, textRect, lineBreak, m_alignment);
}

} // namespace platform
