/*
 * Tests GraphicsContext, a drawing context over a cairo_t, by drawing into small image contexts
 * and reading single pixels back. The helpers in the anonymous namespace read a device pixel from
 * the context's target surface, compare colours channel by channel within a tolerance, and flatten
 * the current cairo path into a list of points. Each test creates the contexts it draws into. The
 * cases cover device scale, fills, strokes, clears, alpha, save and restore of state, transforms,
 * path building and arcs, clips, gradients, image drawing, image snapshots, borrowed cairo
 * contexts, the per-thread current-context stack and projected images.
 */
#include "platform/graphics/GraphicsContext.h"
#include "tests/support/Pixels.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <thread>

using namespace platform;

namespace {

using platform::test::pixelAt;

// Arc and rotation angles are in radians.
constexpr double pi = std::numbers::pi;

// Pixels are read as 32-bit words with alpha in the top byte, then red, green and blue. Cairo's
// ARGB32 is premultiplied, so half-transparent blue reads 0x80000080, not 0x800000FF.
constexpr uint32_t transparent = 0x00000000;
constexpr uint32_t opaqueRed = 0xFFFF0000;
constexpr uint32_t opaqueGreen = 0xFF00FF00;
constexpr uint32_t opaqueBlue = 0xFF0000FF;
constexpr uint32_t opaqueWhite = 0xFFFFFFFF;

// Reads from the context's own target, so the result shows everything drawn so far. Coordinates
// are device pixels, not user-space points.
uint32_t pixelAt(GraphicsContext& context, int x, int y)
{
    return pixelAt(cairo_get_target(context.cairo()), x, y);
}

// Shift 24 gives alpha, 16 red, 8 green and 0 blue. For example, channel(0x80000080, 0) is 0x80.
int channel(uint32_t argb, int shift)
{
    return int(argb >> shift & 0xFF);
}

::testing::AssertionResult pixelIsNear(uint32_t actual, uint32_t expected, int tolerance = 2)
{
    // Checks all four channels. The tolerance absorbs rounding from premultiplication and
    // interpolation: 0x7F against 0x80 passes with tolerance 1. Returning an AssertionResult lets
    // a failure print both pixels in hex.
    for (int shift = 0; shift < 32; shift += 8) {
        if (std::abs(channel(actual, shift) - channel(expected, shift)) > tolerance)
            return ::testing::AssertionFailure() << std::hex << "pixel 0x" << actual << ", expected 0x" << expected;
    }
    return ::testing::AssertionSuccess();
}

// The flattened path, as points.
std::vector<Point> flattenedPath(GraphicsContext& context)
{
    // The flat copy turns curves into line segments, so only move-to, line-to and close-path
    // elements remain. The points are in user space.
    cairo_path_t* path = cairo_copy_path_flat(context.cairo());
    std::vector<Point> points;
    // Each element starts with a header whose length counts the header plus its points, so i jumps
    // by that length. Close-path carries no point and is skipped. The others have exactly one
    // point, at i + 1.
    for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
        if (path->data[i].header.type != CAIRO_PATH_CLOSE_PATH)
            points.push_back({ path->data[i + 1].point.x, path->data[i + 1].point.y });
    }
    // The copied path belongs to the caller and must be freed here.
    cairo_path_destroy(path);
    return points;
}

} // namespace

TEST(GraphicsContextTest, ImageContextStartsTransparentWithScaledPixels)
{
    // A logical size of 5 by 3.5 at scale 2 gives a 10 by 7 pixel surface, and the scale shows up
    // as the starting transform.
    auto context = GraphicsContext::createImageContext({ 5, 3.5 }, 2);
    cairo_surface_t* surface = cairo_get_target(context->cairo());
    EXPECT_EQ(cairo_image_surface_get_width(surface), 10);
    EXPECT_EQ(cairo_image_surface_get_height(surface), 7);
    EXPECT_EQ(cairo_image_surface_get_format(surface), CAIRO_FORMAT_ARGB32);
    EXPECT_EQ(pixelAt(*context, 4, 4), transparent);
    EXPECT_EQ(context->currentTransform(), AffineTransform::scale(2, 2));
    EXPECT_EQ(context->fillColor(), Color::black());
    EXPECT_EQ(context->lineWidth(), 1);
    EXPECT_EQ(context->alpha(), 1);

    // One point covers two pixels each way.
    context->setFillColor(Color::fromRGBA(1, 0, 0, 1));
    // At scale 2 the rect from 1 to 2 covers device pixels 2 and 3 on each axis, so pixels 1 and 4
    // stay empty.
    context->fillRect({ 1, 1, 1, 1 });
    EXPECT_EQ(pixelAt(*context, 1, 1), transparent);
    EXPECT_EQ(pixelAt(*context, 2, 2), opaqueRed);
    EXPECT_EQ(pixelAt(*context, 3, 3), opaqueRed);
    EXPECT_EQ(pixelAt(*context, 4, 4), transparent);
}

