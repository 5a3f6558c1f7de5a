#include "platform/graphics/GraphicsContext.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

thread_local std::vector<GraphicsContext*> currentContexts;

// Sets the current path aside while a rect is drawn or clipped, and puts
// it back afterwards: Cairo's save and restore do not cover the path.
class PathPreserver {
public:
    explicit PathPreserver(cairo_t* cairo)
        : m_cairo(cairo)
        , m_path(cairo_copy_path(cairo))
    {
        cairo_new_path(m_cairo);
    }
    ~PathPreserver()
    {
        cairo_new_path(m_cairo);
        if (m_path->status == CAIRO_STATUS_SUCCESS)
            cairo_append_path(m_cairo, m_path);
        cairo_path_destroy(m_path);
    }
    PathPreserver(const PathPreserver&) = delete;
    PathPreserver& operator=(const PathPreserver&) = delete;

private:
    cairo_t* m_cairo;
    cairo_path_t* m_path;
};

// Clips to the half-plane of the points p with (p - through) . normal >= 0,
// normal being a unit vector, as a polygon large enough to cover the
// current clip.
void clipToHalfPlane(cairo_t* cairo, Point through, Point normal)
{
    double x1, y1, x2, y2;
    cairo_clip_extents(cairo, &x1, &y1, &x2, &y2);
    double reach = 1;
    for (double x : { x1, x2 }) {
        for (double y : { y1, y2 })
            reach = std::max(reach, std::hypot(x - through.x, y - through.y) + 1);
    }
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

int pixelExtent(double points, double scale)
{
    double pixels = std::ceil(points * scale);
    if (!(pixels > 0))
        return 0;
    return int(std::min(pixels, 32767.0));
}

} // namespace

GraphicsContext::GraphicsContext(cairo_t* cairo)
    : GraphicsContext(cairo, nullptr)
{
}

GraphicsContext::GraphicsContext(cairo_t* cairo, cairo_surface_t* ownedSurface)
    : m_cairo(cairo_reference(cairo))
    , m_ownedSurface(ownedSurface)
{
    cairo_set_line_width(m_cairo, 1);
    cairo_set_fill_rule(m_cairo, CAIRO_FILL_RULE_WINDING);
}

std::unique_ptr<GraphicsContext> GraphicsContext::createImageContext(Size size, double scale)
{
    if (!(scale > 0) || !std::isfinite(scale))
        scale = 1;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelExtent(size.width, scale), pixelExtent(size.height, scale));
    cairo_t* cairo = cairo_create(surface);
    cairo_scale(cairo, scale, scale);
    std::unique_ptr<GraphicsContext> context(new GraphicsContext(cairo, surface));
    cairo_destroy(cairo);
    return context;
}

GraphicsContext::~GraphicsContext()
{
    cairo_destroy(m_cairo);
    if (m_ownedSurface)
        cairo_surface_destroy(m_ownedSurface);
}

Ref<Image> GraphicsContext::makeImage() const
{
    cairo_surface_t* target = cairo_get_target(m_cairo);
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE || cairo_surface_status(target) != CAIRO_STATUS_SUCCESS)
        return Image::create(0, 0);
    cairo_surface_flush(target);
    auto image = Image::create(cairo_image_surface_get_width(target), cairo_image_surface_get_height(target));
    cairo_t* copy = cairo_create(image->surface());
    cairo_set_operator(copy, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(copy, target, 0, 0);
    cairo_paint(copy);
    cairo_destroy(copy);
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
    cairo_save(m_cairo);
    m_savedStates.push_back(m_state);
}

void GraphicsContext::restoreGState()
{
    if (m_savedStates.empty())
        return;
    cairo_restore(m_cairo);
    m_state = m_savedStates.back();
    m_savedStates.pop_back();
}

void GraphicsContext::translateCTM(double tx, double ty)
{
    cairo_translate(m_cairo, tx, ty);
}

void GraphicsContext::scaleCTM(double sx, double sy)
{
    cairo_scale(m_cairo, sx, sy);
}

void GraphicsContext::rotateCTM(double radians)
{
    cairo_rotate(m_cairo, radians);
}

void GraphicsContext::concatCTM(const AffineTransform& transform)
{
    cairo_matrix_t matrix;
    cairo_matrix_init(&matrix, transform.a, transform.b, transform.c, transform.d, transform.tx, transform.ty);
    cairo_transform(m_cairo, &matrix);
}

