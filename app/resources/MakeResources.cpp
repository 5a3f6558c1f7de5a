// jestbox-make-resources OUTDIR: writes the bundle resources of the demo
// application jestbox into OUTDIR (created when missing):
//
//   Splash.png  the 320 x 480 launch picture, drawn with Cairo and Pango;
//   dee.wav     the short "dee" note the soundboard button plays
//               (PCM, 16-bit, mono, 22050 Hz, about 0.35 s).
//
// Both are computed, never read from anywhere, and nothing depends on the
// time or on chance, so every run on a machine writes the same bytes.
//
// Exit status: 0 written, 1 OUTDIR or a file in it could not be written
// (the reason on standard error), 2 bad usage.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr int splashWidth = 320;
constexpr int splashHeight = 480;
constexpr const char* titleFont = "Liberation Sans Bold 44";
constexpr const char* subtitleFont = "Liberation Sans 15";

constexpr int sampleRate = 22050;
constexpr int sampleCount = sampleRate * 35 / 100; // 0.35 s

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
struct PatternDeleter {
    void operator()(cairo_pattern_t* pattern) const { cairo_pattern_destroy(pattern); }
};
struct FontOptionsDeleter {
    void operator()(cairo_font_options_t* options) const { cairo_font_options_destroy(options); }
};
struct FontDescriptionDeleter {
    void operator()(PangoFontDescription* description) const { pango_font_description_free(description); }
};
struct GObjectDeleter {
    void operator()(void* object) const { g_object_unref(object); }
};

using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;
using Pattern = std::unique_ptr<cairo_pattern_t, PatternDeleter>;
using FontOptions = std::unique_ptr<cairo_font_options_t, FontOptionsDeleter>;
using FontDescription = std::unique_ptr<PangoFontDescription, FontDescriptionDeleter>;
using Layout = std::unique_ptr<PangoLayout, GObjectDeleter>;
using Font = std::unique_ptr<PangoFont, GObjectDeleter>;

struct Color {
    double red, green, blue;
};

void addStop(cairo_pattern_t* pattern, double offset, Color color, double alpha = 1)
{
    cairo_pattern_add_color_stop_rgba(pattern, offset, color.red, color.green, color.blue, alpha);
}

void roundedRectangle(cairo_t* cr, double x, double y, double width, double height, double radius)
{
    constexpr double quarter = std::numbers::pi / 2;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + width - radius, y + radius, radius, -quarter, 0);
    cairo_arc(cr, x + width - radius, y + height - radius, radius, 0, quarter);
    cairo_arc(cr, x + radius, y + height - radius, radius, quarter, 2 * quarter);
    cairo_arc(cr, x + radius, y + radius, radius, 2 * quarter, 3 * quarter);
    cairo_close_path(cr);
}

