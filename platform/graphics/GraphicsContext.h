// A drawing destination: a Cairo context plus the drawing state that Cairo
// does not keep itself (fill and stroke colours, global alpha).
//
// Coordinates are points, origin top-left, y growing downward. A context
// starts with black fill and stroke colours, alpha 1, line width 1 and the
// nonzero winding rule.
#pragma once

#include "platform/base/Ref.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/GraphicsOwnership.h"
#include "platform/graphics/Image.h"

#include <cairo.h>
#include <memory>
#include <vector>

namespace platform {

enum class ArcDirection {
    Counterclockwise,
    Clockwise,
};

// Which sides of a gradient's axis its end colours continue beyond.
enum class GradientExtension {
    None,
    BeforeStart,
    AfterEnd,
    BeforeStartAndAfterEnd,
};

class GraphicsContext {
public:
    // Draws through the given Cairo context, which stays the caller's: the
    // wrapper only keeps a reference to it while it lives.
    explicit GraphicsContext(cairo_t*);
    // An offscreen ARGB32 context of size points, transparent, backed by
    // size * scale pixels (rounded up); one point is scale pixels.
    static std::unique_ptr<GraphicsContext> createImageContext(Size, double scale = 1.0);
    ~GraphicsContext();

    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    cairo_t* cairo() const { return m_cairo.get(); }

    // A copy of what has been drawn so far, in pixels, when the context
    // draws into a Cairo image surface (as image contexts do); a 0x0 image
    // otherwise.
    Ref<Image> makeImage() const;

    // The current graphics context of this thread, used by drawing code
    // that is not handed one; null when none is pushed.
    static GraphicsContext* current();
    static void pushCurrent(GraphicsContext&);
    static void popCurrent();

    // Saves or restores the Cairo state with the colours and alpha.
    // Restoring with nothing saved does nothing.
    void saveGState();
    void restoreGState();

    // Changes of the user space: each applies before the current transform,
    // as the Cairo calls of the same names do.
    void translateCTM(double tx, double ty);
    void scaleCTM(double sx, double sy);
    void rotateCTM(double radians);
    // A transform that collapses the plane (a zero scale, a layer seen
    // edge-on) hides everything drawn until the state is restored.
    void concatCTM(const AffineTransform&);
    // User space to device space.
    AffineTransform currentTransform() const;

    // Paths. Filling, stroking and clipping use up the current path; the
    // rect calls below leave it as it was.
    void beginPath();
    void moveToPoint(double x, double y);
    void addLineToPoint(double x, double y);
    // A circular arc; Counterclockwise: the angle grows (+x turning toward
    // +y), Clockwise: it shrinks. A current point is joined to the arc's
    // start by a straight line.
    void addArc(double centerX, double centerY, double radius, double startAngle, double endAngle, ArcDirection);
    // A line from the current point toward (x1, y1), then an arc of the
    // radius tangent to both the line current point -> (x1, y1) and the line
    // (x1, y1) -> (x2, y2), ending on the second line. Collinear points or a
    // radius that is not positive give a line to (x1, y1); without a current
    // point the path starts at (x1, y1).
    void addArcToPoint(double x1, double y1, double x2, double y2, double radius);
    void closePath();
    void addRect(const Rect&);
    // A new closed path around the rect with corners of the radius (a
    // fresh path: what was being built is dropped).
    void addRoundedRect(const Rect&, double radius);
    bool hasCurrentPoint() const;
    Point currentPoint() const;

    // Intersects the clip with the current path, nonzero rule.
    void clip();
    void clipToRect(const Rect&);

    void fillPath();
    void strokePath();
    void fillRect(const Rect&);
    void strokeRect(const Rect&);
    // Makes the rect transparent, within the clip.
    void clearRect(const Rect&);

    void setFillColor(const Color& color) { m_state.fillColor = color; }
    void setStrokeColor(const Color& color) { m_state.strokeColor = color; }
    Color fillColor() const { return m_state.fillColor; }
    Color strokeColor() const { return m_state.strokeColor; }
    void setLineWidth(double);
    double lineWidth() const;
    // Multiplies the opacity of all later fills, strokes, gradients, text
    // and images; clamped to 0...1.
    void setAlpha(double);
    double alpha() const { return m_state.alpha; }

    // Fills the clip with a gradient along start -> end; the colours sit at
    // the locations (0...1 along the axis; spread evenly when the counts
    // differ). Beyond an end, the end colour continues only on the sides
    // that the extension names; elsewhere nothing is drawn.
    void drawLinearGradient(const std::vector<Color>& colors, const std::vector<double>& locations, Point start, Point end, GradientExtension);

    // The image scaled to fill the rect.
    void drawImage(const Image&, const Rect&);
    // The image at its natural size, one pixel per point.
    void drawImageAtPoint(const Image&, Point);
    // The image through a projective transform from its pixel coordinates
    // to user space (perspective included), sampled bilinearly, within the
    // clip and with the global alpha. Nothing is drawn when a corner of the
    // image would lie at or behind the eye (W not positive).
    void drawProjectedImage(const Image&, const ProjectiveTransform&);

    // Sets the Cairo source to the colour with the global alpha applied.
    void setSourceColor(const Color&);

private:
    struct State {
        Color fillColor { Color::black() };
        Color strokeColor { Color::black() };
        double alpha { 1 };
    };

    GRefPtr<cairo_t> m_cairo;
    State m_state;
    std::vector<State> m_savedStates;
};

// Makes a context the current one of this thread for a scope.
class CurrentContextScope {
public:
    explicit CurrentContextScope(GraphicsContext& context) { GraphicsContext::pushCurrent(context); }
    ~CurrentContextScope() { GraphicsContext::popCurrent(); }
    CurrentContextScope(const CurrentContextScope&) = delete;
    CurrentContextScope& operator=(const CurrentContextScope&) = delete;
};

} // namespace platform
