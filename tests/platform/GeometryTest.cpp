/*
 * Tests the geometry value types and color parsing. Rect is checked for edges, half-open
 * containment, intersection, union, inset and offset; AffineTransform for application to points
 * and rectangles, concatenation order and inversion; Transform3D for agreement with the 2D
 * transforms, rotations about arbitrary axes, concatenation and interpolation. Floating results
 * are compared with the expectNear overloads at a tolerance of 1e-9, and applyRowVector applies a
 * 3D matrix to a point by hand, independent of any apply method on the type.
 */
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Color.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using namespace platform;

namespace {

constexpr double pi = std::numbers::pi;

void expectNear(Point actual, Point expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
}

void expectNear(const Rect& actual, const Rect& expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

void expectNear(const AffineTransform& actual, const AffineTransform& expected)
{
    EXPECT_NEAR(actual.a, expected.a, 1e-9);
    EXPECT_NEAR(actual.b, expected.b, 1e-9);
    EXPECT_NEAR(actual.c, expected.c, 1e-9);
    EXPECT_NEAR(actual.d, expected.d, 1e-9);
    EXPECT_NEAR(actual.tx, expected.tx, 1e-9);
    EXPECT_NEAR(actual.ty, expected.ty, 1e-9);
}

// Compares every element in the order elements() returns them, naming the index on failure.
void expectNear(const Transform3D& actual, const Transform3D& expected)
{
    auto a = actual.elements();
    auto e = expected.elements();
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR(a[i], e[i], 1e-9) << "element " << i;
}

// (x, y, z, 1) * M, as row vectors.
std::array<double, 3> applyRowVector(const Transform3D& m, double x, double y, double z)
{
    return {
        x * m.m11 + y * m.m21 + z * m.m31 + m.m41,
        x * m.m12 + y * m.m22 + z * m.m32 + m.m42,
        x * m.m13 + y * m.m23 + z * m.m33 + m.m43,
    };
}

} // namespace

TEST(GeometryTest, RectEdges)
{
    Rect rect { 10, 20, 30, 40 };
    // maxX is x plus width, 10 + 30 = 40, and midX lies halfway, at 25.
    EXPECT_EQ(rect.minX(), 10);
    EXPECT_EQ(rect.maxX(), 40);
    EXPECT_EQ(rect.midX(), 25);
    EXPECT_EQ(rect.minY(), 20);
    EXPECT_EQ(rect.maxY(), 60);
    EXPECT_EQ(rect.midY(), 40);
    EXPECT_FALSE(rect.isEmpty());
    // A zero width or height makes a rectangle empty even at a nonzero origin.
    EXPECT_TRUE(Rect(5, 5, 0, 10).isEmpty());
    EXPECT_TRUE(Rect(5, 5, 10, 0).isEmpty());
    EXPECT_TRUE(Rect().isEmpty());
}

TEST(GeometryTest, RectContainsIncludesOnlyLeftAndTopEdges)
{
    Rect rect { 0, 0, 10, 10 };
    struct Case {
        Point point;
        bool inside;
    } cases[] = {
        { { 0, 0 }, true },
        { { 9.999, 9.999 }, true },
        { { 10, 5 }, false },
        { { 5, 10 }, false },
        { { -0.001, 5 }, false },
        { { 5, -0.001 }, false },
    };
    // The right and bottom edges are outside, so two rectangles sharing an edge never both contain
    // a point on it.
    for (auto& test : cases)
        EXPECT_EQ(rect.contains(test.point), test.inside) << test.point.x << "," << test.point.y;
    EXPECT_TRUE(rect.contains(Rect(0, 0, 10, 10)));
    // A rectangle running from x 1 to 11 sticks out one unit on the right and is not contained.
    EXPECT_FALSE(rect.contains(Rect(1, 1, 10, 1)));
}

TEST(GeometryTest, RectIntersectionAndUnion)
{
    Rect a { 0, 0, 10, 10 };
    struct Case {
        Rect b;
        bool intersects;
        Rect intersection;
        Rect unionRect;
    } cases[] = {
        { { 5, 5, 10, 10 }, true, { 5, 5, 5, 5 }, { 0, 0, 15, 15 } },
        { { 2, 3, 4, 5 }, true, { 2, 3, 4, 5 }, { 0, 0, 10, 10 } },
        { { 10, 0, 5, 5 }, false, {}, { 0, 0, 15, 10 } },
        { { -5, -5, 3, 3 }, false, {}, { -5, -5, 15, 15 } },
        { { 3, 3, 0, 0 }, false, {}, { 0, 0, 10, 10 } },
    };
    // Touching at x 10 is not intersecting, an empty rectangle is left out of the union, and both
    // operations are symmetric, as the reversed calls check.
    for (auto& test : cases) {
        EXPECT_EQ(a.intersects(test.b), test.intersects);
        EXPECT_EQ(test.b.intersects(a), test.intersects);
        EXPECT_EQ(a.intersection(test.b), test.intersection);
        EXPECT_EQ(a.unionWith(test.b), test.unionRect);
        EXPECT_EQ(test.b.unionWith(a), test.unionRect);
    }
}

TEST(GeometryTest, RectInsetAndOffset)
{
    // insetBy moves each edge in, so the width shrinks by twice dx, 10 - 2*2 = 6, and negative
    // insets grow it; an inset of 6 on a width of 10 would give -2, which collapses to 0 at the
    // middle, x 5.
    EXPECT_EQ(Rect(0, 0, 10, 20).insetBy(2, 3), Rect(2, 3, 6, 14));
    EXPECT_EQ(Rect(0, 0, 10, 20).insetBy(-1, -1), Rect(-1, -1, 12, 22));
    // Collapses about the middle rather than turning negative.
    EXPECT_EQ(Rect(0, 0, 10, 20).insetBy(6, 2), Rect(5, 2, 0, 16));
    EXPECT_EQ(Rect(1, 2, 3, 4).offsetBy(10, -2), Rect(11, 0, 3, 4));
}

TEST(GeometryTest, AffineTransformApply)
{
    struct Case {
        AffineTransform transform;
        Point expected;
    } cases[] = {
        { AffineTransform::identity(), { 3, 4 } },
        { AffineTransform::translation(10, -2), { 13, 2 } },
        { AffineTransform::scale(2, -3), { 6, -12 } },
        // +x turns toward +y.
        { AffineTransform::rotation(pi / 2), { -4, 3 } },
        { AffineTransform { 1, 2, 3, 4, 5, 6 }, { 1 * 3 + 3 * 4 + 5, 2 * 3 + 4 * 4 + 6 } },
    };
    // The general case spells out x' = a*x + c*y + tx and y' = b*x + d*y + ty, which for (3, 4)
    // give 20 and 28.
    for (auto& test : cases)
        expectNear(test.transform.apply(Point { 3, 4 }), test.expected);
}

TEST(GeometryTest, AffineTransformConcatAppliesThisFirst)
{
    // concat applies the receiver first: (1, 1) is scaled to (2, 2) then moved to (12, 2); the
    // other order moves it to (11, 1) and scales it to (22, 2).
    auto scaleThenMove = AffineTransform::scale(2, 2).concat(AffineTransform::translation(10, 0));
    expectNear(scaleThenMove.apply(Point { 1, 1 }), { 12, 2 });
    auto moveThenScale = AffineTransform::translation(10, 0).concat(AffineTransform::scale(2, 2));
    expectNear(moveThenScale.apply(Point { 1, 1 }), { 22, 2 });

    AffineTransform first { 1, 2, 3, 4, 5, 6 };
    AffineTransform second { -1, 0.5, 2, 1, -3, 7 };
    Point point { 0.25, -8 };
    // The same rule with arbitrary coefficients, checked against applying the two transforms one
    // after another.
    expectNear(first.concat(second).apply(point), second.apply(first.apply(point)));
}

TEST(GeometryTest, AffineTransformInverse)
{
    // Rotation, uneven scale and translation together make all six coefficients nonzero, so
    // inversion is exercised in full.
    AffineTransform transform = AffineTransform::rotation(0.3).concat(AffineTransform::scale(2, 0.5)).concat(AffineTransform::translation(7, -3));
    expectNear(transform.concat(transform.inverted()), AffineTransform::identity());
    expectNear(transform.inverted().apply(transform.apply(Point { 4, 9 })), { 4, 9 });
    EXPECT_TRUE(AffineTransform::identity().isIdentity());
    EXPECT_FALSE(transform.isIdentity());
    // A singular transform has no inverse and is returned unchanged.
    AffineTransform singular = AffineTransform::scale(0, 1);
    EXPECT_FALSE(singular.isInvertible());
    // Compared exactly rather than approximately, because the value must come back untouched.
    EXPECT_EQ(singular.inverted(), singular);
}

TEST(GeometryTest, AffineTransformRectIsBoundingBox)
{
    expectNear(AffineTransform::translation(5, 6).apply(Rect(1, 2, 3, 4)), { 6, 8, 3, 4 });
    // A negative scale flips the rectangle: x from 1 to 4 scaled by -2 runs from -8 to -2, giving
    // origin -8 and width 6.
    expectNear(AffineTransform::scale(-2, 1).apply(Rect(1, 2, 3, 4)), { -8, 2, 6, 4 });
    // A square turned by 45 degrees about its corner.
    double half = std::sqrt(2.0) / 2;
    // The corners go to (0, 0), (half, half), (-half, half) and (0, 2*half), so the box starts at
    // -half and is 2*half wide and high.
    expectNear(AffineTransform::rotation(pi / 4).apply(Rect(0, 0, 1, 1)), { -half, 0, 2 * half, 2 * half });
}

TEST(GeometryTest, Transform3DMatchesAffineTransforms)
{
    struct Case {
        Transform3D transform;
        AffineTransform affine;
    } cases[] = {
        { Transform3D::identity(), AffineTransform::identity() },
        { Transform3D::scale(2, 3, 4), AffineTransform::scale(2, 3) },
        { Transform3D::translation(5, -6, 7), AffineTransform::translation(5, -6) },
        { Transform3D::rotation(0.7, 0, 0, 1), AffineTransform::rotation(0.7) },
        { Transform3D::rotation(0.7, 0, 0, 5), AffineTransform::rotation(0.7) },
        { Transform3D::scale(2, 2, 1).concat(Transform3D::translation(10, 0, 0)), AffineTransform::scale(2, 2).concat(AffineTransform::translation(10, 0)) },
    };
    // affine() keeps only the 2D part, so z scale and z translation drop out, and the rotation
    // axis is normalized: (0, 0, 5) matches (0, 0, 1).
    for (auto& test : cases)
        expectNear(test.transform.affine(), test.affine);
    EXPECT_TRUE(Transform3D::identity().isIdentity());
    EXPECT_FALSE(Transform3D::translation(0, 0, 1).isIdentity());
    // A zero-length axis gives the identity rather than an undefined rotation.
    EXPECT_TRUE(Transform3D::rotation(1, 0, 0, 0).isIdentity());
}

TEST(GeometryTest, Transform3DRotationsAboutAxes)
{
    struct Case {
        double x, y, z;
        std::array<double, 3> point;
        std::array<double, 3> expected;
    } cases[] = {
        { 0, 0, 1, { 1, 0, 0 }, { 0, 1, 0 } },
        { 1, 0, 0, { 0, 1, 0 }, { 0, 0, 1 } },
        { 0, 1, 0, { 0, 0, 1 }, { 1, 0, 0 } },
        // A rotation leaves its axis alone.
        { 1, 1, 1, { 2, 2, 2 }, { 2, 2, 2 } },
    };
    // A quarter turn about z takes x to y, about x takes y to z, and about y takes z to x.
    for (auto& test : cases) {
        auto result = applyRowVector(Transform3D::rotation(pi / 2, test.x, test.y, test.z), test.point[0], test.point[1], test.point[2]);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(result[i], test.expected[i], 1e-9) << "axis " << test.x << test.y << test.z << " coordinate " << i;
    }
    // A third of a turn about (1, 1, 1) cycles the axes.
    auto cycled = applyRowVector(Transform3D::rotation(2 * pi / 3, 1, 1, 1), 1, 0, 0);
    EXPECT_NEAR(cycled[0], 0, 1e-9);
    EXPECT_NEAR(cycled[1], 1, 1e-9);
    EXPECT_NEAR(cycled[2], 0, 1e-9);
}

TEST(GeometryTest, Transform3DConcatAppliesThisFirst)
{
    // (1, 1, 1) is first translated to (2, 3, 4) and then scaled to (4, 9, 16), so concat applies
    // the receiver first in 3D too.
    auto transform = Transform3D::translation(1, 2, 3).concat(Transform3D::scale(2, 3, 4));
    auto point = applyRowVector(transform, 1, 1, 1);
    EXPECT_NEAR(point[0], 4, 1e-9);
    EXPECT_NEAR(point[1], 9, 1e-9);
    EXPECT_NEAR(point[2], 16, 1e-9);
    // Turning forward and back by 0.4 about the same unnormalized axis returns the identity.
    expectNear(Transform3D::rotation(0.4, 1, 2, 3).concat(Transform3D::rotation(-0.4, 1, 2, 3)), Transform3D::identity());
    expectNear(Transform3D::fromAffine(AffineTransform { 1, 2, 3, 4, 5, 6 }).affine(), AffineTransform { 1, 2, 3, 4, 5, 6 });
}

TEST(GeometryTest, Transform3DInterpolatesElementwise)
{
    auto from = Transform3D::scale(1, 1, 1);
    auto to = Transform3D::scale(3, 5, 1).concat(Transform3D::translation(10, 20, 0));
    // Interpolation averages element by element: halfway between scales 1 and 3 is 2, and the
    // translation row goes from 0 to 20 through 10.
    expectNear(Transform3D::interpolate(from, to, 0), from);
    expectNear(Transform3D::interpolate(from, to, 1), to);
    auto middle = Transform3D::interpolate(from, to, 0.5);
    expectNear(middle, Transform3D::scale(2, 3, 1).concat(Transform3D::translation(5, 10, 0)));
}

TEST(GeometryTest, ColorConstructors)
{
    // white(w, a) repeats the grey level in all three colour channels.
    EXPECT_EQ(Color::white(0.5, 0.25), (Color { 0.5, 0.5, 0.5, 0.25 }));
    EXPECT_EQ(Color::fromRGBA(0.1, 0.2, 0.3, 0.4), (Color { 0.1, 0.2, 0.3, 0.4 }));
    EXPECT_EQ(Color::clear(), (Color { 0, 0, 0, 0 }));
    EXPECT_EQ(Color::black(), (Color { 0, 0, 0, 1 }));
    EXPECT_EQ(Color::whiteColor(), (Color { 1, 1, 1, 1 }));
    EXPECT_EQ(Color::black().colorWithAlphaComponent(0.5), (Color { 0, 0, 0, 0.5 }));
    EXPECT_NE(Color::black(), Color::clear());
    // Components are printed in shortest form, as 0.5 and 1 rather than with fixed decimals.
    EXPECT_EQ(Color::fromRGBA(1, 0.5, 0, 1).description(), "<Color 1 0.5 0 1>");
}

TEST(GeometryTest, ParseColor)
{
    struct Case {
        const char* text;
        std::optional<Color> expected;
    } cases[] = {
        { "#ff0000", Color { 1, 0, 0, 1 } },
        { "#00FF0080", Color { 0, 1, 0, 128 / 255.0 } },
        { "#336699", Color { 0x33 / 255.0, 0x66 / 255.0, 0x99 / 255.0, 1 } },
        { "#000000", Color { 0, 0, 0, 1 } },
        { "#ffffff00", Color { 1, 1, 1, 0 } },
        { "ff0000", std::nullopt },
        { "#ff000", std::nullopt },
        { "#ff00000", std::nullopt },
        { "#ff0000000", std::nullopt },
        { "#gg0000", std::nullopt },
        { "#ff 000", std::nullopt },
        { "#", std::nullopt },
        { "", std::nullopt },
    };
    // Only "#" followed by exactly six or eight hex digits parses, with eight adding alpha so 0x80
    // gives 128/255; uppercase digits are accepted, while lengths 5, 7 and 9, non-hex letters, a
    // space, a bare "#" and an empty string are refused.
    for (auto& test : cases)
        EXPECT_EQ(parseColor(test.text), test.expected) << test.text;
}
