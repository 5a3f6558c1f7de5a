// Fonts and text layout, on Pango and fontconfig.
//
// Sizes are in points, and one point is one Cairo unit. Helvetica and Arial
// are provided by Liberation Sans, which has the same metrics; fontconfig
// reaches it through its metric aliases.
#pragma once

#include "platform/graphics/Geometry.h"
#include "platform/graphics/GraphicsOwnership.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

typedef struct _PangoFontDescription PangoFontDescription;

namespace platform {

class GraphicsContext;

enum class LineBreak {
    // Wraps at word boundaries, and inside words too long for a line.
    WordWrap,
    // Wraps at any character.
    CharacterWrap,
    // One line per paragraph, cut off at the width.
    Clip,
    // One line per paragraph, shortened with an ellipsis at the start, the
    // end or the middle.
    TruncateHead,
    TruncateTail,
    TruncateMiddle,
};

enum class TextAlignment {
    Left,
    Center,
    Right,
};

class Font {
public:
    // A font from a name such as "Helvetica", "Helvetica-Bold",
    // "Arial-BoldMT" or "Liberation Sans-Italic": the family before the
    // first '-', style words after it (Bold, Italic, Oblique, BoldOblique,
    // Light, Medium, ...; an "MT" or "PSMT" suffix is dropped). Null when
    // the family is not installed, except Helvetica and Arial, which become
    // Liberation Sans when fontconfig maps them to it; null too for an
    // unknown style word or a size that is not positive.
    static std::optional<Font> fontWithName(std::string_view name, double size);
    // Liberation Sans, or fontconfig's "Sans" where it is missing.
    static Font systemFontOfSize(double);
    static Font boldSystemFontOfSize(double);

    // Whether fontconfig lists a font of exactly this family (case and
    // spaces aside). Aliases are not families: "Helvetica" and "Arial" give
    // false even though fontWithName() resolves them.
    static bool familyExists(std::string_view family);

    Font(const Font&);
    // A moved-from font may only be assigned to or destroyed.
    Font(Font&&) noexcept;
    Font& operator=(const Font&);
    Font& operator=(Font&&) noexcept;
    ~Font() = default;

    bool operator==(const Font&) const;

    double pointSize() const;
    // The same font at another size (a size that is not positive and finite
    // keeps the font's own).
    Font fontWithSize(double) const;
    // The family the font was resolved to: "Liberation Sans" for Helvetica.
    std::string familyName() const;
    bool isBold() const;
    bool isItalic() const;
    // The font's line height (ascent plus descent), in points.
    double lineHeight() const;

    const PangoFontDescription* pangoDescription() const { return m_description.get(); }

private:
    explicit Font(GUniquePtr<PangoFontDescription> description)
        : m_description(std::move(description))
    {
    }
    GUniquePtr<PangoFontDescription> m_description;
};

// The size of the text laid out within constrainedTo.width, broken into
// lines as lineBreak says, keeping only the whole lines that fit within
// constrainedTo.height (but at least one line): the widest line's logical
// width and the lines' total height, in fractional points. A width that is
// not positive and finite does not wrap; an infinite height keeps every
// line. Empty text has the zero size.
Size sizeWithFont(std::string_view text, const Font&, Size constrainedTo, LineBreak = LineBreak::WordWrap);
// The size of the text's first line, unwrapped.
Size sizeWithFont(std::string_view text, const Font&);

// Draws the text in the context's fill colour, laid out as sizeWithFont()
// does with the rect's size, each line aligned within the rect's width; the
// first line's top is at the rect's top. Returns the size drawn.
Size drawText(GraphicsContext&, std::string_view text, const Font&, const Rect&, LineBreak = LineBreak::WordWrap, TextAlignment = TextAlignment::Left);

// Text laid out once, as sizeWithFont() lays it out, and drawn as often as
// needed without laying it out again: for text drawn on every frame. The
// layout does not follow the context's transform, so text drawn scaled or
// turned keeps its line breaks. Used on the thread that made it.
class LaidOutText {
public:
    LaidOutText() = default;
    LaidOutText(std::string_view text, const Font&, Size constrainedTo, LineBreak = LineBreak::WordWrap);

    // What sizeWithFont() gives for the same text, font and constraints.
    Size size() const { return m_size; }
    // Draws the lines in the context's fill colour, the first line's top at
    // the origin, each aligned within alignmentWidth.
    void draw(GraphicsContext&, Point origin, double alignmentWidth, TextAlignment = TextAlignment::Left) const;

private:
    struct Lines;
    std::shared_ptr<const Lines> m_lines;
    Size m_size;
    LineBreak m_lineBreak { LineBreak::WordWrap };
};

} // namespace platform