AffineTransform GraphicsContext::currentTransform() const
{
    cairo_matrix_t matrix;
    cairo_get_matrix(m_cairo, &matrix);
    return { matrix.xx, matrix.yx, matrix.xy, matrix.yy, matrix.x0, matrix.y0 };
}

void GraphicsContext::beginPath()
{
    cairo_new_path(m_cairo);
}

void GraphicsContext::moveToPoint(double x, double y)
{
    cairo_move_to(m_cairo, x, y);
}

void GraphicsContext::addLineToPoint(double x, double y)
{
    cairo_line_to(m_cairo, x, y);
}

void GraphicsContext::addArc(double centerX, double centerY, double radius, double startAngle, double endAngle, bool clockwise)
{
    if (clockwise)
        cairo_arc_negative(m_cairo, centerX, centerY, radius, startAngle, endAngle);
    else
        cairo_arc(m_cairo, centerX, centerY, radius, startAngle, endAngle);
}

void GraphicsContext::addArcToPoint(double x1, double y1, double x2, double y2, double radius)
{
    if (!cairo_has_current_point(m_cairo)) {
        cairo_move_to(m_cairo, x1, y1);
        return;
    }
    double x0, y0;
    cairo_get_current_point(m_cairo, &x0, &y0);

    // Unit vectors from the corner (x1, y1) back to the current point and
    // on to (x2, y2).
    double toStartX = x0 - x1, toStartY = y0 - y1;
    double toEndX = x2 - x1, toEndY = y2 - y1;
    double startLength = std::hypot(toStartX, toStartY);
    double endLength = std::hypot(toEndX, toEndY);
    if (!(radius > 0) || !(startLength > 0) || !(endLength > 0)) {
        cairo_line_to(m_cairo, x1, y1);
        return;
    }
    toStartX /= startLength;
    toStartY /= startLength;
    toEndX /= endLength;
    toEndY /= endLength;
    double cross = toStartX * toEndY - toStartY * toEndX;
    double dot = toStartX * toEndX + toStartY * toEndY;
    if (std::abs(cross) < 1e-9) {
        cairo_line_to(m_cairo, x1, y1);
        return;
    }

    // The angle at the corner between the two lines.
    double cornerAngle = std::atan2(std::abs(cross), dot);
    double tangentDistance = radius / std::tan(cornerAngle / 2);
    double centerDistance = radius / std::sin(cornerAngle / 2);
    double bisectorX = toStartX + toEndX, bisectorY = toStartY + toEndY;
    double bisectorLength = std::hypot(bisectorX, bisectorY);
    double centerX = x1 + bisectorX / bisectorLength * centerDistance;
    double centerY = y1 + bisectorY / bisectorLength * centerDistance;
    double startX = x1 + toStartX * tangentDistance, startY = y1 + toStartY * tangentDistance;
    double endX = x1 + toEndX * tangentDistance, endY = y1 + toEndY * tangentDistance;

    cairo_line_to(m_cairo, startX, startY);
    double startAngle = std::atan2(startY - centerY, startX - centerX);
    double endAngle = std::atan2(endY - centerY, endX - centerX);
    // The path turns toward growing angles (+x toward +y) when the travel
    // direction -toStart turns toward toEnd that way: cross(-toStart, toEnd) > 0.
    if (-cross > 0)
        cairo_arc(m_cairo, centerX, centerY, radius, startAngle, endAngle);
    else
        cairo_arc_negative(m_cairo, centerX, centerY, radius, startAngle, endAngle);
}

void GraphicsContext::closePath()
{
    cairo_close_path(m_cairo);
}

void GraphicsContext::addRect(const Rect& rect)
{
    cairo_rectangle(m_cairo, rect.x(), rect.y(), rect.width(), rect.height());
}

bool GraphicsContext::hasCurrentPoint() const
{
    return cairo_has_current_point(m_cairo);
}

Point GraphicsContext::currentPoint() const
{
    Point point;
    cairo_get_current_point(m_cairo, &point.x, &point.y);
    return point;
}

void GraphicsContext::clip()
{
    cairo_set_fill_rule(m_cairo, CAIRO_FILL_RULE_WINDING);
    cairo_clip(m_cairo);
}

void GraphicsContext::clipToRect(const Rect& rect)
{
    PathPreserver preserver(m_cairo);
    addRect(rect);
    clip();
}

