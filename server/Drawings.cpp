/*
 * Draws the server's images with Cairo on request and returns them as PNG bytes held in a string.
 * Each public function picks a drawing routine for a name. drawPNG runs that routine on a fresh
 * ARGB32 surface and streams the PNG into a string through appendToString. Glyph routines draw in
 * a 40-unit square and leave the colour to their caller, so one glyph serves white icons and
 * coloured images alike. An ad's colour comes from a hash of its name, so the same name always
 * gets the same colour.
 */
#include "server/Drawings.h"

#include "platform/graphics/GraphicsOwnership.h"

#include <array>
#include <cairo.h>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <utility>

namespace zapri::server {

namespace {

struct Colour {
    double red, green, blue;
};

// Cairo's PNG write callback: the closure is the std::string passed by drawPNG, and each chunk is
// appended to it. The callback itself never reports an error.
cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

std::optional<std::string> drawPNG(int width, int height, const std::function<void(cairo_t*)>& draw)
{
    auto surface = platform::adoptGRef(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    // The context is released at the end of this statement, before the flush, so all drawing is
    // finished when the surface is written.
    draw(platform::adoptGRef(cairo_create(surface.get())).get()); // the context goes when the drawing is done
    cairo_surface_flush(surface.get());
    std::string png;
    // Any write error gives nothing rather than partial bytes.
    cairo_status_t status = cairo_surface_write_to_png_stream(surface.get(), appendToString, &png);
    if (status != CAIRO_STATUS_SUCCESS)
        return std::nullopt;
    return png;
}

void drawGlobe(cairo_t* cr)
{
    cairo_set_line_width(cr, 2.5);
    cairo_arc(cr, 20, 20, 15, 0, 2 * M_PI);
    cairo_stroke(cr);
    // The scale turns the inner circle into an ellipse 6.75 units across and 15 tall. It is
    // stroked after restore, so the line width is not squeezed along with it.
    cairo_save(cr);
    cairo_translate(cr, 20, 20);
    cairo_scale(cr, 0.45, 1);
    cairo_arc(cr, 0, 0, 15, 0, 2 * M_PI);
    cairo_restore(cr);
    cairo_stroke(cr);
    cairo_move_to(cr, 5, 20);
    cairo_line_to(cr, 35, 20);
    cairo_move_to(cr, 8, 12);
    cairo_line_to(cr, 32, 12);
    cairo_move_to(cr, 8, 28);
    cairo_line_to(cr, 32, 28);
    cairo_stroke(cr);
}

void drawHandset(cairo_t* cr)
{
    // A receiver: a thick curved grip with an ear piece and a mouth piece.
    cairo_set_line_width(cr, 6);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // A half circle from 135 to 315 degrees forms the grip, and the round caps soften its ends.
    cairo_arc(cr, 20, 20, 12, M_PI * 0.75, M_PI * 1.75);
    cairo_stroke(cr);
    cairo_save(cr);
    cairo_translate(cr, 20, 20);
    // At each end of the grip, the context is rotated to that angle. The 8 by 14 rectangle,
    // reaching from 9 to 17 units out, then straddles the radius-12 arc.
    for (double angle : { M_PI * 0.75, M_PI * 1.75 }) {
        cairo_save(cr);
        cairo_rotate(cr, angle);
        cairo_rectangle(cr, 9, -7, 8, 14);
        cairo_fill(cr);
        cairo_restore(cr);
    }
    cairo_restore(cr);
}

void drawBag(cairo_t* cr)
{
    cairo_set_line_width(cr, 2.5);
    // With Cairo's downward y axis, angles from pi to 2 pi run over the top, which puts the handle
    // above the body. The stroke clears the path before the trapezoid body is built and filled.
    cairo_arc(cr, 20, 14, 6, M_PI, 2 * M_PI);
    cairo_stroke(cr);
    cairo_move_to(cr, 8, 14);
    cairo_line_to(cr, 32, 14);
    cairo_line_to(cr, 34, 35);
    cairo_line_to(cr, 6, 35);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void drawStar(cairo_t* cr)
{
    // Ten vertices alternate between radius 16 (even) and radius 7 (odd), 36 degrees apart,
    // starting straight up. Point 0 lands at (20, 5).
    for (int point = 0; point < 10; ++point) {
        double radius = point % 2 ? 7 : 16;
        double angle = -M_PI / 2 + point * M_PI / 5;
        double x = 20 + radius * std::cos(angle);
        double y = 21 + radius * std::sin(angle);
        if (!point)
            cairo_move_to(cr, x, y);
        else
            cairo_line_to(cr, x, y);
    }
    cairo_close_path(cr);
    cairo_fill(cr);
}

void drawPerson(cairo_t* cr)
{
    cairo_arc(cr, 20, 13, 7, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_save(cr);
    // The shoulders are a half ellipse 14 wide and 10 high above y 36. close_path adds a straight
    // bottom edge.
    cairo_translate(cr, 20, 36);
    cairo_scale(cr, 1.4, 1);
    cairo_arc(cr, 0, 0, 10, M_PI, 2 * M_PI);
    cairo_restore(cr);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void drawMagnifier(cairo_t* cr)
{
    cairo_set_line_width(cr, 3);
    // The lens edge lies about 24.1 units along the diagonal, so the handle starting at (25, 25)
    // begins just outside it.
    cairo_arc(cr, 17, 17, 10, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, 25, 25);
    cairo_line_to(cr, 34, 34);
    cairo_stroke(cr);
}

void drawArrow(cairo_t* cr)
{
    // A seven-point arrow pointing right: the shaft spans y 16 to 24, and the head spans y 8 to 32
    // with its tip at (35, 20).
    cairo_move_to(cr, 6, 16);
    cairo_line_to(cr, 22, 16);
    cairo_line_to(cr, 22, 8);
    cairo_line_to(cr, 35, 20);
    cairo_line_to(cr, 22, 32);
    cairo_line_to(cr, 22, 24);
    cairo_line_to(cr, 6, 24);
    cairo_close_path(cr);
    cairo_fill(cr);
}

using Glyph = void (*)(cairo_t*);

struct IconEntry {
    std::string_view name;
    Glyph glyph;
};

// Several names share one glyph: app and itunes use the bag, and five names use the arrow.
constexpr std::array<IconEntry, 12> actionIcons { {
    { "url", drawGlobe },
    { "call", drawHandset },
    { "app", drawBag },
    { "itunes", drawBag },
    { "canvas", drawStar },
    { "contact", drawPerson },
    { "search", drawMagnifier },
    { "video", drawArrow },
    { "audio", drawArrow },
    { "map", drawArrow },
    { "mail", drawArrow },
    { "arrow", drawArrow },
} };

// A linear search; an unknown name gives a null pointer, which both callers read as no icon.
Glyph glyphNamed(std::string_view name)
{
    for (const auto& entry : actionIcons) {
        if (entry.name == name)
            return entry.glyph;
    }
    return nullptr;
}

// A stable colour from a name (FNV-1a), in the middle of the brightness range.
Colour colourFor(std::string_view name)
{
    uint32_t hash = 2166136261u;
    for (char c : name)
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    // Each channel takes one byte of the hash and maps it to 0.25 + byte/512, giving 0.25 to about
    // 0.748. For example, byte 128 gives 0.5.
    return { 0.25 + (hash & 0xFF) / 512.0, 0.25 + ((hash >> 8) & 0xFF) / 512.0, 0.25 + ((hash >> 16) & 0xFF) / 512.0 };
}

void roundedRectangle(cairo_t* cr, double x, double y, double width, double height, double radius)
{
    // Starting a new sub-path avoids a line from any current point to the first arc. The four arcs
    // run clockwise from the top right corner.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + width - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + width - radius, y + height - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + height - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// "ZAPRI" in strokes, 20 points high, from (x, y): no fonts needed.
void drawWordmark(cairo_t* cr, double x, double y)
{
    using Stroke = std::initializer_list<std::pair<double, double>>;
    // Each letter is a list of strokes in a 10 by 16 box, scaled by 1.25 to 12.5 by 20. Letters
    // advance 18 units, which leaves 5.5 units between them.
    const std::initializer_list<std::initializer_list<Stroke>> letters {
        { { { 0, 0 }, { 10, 0 }, { 0, 16 }, { 10, 16 } } },
        { { { 0, 16 }, { 5, 0 }, { 10, 16 } }, { { 2.5, 9 }, { 7.5, 9 } } },
        { { { 0, 16 }, { 0, 0 }, { 10, 0 }, { 10, 8 }, { 0, 8 } } },
        { { { 0, 16 }, { 0, 0 }, { 10, 0 }, { 10, 8 }, { 0, 8 } }, { { 4, 8 }, { 10, 16 } } },
        { { { 5, 0 }, { 5, 16 } }, { { 2, 0 }, { 8, 0 } }, { { 2, 16 }, { 8, 16 } } },
    };
    // All strokes form one path that is stroked once at the end. Save and restore keep the line
    // settings from leaking to the caller.
    cairo_save(cr);
    cairo_set_line_width(cr, 3);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    double left = x;
    for (const auto& letter : letters) {
        for (const auto& stroke : letter) {
            bool first = true;
            for (const auto& [px, py] : stroke) {
                if (first)
                    cairo_move_to(cr, left + px * 1.25, y + py * 1.25);
                else
                    cairo_line_to(cr, left + px * 1.25, y + py * 1.25);
                first = false;
            }
        }
        left += 18;
    }
    cairo_stroke(cr);
    cairo_restore(cr);
}

} // namespace

bool isActionIconName(std::string_view name)
{
    // True when the lookup finds a glyph, the same test actionIconPNG makes.
    return glyphNamed(name);
}

std::optional<std::string> actionIconPNG(std::string_view name)
{
    Glyph glyph = glyphNamed(name);
    if (!glyph)
        return std::nullopt;
    return drawPNG(40, 40, [glyph](cairo_t* cr) {
        // Nearly opaque white is set before the glyph draws, because glyphs set no colour of their
        // own.
        cairo_set_source_rgba(cr, 1, 1, 1, 0.95);
        glyph(cr);
    });
}

std::optional<std::string> browserIconPNG(std::string_view name)
{
    bool back = name == "back" || name == "back_disable";
    bool forward = name == "forward" || name == "forward_disable";
    if (!back && !forward)
        return std::nullopt;
    bool disabled = name.ends_with("_disable");
    return drawPNG(30, 30, [back, disabled](cairo_t* cr) {
        if (disabled)
            cairo_set_source_rgba(cr, 0.6, 0.6, 0.6, 0.5);
        else
            cairo_set_source_rgba(cr, 1, 1, 1, 1);
        // Back is a triangle with its tip at the left, (7, 15); forward mirrors it with the tip at
        // (23, 15).
        if (back) {
            cairo_move_to(cr, 7, 15);
            cairo_line_to(cr, 22, 6);
            cairo_line_to(cr, 22, 24);
        } else {
            cairo_move_to(cr, 23, 15);
            cairo_line_to(cr, 8, 6);
            cairo_line_to(cr, 8, 24);
        }
        cairo_close_path(cr);
        cairo_fill(cr);
    });
}

std::optional<std::string> adImagePNG(std::string_view adName, std::string_view kind)
{
    Colour colour = colourFor(adName);
    if (kind == "icon") {
        return drawPNG(40, 40, [colour](cairo_t* cr) {
            // fill_preserve lets the fill and the border stroke share the rounded path. The centre
            // circle then uses the stroke's white source.
            roundedRectangle(cr, 1, 1, 38, 38, 7);
            cairo_set_source_rgb(cr, colour.red, colour.green, colour.blue);
            cairo_fill_preserve(cr);
            cairo_set_source_rgba(cr, 1, 1, 1, 0.8);
            cairo_set_line_width(cr, 2);
            cairo_stroke(cr);
            cairo_arc(cr, 20, 20, 9, 0, 2 * M_PI);
            cairo_fill(cr);
        });
    }
    if (kind == "banner") {
        return drawPNG(320, 48, [colour](cairo_t* cr) {
            auto gradient = platform::adoptGRef(cairo_pattern_create_linear(0, 0, 0, 48));
            // The gradient runs top to bottom, from the colour lightened by 0.2 to the colour at
            // 60 percent. With channels from 0.25 to 0.748, the stops stay between 0.15 and 0.948.
            cairo_pattern_add_color_stop_rgb(gradient.get(), 0, colour.red + 0.2, colour.green + 0.2, colour.blue + 0.2);
            cairo_pattern_add_color_stop_rgb(gradient.get(), 1, colour.red * 0.6, colour.green * 0.6, colour.blue * 0.6);
            cairo_rectangle(cr, 0, 0, 320, 48);
            cairo_set_source(cr, gradient.get());
            cairo_fill(cr);
            cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
            // The star takes the left 40 units. The wordmark starts at x 52 and 14 down, so its
            // 20-unit height fits inside the 48-pixel banner.
            drawStar(cr);
            drawWordmark(cr, 52, 14);
        });
    }
    if (kind == "picture") {
        return drawPNG(64, 64, [colour](cairo_t* cr) {
            cairo_set_source_rgb(cr, colour.red, colour.green, colour.blue);
            cairo_paint(cr);
            cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
            // Scaling by 1.6 fits the 40-unit glyph space to the 64-pixel picture.
            cairo_scale(cr, 1.6, 1.6);
            drawPerson(cr);
        });
    }
    return std::nullopt;
}

} // namespace zapri::server