// Fixed glyph rendering settings, so the picture does not follow the
// desktop's antialiasing or hinting preferences.
void fixFontOptions(PangoLayout* layout)
{
    FontOptions options(cairo_font_options_create());
    cairo_font_options_set_antialias(options.get(), CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(pango_layout_get_context(layout), options.get());
    pango_layout_context_changed(layout);
}

// Warns (without failing) when fontconfig substitutes another family for
// Liberation Sans: the picture is still usable, it only looks different.
void checkFontFamily(PangoLayout* layout, const PangoFontDescription* wanted)
{
    Font font(pango_context_load_font(pango_layout_get_context(layout), wanted));
    if (!font) {
        std::fprintf(stderr, "jestbox-make-resources: warning: no font found for '%s'\n", pango_font_description_get_family(wanted));
        return;
    }
    FontDescription loaded(pango_font_describe(font.get()));
    const char* family = pango_font_description_get_family(loaded.get());
    if (!family || g_ascii_strcasecmp(family, pango_font_description_get_family(wanted)))
        std::fprintf(stderr, "jestbox-make-resources: warning: '%s' is not installed, drawing with '%s'\n", pango_font_description_get_family(wanted), family ? family : "(unknown)");
}

// Draws text horizontally centred on the picture, its top at y, with a soft
// shadow underneath.
void drawCenteredText(cairo_t* cr, const char* text, const char* fontName, double y, Color color, double alpha, int letterSpacing)
{
    Layout layout(pango_cairo_create_layout(cr));
    fixFontOptions(layout.get());
    FontDescription description(pango_font_description_from_string(fontName));
    checkFontFamily(layout.get(), description.get());
    pango_layout_set_font_description(layout.get(), description.get());
    pango_layout_set_text(layout.get(), text, -1);
    if (letterSpacing) {
        PangoAttrList* attributes = pango_attr_list_new();
        pango_attr_list_insert(attributes, pango_attr_letter_spacing_new(letterSpacing * PANGO_SCALE));
        pango_layout_set_attributes(layout.get(), attributes);
        pango_attr_list_unref(attributes);
    }

    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(layout.get(), &ink, &logical);
    // Centre the visible glyphs, not the advance box (letter spacing adds
    // room after the last letter too).
    double x = std::round((splashWidth - ink.width) / 2.0) - ink.x;

    for (int blur = 3; blur >= 1; --blur) {
        cairo_set_source_rgba(cr, 0.02, 0.0, 0.08, 0.12);
        cairo_move_to(cr, x, y + 1 + blur);
        pango_cairo_show_layout(cr, layout.get());
    }
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, alpha);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout.get());
}

void drawBackground(cairo_t* cr)
{
    Pattern sky(cairo_pattern_create_linear(0, 0, 0, splashHeight));
    addStop(sky.get(), 0.0, { 0.13, 0.17, 0.52 });
    addStop(sky.get(), 0.5, { 0.25, 0.12, 0.48 });
    addStop(sky.get(), 1.0, { 0.07, 0.03, 0.18 });
    cairo_set_source(cr, sky.get());
    cairo_paint(cr);
}

// A glow behind the emblem and faint rings spreading from it like sound.
void drawWaves(cairo_t* cr, double cx, double cy)
{
    Pattern glow(cairo_pattern_create_radial(cx, cy, 0, cx, cy, 190));
    addStop(glow.get(), 0.0, { 0.62, 0.50, 1.0 }, 0.38);
    addStop(glow.get(), 0.5, { 0.45, 0.35, 0.95 }, 0.12);
    addStop(glow.get(), 1.0, { 0.45, 0.35, 0.95 }, 0.0);
    cairo_set_source(cr, glow.get());
    cairo_paint(cr);

    cairo_set_line_width(cr, 1.5);
    for (int ring = 0; ring < 5; ++ring) {
        double radius = 96 + ring * 30;
        cairo_set_source_rgba(cr, 0.85, 0.82, 1.0, 0.16 - ring * 0.028);
        cairo_new_path(cr);
        cairo_arc(cr, cx, cy, radius, 0, 2 * std::numbers::pi);
        cairo_stroke(cr);
    }
}

