#include "platform/graphics/Font.h"

#include "platform/graphics/GraphicsContext.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fontconfig/fontconfig.h>
#include <glib.h>
#include <map>
#include <mutex>
#include <pango/pangocairo.h>
#include <utility>
#include <vector>

namespace platform {

namespace {

constexpr std::string_view systemFamily = "Liberation Sans";

std::string lowercased(std::string_view text)
{
    std::string result(text);
    for (char& character : result)
        character = g_ascii_tolower(character);
    return result;
}

// Removes the "PSMT" or "MT" that ends many PostScript names.
std::string_view withoutMTSuffix(std::string_view text)
{
    for (std::string_view suffix : { "PSMT", "MT" }) {
        if (text.size() > suffix.size() && lowercased(text.substr(text.size() - suffix.size())) == lowercased(suffix))
            return text.substr(0, text.size() - suffix.size());
    }
    return text;
}

// "TimesNewRoman" -> "Times New Roman": PostScript names drop the spaces.
std::string spacedCamelCase(std::string_view text)
{
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        if (i && g_ascii_isupper(text[i]) && g_ascii_islower(text[i - 1]))
            result += ' ';
        result += text[i];
    }
    return result;
}

// The family fontconfig substitutes for the name, aliases followed.
std::string matchedFamily(const std::string& family)
{
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string matched;
    FcChar8* name = nullptr;
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch)
        matched = reinterpret_cast<const char*>(name);
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return matched;
}

// A family name as fontconfig compares them: without case or spaces.
std::string comparableFamily(std::string_view family)
{
    std::string result;
    for (char character : family) {
        if (character != ' ')
            result += g_ascii_tolower(character);
    }
    return result;
}

// The name of the installed family fontconfig lists for the name, as the
// fonts spell it: fontconfig compares families ignoring case and spaces.
std::optional<std::string> listInstalledFamilyName(const std::string& name)
{
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    std::optional<std::string> installed;
    for (int i = 0; fonts && i < fonts->nfont && !installed; ++i) {
        FcChar8* candidate = nullptr;
        for (int index = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, index, &candidate) == FcResultMatch; ++index) {
            if (comparableFamily(reinterpret_cast<const char*>(candidate)) == comparableFamily(name)) {
                installed = reinterpret_cast<const char*>(candidate);
                break;
            }
        }
    }
    if (fonts)
        FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return installed;
}

// Asking fontconfig costs more than laying out a line of text, and views
// ask for their fonts on every frame: answers are kept for the process
// (fonts installed while it runs are not seen).
using FamilyAnswers = std::map<std::string, std::optional<std::string>, std::less<>>;
std::optional<std::string> rememberedAnswer(FamilyAnswers& answers, std::string_view family, std::optional<std::string> (*ask)(const std::string&))
{
    static std::mutex lock;
    {
        std::lock_guard guard(lock);
        auto found = answers.find(family);
        if (found != answers.end())
            return found->second;
    }
    std::string name(family);
    auto answer = ask(name);
    std::lock_guard guard(lock);
    answers.insert_or_assign(std::move(name), answer);
    return answer;
}

std::optional<std::string> installedFamilyName(std::string_view family)
{
    if (family.empty())
        return std::nullopt;
    static auto* answers = new FamilyAnswers;
    return rememberedAnswer(*answers, family, listInstalledFamilyName);
}

// The installed family a font name's family part stands for.
std::optional<std::string> lookUpFamily(const std::string& family)
{
    std::vector<std::string> candidates { std::string(family) };
    auto withoutSuffix = withoutMTSuffix(family);
    if (withoutSuffix != family)
        candidates.emplace_back(withoutSuffix);
    for (size_t i = 0, count = candidates.size(); i < count; ++i) {
        auto spaced = spacedCamelCase(candidates[i]);
        if (spaced != candidates[i])
            candidates.push_back(spaced);
    }
    for (auto& candidate : candidates) {
        if (auto installed = installedFamilyName(candidate))
            return installed;
    }
    // Helvetica and Arial are not installed as such: fontconfig's metric
    // aliases lead them to Liberation Sans, which stands in for both.
    for (auto& candidate : candidates) {
        auto name = lowercased(candidate);
        if ((name == "helvetica" || name == "arial") && matchedFamily(candidate) == systemFamily)
            return std::string(systemFamily);
    }
    return std::nullopt;
}

