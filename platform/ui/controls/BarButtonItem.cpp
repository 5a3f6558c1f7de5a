/*
 * Measures and draws the items of a bar and handles their touches. width gives each item its room
 * in a bar. draw paints an image item's image or, for a system item, a drawn icon or the bordered
 * Done word, in white ink inside a saved graphics state. A BarButtonItemView holds its item and
 * the bar's tint, highlights while touched and calls performAction when a touch ends inside;
 * performAction runs the action only while the item is enabled. barColor and drawBarBackground
 * pick and paint the colour behind the items.
 */
#include "platform/ui/controls/BarButtonItem.h"

#include "platform/graphics/GraphicsContext.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform {

namespace {

constexpr double iconItemWidth = 44;
constexpr double borderedHeight = 30;

Font doneFont()
{
    return Font::boldSystemFontOfSize(12);
}

Color darker(const Color& color, double factor)
{
    // Scales each colour channel toward black and keeps alpha: a factor of 0.8 turns a red of 0.5
    // into 0.4.
    return Color::fromRGBA(color.red * factor, color.green * factor, color.blue * factor, color.alpha);
}

// The system icons, white, about 20 points across, centred on (x, y).
void drawActionIcon(GraphicsContext& context, double x, double y)
{
    // A tray with an arrow curving up out of it.
    context.setLineWidth(2);
    context.beginPath();
    // The tray is one open outline, from its top left around the bottom and up to (x + 9, y + 2),
    // leaving the top right free for the arrow.
    context.moveToPoint(x - 3, y - 6);
    context.addLineToPoint(x - 9, y - 6);
    context.addLineToPoint(x - 9, y + 8);
    context.addLineToPoint(x + 9, y + 8);
    context.addLineToPoint(x + 9, y + 2);
    context.strokePath();
    context.beginPath();
    context.moveToPoint(x - 4, y + 3);
    // The shaft rises at x − 4 and turns right along y − 5 through a corner of radius 6; the
    // filled triangle after it, tipped at x + 10, is the head.
    context.addArcToPoint(x - 4, y - 5, x + 4, y - 5, 6);
    context.addLineToPoint(x + 4, y - 5);
    context.strokePath();
    context.beginPath();
    context.moveToPoint(x + 10, y - 5);
    context.addLineToPoint(x + 3, y - 10);
    context.addLineToPoint(x + 3, y);
    context.closePath();
    context.fillPath();
}

void drawRefreshIcon(GraphicsContext& context, double x, double y)
{
    // A circle open at the top right, its end an arrowhead.
    double radius = 8;
    context.setLineWidth(2.5);
    context.beginPath();
    context.addArc(x, y, radius, -std::numbers::pi / 3, 4 * std::numbers::pi / 3, ArcDirection::Counterclockwise);
    context.strokePath();
    // The arrowhead at the end of the stroke, pointing on round the circle
    // (clockwise) into the gap at the top.
    double end = 4 * std::numbers::pi / 3;
    double endX = x + radius * std::cos(end);
    double endY = y + radius * std::sin(end);
    double tangentX = -std::sin(end);
    double tangentY = std::cos(end);
    double normalX = std::cos(end);
    double normalY = std::sin(end);
    context.beginPath();
    context.moveToPoint(endX + 6 * tangentX, endY + 6 * tangentY);
    context.addLineToPoint(endX + 5 * normalX, endY + 5 * normalY);
    context.addLineToPoint(endX - 5 * normalX, endY - 5 * normalY);
    context.closePath();
    context.fillPath();
}

void drawStopIcon(GraphicsContext& context, double x, double y)
{
    context.setLineWidth(3);
    context.beginPath();
    context.moveToPoint(x - 7, y - 7);
    context.addLineToPoint(x + 7, y + 7);
    context.moveToPoint(x + 7, y - 7);
    context.addLineToPoint(x - 7, y + 7);
    context.strokePath();
}

} // namespace

BarButtonItem::BarButtonItem(std::optional<BarButtonSystemItem> systemItem, RefPtr<Image> image, BarButtonItemStyle style, Action action)
    : m_systemItem(systemItem)
    , m_image(std::move(image))
    , m_style(style)
    , m_action(std::move(action))
{
}

double BarButtonItem::width() const
{
    if (!m_systemItem)
        return m_image ? std::max<double>(m_image->width() + 20, iconItemWidth) : iconItemWidth;
    switch (*m_systemItem) {
    case BarButtonSystemItem::FlexibleSpace:
        return 0;
    case BarButtonSystemItem::Done:
        // The Done item is its word's width, rounded up, plus 12 points on each side.
        return std::ceil(sizeWithFont("Done", doneFont()).width) + 24;
    case BarButtonSystemItem::Action:
    case BarButtonSystemItem::Refresh:
    case BarButtonSystemItem::Stop:
        return iconItemWidth;
    }
    // Reached only for a value outside the listed cases.
    return iconItemWidth;
}

void BarButtonItem::performAction()
{
    if (!m_enabled || !m_action)
        return;
    // The action may drop the last reference to the item; copying the function keeps it alive
    // while it runs, even if the action calls setAction.
    Ref<BarButtonItem> protectedThis { *this };
    auto action = m_action;
    action(*this);
}