// A rounded square "button" holding a speaker that sends out three waves.
void drawEmblem(cairo_t* cr, double cx, double cy)
{
    constexpr double size = 124;
    constexpr double radius = 30;
    double left = cx - size / 2;
    double top = cy - size / 2;

    // Shadow: a few widening, faint layers stand in for a blur.
    for (int spread = 8; spread >= 1; spread -= 1) {
        cairo_set_source_rgba(cr, 0.03, 0.0, 0.12, 0.06);
        roundedRectangle(cr, left - spread, top - spread + 8, size + 2 * spread, size + 2 * spread, radius + spread);
        cairo_fill(cr);
    }

    Pattern face(cairo_pattern_create_linear(0, top, 0, top + size));
    addStop(face.get(), 0.0, { 1.0, 0.62, 0.38 });
    addStop(face.get(), 1.0, { 0.90, 0.22, 0.50 });
    roundedRectangle(cr, left, top, size, size, radius);
    cairo_set_source(cr, face.get());
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.35);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);

    // Gloss on the upper half.
    cairo_save(cr);
    roundedRectangle(cr, left, top, size, size, radius);
    cairo_clip(cr);
    Pattern gloss(cairo_pattern_create_linear(0, top, 0, cy));
    addStop(gloss.get(), 0.0, { 1, 1, 1 }, 0.30);
    addStop(gloss.get(), 1.0, { 1, 1, 1 }, 0.0);
    cairo_set_source(cr, gloss.get());
    cairo_rectangle(cr, left, top, size, size / 2);
    cairo_fill(cr);
    cairo_restore(cr);

    // The speaker, a little left of centre so that it and its waves balance,
    // first as a faint shadow 2 px lower, then in white.
    double sx = cx - 5;
    auto speaker = [&](double dy) {
        cairo_new_path(cr);
        cairo_move_to(cr, sx - 32, cy + dy - 11);
        cairo_line_to(cr, sx - 19, cy + dy - 11);
        cairo_line_to(cr, sx - 1, cy + dy - 29);
        cairo_line_to(cr, sx - 1, cy + dy + 29);
        cairo_line_to(cr, sx - 19, cy + dy + 11);
        cairo_line_to(cr, sx - 32, cy + dy + 11);
        cairo_close_path(cr);
        cairo_stroke_preserve(cr);
        cairo_fill(cr);
    };
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 6);
    cairo_set_source_rgba(cr, 0.35, 0.05, 0.25, 0.25);
    speaker(2);
    cairo_set_source_rgb(cr, 1, 1, 1);
    speaker(0);

    constexpr double spread = 0.80; // radians either side of the axis
    for (int wave = 0; wave < 3; ++wave) {
        double waveRadius = 14 + wave * 12;
        cairo_new_path(cr);
        cairo_arc(cr, sx + 4, cy + 2, waveRadius, -spread, spread);
        cairo_set_source_rgba(cr, 0.35, 0.05, 0.25, 0.25);
        cairo_stroke(cr);
        cairo_new_path(cr);
        cairo_arc(cr, sx + 4, cy, waveRadius, -spread, spread);
        cairo_set_source_rgba(cr, 1, 1, 1, 1.0 - wave * 0.2);
        cairo_stroke(cr);
    }
}

// Three small dots near the bottom, as splash screens show while loading.
void drawDots(cairo_t* cr)
{
    for (int dot = 0; dot < 3; ++dot) {
        cairo_new_path(cr);
        cairo_arc(cr, splashWidth / 2.0 + (dot - 1) * 16, 428, 3.5, 0, 2 * std::numbers::pi);
        cairo_set_source_rgba(cr, 0.85, 0.82, 1.0, dot == 0 ? 0.85 : 0.40);
        cairo_fill(cr);
    }
}

bool writeSplash(const std::filesystem::path& path)
{
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, splashWidth, splashHeight));
    Context context(cairo_create(surface.get()));
    cairo_t* cr = context.get();

    constexpr double emblemX = splashWidth / 2.0;
    constexpr double emblemY = 186;
    drawBackground(cr);
    drawWaves(cr, emblemX, emblemY);
    drawEmblem(cr, emblemX, emblemY);
    drawCenteredText(cr, "Jestbox", titleFont, 282, { 1, 1, 1 }, 1, 0);
    drawCenteredText(cr, "soundboard", subtitleFont, 347, { 0.82, 0.78, 1.0 }, 0.9, 4);
    drawDots(cr);

    cairo_status_t status = cairo_status(cr);
    if (status == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(surface.get());
        status = cairo_surface_write_to_png(surface.get(), path.c_str());
    }
    if (status != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "jestbox-make-resources: cannot write '%s': %s\n", path.c_str(), cairo_status_to_string(status));
        return false;
    }
    return true;
}