std::optional<std::string> resolveFamily(std::string_view family)
{
    static auto* answers = new FamilyAnswers;
    return rememberedAnswer(*answers, family, lookUpFamily);
}

// Applies style words such as "Bold", "BoldOblique" or "LightItalic".
bool applyStyleWords(std::string_view words, PangoFontDescription* description)
{
    struct StyleWord {
        std::string_view word;
        std::optional<PangoWeight> weight;
        std::optional<PangoStyle> style;
        std::optional<PangoStretch> stretch;
    };
    static const std::array<StyleWord, 22> styleWords { {
        { "ultralight", PANGO_WEIGHT_ULTRALIGHT, {}, {} },
        { "extralight", PANGO_WEIGHT_ULTRALIGHT, {}, {} },
        { "thin", PANGO_WEIGHT_THIN, {}, {} },
        { "light", PANGO_WEIGHT_LIGHT, {}, {} },
        { "regular", {}, {}, {} },
        { "roman", {}, {}, {} },
        { "book", {}, {}, {} },
        { "normal", {}, {}, {} },
        { "plain", {}, {}, {} },
        { "medium", PANGO_WEIGHT_MEDIUM, {}, {} },
        { "semibold", PANGO_WEIGHT_SEMIBOLD, {}, {} },
        { "demibold", PANGO_WEIGHT_SEMIBOLD, {}, {} },
        { "extrabold", PANGO_WEIGHT_ULTRABOLD, {}, {} },
        { "ultrabold", PANGO_WEIGHT_ULTRABOLD, {}, {} },
        { "bold", PANGO_WEIGHT_BOLD, {}, {} },
        { "heavy", PANGO_WEIGHT_HEAVY, {}, {} },
        { "black", PANGO_WEIGHT_HEAVY, {}, {} },
        { "italic", {}, PANGO_STYLE_ITALIC, {} },
        { "oblique", {}, PANGO_STYLE_OBLIQUE, {} },
        { "condensed", {}, {}, PANGO_STRETCH_CONDENSED },
        { "narrow", {}, {}, PANGO_STRETCH_CONDENSED },
        { "expanded", {}, {}, PANGO_STRETCH_EXPANDED },
    } };

    auto rest = lowercased(withoutMTSuffix(words));
    std::string_view remaining = rest;
    while (!remaining.empty()) {
        if (remaining.front() == ' ' || remaining.front() == '_') {
            remaining.remove_prefix(1);
            continue;
        }
        auto found = std::find_if(styleWords.begin(), styleWords.end(), [&](auto& entry) { return remaining.starts_with(entry.word); });
        if (found == styleWords.end())
            return false;
        if (found->weight)
            pango_font_description_set_weight(description, *found->weight);
        if (found->style)
            pango_font_description_set_style(description, *found->style);
        if (found->stretch)
            pango_font_description_set_stretch(description, *found->stretch);
        remaining.remove_prefix(found->word.size());
    }
    return true;
}

// Sizes past it would overflow Pango's fixed-point sizes; no screen shows
// a glyph that large anyway.
constexpr double largestFontSize = 10000;

// Absolute sizes are in Cairo units whatever the resolution: one unit per
// point. A size that is not a positive number leaves the description
// without a size (Pango's default).
void setSize(PangoFontDescription* description, double size)
{
    if (size > 0 && std::isfinite(size))
        pango_font_description_set_absolute_size(description, std::min(size, largestFontSize) * PANGO_SCALE);
}