void BarButtonItem::draw(GraphicsContext& context, const Rect& rect, const Color& tint, bool highlighted) const
{
    context.saveGState();
    // A disabled item shows its disabled image if it has one; otherwise its image or icon is drawn
    // at 40% alpha.
    const Image* image = !m_enabled && m_disabledImage ? m_disabledImage.get() : m_image.get();
    if (!m_enabled && !m_disabledImage)
        context.setAlpha(0.4);
    double x = rect.midX();
    double y = rect.origin.y + rect.size.height / 2;
    Color ink = highlighted ? Color::white(0.7, 1) : Color::whiteColor();
    context.setFillColor(ink);
    context.setStrokeColor(ink);
    if (!m_systemItem) {
        if (image) {
            Rect imageRect(std::round(x - image->width() / 2.0), std::round(y - image->height() / 2.0), image->width(), image->height());
            context.drawImage(*image, imageRect);
        }
        // Returning here still restores the state, so the alpha and the colours never carry into
        // the rest of the bar's drawing.
        context.restoreGState();
        return;
    }
    switch (*m_systemItem) {
    case BarButtonSystemItem::FlexibleSpace:
        break;
    case BarButtonSystemItem::Done: {
        // A bordered button a shade darker than the bar, with its word.
        Rect box = rect.insetBy(4, (rect.size.height - borderedHeight) / 2).insetBy(0.5, 0.5);
        context.addRoundedRect(box, 5);
        // The fill darkens to 0.55 of the tint while pressed and 0.8 otherwise; the border is
        // always 0.45.
        context.setFillColor(darker(tint, highlighted ? 0.55 : 0.8));
        context.fillPath();
        context.addRoundedRect(box, 5);
        context.setStrokeColor(darker(tint, 0.45));
        context.setLineWidth(1);
        context.strokePath();
        Font font = doneFont();
        Size size = sizeWithFont("Done", font);
        context.setFillColor(Color::whiteColor());
        drawText(context, "Done", font, { std::round(x - size.width / 2), std::round(y - size.height / 2), size.width, size.height });
        break;
    }
    case BarButtonSystemItem::Action:
        drawActionIcon(context, x, y);
        break;
    case BarButtonSystemItem::Refresh:
        drawRefreshIcon(context, x, y);
        break;
    case BarButtonSystemItem::Stop:
        drawStopIcon(context, x, y);
        break;
    }
    context.restoreGState();
}

BarButtonItemView::BarButtonItemView(BarButtonItem& item, Rect frame, Color tint)
    : View(frame)
    , m_item(item)
    , m_tint(tint)
{
    // A flexible space takes no touches.
    setUserInteractionEnabled(!item.isFlexibleSpace());
}

void BarButtonItemView::drawRect(GraphicsContext& context, Rect)
{
    m_item->draw(context, bounds(), m_tint, m_highlighted);
}

void BarButtonItemView::setHighlighted(bool highlighted)
{
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    setNeedsDisplay();
}

void BarButtonItemView::touchesBegan(const TouchSet&, Event&)
{
    // A disabled item never lights up. A touch that ends inside still reaches performAction, which
    // ignores it.
    setHighlighted(m_item->isEnabled());
}

void BarButtonItemView::touchesMoved(const TouchSet& touches, Event&)
{
    // Only the first touch counts: the item lights up while that touch is inside and goes dark
    // when it slides out.
    setHighlighted(m_item->isEnabled() && bounds().contains(touches.front()->locationInView(this)));
}

void BarButtonItemView::touchesEnded(const TouchSet& touches, Event&)
{
    setHighlighted(false);
    if (bounds().contains(touches.front()->locationInView(this)))
        m_item->performAction();
}

void BarButtonItemView::touchesCancelled(const TouchSet&, Event&)
{
    setHighlighted(false);
}

Color barColor(BarStyle style, const std::optional<Color>& tint)
{
    if (tint)
        return *tint;
    return style == BarStyle::Black ? Color::white(0.1, 1) : Color::fromRGBA(0.43, 0.52, 0.62, 1);
}

void drawBarBackground(GraphicsContext& context, const Rect& rect, const Color& color)
{
    auto lighter = [&](double amount) {
        // Moves each channel the given fraction toward white at full alpha: 0.35 turns a red of
        // 0.43 into 0.43 + 0.57 × 0.35 ≈ 0.63.
        return Color::fromRGBA(color.red + (1 - color.red) * amount, color.green + (1 - color.green) * amount, color.blue + (1 - color.blue) * amount, 1);
    };
    context.saveGState();
    context.clipToRect(rect);
    // The stops 0, 0.5, 0.5 and 1 give a lighter top half fading down, a hard step to the colour
    // itself at the middle, and a darkening to 0.9 at the bottom. The clip keeps the gradient
    // inside the rectangle.
    context.drawLinearGradient({ lighter(0.35), lighter(0.1), color, darker(color, 0.9) }, { 0, 0.5, 0.5, 1 }, { rect.minX(), rect.minY() }, { rect.minX(), rect.maxY() }, GradientExtension::None);
    context.setFillColor(darker(color, 0.6));
    // A one-point line at 0.6 of the colour marks the bar's bottom edge.
    context.fillRect({ rect.minX(), rect.maxY() - 1, rect.size.width, 1 });
    context.restoreGState();
}

} // namespace platform
