#include "platform/ui/ViewRenderer.h"

#include "platform/graphics/GraphicsContext.h"

#include <cairo.h>
#include <cmath>

namespace platform {

namespace {

void drawOwnContentAndSubviews(View& view, GraphicsContext& context, const PresentationValues& values, double time)
{
    Rect bounds = values.bounds;
    if (view.clipsToBounds())
        context.clipToRect(bounds);
    if (values.backgroundColor && values.backgroundColor->alpha > 0) {
        context.setFillColor(*values.backgroundColor);
        context.fillRect(bounds);
    }
    // A view draws into its own bounds only, whatever it paints (a gradient
    // with a pad extend would otherwise cover the window around it).
    context.saveGState();
    context.clipToRect(bounds);
    GraphicsContext::pushCurrent(context);
    view.drawRect(context, bounds);
    GraphicsContext::popCurrent();
    context.restoreGState();
    view.clearNeedsDisplay();
    // A copy: drawing must not be upset by a view changing the tree.
    auto subviews = view.subviews();
    for (auto& subview : subviews)
        renderView(subview, context, time);
}

// Draws content for a flip at the given progress (0..1): the old image
// for the first half, the new content for the second, squeezed about the
// vertical axis as if turning.
void drawFlip(View& view, GraphicsContext& context, const PresentationValues& values, const Layer::Transition& transition, double time)
{
    double progress = std::clamp((time - transition.begin) / transition.duration, 0.0, 1.0);
    double squeeze = std::fabs(std::cos(progress * M_PI));
    Rect bounds = values.bounds;
    context.saveGState();
    context.translateCTM(bounds.midX(), bounds.midY());
    context.scaleCTM(std::max(squeeze, 1e-3), 1);
    context.translateCTM(-bounds.midX(), -bounds.midY());
    if (progress < 0.5)
        context.drawImageAtPoint(*transition.image, bounds.origin);
    else
        drawOwnContentAndSubviews(view, context, values, time);
    context.restoreGState();
}

} // namespace

void renderView(View& view, GraphicsContext& context, double time)
{
    if (view.isHidden())
        return;
    PresentationValues values = view.layer().presentationValues(time);
    if (values.opacity <= 0)
        return;
    auto& transition = view.layer().transition();
    bool flipping = transition.image && time < transition.begin + transition.duration;
    if (transition.image && !flipping)
        view.layer().endTransition();

    context.saveGState();
    // Superview coordinates → the view's bounds: the anchor point at the
    // position, turned about it by the transform.
    context.translateCTM(values.position.x, values.position.y);
    if (!values.transform.isIdentity())
        context.concatCTM(values.transform.affine());
    context.translateCTM(-values.bounds.width() * values.anchorPoint.x - values.bounds.x(), -values.bounds.height() * values.anchorPoint.y - values.bounds.y());

    bool translucent = values.opacity < 1;
    if (translucent)
        cairo_push_group(context.cairo());
    if (flipping && time >= transition.begin)
        drawFlip(view, context, values, transition, time);
    else
        drawOwnContentAndSubviews(view, context, values, time);
    if (translucent) {
        cairo_pop_group_to_source(context.cairo());
        cairo_paint_with_alpha(context.cairo(), values.opacity);
    }
    context.restoreGState();
}

void renderViewContent(View& view, GraphicsContext& context, double time)
{
    PresentationValues values = view.layer().presentationValues(time);
    context.saveGState();
    context.translateCTM(-values.bounds.x(), -values.bounds.y());
    drawOwnContentAndSubviews(view, context, values, time);
    context.restoreGState();
}

Ref<Image> imageOfViewContent(View& view, double time)
{
    Rect bounds = view.bounds();
    auto context = GraphicsContext::createImageContext({ std::max(1.0, std::ceil(bounds.width())), std::max(1.0, std::ceil(bounds.height())) });
    renderViewContent(view, *context, time);
    return context->makeImage();
}

} // namespace platform