void GraphicsContext::setSourceColor(const Color& color)
{
    cairo_set_source_rgba(m_cairo, color.red, color.green, color.blue, color.alpha * m_state.alpha);
}

void GraphicsContext::fillPath()
{
    setSourceColor(m_state.fillColor);
    cairo_set_fill_rule(m_cairo, CAIRO_FILL_RULE_WINDING);
    cairo_fill(m_cairo);
}

void GraphicsContext::strokePath()
{
    setSourceColor(m_state.strokeColor);
    cairo_stroke(m_cairo);
}

void GraphicsContext::fillRect(const Rect& rect)
{
    PathPreserver preserver(m_cairo);
    addRect(rect);
    fillPath();
}

void GraphicsContext::strokeRect(const Rect& rect)
{
    PathPreserver preserver(m_cairo);
    addRect(rect);
    strokePath();
}

void GraphicsContext::clearRect(const Rect& rect)
{
    PathPreserver preserver(m_cairo);
    cairo_save(m_cairo);
    cairo_set_operator(m_cairo, CAIRO_OPERATOR_CLEAR);
    addRect(rect);
    cairo_fill(m_cairo);
    cairo_restore(m_cairo);
}

void GraphicsContext::setLineWidth(double width)
{
    cairo_set_line_width(m_cairo, width);
}

double GraphicsContext::lineWidth() const
{
    return cairo_get_line_width(m_cairo);
}

void GraphicsContext::setAlpha(double alpha)
{
    m_state.alpha = std::isnan(alpha) ? 1 : std::clamp(alpha, 0.0, 1.0);
}

void GraphicsContext::drawLinearGradient(const std::vector<Color>& colors, const std::vector<double>& locations, Point start, Point end, bool extendBefore, bool extendAfter)
{
    double axisX = end.x - start.x, axisY = end.y - start.y;
    double axisLength = std::hypot(axisX, axisY);
    if (colors.empty() || !(axisLength > 0))
        return;

    cairo_pattern_t* pattern = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
    bool useLocations = locations.size() == colors.size();
    for (size_t i = 0; i < colors.size(); ++i) {
        double offset = useLocations ? locations[i] : (colors.size() == 1 ? 0 : double(i) / double(colors.size() - 1));
        const Color& color = colors[i];
        cairo_pattern_add_color_stop_rgba(pattern, offset, color.red, color.green, color.blue, color.alpha * m_state.alpha);
    }
    // Padding continues the end colours on both sides; a side that must not
    // be extended is then cut off by a clip at its end, across the axis.
    cairo_pattern_set_extend(pattern, extendBefore || extendAfter ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);

    PathPreserver preserver(m_cairo);
    cairo_save(m_cairo);
    Point direction { axisX / axisLength, axisY / axisLength };
    if (extendAfter && !extendBefore)
        clipToHalfPlane(m_cairo, start, direction);
    else if (extendBefore && !extendAfter)
        clipToHalfPlane(m_cairo, end, { -direction.x, -direction.y });
    cairo_set_source(m_cairo, pattern);
    cairo_paint(m_cairo);
    cairo_restore(m_cairo);
    cairo_pattern_destroy(pattern);
}

void GraphicsContext::drawImage(const Image& image, const Rect& rect)
{
    int width = image.width();
    int height = image.height();
    if (width <= 0 || height <= 0 || rect.isEmpty() || cairo_surface_status(image.surface()) != CAIRO_STATUS_SUCCESS)
        return;
    PathPreserver preserver(m_cairo);
    cairo_save(m_cairo);
    addRect(rect);
    cairo_clip(m_cairo);
    cairo_translate(m_cairo, rect.x(), rect.y());
    cairo_scale(m_cairo, rect.width() / width, rect.height() / height);
    cairo_set_source_surface(m_cairo, image.surface(), 0, 0);
    // Padding keeps the edges of a scaled image from fading out.
    cairo_pattern_set_extend(cairo_get_source(m_cairo), CAIRO_EXTEND_PAD);
    cairo_paint_with_alpha(m_cairo, m_state.alpha);
    cairo_restore(m_cairo);
}

void GraphicsContext::drawImageAtPoint(const Image& image, Point point)
{
    drawImage(image, { point.x, point.y, double(image.width()), double(image.height()) });
}

} // namespace platform
