/*
 * Wraps a Cairo context as a drawing surface that keeps its own alpha and fill and stroke colours
 * beside Cairo's state, and offers transforms, path building, clipping, filling, gradients and
 * image drawing. saveGState and restoreGState push and pop that state together with Cairo's own
 * save stack, so they must be called in pairs. The rect and gradient helpers set the caller's path
 * aside with PathPreserver and put it back afterwards, so a path being built survives them.
 * Projected images are resampled through pixman into an offscreen picture, which Cairo then
 * paints. A per-thread stack, changed by pushCurrent and popCurrent, names the context that
 * current returns.
 */
#include "platform/graphics/GraphicsContext.h"

#include <algorithm>
#include <cmath>
#include <pixman.h>

namespace platform {

namespace {

// A per-thread stack: current reads the top, and pushCurrent and popCurrent must pair up so that
// an outer context becomes current again.
thread_local std::vector<GraphicsContext*> currentContexts;

// Sets the current path aside while a rect is drawn or clipped, and puts
// it back afterwards: Cairo's save and restore do not cover the path.
class PathPreserver {
public:
    // Copies the path first and then clears it, so the caller's rect goes into an empty path.
    explicit PathPreserver(cairo_t* cairo)
        : m_cairo(cairo)
        , m_path(cairo_copy_path(cairo))
    {
        cairo_new_path(m_cairo);
    }
    ~PathPreserver()
    {
        // Clears whatever the drawing step left behind (a stroke or fill has already consumed it)
        // before the saved path goes back.
        cairo_new_path(m_cairo);
        // If the copy failed, the context is left with an empty path rather than a bad one.
        if (m_path->status == CAIRO_STATUS_SUCCESS)
            cairo_append_path(m_cairo, m_path.get());
    }
    PathPreserver(const PathPreserver&) = delete;
    PathPreserver& operator=(const PathPreserver&) = delete;

private:
    cairo_t* m_cairo;
    GUniquePtr<cairo_path_t> m_path;
};

// Clips to the half-plane of the points p with (p - through) . normal >= 0,
// normal being a unit vector, as a polygon large enough to cover the
// current clip.
void clipToHalfPlane(cairo_t* cairo, Point through, Point normal)
{
    double x1, y1, x2, y2;
    // Reach is the distance from through to the farthest corner of the clip extents, plus one, and
    // at least 1, so the square built below covers the whole clip on the kept side.
    cairo_clip_extents(cairo, &x1, &y1, &x2, &y2);
    double reach = 1;
    for (double x : { x1, x2 }) {
        for (double y : { y1, y2 })
            reach = std::max(reach, std::hypot(x - through.x, y - through.y) + 1);
    }
    // Along is the normal turned a quarter turn and runs along the boundary line; beyond points
    // into the kept side. With through (0,0), normal (1,0) and reach 10, the square is (0,10),
    // (10,10), (10,-10), (0,-10), which keeps x >= 0.
    Point along { -normal.y * reach, normal.x * reach };
    Point beyond { normal.x * reach, normal.y * reach };
    cairo_new_path(cairo);
    cairo_move_to(cairo, through.x + along.x, through.y + along.y);
    cairo_line_to(cairo, through.x + along.x + beyond.x, through.y + along.y + beyond.y);
    cairo_line_to(cairo, through.x - along.x + beyond.x, through.y - along.y + beyond.y);
    cairo_line_to(cairo, through.x - along.x, through.y - along.y);
    cairo_close_path(cairo);
    cairo_clip(cairo);
}

// Converts a length in points to whole pixels, rounding up: 10.2 points at scale 2 give 20.4, then
// 21. Zero, negative and NaN results give 0, and the result never exceeds 32767.
int pixelExtent(double points, double scale)
{
    double pixels = std::ceil(points * scale);
    if (!(pixels > 0))
        return 0;
    return int(std::min(pixels, 32767.0));
}

} // namespace

GraphicsContext::GraphicsContext(cairo_t* cairo)
    : m_cairo(cairo)
{
    // Starts from a line width of 1 and the winding rule, which the fill and clip methods also
    // use.
    cairo_set_line_width(m_cairo.get(), 1);
    cairo_set_fill_rule(m_cairo.get(), CAIRO_FILL_RULE_WINDING);
}

std::unique_ptr<GraphicsContext> GraphicsContext::createImageContext(Size size, double scale)
{
    // A zero, negative, NaN or infinite scale falls back to 1.
    if (!(scale > 0) || !std::isfinite(scale))
        scale = 1;
    // The context holds its surface: the image it draws into lives as long
    // as the context does.
    auto surface = adoptGRef(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelExtent(size.width, scale), pixelExtent(size.height, scale)));
    auto cairo = adoptGRef(cairo_create(surface.get()));
    // The surface has size times scale pixels (100 by 50 at scale 2 gives 200 by 100), and this
    // scale lets callers keep drawing in points.
    cairo_scale(cairo.get(), scale, scale);
    return std::make_unique<GraphicsContext>(cairo.get());
}