TEST(GraphicsContextTest, FillRectCoversExactlyItsPixels)
{
    auto context = GraphicsContext::createImageContext({ 10, 10 });
    context->setFillColor(Color::fromRGBA(0, 1, 0, 1));
    context->fillRect({ 2, 3, 4, 5 });
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            // The right and bottom ends are exclusive: x runs from 2 up to 2 + 4, and y from 3 up
            // to 3 + 5. Integer edges leave no partly covered pixels, so exact equality holds.
            bool inside = x >= 2 && x < 6 && y >= 3 && y < 8;
            EXPECT_EQ(pixelAt(*context, x, y), inside ? opaqueGreen : transparent) << x << "," << y;
        }
    }
}

TEST(GraphicsContextTest, AlphaAndColorAlphaMultiply)
{
    struct Case {
        double colorAlpha;
        double globalAlpha;
        uint32_t expected;
    } cases[] = {
        { 1, 1, 0xFF0000FF },
        { 0.5, 1, 0x80000080 },
        { 1, 0.5, 0x80000080 },
        { 0.5, 0.5, 0x40000040 },
        { 1, 0, transparent },
        { 1, 7, 0xFF0000FF },
    };
    // The alphas multiply: 0.5 × 0.5 = 0.25 gives an alpha of 0x40. A global alpha of 7 must
    // behave like 1. Tolerance 1 covers 127.5 rounding to either 0x7F or 0x80.
    for (auto& test : cases) {
        auto context = GraphicsContext::createImageContext({ 2, 2 });
        context->setAlpha(test.globalAlpha);
        context->setFillColor(Color::fromRGBA(0, 0, 1, test.colorAlpha));
        context->fillRect({ 0, 0, 2, 2 });
        EXPECT_TRUE(pixelIsNear(pixelAt(*context, 1, 1), test.expected, 1)) << test.colorAlpha << " " << test.globalAlpha;
    }
}

TEST(GraphicsContextTest, SaveAndRestoreCoverColorsAlphaAndTransform)
{
    auto context = GraphicsContext::createImageContext({ 10, 10 });
    context->setFillColor(Color::fromRGBA(1, 0, 0, 1));
    // Every property changed between the save and the restore is checked afterwards: fill colour,
    // stroke colour, alpha, transform and line width.
    context->saveGState();
    context->setFillColor(Color::fromRGBA(0, 0, 1, 1));
    context->setStrokeColor(Color::whiteColor());
    context->setAlpha(0.25);
    context->translateCTM(5, 5);
    context->setLineWidth(3);
    context->restoreGState();
    EXPECT_EQ(context->fillColor(), Color::fromRGBA(1, 0, 0, 1));
    EXPECT_EQ(context->strokeColor(), Color::black());
    EXPECT_EQ(context->alpha(), 1);
    EXPECT_EQ(context->lineWidth(), 1);
    EXPECT_TRUE(context->currentTransform().isIdentity());

    // Unbalanced restores are ignored and leave the context usable.
    context->restoreGState();
    // This still paints with the red restored earlier. A cairo_restore without a matching save
    // would leave cairo in an error state, so the status check shows that the extra restore never
    // reached cairo.
    context->fillRect({ 0, 0, 1, 1 });
    EXPECT_EQ(pixelAt(*context, 0, 0), opaqueRed);
    EXPECT_EQ(cairo_status(context->cairo()), CAIRO_STATUS_SUCCESS);
}

TEST(GraphicsContextTest, ACollapsingTransformHidesDrawingUntilRestored)
{
    // With a, b and c zero and tx 5, every point maps to x = 5, so the plane collapses onto one
    // vertical line. scaleCTM(0, 1) collapses it in the same way. Both matrices are singular, and
    // the loop tries each of them.
    const AffineTransform edgeOn { 0, 0, 0, 1, 5, 0 };
    for (int collapse = 0; collapse < 2; ++collapse) {
        SCOPED_TRACE(collapse);
        auto context = GraphicsContext::createImageContext({ 10, 10 });
        context->setFillColor(Color::fromRGBA(1, 0, 0, 1));
        context->saveGState();
        if (collapse)
            context->scaleCTM(0, 1);
        else
            context->concatCTM(edgeOn);
        context->fillRect({ 0, 0, 10, 10 });
        // Nothing gets painted through the singular transform, not even pixel 5,5 on the collapse
        // line.
        EXPECT_EQ(pixelAt(*context, 5, 5), 0u);
        context->restoreGState();
        context->fillRect({ 0, 0, 1, 1 });
        EXPECT_EQ(pixelAt(*context, 0, 0), opaqueRed);
        EXPECT_EQ(cairo_status(context->cairo()), CAIRO_STATUS_SUCCESS);
        // After the restore, drawing, the cairo status, snapshotting and PNG encoding must all
        // still work.
        EXPECT_TRUE(context->makeImage()->pngRepresentation());
    }
}