GUniquePtr<PangoFontDescription> createDescription(const std::string& family, double size)
{
    GUniquePtr<PangoFontDescription> description { pango_font_description_new() };
    pango_font_description_set_family(description.get(), family.c_str());
    setSize(description.get(), size);
    return description;
}

const std::string& systemFontFamily()
{
    static const std::string family = installedFamilyName(systemFamily).value_or("Sans");
    return family;
}

// Measuring and drawing lay text out the same way: no hinting of metrics
// or outlines and unrounded glyph positions, so the sizes measured do not
// depend on the surface drawn to.
void configureContext(PangoContext* context)
{
    GUniquePtr<cairo_font_options_t> options { cairo_font_options_create() };
    cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(context, options.get());
    pango_cairo_context_set_resolution(context, 72);
    pango_context_set_round_glyph_positions(context, FALSE);
}

// Each thread has its own font map, shared by its measuring and drawing so
// both pick the same fonts, and one context for measuring: Pango objects
// are not shared between threads. They go away with the thread.
struct ThreadFonts {
    ThreadFonts()
        : fontMap(adoptGRef(pango_cairo_font_map_new()))
        , measuringContext(adoptGRef(pango_font_map_create_context(fontMap.get())))
    {
        configureContext(measuringContext.get());
    }

    GRefPtr<PangoFontMap> fontMap;
    GRefPtr<PangoContext> measuringContext;
};

ThreadFonts& threadFonts()
{
    thread_local ThreadFonts fonts;
    return fonts;
}

PangoContext* measuringContext()
{
    return threadFonts().measuringContext.get();
}

// A layout drawing into the Cairo context, with its transform and target.
GRefPtr<PangoLayout> createDrawingLayout(cairo_t* cairo)
{
    auto context = adoptGRef(pango_font_map_create_context(threadFonts().fontMap.get()));
    configureContext(context.get());
    pango_cairo_update_context(cairo, context.get());
    return adoptGRef(pango_layout_new(context.get()));
}

// Wider than any text drawn: such widths do not wrap.
constexpr double maximumLayoutWidth = 1e6;

void configureLayout(PangoLayout* layout, std::string_view text, const Font& font, double width, LineBreak lineBreak)
{
    // Text from the network may not be valid UTF-8, which Pango refuses.
    GUniquePtr<char> validText { g_utf8_make_valid(text.data(), text.size()) };
    pango_layout_set_text(layout, validText.get(), -1);
    pango_layout_set_font_description(layout, font.pangoDescription());
    pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
    pango_layout_set_auto_dir(layout, FALSE);

    bool constrained = width > 0 && width < maximumLayoutWidth;
    int pangoWidth = constrained ? int(width * PANGO_SCALE) : -1;
    switch (lineBreak) {
    case LineBreak::WordWrap:
    case LineBreak::CharacterWrap:
        pango_layout_set_wrap(layout, lineBreak == LineBreak::WordWrap ? PANGO_WRAP_WORD_CHAR : PANGO_WRAP_CHAR);
        pango_layout_set_width(layout, pangoWidth);
        break;
    case LineBreak::Clip:
        pango_layout_set_width(layout, -1);
        break;
    case LineBreak::TruncateHead:
    case LineBreak::TruncateTail:
    case LineBreak::TruncateMiddle:
        // With the layout's default height, each paragraph becomes one line.
        pango_layout_set_width(layout, pangoWidth);
        pango_layout_set_ellipsize(layout, lineBreak == LineBreak::TruncateHead ? PANGO_ELLIPSIZE_START : lineBreak == LineBreak::TruncateTail ? PANGO_ELLIPSIZE_END
                                                                                                                                               : PANGO_ELLIPSIZE_MIDDLE);
        break;
    }
}

struct FittedLines {
    int count { 0 };
    Size size;
};