GraphicsContext::~GraphicsContext() = default;

Ref<Image> GraphicsContext::makeImage() const
{
    cairo_surface_t* target = cairo_get_target(m_cairo.get());
    // Anything other than a healthy image surface yields a 0 by 0 image.
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE || cairo_surface_status(target) != CAIRO_STATUS_SUCCESS)
        return Image::create(0, 0);
    // Flushing puts pending Cairo drawing into the pixels before they are read.
    cairo_surface_flush(target);
    auto image = Image::create(cairo_image_surface_get_width(target), cairo_image_surface_get_height(target));
    auto copy = adoptGRef(cairo_create(image->surface()));
    // SOURCE replaces the destination instead of blending with it, so transparent pixels come
    // across exactly.
    cairo_set_operator(copy.get(), CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(copy.get(), target, 0, 0);
    cairo_paint(copy.get());
    cairo_surface_flush(image->surface());
    return image;
}

GraphicsContext* GraphicsContext::current()
{
    return currentContexts.empty() ? nullptr : currentContexts.back();
}

void GraphicsContext::pushCurrent(GraphicsContext& context)
{
    currentContexts.push_back(&context);
}

void GraphicsContext::popCurrent()
{
    if (!currentContexts.empty())
        currentContexts.pop_back();
}

void GraphicsContext::saveGState()
{
    cairo_save(m_cairo.get());
    // Cairo's state and m_state go on their stacks together; restoreGState pops both.
    m_savedStates.push_back(m_state);
}

void GraphicsContext::restoreGState()
{
    // An unmatched restore is ignored, so Cairo's save stack is never popped below what this
    // object pushed.
    if (m_savedStates.empty())
        return;
    cairo_restore(m_cairo.get());
    m_state = m_savedStates.back();
    m_savedStates.pop_back();
}

void GraphicsContext::translateCTM(double tx, double ty)
{
    cairo_translate(m_cairo.get(), tx, ty);
}

namespace {

// A transform that collapses the plane onto a line or a point (a layer seen
// edge-on, a scale of 0) leaves nothing visible. Cairo would put the whole
// context into an error state for good; instead drawing stops until the
// state is restored, by a clip to nothing.
void clipToNothing(cairo_t* cairo)
{
    // cairo_clip consumes the path, so the path is copied first and appended again after the empty
    // clip.
    cairo_path_t* path = cairo_copy_path(cairo);
    cairo_new_path(cairo);
    cairo_rectangle(cairo, 0, 0, 0, 0);
    cairo_clip(cairo);
    cairo_append_path(cairo, path);
    cairo_path_destroy(path);
}

bool isInvertible(double a, double b, double c, double d)
{
    // The determinant of the 2 by 2 linear part: a scale of (0, 2) gives 0, and an overflow to
    // infinity or a NaN also counts as singular.
    double determinant = a * d - b * c;
    return determinant != 0 && std::isfinite(determinant);
}

} // namespace

void GraphicsContext::scaleCTM(double sx, double sy)
{
    // Only the diagonal matters for a scale; a zero scale on either axis hides everything until
    // the matching restoreGState.
    if (!isInvertible(sx, 0, 0, sy)) {
        clipToNothing(m_cairo.get());
        return;
    }
    cairo_scale(m_cairo.get(), sx, sy);
}