TEST(GraphicsContextTest, TransformsApplyBeforeTheCurrentOne)
{
    auto context = GraphicsContext::createImageContext({ 20, 20 });
    context->translateCTM(4, 2);
    // Each CTM call applies before the transform already in place. The rect from 1 to 2 is first
    // scaled, giving x 2 to 4 and y 3 to 6, then translated, giving x 6 to 8 and y 5 to 8. So
    // pixels 6,5 and 7,7 are red, while 5,4 and 8,8 stay empty.
    context->scaleCTM(2, 3);
    EXPECT_EQ(context->currentTransform(), AffineTransform::scale(2, 3).concat(AffineTransform::translation(4, 2)));
    context->setFillColor(Color::fromRGBA(1, 0, 0, 1));
    context->fillRect({ 1, 1, 1, 1 });
    EXPECT_EQ(pixelAt(*context, 5, 4), transparent);
    EXPECT_EQ(pixelAt(*context, 6, 5), opaqueRed);
    EXPECT_EQ(pixelAt(*context, 7, 7), opaqueRed);
    EXPECT_EQ(pixelAt(*context, 8, 8), transparent);

    auto rotated = GraphicsContext::createImageContext({ 20, 20 });
    AffineTransform transform { 1, 2, 3, 4, 5, 6 };
    rotated->rotateCTM(pi / 2);
    rotated->concatCTM(transform);
    auto expected = transform.concat(AffineTransform::rotation(pi / 2));
    auto actual = rotated->currentTransform();
    // The matrices are compared entry by entry with a tolerance because cos(pi / 2) is not exactly
    // zero in floating point.
    for (auto [a, b] : { std::pair { actual.a, expected.a }, { actual.b, expected.b }, { actual.c, expected.c }, { actual.d, expected.d }, { actual.tx, expected.tx }, { actual.ty, expected.ty } })
        EXPECT_NEAR(a, b, 1e-9);
}

TEST(GraphicsContextTest, FillUsesTheNonzeroRule)
{
    auto context = GraphicsContext::createImageContext({ 20, 20 });
    context->setFillColor(Color::fromRGBA(0, 0, 1, 1));
    context->addRect({ 0, 0, 10, 10 });
    // The second rect overlaps the first from 5 to 10, so that area is wound twice. Under the
    // nonzero rule it stays filled (pixel 7,7), where even-odd would leave a hole. Pixel 12,2 lies
    // outside both rects.
    context->addRect({ 5, 5, 10, 10 });
    context->fillPath();
    // Filling consumes the path, so no current point is left.
    EXPECT_FALSE(context->hasCurrentPoint());
    EXPECT_EQ(pixelAt(*context, 2, 2), opaqueBlue);
    EXPECT_EQ(pixelAt(*context, 7, 7), opaqueBlue);
    EXPECT_EQ(pixelAt(*context, 12, 12), opaqueBlue);
    EXPECT_EQ(pixelAt(*context, 12, 2), transparent);
}

TEST(GraphicsContextTest, StrokeAndClearRect)
{
    auto context = GraphicsContext::createImageContext({ 12, 12 });
    context->setStrokeColor(Color::fromRGBA(1, 0, 0, 1));
    context->setLineWidth(2);
    context->strokeRect({ 2, 2, 8, 8 });
    // The line straddles the edge: x from 1 to 3 on the left side.
    EXPECT_EQ(pixelAt(*context, 0, 5), transparent);
    EXPECT_EQ(pixelAt(*context, 1, 5), opaqueRed);
    EXPECT_EQ(pixelAt(*context, 2, 5), opaqueRed);
    EXPECT_EQ(pixelAt(*context, 3, 5), transparent);
    // The right side straddles x = 10, covering 9 to 11, so pixel 10 is red. Pixel 3 stays empty
    // because stroking does not fill the inside.
    EXPECT_EQ(pixelAt(*context, 10, 5), opaqueRed);

    // Clearing makes pixels 0 and 1 transparent whatever the fill colour is. Pixel 2 lies outside
    // the cleared rect and keeps its stroke.
    context->clearRect({ 0, 0, 2, 12 });
    EXPECT_EQ(pixelAt(*context, 1, 5), transparent);
    EXPECT_EQ(pixelAt(*context, 2, 5), opaqueRed);
}

