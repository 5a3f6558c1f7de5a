/*
 * Draws the twelve spokes into the view and makes it turn by adding a stepped rotation animation
 * to its layer. startAnimating and stopAnimating flip m_animating, add or remove the animation
 * under rotationAnimationKey, and show or hide the view. hidesWhenStopped decides whether a
 * stopped indicator hides.
 */
#include "platform/ui/controls/ActivityIndicatorView.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Animation.h"

#include <cairo.h>
#include <cmath>
#include <limits>

namespace platform {

static constexpr int spokeCount = 12;

ActivityIndicatorView::Style ActivityIndicatorView::styleFromNumber(int number)
{
    // For example, 0 gives WhiteLarge, 2 gives Gray, and 1 or any other number gives White.
    switch (number) {
    case 0:
        return Style::WhiteLarge;
    case 2:
        return Style::Gray;
    default:
        return Style::White;
    }
}

const PropertyTable& ActivityIndicatorView::settableProperties() const
{
    static const PropertyTable table { &this->View::settableProperties(),
        {
            settableProperty<ActivityIndicatorView>("style", EnumerationProperty<Style> { { { "whiteLarge", Style::WhiteLarge }, { "white", Style::White }, { "gray", Style::Gray } } }, &ActivityIndicatorView::setStyle),
            settableProperty<ActivityIndicatorView>("animating", BooleanProperty {}, [](ActivityIndicatorView& indicator, bool animating) {
                // Only true acts here: this property can start the animation but never stops it.
                if (animating)
                    indicator.startAnimating();
            }),
        } };
    return table;
}

Size ActivityIndicatorView::sizeForStyle(Style style)
{
    return style == Style::WhiteLarge ? Size { 37, 37 } : Size { 20, 20 };
}

ActivityIndicatorView::ActivityIndicatorView(Style style)
    : View(Rect({ 0, 0 }, sizeForStyle(style)))
    , m_style(style)
{
    setUserInteractionEnabled(false);
    setHidden(true);
}

void ActivityIndicatorView::setStyle(Style style)
{
    if (m_style == style)
        return;
    m_style = style;
    // The centre is read before the bounds change and set again after. So going from 20 x 20 to 37
    // x 37 grows the view evenly around the same point.
    Point center = this->center();
    Size size = sizeForStyle(style);
    setBounds({ 0, 0, size.width, size.height });
    setCenter(center);
    setNeedsDisplay();
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides)
{
    m_hidesWhenStopped = hides;
    // While the indicator turns, it stays shown; stopAnimating applies this setting when it stops.
    if (!m_animating)
        setHidden(hides);
}

void ActivityIndicatorView::startAnimating()
{
    // A second call while turning does nothing, so the animation is added only once.
    if (m_animating)
        return;
    m_animating = true;
    setHidden(false);
    // Each twelfth of the turn holds its angle, then jumps to the next: two
    // key frames per step, the second at the same time as the next step's
    // first.
    std::vector<AnimationValue> values;
    std::vector<double> keyTimes;
    for (int step = 0; step < spokeCount; ++step) {
        auto rotation = Transform3D::rotation(step * 2 * M_PI / spokeCount, 0, 0, 1);
        values.push_back(rotation);
        // For example, step 1 holds 30 degrees from 1/12 to 2/12 of the one-second cycle, and the
        // next pair jumps to 60 degrees at 2/12. That makes 24 values and 24 key times in all.
        keyTimes.push_back(double(step) / spokeCount);
        values.push_back(rotation);
        keyTimes.push_back(double(step + 1) / spokeCount);
    }
    auto rotation = KeyframeAnimation::create("transform");
    rotation->setValues(std::move(values));
    rotation->setKeyTimes(std::move(keyTimes));
    rotation->setDuration(1.0);
    // The repeat count is infinite, so the rotation runs until stopAnimating removes it by its
    // key.
    rotation->setRepeatCount(std::numeric_limits<double>::infinity());
    layer().addAnimation(rotation, rotationAnimationKey);
}

void ActivityIndicatorView::stopAnimating()
{
    if (!m_animating)
        return;
    m_animating = false;
    layer().removeAnimationForKey(rotationAnimationKey);
    if (m_hidesWhenStopped)
        setHidden(true);
}

void ActivityIndicatorView::drawRect(GraphicsContext& context, Rect)
{
    Rect box = bounds();
    double radius = std::min(box.width(), box.height()) / 2;
    double spokeWidth = radius * 0.2;
    double inner = radius * 0.45;
    // A round cap reaches half the line width past the line's end, so ending the line here keeps
    // the spoke inside the circle. For the 37-point style: radius 18.5, width 3.7, spokes from
    // 8.325 to 16.65.
    double outer = radius - spokeWidth / 2;
    Color color = m_style == Style::Gray ? Color::white(0.5, 1) : Color::whiteColor();
    context.saveGState();
    cairo_set_line_cap(context.cairo(), CAIRO_LINE_CAP_ROUND);
    context.setLineWidth(spokeWidth);
    // The leading spoke points up and is the most opaque; the others trail
    // behind it, against the turning direction, fading out.
    for (int spoke = 0; spoke < spokeCount; ++spoke) {
        double angle = -M_PI / 2 - spoke * 2 * M_PI / spokeCount;
        double x = std::cos(angle), y = std::sin(angle);
        // Opacity falls evenly from 1 for the leading spoke to 0.25 for the last (1 - 0.75 * 11 /
        // 11).
        context.setStrokeColor(color.colorWithAlphaComponent(1.0 - 0.75 * spoke / (spokeCount - 1)));
        context.moveToPoint(box.midX() + inner * x, box.midY() + inner * y);
        context.addLineToPoint(box.midX() + outer * x, box.midY() + outer * y);
        context.strokePath();
    }
    context.restoreGState();
}

} // namespace platform
