/*
 * Draws text in its bounds, optionally shrinking the font to fit. Setters that change how the text
 * is laid out drop the cached layout, while colour and alignment only ask for a redraw. drawRect
 * rebuilds the layout when it is missing or the bounds have changed size, takes the font size from
 * fittedFontSize, and centres the text vertically. constraintFor and textFits tell both how much
 * room the text has.
 */
#include "platform/ui/controls/Label.h"

#include "platform/graphics/GraphicsContext.h"

#include <algorithm>
#include <cmath>

namespace platform {

const PropertyTable& Label::settableProperties() const
{
    static const PropertyTable table { &this->View::settableProperties(),
        {
            settableProperty<Label>("text", StringProperty {}, &Label::setText),
            settableProperty<Label>("textColor", ColorProperty {}, &Label::setTextColor),
            settableProperty<Label>("font", FontProperty {}, &Label::setFont),
            settableProperty<Label>("numberOfLines", NumberProperty {}, [](Label& label, double lines) { label.setNumberOfLines(int(std::clamp(lines, 0.0, 1000.0))); }),
            settableProperty<Label>("adjustsFontSizeToFitWidth", BooleanProperty {}, &Label::setAdjustsFontSizeToFitWidth),
            settableProperty<Label>("minimumFontSize", NumberProperty {}, &Label::setMinimumFontSize),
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
    forgetLayout();
    setNeedsDisplay();
}

void Label::setFont(Font font)
{
    m_font = std::move(font);
    forgetLayout();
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
    // 0 means no line limit: constraintFor then keeps the full box height, and the text wraps.
    m_numberOfLines = std::max(0, lines);
    forgetLayout();
    setNeedsDisplay();
}

void Label::setAdjustsFontSizeToFitWidth(bool adjusts)
{
    m_adjustsFontSizeToFitWidth = adjusts;
    forgetLayout();
    setNeedsDisplay();
}

void Label::setMinimumFontSize(double size)
{
    // An infinite or NaN size becomes 0.
    m_minimumFontSize = std::isfinite(size) ? std::max(0.0, size) : 0.0;
    forgetLayout();
    setNeedsDisplay();
}

namespace {

LineBreak lineBreakFor(int numberOfLines)
{
    return numberOfLines == 1 ? LineBreak::TruncateTail : LineBreak::WordWrap;
}

// The room the text has: the box, and for a few lines no more than their
// height.
Size constraintFor(const Rect& box, const Font& font, int numberOfLines)
{
    Size constraint { box.width(), box.height() };
    if (numberOfLines > 1)
        constraint.height = std::min(constraint.height, sizeWithFont("X", font).height * numberOfLines);
    return constraint;
}

bool textFits(const std::string& text, const Font& font, const Rect& box, int numberOfLines)
{
    // Pango units are 1/1024 point: allow for their rounding.
    constexpr double tolerance = 1.0 / 512;
    if (numberOfLines == 1)
        return sizeWithFont(text, font).width <= box.width() + tolerance;
    // Every line laid out, none dropped: the whole text within the room.
    Size whole = sizeWithFont(text, font, { box.width(), INFINITY }, LineBreak::WordWrap);
    return whole.height <= constraintFor(box, font, numberOfLines).height + tolerance;
}

} // namespace

double Label::fittedFontSize() const
{
    double size = m_font.pointSize();
    Rect box = bounds();
    // The negated comparison also turns away a NaN width.
    if (!m_adjustsFontSizeToFitWidth || m_text.empty() || !(box.width() > 0) || textFits(m_text, m_font, box, m_numberOfLines))
        return size;
    // The largest half-point size from the floor up that fits, by
    // bisection over half points: a size that fits makes every smaller one
    // fit.
    double floor = std::max({ m_minimumFontSize, 1.0 });
    if (floor >= size)
        return size;
    int low = int(std::ceil(floor * 2)); // in half points
    // Example: a 17-point font with a 12-point minimum searches half points 24 to 33. The first
    // middle is 29 (14.5 points); low rises to it if it fits, otherwise high drops to 28.
    int high = int(std::ceil(size * 2)) - 1; // the largest half point below the size
    // A 16.8 floor under a 17-point font gives low 34 and high 33, so the floor itself is
    // returned.
    if (high < low || !textFits(m_text, m_font.fontWithSize(low / 2.0), box, m_numberOfLines))
        return floor; // nothing fits: the smallest allowed, cut off
    while (low < high) {
        int middle = (low + high + 1) / 2;
        if (textFits(m_text, m_font.fontWithSize(middle / 2.0), box, m_numberOfLines))
            low = middle;
        else
            high = middle - 1;
    }
    return low / 2.0;
}

void Label::forgetLayout()
{
    m_layout.reset();
}

void Label::drawRect(GraphicsContext& context, Rect)
{
    if (m_text.empty())
        return;
    Rect box = bounds();
    // The cached layout is tied to the bounds size, so a resize lays the text out again.
    if (!m_layout || m_layout->boundsSize != box.size) {
        Font font = m_adjustsFontSizeToFitWidth ? m_font.fontWithSize(fittedFontSize()) : m_font;
        m_layout = Layout { box.size, LaidOutText(m_text, font, constraintFor(box, font, m_numberOfLines), lineBreakFor(m_numberOfLines)) };
    }
    const LaidOutText& text = m_layout->text;
    context.setFillColor(m_textColor);
    // A 20-point block in a 40-point box starts 10 points down.
    text.draw(context, { box.minX(), box.minY() + (box.height() - text.size().height) / 2 }, box.width(), m_alignment);
}

} // namespace platform