void GraphicsContext::rotateCTM(double radians)
{
    cairo_rotate(m_cairo.get(), radians);
}

void GraphicsContext::concatCTM(const AffineTransform& transform)
{
    // A translation that is infinite or NaN is rejected as well, in the same way.
    if (!isInvertible(transform.a, transform.b, transform.c, transform.d) || !std::isfinite(transform.tx) || !std::isfinite(transform.ty)) {
        clipToNothing(m_cairo.get());
        return;
    }
    cairo_matrix_t matrix;
    cairo_matrix_init(&matrix, transform.a, transform.b, transform.c, transform.d, transform.tx, transform.ty);
    cairo_transform(m_cairo.get(), &matrix);
}

AffineTransform GraphicsContext::currentTransform() const
{
    cairo_matrix_t matrix;
    cairo_get_matrix(m_cairo.get(), &matrix);
    // Cairo's xx, yx, xy, yy, x0, y0 correspond in order to a, b, c, d, tx, ty.
    return { matrix.xx, matrix.yx, matrix.xy, matrix.yy, matrix.x0, matrix.y0 };
}

void GraphicsContext::beginPath()
{
    cairo_new_path(m_cairo.get());
}

void GraphicsContext::moveToPoint(double x, double y)
{
    cairo_move_to(m_cairo.get(), x, y);
}

void GraphicsContext::addLineToPoint(double x, double y)
{
    cairo_line_to(m_cairo.get(), x, y);
}

void GraphicsContext::addArc(double centerX, double centerY, double radius, double startAngle, double endAngle, ArcDirection direction)
{
    // Clockwise draws with decreasing angles through cairo_arc_negative.
    if (direction == ArcDirection::Clockwise)
        cairo_arc_negative(m_cairo.get(), centerX, centerY, radius, startAngle, endAngle);
    else
        cairo_arc(m_cairo.get(), centerX, centerY, radius, startAngle, endAngle);
}

void GraphicsContext::addArcToPoint(double x1, double y1, double x2, double y2, double radius)
{
    // With no current point there is nothing to round from, so the path only moves to the corner.
    if (!cairo_has_current_point(m_cairo.get())) {
        cairo_move_to(m_cairo.get(), x1, y1);
        return;
    }
    double x0, y0;
    cairo_get_current_point(m_cairo.get(), &x0, &y0);

    // Unit vectors from the corner (x1, y1) back to the current point and
    // on to (x2, y2).
    double toStartX = x0 - x1, toStartY = y0 - y1;
    double toEndX = x2 - x1, toEndY = y2 - y1;
    double startLength = std::hypot(toStartX, toStartY);
    double endLength = std::hypot(toEndX, toEndY);
    // A zero, negative or NaN radius, or a leg of zero length, gives a plain line to the corner.
    if (!(radius > 0) || !(startLength > 0) || !(endLength > 0)) {
        cairo_line_to(m_cairo.get(), x1, y1);
        return;
    }
    toStartX /= startLength;
    toStartY /= startLength;
    toEndX /= endLength;
    toEndY /= endLength;
    double cross = toStartX * toEndY - toStartY * toEndX;
    double dot = toStartX * toEndX + toStartY * toEndY;
    // Straight or doubled-back legs have no corner to round; this also keeps the bisector below
    // from being zero.
    if (std::abs(cross) < 1e-9) {
        cairo_line_to(m_cairo.get(), x1, y1);
        return;
    }

    // The angle at the corner between the two lines.
    double cornerAngle = std::atan2(std::abs(cross), dot);
    // Tangent points lie radius / tan(angle/2) from the corner, and the centre lies radius /
    // sin(angle/2) along the bisector. For a right angle and radius 10 these are 10 and about
    // 14.14.
    double tangentDistance = radius / std::tan(cornerAngle / 2);
    double centerDistance = radius / std::sin(cornerAngle / 2);
    // The sum of the two unit vectors points along the bisector of the corner.
    double bisectorX = toStartX + toEndX, bisectorY = toStartY + toEndY;
    double bisectorLength = std::hypot(bisectorX, bisectorY);
    double centerX = x1 + bisectorX / bisectorLength * centerDistance;
    double centerY = y1 + bisectorY / bisectorLength * centerDistance;
    double startX = x1 + toStartX * tangentDistance, startY = y1 + toStartY * tangentDistance;
    double endX = x1 + toEndX * tangentDistance, endY = y1 + toEndY * tangentDistance;

    cairo_line_to(m_cairo.get(), startX, startY);
    // Example: from (0,0) to the corner (10,0) toward (10,10) with radius 2, the tangent points
    // are (8,0) and (10,2) and the centre is (8,2). The angles are -pi/2 and 0, and cross is -1,
    // so the arc goes toward growing angles.
    double startAngle = std::atan2(startY - centerY, startX - centerX);
    double endAngle = std::atan2(endY - centerY, endX - centerX);
    // The path turns toward growing angles (+x toward +y) when the travel
    // direction -toStart turns toward toEnd that way: cross(-toStart, toEnd) > 0.
    if (-cross > 0)
        cairo_arc(m_cairo.get(), centerX, centerY, radius, startAngle, endAngle);
    else
        cairo_arc_negative(m_cairo.get(), centerX, centerY, radius, startAngle, endAngle);
}

