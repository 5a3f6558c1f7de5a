// Drawing a view tree as it appears at a moment: each view's presentation
// values (animations applied), background, own drawing and subviews, with
// opacity, transforms, clipping and transitions.
#pragma once

#include "platform/graphics/Image.h"
#include "platform/ui/View.h"

namespace platform {

class GraphicsContext;

// Draws the view and its subviews into the context, whose current
// transform is the view's superview's coordinate space.
void renderView(View&, GraphicsContext&, double time);
// Draws, as renderView does, only the views of the tree that are drawn
// after `from` (a view inside it): its later siblings and those of its
// superviews, with their subtrees; the superviews of `from` lend their
// geometry, opacity and clipping but draw nothing of their own. What lies
// over a native view (a web page) that shows between the two drawings.
void renderViewAfter(View&, const View& from, GraphicsContext&, double time);
// Draws the view's tree into the context as seen from the view's own
// bounds coordinates (the view itself untransformed, fully opaque).
void renderViewContent(View&, GraphicsContext&, double time);
// An image of the view's content (its bounds), for transitions.
Ref<Image> imageOfViewContent(View&, double time);

} // namespace platform