void putLittleEndian(std::vector<unsigned char>& bytes, std::uint32_t value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

void putTag(std::vector<unsigned char>& bytes, const char (&tag)[5])
{
    bytes.insert(bytes.end(), tag, tag + 4);
}

// The "dee": an A5 (880 Hz) with two quieter harmonics that die away faster
// than the fundamental, a 5 ms attack, an exponential decay and a short
// cosine fade that brings the last sample to silence.
std::vector<std::int16_t> deeSamples()
{
    constexpr double frequency = 880;
    constexpr double attack = 0.005;
    constexpr double decay = 0.085; // time constant of the fundamental, seconds
    constexpr double fade = 0.030;
    constexpr double peak = 0.90; // of full scale
    constexpr double duration = double(sampleCount - 1) / sampleRate;
    constexpr double twoPi = 2 * std::numbers::pi;

    std::vector<std::int16_t> samples(sampleCount);
    for (int i = 0; i < sampleCount; ++i) {
        double t = double(i) / sampleRate;
        double sinceAttack = std::max(0.0, t - attack);
        double wave = std::sin(twoPi * frequency * t)
            + 0.30 * std::exp(-sinceAttack / 0.040) * std::sin(twoPi * 2 * frequency * t)
            + 0.12 * std::exp(-sinceAttack / 0.025) * std::sin(twoPi * 3 * frequency * t);
        double envelope = t < attack ? std::sin(std::numbers::pi / 2 * t / attack) : std::exp(-sinceAttack / decay);
        double remaining = duration - t;
        if (remaining < fade)
            envelope *= 0.5 - 0.5 * std::cos(std::numbers::pi * remaining / fade);
        // 1.42 bounds the sum of the three partials, so the peak is never
        // exceeded and nothing clips.
        long value = std::lround(peak * 32767 * envelope * wave / 1.42);
        samples[size_t(i)] = static_cast<std::int16_t>(std::clamp(value, -32767L, 32767L));
    }
    return samples;
}

bool writeDee(const std::filesystem::path& path)
{
    constexpr int channels = 1;
    constexpr int bitsPerSample = 16;
    constexpr int blockAlign = channels * bitsPerSample / 8;

    std::vector<std::int16_t> samples = deeSamples();
    auto dataSize = static_cast<std::uint32_t>(samples.size() * blockAlign);

    std::vector<unsigned char> bytes;
    putTag(bytes, "RIFF");
    putLittleEndian(bytes, 4 + (8 + 16) + (8 + dataSize), 4);
    putTag(bytes, "WAVE");
    putTag(bytes, "fmt ");
    putLittleEndian(bytes, 16, 4);
    putLittleEndian(bytes, 1, 2); // PCM
    putLittleEndian(bytes, channels, 2);
    putLittleEndian(bytes, sampleRate, 4);
    putLittleEndian(bytes, sampleRate * blockAlign, 4); // bytes a second
    putLittleEndian(bytes, blockAlign, 2);
    putLittleEndian(bytes, bitsPerSample, 2);
    putTag(bytes, "data");
    putLittleEndian(bytes, dataSize, 4);
    for (std::int16_t sample : samples)
        putLittleEndian(bytes, static_cast<std::uint16_t>(sample), 2);

    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "jestbox-make-resources: cannot open '%s' for writing: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    int writeError = errno;
    if (std::fclose(file) && written) {
        written = false;
        writeError = errno;
    }
    if (!written) {
        std::fprintf(stderr, "jestbox-make-resources: cannot write '%s': %s\n", path.c_str(), std::strerror(writeError));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || !*argv[1]) {
        std::fprintf(stderr, "usage: jestbox-make-resources OUTDIR\n");
        return 2;
    }
    std::filesystem::path directory = argv[1];
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) {
        std::fprintf(stderr, "jestbox-make-resources: cannot create '%s': %s\n", directory.c_str(), error.message().c_str());
        return 1;
    }
    if (!writeSplash(directory / "Splash.png"))
        return 1;
    if (!writeDee(directory / "dee.wav"))
        return 1;
    return 0;
}