void GraphicsContext::closePath()
{
    cairo_close_path(m_cairo.get());
}

void GraphicsContext::addRoundedRect(const Rect& box, double radius)
{
    // Any current path is discarded. The outline starts on the top edge and each call rounds one
    // corner in turn; the last call rounds the top-left corner and brings the path back to the top
    // edge.
    beginPath();
    moveToPoint(box.minX() + radius, box.minY());
    addArcToPoint(box.maxX(), box.minY(), box.maxX(), box.maxY(), radius);
    addArcToPoint(box.maxX(), box.maxY(), box.minX(), box.maxY(), radius);
    addArcToPoint(box.minX(), box.maxY(), box.minX(), box.minY(), radius);
    addArcToPoint(box.minX(), box.minY(), box.maxX(), box.minY(), radius);
    closePath();
}

void GraphicsContext::addRect(const Rect& rect)
{
    cairo_rectangle(m_cairo.get(), rect.x(), rect.y(), rect.width(), rect.height());
}

bool GraphicsContext::hasCurrentPoint() const
{
    return cairo_has_current_point(m_cairo.get());
}

Point GraphicsContext::currentPoint() const
{
    Point point;
    cairo_get_current_point(m_cairo.get(), &point.x, &point.y);
    return point;
}

void GraphicsContext::clip()
{
    // Sets the winding rule again in case a caller changed it; cairo_clip consumes the path.
    cairo_set_fill_rule(m_cairo.get(), CAIRO_FILL_RULE_WINDING);
    cairo_clip(m_cairo.get());
}

void GraphicsContext::clipToRect(const Rect& rect)
{
    // Clipping consumes the path, so the caller's path is set aside and restored.
    PathPreserver preserver(m_cairo.get());
    addRect(rect);
    clip();
}

void GraphicsContext::setSourceColor(const Color& color)
{
    // The state alpha multiplies the colour's own alpha when drawing, so it applies only to fills
    // and strokes made after it is set.
    cairo_set_source_rgba(m_cairo.get(), color.red, color.green, color.blue, color.alpha * m_state.alpha);
}

void GraphicsContext::fillPath()
{
    setSourceColor(m_state.fillColor);
    cairo_set_fill_rule(m_cairo.get(), CAIRO_FILL_RULE_WINDING);
    // cairo_fill consumes the path; fillRect keeps the caller's path by using PathPreserver.
    cairo_fill(m_cairo.get());
}

void GraphicsContext::strokePath()
{
    setSourceColor(m_state.strokeColor);
    // Strokes with Cairo's current line width and consumes the path.
    cairo_stroke(m_cairo.get());
}

void GraphicsContext::fillRect(const Rect& rect)
{
    PathPreserver preserver(m_cairo.get());
    addRect(rect);
    fillPath();
}

void GraphicsContext::strokeRect(const Rect& rect)
{
    PathPreserver preserver(m_cairo.get());
    addRect(rect);
    strokePath();
}