TEST(GraphicsContextTest, RectCallsKeepTheCurrentPath)
{
    auto context = GraphicsContext::createImageContext({ 10, 10 });
    context->moveToPoint(1, 1);
    context->addLineToPoint(4, 6);
    context->fillRect({ 0, 0, 1, 1 });
    context->strokeRect({ 0, 0, 1, 1 });
    context->clearRect({ 0, 0, 1, 1 });
    context->clipToRect({ 0, 0, 10, 10 });
    // None of the four rect calls may touch the current path. If any of them added its rect to the
    // path, the two flattened points of the move and the line would grow in number.
    ASSERT_TRUE(context->hasCurrentPoint());
    EXPECT_EQ(context->currentPoint(), (Point { 4, 6 }));
    EXPECT_EQ(flattenedPath(*context).size(), 2u);
}

TEST(GraphicsContextTest, ClipLimitsDrawing)
{
    auto context = GraphicsContext::createImageContext({ 10, 10 });
    context->saveGState();
    // The clip covers 2 to 5, so the full-size fill reaches only pixels 2 to 4. The clip is scoped
    // by the save and restore around it.
    context->clipToRect({ 2, 2, 3, 3 });
    context->setFillColor(Color::fromRGBA(1, 0, 0, 1));
    context->fillRect({ 0, 0, 10, 10 });
    context->restoreGState();
    EXPECT_EQ(pixelAt(*context, 1, 1), transparent);
    EXPECT_EQ(pixelAt(*context, 2, 2), opaqueRed);
    EXPECT_EQ(pixelAt(*context, 4, 4), opaqueRed);
    EXPECT_EQ(pixelAt(*context, 5, 5), transparent);

    // After the restore the clip is gone; a path clip then applies.
    context->moveToPoint(6, 0);
    context->addLineToPoint(10, 0);
    context->addLineToPoint(10, 4);
    context->closePath();
    // Clips to the triangle (6,0), (10,0), (10,4), whose diagonal edge is y = x - 6. Pixel centre
    // 9.5,0.5 lies inside it and 6.5,3.5 outside it. The blue fill is clipped, so pixel 4,4 keeps
    // its earlier red.
    context->clip();
    context->setFillColor(Color::fromRGBA(0, 0, 1, 1));
    context->fillRect({ 0, 0, 10, 10 });
    EXPECT_EQ(pixelAt(*context, 9, 0), opaqueBlue);
    EXPECT_EQ(pixelAt(*context, 6, 3), transparent);
    EXPECT_EQ(pixelAt(*context, 4, 4), opaqueRed);
}

TEST(GraphicsContextTest, ArcDirection)
{
    struct Case {
        bool clockwise;
        bool lowerRightFilled;
        bool upperLeftFilled;
    } cases[] = {
        // From +x to +y with growing angles: the lower right quarter.
        { false, true, false },
        // The other way round: three quarters, all but the lower right.
        { true, false, true },
    };
    for (auto& test : cases) {
        auto context = GraphicsContext::createImageContext({ 20, 20 });
        context->setFillColor(Color::fromRGBA(1, 0, 0, 1));
        context->moveToPoint(10, 10);
        // Angle 0 sits at (18, 10) and pi / 2 at (10, 18), because y grows downward. Both
        // directions end at (10, 18). With the current point at the centre, the arc is joined from
        // the centre, and closePath returns to it, so the fill is a pie slice.
        context->addArc(10, 10, 8, 0, pi / 2, test.clockwise ? ArcDirection::Clockwise : ArcDirection::Counterclockwise);
        EXPECT_NEAR(context->currentPoint().x, 10, 1e-9);
        EXPECT_NEAR(context->currentPoint().y, 18, 1e-9);
        context->closePath();
        context->fillPath();
        // Pixel 13,13 lies in the lower-right quarter. Pixels 6,6 and 6,13 lie in the upper-left
        // and lower-left quarters, which only the three-quarter slice covers.
        EXPECT_EQ(pixelAt(*context, 13, 13) == opaqueRed, test.lowerRightFilled) << test.clockwise;
        EXPECT_EQ(pixelAt(*context, 6, 6) == opaqueRed, test.upperLeftFilled) << test.clockwise;
        EXPECT_EQ(pixelAt(*context, 6, 13) == opaqueRed, test.upperLeftFilled) << test.clockwise;
    }
}

