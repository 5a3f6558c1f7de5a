/*
 * Draws the rounded, bevelled frame used around ad images. One helper builds a rounded-rectangle
 * path for callers to clip to. The other strokes three separate arc paths, so that the bevel's two
 * colours can meet partway round two corners.
 */
#include "adviews/ZapriBevel.h"

#include <cmath>

namespace zapri {

using platform::ArcDirection;
using platform::GraphicsContext;
using platform::Rect;

void addRoundedRectanglePath(GraphicsContext& context, Rect rect, double radius)
{
    double x0 = rect.minX();
    double y0 = rect.minY();
    double x1 = rect.maxX();
    double y1 = rect.maxY();
    context.beginPath();
    // The path starts partway down the left edge, and the fourth corner arc ends back at that
    // starting point.
    context.moveToPoint(x0, y0 + radius);
    context.addArcToPoint(x0, y1, x0 + radius, y1, radius);
    context.addArcToPoint(x1, y1, x1, y1 - radius, radius);
    context.addArcToPoint(x1, y0, x1 - radius, y0, radius);
    context.addArcToPoint(x0, y0, x0, y0 + radius, radius);
}

void strokeBevel(GraphicsContext& context, Rect rect, const ZapriBevelStyle& style)
{
    double left = rect.minX();
    double top = rect.minY();
    double right = rect.maxX();
    double bottom = rect.maxY();
    double r = style.radius;
    double m = style.cornerMeetingPoint;
    // Both meeting angles interpolate linearly between the two ends of a corner arc. With m = 0.5,
    // topRightChange = 3π/4 + π = 7π/4 and bottomLeftChange = π/4 + π/2 = 3π/4, the middle of each
    // corner.
    double topRightChange = 3 * M_PI / 2 * (1 - m) + 2 * M_PI * m;
    double bottomLeftChange = M_PI / 2 * (1 - m) + M_PI * m;

    // Saving and restoring the state keeps the line width and stroke colours from leaking into the
    // caller's later drawing.
    context.saveGState();
    context.setLineWidth(style.lineWidth);

    context.setStrokeColor(style.darkColor);
    context.beginPath();
    // Each colour run is its own path and stroke, because one stroke draws in one colour.
    context.moveToPoint(left, bottom - r);
    context.addArcToPoint(left, top, left + r, top, r);
    context.addArc(right - r, top + r, r, 3 * M_PI / 2, topRightChange, ArcDirection::Counterclockwise);
    context.strokePath();

    context.setStrokeColor(style.lightColor);
    context.beginPath();
    // The light run resumes at exactly the angle where the dark run stopped.
    context.addArc(right - r, top + r, r, topRightChange, 2 * M_PI, ArcDirection::Counterclockwise);
    context.addArcToPoint(right, bottom, right - r, bottom, r);
    context.addArc(left + r, bottom - r, r, M_PI / 2, bottomLeftChange, ArcDirection::Counterclockwise);
    context.strokePath();

    context.setStrokeColor(style.darkColor);
    context.beginPath();
    context.addArc(left + r, bottom - r, r, bottomLeftChange, M_PI, ArcDirection::Counterclockwise);
    context.strokePath();

    context.restoreGState();
}

} // namespace zapri