void GraphicsContext::clearRect(const Rect& rect)
{
    PathPreserver preserver(m_cairo.get());
    // The CLEAR operator is confined to this save and restore so that it does not leak into later
    // drawing; the clip still limits what is cleared.
    cairo_save(m_cairo.get());
    cairo_set_operator(m_cairo.get(), CAIRO_OPERATOR_CLEAR);
    addRect(rect);
    cairo_fill(m_cairo.get());
    cairo_restore(m_cairo.get());
}

void GraphicsContext::setLineWidth(double width)
{
    cairo_set_line_width(m_cairo.get(), width);
}

double GraphicsContext::lineWidth() const
{
    return cairo_get_line_width(m_cairo.get());
}

void GraphicsContext::setAlpha(double alpha)
{
    // NaN becomes 1 and other values are clamped, so 1.5 becomes 1. The value is saved and
    // restored with saveGState and restoreGState.
    m_state.alpha = std::isnan(alpha) ? 1 : std::clamp(alpha, 0.0, 1.0);
}

void GraphicsContext::drawLinearGradient(const std::vector<Color>& colors, const std::vector<double>& locations, Point start, Point end, GradientExtension extension)
{
    bool extendBefore = extension == GradientExtension::BeforeStart || extension == GradientExtension::BeforeStartAndAfterEnd;
    bool extendAfter = extension == GradientExtension::AfterEnd || extension == GradientExtension::BeforeStartAndAfterEnd;
    double axisX = end.x - start.x, axisY = end.y - start.y;
    double axisLength = std::hypot(axisX, axisY);
    // Nothing is drawn with no colours, or when start and end coincide or are not finite.
    if (colors.empty() || !(axisLength > 0))
        return;

    auto pattern = adoptGRef(cairo_pattern_create_linear(start.x, start.y, end.x, end.y));
    bool useLocations = locations.size() == colors.size();
    for (size_t i = 0; i < colors.size(); ++i) {
        // Locations are used only when there is one for each colour; otherwise stops are evenly
        // spaced, so three colours get 0, 0.5 and 1, and a single colour gets 0.
        double offset = useLocations ? locations[i] : (colors.size() == 1 ? 0 : double(i) / double(colors.size() - 1));
        const Color& color = colors[i];
        cairo_pattern_add_color_stop_rgba(pattern.get(), offset, color.red, color.green, color.blue, color.alpha * m_state.alpha);
    }
    // Padding continues the end colours on both sides; a side that must not
    // be extended is then cut off by a clip at its end, across the axis.
    cairo_pattern_set_extend(pattern.get(), extendBefore || extendAfter ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);

    // The half-plane clip replaces the path, so the caller's path is set aside; the save and
    // restore undo the clip and the source.
    PathPreserver preserver(m_cairo.get());
    cairo_save(m_cairo.get());
    Point direction { axisX / axisLength, axisY / axisLength };
    // Extending only after the end keeps the side of start that faces end; extending only before
    // keeps the side of end that faces start. Both or neither need no clip.
    if (extendAfter && !extendBefore)
        clipToHalfPlane(m_cairo.get(), start, direction);
    else if (extendBefore && !extendAfter)
        clipToHalfPlane(m_cairo.get(), end, { -direction.x, -direction.y });
    cairo_set_source(m_cairo.get(), pattern.get());
    // Paints the whole current clip, not a path.
    cairo_paint(m_cairo.get());
    cairo_restore(m_cairo.get());
}

void GraphicsContext::drawImage(const Image& image, const Rect& rect)
{
    int width = image.width();
    int height = image.height();
    // Empty images, empty rects and failed image surfaces draw nothing.
    if (width <= 0 || height <= 0 || rect.isEmpty() || cairo_surface_status(image.surface()) != CAIRO_STATUS_SUCCESS)
        return;
    PathPreserver preserver(m_cairo.get());
    cairo_save(m_cairo.get());
    addRect(rect);
    cairo_clip(m_cairo.get());
    cairo_translate(m_cairo.get(), rect.x(), rect.y());
    // Maps image pixels onto the rect: a 100 by 50 image into a 200 by 100 rect scales by 2.
    cairo_scale(m_cairo.get(), rect.width() / width, rect.height() / height);
    cairo_set_source_surface(m_cairo.get(), image.surface(), 0, 0);
    // Padding keeps the edges of a scaled image from fading out.
    cairo_pattern_set_extend(cairo_get_source(m_cairo.get()), CAIRO_EXTEND_PAD);
    // Only the state alpha is applied here; the image's own alpha comes from its pixels.
    cairo_paint_with_alpha(m_cairo.get(), m_state.alpha);
    cairo_restore(m_cairo.get());
}

