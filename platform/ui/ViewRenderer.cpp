#include "platform/ui/ViewRenderer.h"

#include "platform/graphics/GraphicsContext.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>

namespace platform {

namespace {

// A drawing of only what comes after one view of the tree (`from`): its
// later siblings and theirs up the tree, with their subtrees. The views on
// the way down to it pass their geometry, opacity and clipping on but draw
// nothing of their own. Null for a drawing of everything.
struct DrawingAfter {
    const View& from;
    bool reached { false };

    bool drawsEverything() const { return reached; }
};

void renderLayer(View&, const PresentationValues&, GraphicsContext&, double time, const Transform3D& superlayerSublayerTransform, DrawingAfter*);

// The point of the bounds that sits at the position.
Point anchorInBounds(const PresentationValues& values)
{
    return { values.bounds.x() + values.bounds.width() * values.anchorPoint.x, values.bounds.y() + values.bounds.height() * values.anchorPoint.y };
}

// The sublayer transform as it acts on the sublayers' positions: about the
// anchor point, in the bounds coordinates.
Transform3D sublayerTransformAboutAnchor(const PresentationValues& values)
{
    if (values.sublayerTransform.isIdentity())
        return values.sublayerTransform;
    Point anchor = anchorInBounds(values);
    return Transform3D::translation(-anchor.x, -anchor.y, 0).concat(values.sublayerTransform).concat(Transform3D::translation(anchor.x, anchor.y, 0));
}

void addRoundedRect(GraphicsContext& context, const Rect& rect, double radius)
{
    radius = std::min({ radius, rect.width() / 2, rect.height() / 2 });
    context.beginPath();
    context.moveToPoint(rect.minX() + radius, rect.minY());
    context.addArcToPoint(rect.maxX(), rect.minY(), rect.maxX(), rect.maxY(), radius);
    context.addArcToPoint(rect.maxX(), rect.maxY(), rect.minX(), rect.maxY(), radius);
    context.addArcToPoint(rect.minX(), rect.maxY(), rect.minX(), rect.minY(), radius);
    context.addArcToPoint(rect.minX(), rect.minY(), rect.maxX(), rect.minY(), radius);
    context.closePath();
}

void clipToShape(GraphicsContext& context, const Rect& bounds, double cornerRadius)
{
    if (cornerRadius > 0) {
        addRoundedRect(context, bounds, cornerRadius);
        context.clip();
    } else
        context.clipToRect(bounds);
}

void drawOwnContentAndSubviews(View& view, GraphicsContext& context, const PresentationValues& values, double time, DrawingAfter* after)
{
    Rect bounds = values.bounds;
    if (view.clipsToBounds())
        clipToShape(context, bounds, values.cornerRadius);
    if (!after || after->drawsEverything()) {
        // A view draws into its own bounds only, whatever it paints (a
        // gradient with a pad extend would otherwise cover the window
        // around it); the corner radius rounds its background and its
        // drawing.
        context.saveGState();
        clipToShape(context, bounds, values.cornerRadius);
        if (values.backgroundColor && values.backgroundColor->alpha > 0) {
            context.setFillColor(*values.backgroundColor);
            context.fillRect(bounds);
        }
        GraphicsContext::pushCurrent(context);
        view.drawRect(context, bounds);
        GraphicsContext::popCurrent();
        context.restoreGState();
        view.clearNeedsDisplay();
    }

    // A copy: drawing must not be upset by a view changing the tree.
    struct Sublayer {
        Ref<View> view;
        PresentationValues values;
    };
    std::vector<Sublayer> sublayers;
    for (auto& subview : view.subviews()) {
        if (!subview->isHidden())
            sublayers.push_back({ subview, subview->layer().presentationValues(time) });
    }
    // Higher zPosition on top; among equals, the order of the subviews.
    std::stable_sort(sublayers.begin(), sublayers.end(), [](auto& a, auto& b) { return a.values.zPosition < b.values.zPosition; });
    Transform3D sublayerTransform = sublayerTransformAboutAnchor(values);
    for (auto& sublayer : sublayers) {
        if (after && !after->drawsEverything()) {
            // Before the view the drawing starts after: only the way down
            // to it counts.
            if (sublayer.view.ptr() == &after->from) {
                after->reached = true;
                continue;
            }
            if (!after->from.isDescendantOfView(sublayer.view))
                continue;
        }
        renderLayer(sublayer.view, sublayer.values, context, time, sublayerTransform, after);
    }
}

// Draws content for a flip at the given progress (0..1): the old image
// for the first half, the new content for the second, squeezed about the
// vertical axis as if turning.
void drawFlip(View& view, GraphicsContext& context, const PresentationValues& values, const Layer::Transition& transition, double time, DrawingAfter* after)
{
    double progress = std::clamp((time - transition.begin) / transition.duration, 0.0, 1.0);
    double squeeze = std::fabs(std::cos(progress * M_PI));
    Rect bounds = values.bounds;
    context.saveGState();
    context.translateCTM(bounds.midX(), bounds.midY());
    context.scaleCTM(std::max(squeeze, 1e-3), 1);
    context.translateCTM(-bounds.midX(), -bounds.midY());
    if (progress < 0.5) {
        // The old picture is one piece: it all lies under the view the
        // drawing starts after.
        if (!after || after->drawsEverything())
            context.drawImageAtPoint(*transition.image, bounds.origin);
    } else
        drawOwnContentAndSubviews(view, context, values, time, after);
    context.restoreGState();
}

void drawContent(View& view, GraphicsContext& context, const PresentationValues& values, double time, DrawingAfter* after)
{
    auto& transition = view.layer().transition();
    bool flipping = transition.image && time < transition.begin + transition.duration;
    if (transition.image && !flipping)
        view.layer().endTransition();
    if (flipping && time >= transition.begin)
        drawFlip(view, context, values, transition, time, after);
    else
        drawOwnContentAndSubviews(view, context, values, time, after);
}

// How many pixels of the destination one point of the layer's bounds
// covers along its most stretched edge, rounded: the resolution of the
// picture a projected layer is drawn from (at least one pixel a point, at
// most four).
double pixelsPerPoint(const GraphicsContext& context, const ProjectiveTransform& projection, const Rect& bounds)
{
    ProjectiveTransform toDevice = projection.concat(ProjectiveTransform::fromAffine(context.currentTransform()));
    Point corners[] { toDevice.apply({ bounds.minX(), bounds.minY() }), toDevice.apply({ bounds.maxX(), bounds.minY() }),
        toDevice.apply({ bounds.maxX(), bounds.maxY() }), toDevice.apply({ bounds.minX(), bounds.maxY() }) };
    double stretch = 0;
    for (size_t i = 0; i < 4; ++i) {
        double length = i % 2 ? bounds.height() : bounds.width();
        Point from = corners[i], to = corners[(i + 1) % 4];
        stretch = std::max(stretch, std::hypot(to.x - from.x, to.y - from.y) / length);
    }
    // Whole numbers keep the content's pixels on the picture's: a picture
    // a little finer than the destination would only blur it.
    return std::isfinite(stretch) ? std::clamp(std::round(stretch), 1.0, 4.0) : 1.0;
}

// Layers under a projective mapping are drawn from a picture of their
// content at the size of their bounds.
constexpr double largestPicture = 4096;
// Below this a layer's mapping onto its superlayer counts as flat.
constexpr double flatDeterminant = 1e-12;

void renderLayer(View& view, const PresentationValues& values, GraphicsContext& context, double time, const Transform3D& superlayerSublayerTransform, DrawingAfter* after)
{
    // Geometry that is no number (a frame of 1e999) has nothing to draw and
    // would stop the context from drawing anything.
    if (values.opacity <= 0 || !values.isFinite())
        return;
    // The layer's bounds → its superlayer's bounds: the anchor point to
    // the position (at the depth of zPosition), turned about it by the
    // transform, then the superlayer's sublayer transform; flattened onto
    // the superlayer's plane.
    Point anchor = anchorInBounds(values);
    Transform3D toSuperlayer = Transform3D::translation(-anchor.x, -anchor.y, 0)
                                   .concat(values.transform)
                                   .concat(Transform3D::translation(values.position.x, values.position.y, values.zPosition))
                                   .concat(superlayerSublayerTransform);
    ProjectiveTransform projection = toSuperlayer.projection();
    // Seen from behind, its front turns the other way round on the
    // destination (the sign of the mapping's determinant, W in front).
    // FIXME: the turns of a superlayer drawn through a perspective picture
    // do not count, since its sublayers are drawn into the picture.
    if (!view.layer().isDoubleSided() && projection.determinant() * projection.w(anchor) * context.currentTransform().determinant() < 0)
        return;

    context.saveGState();
    bool translucent = values.opacity < 1;
    if (translucent)
        cairo_push_group(context.cairo());
    if (!(std::fabs(projection.determinant()) > flatDeterminant)) {
        // Seen edge-on or scaled to nothing: it covers no area (and a
        // singular matrix would stop the context from drawing anything).
    } else if (projection.isAffine()) {
        context.concatCTM(projection.affine());
        drawContent(view, context, values, time, after);
    } else {
        // Perspective: the layer's content goes through a picture that is
        // mapped onto the superlayer's plane. A layer reaching behind the
        // eye is not drawn; one turned away shows its back, mirrored,
        // unless it is not double-sided.
        // FIXME: sublayers reaching beyond the bounds of such a layer are
        // cut at its bounds, and sublayers are flattened into its plane.
        Rect bounds = values.bounds;
        bool inFront = !bounds.isEmpty();
        for (Point corner : { Point { bounds.minX(), bounds.minY() }, Point { bounds.maxX(), bounds.minY() }, Point { bounds.minX(), bounds.maxY() }, Point { bounds.maxX(), bounds.maxY() } })
            inFront = inFront && projection.w(corner) > 0;
        if (inFront) {
            double scale = std::min(pixelsPerPoint(context, projection, bounds), largestPicture / std::max(bounds.width(), bounds.height()));
            auto picture = GraphicsContext::createImageContext(bounds.size, scale);
            picture->translateCTM(-bounds.x(), -bounds.y());
            drawContent(view, *picture, values, time, after);
            // The picture's own pixels, without a copy: the image shares
            // the surface the context drew into.
            auto image = Image::adoptSurface(cairo_surface_reference(cairo_get_target(picture->cairo())));
            // Picture pixels → bounds → superlayer.
            ProjectiveTransform fromPicture { 1 / scale, 0, 0, 0, 1 / scale, 0, bounds.x(), bounds.y(), 1 };
            context.drawProjectedImage(image, fromPicture.concat(projection));
        }
    }
    if (translucent) {
        cairo_pop_group_to_source(context.cairo());
        cairo_paint_with_alpha(context.cairo(), values.opacity);
    }
    context.restoreGState();
}

} // namespace

void renderView(View& view, GraphicsContext& context, double time)
{
    if (view.isHidden())
        return;
    renderLayer(view, view.layer().presentationValues(time), context, time, Transform3D::identity(), nullptr);
}

void renderViewAfter(View& view, const View& from, GraphicsContext& context, double time)
{
    if (view.isHidden() || &view == &from || !from.isDescendantOfView(view))
        return;
    DrawingAfter after { from };
    renderLayer(view, view.layer().presentationValues(time), context, time, Transform3D::identity(), &after);
}

void renderViewContent(View& view, GraphicsContext& context, double time)
{
    PresentationValues values = view.layer().presentationValues(time);
    context.saveGState();
    context.translateCTM(-values.bounds.x(), -values.bounds.y());
    drawOwnContentAndSubviews(view, context, values, time, nullptr);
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
