// The bevelled, rounded frame that ad pictures are drawn in: a clip to a
// rounded rectangle for the picture, and a bevel line along the frame,
// dark on the top and left, light on the bottom and right.
#pragma once

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/GraphicsContext.h"

namespace zapri {

// Sets the current path to the rounded rectangle: from the left edge, one
// arc to a point through each corner, counterclockwise on screen.
void addRoundedRectanglePath(platform::GraphicsContext&, platform::Rect, double radius);

struct ZapriBevelStyle {
    double lineWidth;
    double radius;
    // Where along the top-right and bottom-left corners the colour changes:
    // 0.5 halfway, 0 gives the top-right corner to the light colour and the
    // bottom-left one to the dark colour, 1 the reverse.
    double cornerMeetingPoint;
    platform::Color darkColor;
    platform::Color lightColor;
};

// Strokes the bevel along the rect, which runs through the middle of the
// line: dark from the bottom of the left edge round to the top-right
// corner's meeting point, light from there round to the bottom-left
// corner's meeting point, dark again up to the left edge.
void strokeBevel(platform::GraphicsContext&, platform::Rect, const ZapriBevelStyle&);

} // namespace zapri