// The whole lines that fit within the height, at least one.
FittedLines fitLines(PangoLayout* layout, double maximumHeight)
{
    // Pango units are 1/1024 point: allow for their rounding.
    constexpr double tolerance = 1.0 / 512;
    FittedLines fitted;
    GUniquePtr<PangoLayoutIter> iterator { pango_layout_get_iter(layout) };
    do {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iterator.get(), nullptr, &logical);
        double bottom = double(logical.y + logical.height) / PANGO_SCALE;
        if (fitted.count && !(bottom <= maximumHeight + tolerance))
            break;
        ++fitted.count;
        fitted.size.width = std::max(fitted.size.width, double(logical.width) / PANGO_SCALE);
        fitted.size.height = bottom;
    } while (pango_layout_iter_next_line(iterator.get()));
    return fitted;
}

double maximumHeight(double height)
{
    return std::isnan(height) ? INFINITY : height;
}

} // namespace

std::optional<Font> Font::fontWithName(std::string_view name, double size)
{
    if (!(size > 0) || !std::isfinite(size))
        return std::nullopt;
    auto separator = name.find('-');
    auto familyPart = name.substr(0, separator);
    auto family = resolveFamily(familyPart);
    if (!family)
        return std::nullopt;
    Font font(createDescription(*family, size));
    if (separator != std::string_view::npos && !applyStyleWords(name.substr(separator + 1), font.m_description.get()))
        return std::nullopt;
    return font;
}

Font Font::systemFontOfSize(double size)
{
    return Font(createDescription(systemFontFamily(), size));
}

Font Font::boldSystemFontOfSize(double size)
{
    Font font = systemFontOfSize(size);
    pango_font_description_set_weight(font.m_description.get(), PANGO_WEIGHT_BOLD);
    return font;
}

bool Font::familyExists(std::string_view family)
{
    return installedFamilyName(family).has_value();
}

Font::Font(const Font& other)
    : m_description(pango_font_description_copy(other.m_description.get()))
{
}

Font::Font(Font&& other) noexcept = default;

Font& Font::operator=(const Font& other)
{
    if (this != &other)
        m_description.reset(pango_font_description_copy(other.m_description.get()));
    return *this;
}

Font& Font::operator=(Font&& other) noexcept = default;

bool Font::operator==(const Font& other) const
{
    if (!m_description || !other.m_description)
        return !m_description && !other.m_description;
    return pango_font_description_equal(m_description.get(), other.m_description.get());
}

double Font::pointSize() const
{
    return m_description ? double(pango_font_description_get_size(m_description.get())) / PANGO_SCALE : 0;
}

Font Font::fontWithSize(double size) const
{
    Font font(*this);
    if (font.m_description && size > 0 && std::isfinite(size))
        setSize(font.m_description.get(), size);
    return font;
}

std::string Font::familyName() const
{
    const char* family = m_description ? pango_font_description_get_family(m_description.get()) : nullptr;
    return family ? family : "";
}

bool Font::isBold() const
{
    return m_description && pango_font_description_get_weight(m_description.get()) >= PANGO_WEIGHT_BOLD;
}

bool Font::isItalic() const
{
    return m_description && pango_font_description_get_style(m_description.get()) != PANGO_STYLE_NORMAL;
}

double Font::lineHeight() const
{
    auto layout = adoptGRef(pango_layout_new(measuringContext()));
    pango_layout_set_font_description(layout.get(), m_description.get());
    PangoRectangle logical;
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    return double(logical.height) / PANGO_SCALE;
}

Size sizeWithFont(std::string_view text, const Font& font, Size constrainedTo, LineBreak lineBreak)
{
    if (text.empty())
        return {};
    auto layout = adoptGRef(pango_layout_new(measuringContext()));
    configureLayout(layout.get(), text, font, constrainedTo.width, lineBreak);
    return fitLines(layout.get(), maximumHeight(constrainedTo.height)).size;
}

