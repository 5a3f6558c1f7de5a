// Plane and layer geometry in points: the origin is the top-left corner and
// y grows downward, as in Cairo.
//
// Rects are expected to have non-negative sizes; the helpers do not
// standardize negative ones.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>

namespace platform {

struct Point {
    double x { 0 };
    double y { 0 };

    bool operator==(const Point&) const = default;
};

struct Size {
    double width { 0 };
    double height { 0 };

    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(Point origin, Size size)
        : origin(origin)
        , size(size)
    {
    }
    Rect(double x, double y, double width, double height)
        : origin { x, y }
        , size { width, height }
    {
    }

    bool operator==(const Rect&) const = default;

    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    double minX() const { return origin.x; }
    double maxX() const { return origin.x + size.width; }
    double minY() const { return origin.y; }
    double maxY() const { return origin.y + size.height; }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }

    // A rect with no area: a zero or negative width or height.
    bool isEmpty() const { return !(size.width > 0) || !(size.height > 0); }

    // The left and top edges belong to the rect, the right and bottom ones
    // to its neighbours, so adjacent rects never share a point.
    bool contains(Point point) const
    {
        return point.x >= minX() && point.x < maxX() && point.y >= minY() && point.y < maxY();
    }
    bool contains(const Rect& other) const
    {
        return !other.isEmpty() && other.minX() >= minX() && other.maxX() <= maxX() && other.minY() >= minY() && other.maxY() <= maxY();
    }

    // Whether the two rects share some area; touching edges do not count.
    bool intersects(const Rect& other) const
    {
        return !isEmpty() && !other.isEmpty() && minX() < other.maxX() && other.minX() < maxX() && minY() < other.maxY() && other.minY() < maxY();
    }
    // The shared area, or the zero rect when there is none.
    Rect intersection(const Rect& other) const
    {
        if (!intersects(other))
            return {};
        double left = std::max(minX(), other.minX());
        double top = std::max(minY(), other.minY());
        return { left, top, std::min(maxX(), other.maxX()) - left, std::min(maxY(), other.maxY()) - top };
    }
    // The smallest rect holding both; an empty rect adds nothing.
    Rect unionWith(const Rect& other) const
    {
        if (isEmpty())
            return other;
        if (other.isEmpty())
            return *this;
        double left = std::min(minX(), other.minX());
        double top = std::min(minY(), other.minY());
        return { left, top, std::max(maxX(), other.maxX()) - left, std::max(maxY(), other.maxY()) - top };
    }
    // Moves each edge inward by dx or dy (outward when negative). A side
    // that would turn negative collapses to zero about the rect's middle.
    Rect insetBy(double dx, double dy) const
    {
        Rect result { origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy };
        if (result.size.width < 0) {
            result.origin.x = midX();
            result.size.width = 0;
        }
        if (result.size.height < 0) {
            result.origin.y = midY();
            result.size.height = 0;
        }
        return result;
    }
    Rect offsetBy(double dx, double dy) const { return { origin.x + dx, origin.y + dy, size.width, size.height }; }
};

// A 2D affine transform mapping (x, y) to (a x + c y + tx, b x + d y + ty).
struct AffineTransform {
    double a { 1 };
    double b { 0 };
    double c { 0 };
    double d { 1 };
    double tx { 0 };
    double ty { 0 };

    bool operator==(const AffineTransform&) const = default;

    static AffineTransform identity() { return {}; }
    static AffineTransform translation(double tx, double ty) { return { 1, 0, 0, 1, tx, ty }; }
    static AffineTransform scale(double sx, double sy) { return { sx, 0, 0, sy, 0, 0 }; }
    // A positive angle turns +x toward +y: clockwise on the screen.
    static AffineTransform rotation(double radians)
    {
        double cosine = std::cos(radians);
        double sine = std::sin(radians);
        return { cosine, sine, -sine, cosine, 0, 0 };
    }

    bool isIdentity() const { return *this == identity(); }
    double determinant() const { return a * d - b * c; }
    bool isInvertible() const { return determinant() != 0; }