TEST(GraphicsContextTest, ArcJoinsTheCurrentPointWithALine)
{
    auto context = GraphicsContext::createImageContext({ 20, 20 });
    context->moveToPoint(0, 0);
    // Centre (10, 10), radius 5, angles 0 to pi growing: the arc starts at (15, 10), passes (10,
    // 15) and ends at (5, 10). Because a current point exists, a line from (0, 0) to (15, 10)
    // comes first, so points[1] is the arc start.
    context->addArc(10, 10, 5, 0, pi, ArcDirection::Counterclockwise);
    auto points = flattenedPath(*context);
    ASSERT_GE(points.size(), 3u);
    EXPECT_EQ(points[0], (Point { 0, 0 }));
    EXPECT_NEAR(points[1].x, 15, 1e-9);
    EXPECT_NEAR(points[1].y, 10, 1e-9);
    EXPECT_NEAR(points.back().x, 5, 1e-9);
    EXPECT_NEAR(points.back().y, 10, 1e-9);
    // Through the bottom of the circle.
    bool passesBottom = false;
    // Flattening need not produce a vertex exactly at (10, 15). Near the bottom the circle is
    // flat, so the search accepts x within 1 but y within only 0.1.
    for (auto& point : points)
        passesBottom |= std::abs(point.x - 10) < 1 && std::abs(point.y - 15) < 0.1;
    EXPECT_TRUE(passesBottom);
}

TEST(GraphicsContextTest, ArcToPointGeometry)
{
    double r = 10;
    // In the sharp-corner case the two legs meet at 45 degrees. The tangent points then lie r /
    // tan(22.5°) = r(1 + √2), about 24.14, from the corner, and the centre sits r above the first
    // tangent point. In the right and left turns the legs are perpendicular, so the tangent
    // distance equals the radius, 20.
    double d = r * (1 + std::sqrt(2.0));
    struct Case {
        const char* name;
        Point start, corner, end;
        double radius;
        Point tangentStart, tangentEnd, center;
        bool hasArc;
    } cases[] = {
        { "right turn", { 10, 10 }, { 50, 10 }, { 50, 50 }, 20, { 30, 10 }, { 50, 30 }, { 30, 30 }, true },
        { "left turn", { 10, 10 }, { 50, 10 }, { 50, -30 }, 20, { 30, 10 }, { 50, -10 }, { 30, -10 }, true },
        { "sharp corner", { 0, 0 }, { 40, 0 }, { 0, 40 }, r, { 40 - d, 0 }, { 40 - d / std::sqrt(2.0), d / std::sqrt(2.0) }, { 40 - d, r }, true },
        { "collinear", { 0, 0 }, { 10, 0 }, { 20, 0 }, 5, { 10, 0 }, { 10, 0 }, {}, false },
        { "turning back", { 0, 0 }, { 10, 0 }, { 5, 0 }, 5, { 10, 0 }, { 10, 0 }, {}, false },
        { "zero radius", { 0, 0 }, { 10, 0 }, { 10, 10 }, 0, { 10, 0 }, { 10, 0 }, {}, false },
    };
    // The collinear, turning-back and zero-radius cases must add no arc. Their path is just a line
    // to the corner, which is both tangent points.
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto context = GraphicsContext::createImageContext({ 1, 1 });
        context->moveToPoint(test.start.x, test.start.y);
        context->addArcToPoint(test.corner.x, test.corner.y, test.end.x, test.end.y, test.radius);
        auto points = flattenedPath(*context);
        ASSERT_GE(points.size(), 2u);
        // points[1] is where the straight lead-in from the start meets the arc, or the corner when
        // there is no arc.
        EXPECT_EQ(points[0], test.start);
        // Cairo keeps path coordinates in 1/256 units.
        constexpr double cairoPrecision = 1.0 / 256;
        EXPECT_NEAR(points[1].x, test.tangentStart.x, cairoPrecision);
        EXPECT_NEAR(points[1].y, test.tangentStart.y, cairoPrecision);
        EXPECT_NEAR(context->currentPoint().x, test.tangentEnd.x, cairoPrecision);
        EXPECT_NEAR(context->currentPoint().y, test.tangentEnd.y, cairoPrecision);
        // Only a flattened arc adds points beyond the start and the first tangent point.
        EXPECT_EQ(points.size() > 2, test.hasArc);
        if (!test.hasArc)
            continue;
        // Every point of the arc lies on the circle, on the near side of the
        // corner: within the triangle start tangent, corner, end tangent.
        for (size_t i = 1; i < points.size(); ++i) {
            // The 0.1 tolerance allows for the curve approximation and flattening.
            EXPECT_NEAR(std::hypot(points[i].x - test.center.x, points[i].y - test.center.y), test.radius, 0.1);
            EXPECT_LE(std::hypot(points[i].x - test.corner.x, points[i].y - test.corner.y), std::hypot(test.tangentStart.x - test.corner.x, test.tangentStart.y - test.corner.y) + cairoPrecision);
        }
    }
}