Size sizeWithFont(std::string_view text, const Font& font)
{
    return sizeWithFont(text, font, { 0, 0 }, LineBreak::Clip);
}

namespace {

// Draws the fitted lines of the layout at the rect's top, each aligned
// within the rect's width, in the context's fill colour.
void drawLines(GraphicsContext& context, PangoLayout* layout, const FittedLines& fitted, const Rect& rect, LineBreak lineBreak, TextAlignment alignment)
{
    cairo_t* cairo = context.cairo();
    GUniquePtr<cairo_path_t> savedPath { cairo_copy_path(cairo) };
    cairo_save(cairo);
    cairo_new_path(cairo);
    if (lineBreak == LineBreak::Clip && rect.width() > 0) {
        cairo_rectangle(cairo, rect.x(), rect.y(), rect.width(), std::max(rect.height(), fitted.size.height));
        cairo_clip(cairo);
    }
    context.setSourceColor(context.fillColor());

    // Lines are placed one by one so that each is aligned within the rect
    // even when the layout itself has no width.
    GUniquePtr<PangoLayoutIter> iterator { pango_layout_get_iter(layout) };
    for (int line = 0; line < fitted.count; ++line) {
        PangoLayoutLine* layoutLine = pango_layout_iter_get_line_readonly(iterator.get());
        PangoRectangle logical;
        pango_layout_line_get_extents(layoutLine, nullptr, &logical);
        double lineWidth = double(logical.width) / PANGO_SCALE;
        double offset = 0;
        if (rect.width() > 0 && alignment == TextAlignment::Center)
            offset = (rect.width() - lineWidth) / 2;
        else if (rect.width() > 0 && alignment == TextAlignment::Right)
            offset = rect.width() - lineWidth;
        double baseline = double(pango_layout_iter_get_baseline(iterator.get())) / PANGO_SCALE;
        cairo_move_to(cairo, rect.x() + offset - double(logical.x) / PANGO_SCALE, rect.y() + baseline);
        pango_cairo_show_layout_line(cairo, layoutLine);
        if (!pango_layout_iter_next_line(iterator.get()))
            break;
    }

    cairo_restore(cairo);
    cairo_new_path(cairo);
    if (savedPath->status == CAIRO_STATUS_SUCCESS)
        cairo_append_path(cairo, savedPath.get());
}

} // namespace

Size drawText(GraphicsContext& context, std::string_view text, const Font& font, const Rect& rect, LineBreak lineBreak, TextAlignment alignment)
{
    if (text.empty())
        return {};
    auto layout = createDrawingLayout(context.cairo());
    configureLayout(layout.get(), text, font, rect.width(), lineBreak);
    FittedLines fitted = fitLines(layout.get(), maximumHeight(rect.height()));
    drawLines(context, layout.get(), fitted, rect, lineBreak, alignment);
    return fitted.size;
}

struct LaidOutText::Lines {
    GRefPtr<PangoLayout> layout;
    FittedLines fitted;
};

LaidOutText::LaidOutText(std::string_view text, const Font& font, Size constrainedTo, LineBreak lineBreak)
    : m_lineBreak(lineBreak)
{
    if (text.empty())
        return;
    auto layout = adoptGRef(pango_layout_new(measuringContext()));
    configureLayout(layout.get(), text, font, constrainedTo.width, lineBreak);
    FittedLines fitted = fitLines(layout.get(), maximumHeight(constrainedTo.height));
    m_size = fitted.size;
    m_lines = std::make_shared<const Lines>(Lines { std::move(layout), fitted });
}

void LaidOutText::draw(GraphicsContext& context, Point origin, double alignmentWidth, TextAlignment alignment) const
{
    if (!m_lines)
        return;
    drawLines(context, m_lines->layout.get(), m_lines->fitted, { origin.x, origin.y, alignmentWidth, m_size.height }, m_lineBreak, alignment);
}

} // namespace platform
