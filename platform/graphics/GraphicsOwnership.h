// Owners of Cairo and Pango resources, on the pattern of the GLib owners:
// GRefPtr for the reference-counted Cairo objects (contexts, surfaces,
// patterns) and the GObjects of Pango and gdk-pixbuf, GUniquePtr for the
// values freed with their own function (font options, paths, font
// descriptions, layout iterators).
#pragma once

#include "platform/system/GLibOwnership.h"

#include <cairo.h>
#include <pango/pango.h>

namespace platform {

PLATFORM_GREF_TRAITS(cairo_t, cairo_reference, cairo_destroy);
PLATFORM_GREF_TRAITS(cairo_surface_t, cairo_surface_reference, cairo_surface_destroy);
PLATFORM_GREF_TRAITS(cairo_pattern_t, cairo_pattern_reference, cairo_pattern_destroy);

PLATFORM_GUNIQUE_DELETER(cairo_font_options_t, cairo_font_options_destroy);
PLATFORM_GUNIQUE_DELETER(cairo_path_t, cairo_path_destroy);
PLATFORM_GUNIQUE_DELETER(PangoFontDescription, pango_font_description_free);
PLATFORM_GUNIQUE_DELETER(PangoLayoutIter, pango_layout_iter_free);

} // namespace platform