TEST(GraphicsContextTest, ArcToPointWithoutCurrentPointStartsAtCorner)
{
    auto context = GraphicsContext::createImageContext({ 1, 1 });
    // There is no current point and so no incoming leg; the current point must end up at the
    // corner.
    context->addArcToPoint(5, 6, 10, 10, 3);
    EXPECT_EQ(context->currentPoint(), (Point { 5, 6 }));
}

TEST(GraphicsContextTest, LinearGradientExtends)
{
    struct Case {
        GradientExtension extension;
        uint32_t beforeStart;
        uint32_t afterEnd;
    } cases[] = {
        { GradientExtension::None, transparent, transparent },
        { GradientExtension::BeforeStartAndAfterEnd, opaqueRed, opaqueBlue },
        { GradientExtension::BeforeStart, opaqueRed, transparent },
        { GradientExtension::AfterEnd, transparent, opaqueBlue },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(testing::Message() << "extension " << int(test.extension));
        auto context = GraphicsContext::createImageContext({ 100, 4 });
        // The axis runs from x 25 to 75, so the probes at x 5 and 95 lie outside it and show only
        // what the extension mode paints. Pixel centres 25.5 and 74.5 sit about 1% from each end,
        // hence tolerance 8.
        context->drawLinearGradient({ Color::fromRGBA(1, 0, 0, 1), Color::fromRGBA(0, 0, 1, 1) }, { 0, 1 }, { 25, 0 }, { 75, 0 }, test.extension);
        EXPECT_TRUE(pixelIsNear(pixelAt(*context, 5, 2), test.beforeStart));
        EXPECT_TRUE(pixelIsNear(pixelAt(*context, 95, 2), test.afterEnd));
        // Inside the gradient: red fading into blue.
        EXPECT_TRUE(pixelIsNear(pixelAt(*context, 25, 2), opaqueRed, 8));
        EXPECT_TRUE(pixelIsNear(pixelAt(*context, 74, 2), opaqueBlue, 8));
        uint32_t middle = pixelAt(*context, 50, 2);
        // Halfway along, alpha stays full, while red and blue are each about half.
        EXPECT_EQ(channel(middle, 24), 0xFF);
        EXPECT_NEAR(channel(middle, 16), 0x7F, 8);
        EXPECT_NEAR(channel(middle, 0), 0x7F, 8);
    }
}

TEST(GraphicsContextTest, LinearGradientCutsAcrossADiagonalAxis)
{
    auto context = GraphicsContext::createImageContext({ 20, 20 });
    // The gradient location is (x + y - 20) / 10. Pixel 19,1 has centre 19.5,1.5, giving 0.1, so
    // it is still mostly red. Pixel 18,18 gives 1.7, beyond the end, so it is extended blue.
    // Pixels with x + y < 20 lie before the start and stay transparent.
    context->drawLinearGradient({ Color::fromRGBA(1, 0, 0, 1), Color::fromRGBA(0, 0, 1, 1) }, {}, { 10, 10 }, { 15, 15 }, GradientExtension::AfterEnd);
    // The cut is the line x + y = 20, across the axis at its start.
    EXPECT_EQ(pixelAt(*context, 2, 2), transparent);
    EXPECT_EQ(pixelAt(*context, 17, 1), transparent);
    EXPECT_EQ(pixelAt(*context, 1, 17), transparent);
    EXPECT_TRUE(pixelIsNear(pixelAt(*context, 18, 18), opaqueBlue));
    // Just past the cut the gradient is still nearly red.
    EXPECT_TRUE(pixelIsNear(pixelAt(*context, 19, 1), opaqueRed, 40));
    EXPECT_TRUE(pixelIsNear(pixelAt(*context, 1, 19), opaqueRed, 40));
}