    // This transform, then the other one.
    AffineTransform concat(const AffineTransform& other) const
    {
        return {
            a * other.a + b * other.c,
            a * other.b + b * other.d,
            c * other.a + d * other.c,
            c * other.b + d * other.d,
            tx * other.a + ty * other.c + other.tx,
            tx * other.b + ty * other.d + other.ty,
        };
    }
    // The inverse; a transform that has none is returned unchanged.
    AffineTransform inverted() const
    {
        double det = determinant();
        if (det == 0)
            return *this;
        return {
            d / det,
            -b / det,
            -c / det,
            a / det,
            (c * ty - d * tx) / det,
            (b * tx - a * ty) / det,
        };
    }

    Point apply(Point point) const { return { a * point.x + c * point.y + tx, b * point.x + d * point.y + ty }; }
    Size apply(Size size) const { return { a * size.width + c * size.height, b * size.width + d * size.height }; }
    // The bounding box of the transformed corners.
    Rect apply(const Rect& rect) const
    {
        std::array<Point, 4> corners {
            apply(Point { rect.minX(), rect.minY() }),
            apply(Point { rect.maxX(), rect.minY() }),
            apply(Point { rect.minX(), rect.maxY() }),
            apply(Point { rect.maxX(), rect.maxY() }),
        };
        double left = corners[0].x, right = corners[0].x, top = corners[0].y, bottom = corners[0].y;
        for (auto& corner : corners) {
            left = std::min(left, corner.x);
            right = std::max(right, corner.x);
            top = std::min(top, corner.y);
            bottom = std::max(bottom, corner.y);
        }
        return { left, top, right - left, bottom - top };
    }
};

// A projective transform of the plane: a 3x3 matrix applied to row
// vectors, (x, y, 1) * M = (X, Y, W), mapping (x, y) to (X / W, Y / W).
// Like AffineTransform, concat(other) applies this transform first.
struct ProjectiveTransform {
    double m11 { 1 }, m12 { 0 }, m13 { 0 };
    double m21 { 0 }, m22 { 1 }, m23 { 0 };
    double m31 { 0 }, m32 { 0 }, m33 { 1 };

    bool operator==(const ProjectiveTransform&) const = default;

    static ProjectiveTransform identity() { return {}; }
    static ProjectiveTransform fromAffine(const AffineTransform& t) { return { t.a, t.b, 0, t.c, t.d, 0, t.tx, t.ty, 1 }; }

    // Whether W is the same for every point, so that the transform is an
    // affine one (affine() divides by that W).
    bool isAffine() const { return m13 == 0 && m23 == 0 && m33 != 0; }
    AffineTransform affine() const { return { m11 / m33, m12 / m33, m21 / m33, m22 / m33, m31 / m33, m32 / m33 }; }

    ProjectiveTransform concat(const ProjectiveTransform& o) const
    {
        return {
            m11 * o.m11 + m12 * o.m21 + m13 * o.m31,
            m11 * o.m12 + m12 * o.m22 + m13 * o.m32,
            m11 * o.m13 + m12 * o.m23 + m13 * o.m33,
            m21 * o.m11 + m22 * o.m21 + m23 * o.m31,
            m21 * o.m12 + m22 * o.m22 + m23 * o.m32,
            m21 * o.m13 + m22 * o.m23 + m23 * o.m33,
            m31 * o.m11 + m32 * o.m21 + m33 * o.m31,
            m31 * o.m12 + m32 * o.m22 + m33 * o.m32,
            m31 * o.m13 + m32 * o.m23 + m33 * o.m33,
        };
    }

    double determinant() const
    {
        return m11 * (m22 * m33 - m23 * m32) - m12 * (m21 * m33 - m23 * m31) + m13 * (m21 * m32 - m22 * m31);
    }
    // The inverse; a transform that has none is returned unchanged.
    ProjectiveTransform inverted() const
    {
        double det = determinant();
        if (det == 0 || !std::isfinite(det))
            return *this;
        return {
            (m22 * m33 - m23 * m32) / det,
            (m13 * m32 - m12 * m33) / det,
            (m12 * m23 - m13 * m22) / det,
            (m23 * m31 - m21 * m33) / det,
            (m11 * m33 - m13 * m31) / det,
            (m13 * m21 - m11 * m23) / det,
            (m21 * m32 - m22 * m31) / det,
            (m12 * m31 - m11 * m32) / det,
            (m11 * m22 - m12 * m21) / det,
        };
    }