void GraphicsContext::drawImageAtPoint(const Image& image, Point point)
{
    // Draws the image at its own size in pixels, taken as user units.
    drawImage(image, { point.x, point.y, double(image.width()), double(image.height()) });
}

namespace {

struct PixmanImageDeleter {
    void operator()(pixman_image_t* image) const { pixman_image_unref(image); }
};
using PixmanImage = std::unique_ptr<pixman_image_t, PixmanImageDeleter>;

PixmanImage pixmanImageOf(cairo_surface_t* surface)
{
    // The flush makes pending Cairo drawing visible in the pixel data that pixman works on
    // directly.
    cairo_surface_flush(surface);
    // RGB24 surfaces ignore their top byte, so they map to x8r8g8b8; every other format is taken
    // as a8r8g8b8.
    auto format = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24 ? PIXMAN_x8r8g8b8 : PIXMAN_a8r8g8b8;
    return PixmanImage { pixman_image_create_bits(format, cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface),
        reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface)), cairo_image_surface_get_stride(surface)) };
}

// Below this W a corner counts as at the eye: the picture would be
// unbounded there.
constexpr double nearestW = 1e-6;
// The largest offscreen picture a projected image is drawn through.
constexpr double largestExtent = 8192;

} // namespace

void GraphicsContext::drawProjectedImage(const Image& image, const ProjectiveTransform& toUser)
{
    int width = image.width();
    int height = image.height();
    if (width <= 0 || height <= 0 || cairo_surface_status(image.surface()) != CAIRO_STATUS_SUCCESS)
        return;
    if (toUser.isAffine()) {
        // A singular or nearly singular matrix covers no area, so nothing is drawn.
        if (!(std::fabs(toUser.affine().determinant()) > 1e-12))
            return; // no area, and Cairo takes no singular matrix
        cairo_save(m_cairo.get());
        cairo_matrix_t matrix;
        AffineTransform affine = toUser.affine();
        cairo_matrix_init(&matrix, affine.a, affine.b, affine.c, affine.d, affine.tx, affine.ty);
        cairo_transform(m_cairo.get(), &matrix);
        // A matrix that Cairo still rejects leaves the context in an error state; painting is then
        // skipped.
        if (cairo_status(m_cairo.get()) == CAIRO_STATUS_SUCCESS) {
            cairo_set_source_surface(m_cairo.get(), image.surface(), 0, 0);
            // Padding keeps the edges from fading out; the clip cuts them.
            cairo_pattern_set_extend(cairo_get_source(m_cairo.get()), CAIRO_EXTEND_PAD);
            PathPreserver preserver(m_cairo.get());
            cairo_rectangle(m_cairo.get(), 0, 0, width, height);
            // The clip is in image pixels, so it cuts the padded edges exactly at the image
            // border.
            cairo_clip(m_cairo.get());
            cairo_paint_with_alpha(m_cairo.get(), m_state.alpha);
        }
        cairo_restore(m_cairo.get());
        return;
    }

    // Image pixels to what Cairo calls device space with an identity
    // matrix (group surfaces included), where the picture is made.
    ProjectiveTransform toDevice = toUser.concat(ProjectiveTransform::fromAffine(currentTransform()));
    const Point corners[] { { 0, 0 }, { double(width), 0 }, { 0, double(height) }, { double(width), double(height) } };
    double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    for (Point corner : corners) {
        // If any corner lies at or behind the eye, the whole image is skipped.
        if (!(toDevice.w(corner) > nearestW))
            return;
        Point projected = toDevice.apply(corner);
        left = std::min(left, projected.x);
        right = std::max(right, projected.x);
        top = std::min(top, projected.y);
        bottom = std::max(bottom, projected.y);
    }
    cairo_save(m_cairo.get());
    // With the identity matrix, the clip extents and the picture position below are in device
    // space.
    cairo_identity_matrix(m_cairo.get());
    double clipLeft, clipTop, clipRight, clipBottom;
    cairo_clip_extents(m_cairo.get(), &clipLeft, &clipTop, &clipRight, &clipBottom);
    // Bounds are cut to the clip and to largestExtent, then widened to whole pixels. For example,
    // corners spanning x from -50 to 9000 under a clip from 0 to 1024 give a picture from 0 to
    // 1024.
    left = std::floor(std::max(left, clipLeft));
    top = std::floor(std::max(top, clipTop));
    right = std::ceil(std::min({ right, clipRight, left + largestExtent }));
    bottom = std::ceil(std::min({ bottom, clipBottom, top + largestExtent }));
    if (!(right > left) || !(bottom > top)) {
        cairo_restore(m_cairo.get());
        return;
    }
    int pictureWidth = int(right - left);
    int pictureHeight = int(bottom - top);

    // pixman maps each pixel of the picture back to the image: the inverse
    // of image -> picture, for column vectors (the transpose of ours).
    ProjectiveTransform toPicture = toDevice.concat({ 1, 0, 0, 0, 1, 0, -left, -top, 1 });
    if (!(std::fabs(toPicture.determinant()) > 1e-12)) {
        cairo_restore(m_cairo.get());
        return; // edge-on: no area
    }
    ProjectiveTransform back = toPicture.inverted();
    // Fixed point keeps 16 bits below the point: scaled so that its largest
    // element is well inside the range (scaling does not change a
    // projective mapping).
    double largest = 0;
    for (double element : { back.m11, back.m12, back.m13, back.m21, back.m22, back.m23, back.m31, back.m32, back.m33 })
        largest = std::max(largest, std::fabs(element));
    if (!(largest > 0) || !std::isfinite(largest)) {
        cairo_restore(m_cairo.get());
        return;
    }
    // 256 divided by the largest element leaves every element at most 256 in magnitude, well
    // inside the 16.16 fixed-point range; scaling all nine elements by one factor leaves the
    // mapping unchanged.
    double k = 256 / largest;
    pixman_f_transform floating {};
    // Our matrices are for row vectors and pixman's are for column vectors, so the elements are
    // copied transposed.
    floating.m[0][0] = back.m11 * k;
    floating.m[0][1] = back.m21 * k;
    floating.m[0][2] = back.m31 * k;
    floating.m[1][0] = back.m12 * k;
    floating.m[1][1] = back.m22 * k;
    floating.m[1][2] = back.m32 * k;
    floating.m[2][0] = back.m13 * k;
    floating.m[2][1] = back.m23 * k;
    floating.m[2][2] = back.m33 * k;
    pixman_transform fixed;
    auto picture = adoptGRef(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pictureWidth, pictureHeight));
    // If the conversion to fixed point fails, nothing is drawn.
    if (cairo_surface_status(picture.get()) == CAIRO_STATUS_SUCCESS && pixman_transform_from_pixman_f_transform(&fixed, &floating)) {
        auto source = pixmanImageOf(image.surface());
        auto destination = pixmanImageOf(picture.get());
        if (source && destination) {
            pixman_image_set_transform(source.get(), &fixed);
            pixman_image_set_filter(source.get(), PIXMAN_FILTER_BILINEAR, nullptr, 0);
            // With no repeat, picture pixels that map outside the image come out transparent.
            pixman_image_set_repeat(source.get(), PIXMAN_REPEAT_NONE);
            // SRC writes every picture pixel and does not blend with what was there.
            pixman_image_composite32(PIXMAN_OP_SRC, source.get(), nullptr, destination.get(), 0, 0, 0, 0, 0, 0, pictureWidth, pictureHeight);
        }
        // pixman wrote the pixels behind Cairo's back, so Cairo is told before it reads them.
        cairo_surface_mark_dirty(picture.get());
        // The picture is placed at its device-space corner, since the matrix is still the
        // identity.
        cairo_set_source_surface(m_cairo.get(), picture.get(), left, top);
        cairo_paint_with_alpha(m_cairo.get(), m_state.alpha);
    }
    cairo_restore(m_cairo.get());
}

} // namespace platform