TEST(GraphicsContextTest, LinearGradientStopsAndAlpha)
{
    auto context = GraphicsContext::createImageContext({ 100, 2 });
    context->setAlpha(0.5);
    // Three colours spread evenly when no locations are given.
    context->drawLinearGradient({ Color::fromRGBA(1, 0, 0, 1), Color::fromRGBA(0, 1, 0, 1), Color::fromRGBA(0, 0, 1, 1) }, {}, { 0, 0 }, { 100, 0 }, GradientExtension::BeforeStartAndAfterEnd);
    EXPECT_TRUE(pixelIsNear(pixelAt(*context, 50, 1), 0x80008000, 4));
    EXPECT_TRUE(pixelIsNear(pixelAt(*context, 0, 1), 0x80800000, 4));
    EXPECT_TRUE(pixelIsNear(pixelAt(*context, 99, 1), 0x80000080, 4));
}

TEST(GraphicsContextTest, DrawImage)
{
    // A 2x2 image: red, green / blue, white.
    auto image = Image::create(2, 2);
    cairo_t* cairo = cairo_create(image->surface());
    {
        // Wraps the test's own cairo_t. The scope ends the GraphicsContext before the test
        // destroys that cairo_t.
        GraphicsContext imageContext(cairo);
        imageContext.setFillColor(Color::fromRGBA(1, 0, 0, 1));
        imageContext.fillRect({ 0, 0, 1, 1 });
        imageContext.setFillColor(Color::fromRGBA(0, 1, 0, 1));
        imageContext.fillRect({ 1, 0, 1, 1 });
        imageContext.setFillColor(Color::fromRGBA(0, 0, 1, 1));
        imageContext.fillRect({ 0, 1, 1, 1 });
        imageContext.setFillColor(Color::whiteColor());
        imageContext.fillRect({ 1, 1, 1, 1 });
    }
    cairo_destroy(cairo);

    auto context = GraphicsContext::createImageContext({ 30, 30 });
    // Stretching the 2x2 image to 20x20 makes each source pixel a 10x10 block. Probes inside each
    // block avoid the filtered seams. Pixels 0,0 and 19,19 check that the outer edges are not
    // blended with transparency, and 20,20 lies outside the image.
    context->drawImage(*image, { 0, 0, 20, 20 });
    struct Case {
        int x, y;
        uint32_t expected;
    } scaled[] = {
        { 2, 2, opaqueRed },
        { 17, 2, opaqueGreen },
        { 2, 17, opaqueBlue },
        { 17, 17, opaqueWhite },
        { 0, 0, opaqueRed },
        { 19, 19, opaqueWhite },
        { 20, 20, transparent },
    };
    for (auto& test : scaled)
        EXPECT_TRUE(pixelIsNear(pixelAt(*context, test.x, test.y), test.expected)) << test.x << "," << test.y;

    context->setAlpha(0.5);
    // Drawn at natural size, the image covers pixels 25 and 26 on each axis. Alpha 0.5 halves
    // every premultiplied channel, so white becomes 0x80808080.
    context->drawImageAtPoint(*image, { 25, 25 });
    EXPECT_TRUE(pixelIsNear(pixelAt(*context, 25, 25), 0x80800000, 1));
    EXPECT_TRUE(pixelIsNear(pixelAt(*context, 26, 26), 0x80808080, 1));
    EXPECT_EQ(pixelAt(*context, 27, 27), transparent);
    EXPECT_EQ(pixelAt(*context, 24, 24), transparent);
}

TEST(GraphicsContextTest, MakeImageCopiesThePixels)
{
    // A logical 4x3 at scale 2 gives an 8x6 image, and the fill over points 0 to 2 covers pixels 0
    // to 3.
    auto context = GraphicsContext::createImageContext({ 4, 3 }, 2);
    context->setFillColor(Color::fromRGBA(0, 0, 1, 0.5));
    context->fillRect({ 0, 0, 2, 3 });
    auto image = context->makeImage();
    EXPECT_EQ(image->width(), 8);
    EXPECT_EQ(image->height(), 6);
    EXPECT_TRUE(pixelIsNear(pixelAt(image->surface(), 3, 5), 0x80000080, 1));
    EXPECT_EQ(pixelAt(image->surface(), 4, 0), transparent);

    // Later drawing does not reach the copy.
    context->fillRect({ 2, 0, 2, 3 });
    EXPECT_EQ(pixelAt(image->surface(), 4, 0), transparent);

    cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    cairo_t* cairo = cairo_create(recording);
    // A recording surface created without extents has no pixel size, and the snapshot comes out 0
    // wide instead of failing.
    EXPECT_EQ(GraphicsContext(cairo).makeImage()->width(), 0);
    cairo_destroy(cairo);
    cairo_surface_destroy(recording);
}