    // The W of a point: the point is in front of the eye when it is
    // positive.
    double w(Point point) const { return point.x * m13 + point.y * m23 + m33; }
    // The point divided by its W (meaningful only where W is positive).
    Point apply(Point point) const
    {
        double pw = w(point);
        return { (point.x * m11 + point.y * m21 + m31) / pw, (point.x * m12 + point.y * m22 + m32) / pw };
    }
};

// A layer transform: a 4x4 matrix applied to row vectors, (x, y, z, 1) * M,
// so the translation sits in m41..m43 and concat(other) applies this
// transform first.
struct Transform3D {
    double m11 { 1 }, m12 { 0 }, m13 { 0 }, m14 { 0 };
    double m21 { 0 }, m22 { 1 }, m23 { 0 }, m24 { 0 };
    double m31 { 0 }, m32 { 0 }, m33 { 1 }, m34 { 0 };
    double m41 { 0 }, m42 { 0 }, m43 { 0 }, m44 { 1 };

    bool operator==(const Transform3D&) const = default;

    static Transform3D identity() { return {}; }
    static Transform3D scale(double sx, double sy, double sz)
    {
        Transform3D result;
        result.m11 = sx;
        result.m22 = sy;
        result.m33 = sz;
        return result;
    }
    static Transform3D translation(double tx, double ty, double tz)
    {
        Transform3D result;
        result.m41 = tx;
        result.m42 = ty;
        result.m43 = tz;
        return result;
    }
    // A rotation by angle radians about the axis (x, y, z); about +z it
    // matches AffineTransform::rotation. A zero axis gives the identity.
    static Transform3D rotation(double angle, double x, double y, double z)
    {
        double length = std::sqrt(x * x + y * y + z * z);
        if (!(length > 0))
            return identity();
        x /= length;
        y /= length;
        z /= length;
        double cosine = std::cos(angle);
        double sine = std::sin(angle);
        double t = 1 - cosine;
        Transform3D result;
        result.m11 = cosine + t * x * x;
        result.m12 = t * x * y + sine * z;
        result.m13 = t * x * z - sine * y;
        result.m21 = t * x * y - sine * z;
        result.m22 = cosine + t * y * y;
        result.m23 = t * y * z + sine * x;
        result.m31 = t * x * z + sine * y;
        result.m32 = t * y * z - sine * x;
        result.m33 = cosine + t * z * z;
        return result;
    }

    std::array<double, 16> elements() const
    {
        return { m11, m12, m13, m14, m21, m22, m23, m24, m31, m32, m33, m34, m41, m42, m43, m44 };
    }
    static Transform3D fromElements(const std::array<double, 16>& e)
    {
        return { e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8], e[9], e[10], e[11], e[12], e[13], e[14], e[15] };
    }

    bool isIdentity() const { return *this == identity(); }

    // This transform, then the other one: the matrix product this * other.
    Transform3D concat(const Transform3D& other) const
    {
        auto left = elements();
        auto right = other.elements();
        std::array<double, 16> product {};
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 4; ++column) {
                double sum = 0;
                for (int k = 0; k < 4; ++k)
                    sum += left[row * 4 + k] * right[k * 4 + column];
                product[row * 4 + column] = sum;
            }
        }
        return fromElements(product);
    }

    // The plane z = 0 as this transform projects it, depth dropped: the
    // mapping of a flat layer onto the plane of its superlayer.
    ProjectiveTransform projection() const { return { m11, m12, m14, m21, m22, m24, m41, m42, m44 }; }

    // The part acting on the plane z = 0, ignoring depth and perspective.
    AffineTransform affine() const { return { m11, m12, m21, m22, m41, m42 }; }
    static Transform3D fromAffine(const AffineTransform& t)
    {
        Transform3D result;
        result.m11 = t.a;
        result.m12 = t.b;
        result.m21 = t.c;
        result.m22 = t.d;
        result.m41 = t.tx;
        result.m42 = t.ty;
        return result;
    }

    // Blends element by element: exact for scales and translations, only
    // an approximation for rotations.
    static Transform3D interpolate(const Transform3D& from, const Transform3D& to, double t)
    {
        auto start = from.elements();
        auto end = to.elements();
        std::array<double, 16> result {};
        for (size_t i = 0; i < result.size(); ++i)
            result[i] = start[i] + (end[i] - start[i]) * t;
        return fromElements(result);
    }
};

} // namespace platform