TEST(GraphicsContextTest, BorrowedContextOutlivesTheCaller)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2, 2);
    cairo_t* cairo = cairo_create(surface);
    {
        GraphicsContext context(cairo);
        EXPECT_EQ(context.cairo(), cairo);
        context.setFillColor(Color::fromRGBA(1, 0, 0, 1));
        context.fillRect({ 0, 0, 1, 1 });
    }
    // A context built from a raw cairo_t leaves that cairo_t usable after it is gone, and the
    // pixel drawn through it stays. The test still destroys the cairo_t and surface itself.
    EXPECT_EQ(cairo_status(cairo), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(pixelAt(surface, 0, 0), opaqueRed);
    cairo_destroy(cairo);
    cairo_surface_destroy(surface);
}

TEST(GraphicsContextTest, CurrentContextStackIsPerThread)
{
    // The stack must start empty on this thread.
    EXPECT_EQ(GraphicsContext::current(), nullptr);
    auto outer = GraphicsContext::createImageContext({ 1, 1 });
    auto inner = GraphicsContext::createImageContext({ 1, 1 });
    {
        CurrentContextScope outerScope(*outer);
        EXPECT_EQ(GraphicsContext::current(), outer.get());
        {
            CurrentContextScope innerScope(*inner);
            EXPECT_EQ(GraphicsContext::current(), inner.get());
            GraphicsContext* seenElsewhere = inner.get();
            // seenElsewhere starts as inner, so the check also fails if the thread never writes
            // it. The join comes before the read. A new thread sees nullptr even while two
            // contexts are pushed here, so the stack is per thread.
            std::thread([&] { seenElsewhere = GraphicsContext::current(); }).join();
            EXPECT_EQ(seenElsewhere, nullptr);
        }
        // Leaving the inner scope pops back to the outer context.
        EXPECT_EQ(GraphicsContext::current(), outer.get());
    }
    EXPECT_EQ(GraphicsContext::current(), nullptr);

    GraphicsContext::pushCurrent(*inner);
    EXPECT_EQ(GraphicsContext::current(), inner.get());
    GraphicsContext::popCurrent();
    // The second pop runs on an empty stack. It must leave current() at nullptr.
    GraphicsContext::popCurrent();
    EXPECT_EQ(GraphicsContext::current(), nullptr);
}

TEST(GraphicsContextTest, ProjectedImagesGoThroughTheirTransformWithinTheClip)
{
    auto image = Image::create(10, 10);
    {
        // Paints the whole 10x10 image opaque red. The GRef releases the cairo_t at the end of the
        // scope, before the image is drawn.
        auto painter = adoptGRef(cairo_create(image->surface()));
        cairo_set_source_rgb(painter.get(), 1, 0, 0);
        cairo_paint(painter.get());
    }
    struct Case {
        const char* name;
        ProjectiveTransform transform;
        std::vector<std::pair<Point, uint32_t>> expected; // in user space
    };
    // Expected points are in user space, and the user space here is shifted by 5,5. The "flat"
    // case zeroes the middle three entries, making the matrix singular, so nothing may be drawn.
    const Case cases[] = {
        { "affine", { 2, 0, 0, 0, 2, 0, 0, 0, 1 }, { { { 1, 1 }, opaqueRed }, { { 19, 19 }, opaqueRed }, { { 21, 10 }, transparent } } },
        // W grows to the right: the right edge comes out shorter.
        { "perspective", { 1, 0, 0.05, 0, 1, 0, 0, 0, 1 }, { { { 1, 8 }, opaqueRed }, { { 5, 5 }, opaqueRed }, { { 5, 8 }, transparent }, { { 8, 2 }, transparent } } },
        // Reaching 40 points wide, cut by the clip at 20.
        { "clipped", { 4, 0, 0.001, 0, 4, 0, 0, 0, 1 }, { { { 15, 5 }, opaqueRed }, { { 23, 5 }, transparent } } },
        // Its right side lies behind the eye.
        { "behind", { 1, 0, -0.2, 0, 1, 0, 0, 0, 1 }, { { { 1, 1 }, transparent }, { { 3, 3 }, transparent } } },
        { "flat", { 1, 0, 0.01, 0, 0, 0, 0, 0, 1 }, { { { 1, 0 }, transparent } } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto context = GraphicsContext::createImageContext({ 40, 40 });
        context->translateCTM(5, 5);
        // The translation and the clip check that drawProjectedImage applies its transform on top
        // of the CTM and stays within the clip, which is 20 wide.
        context->clipToRect({ 0, 0, 20, 40 });
        context->drawProjectedImage(image, c.transform);
        for (auto& [point, pixel] : c.expected)
            EXPECT_TRUE(pixelIsNear(pixelAt(*context, int(point.x) + 5, int(point.y) + 5), pixel)) << point.x << "," << point.y;
    }
}
