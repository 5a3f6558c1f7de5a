/*
 * Tests font lookup, text measurement and text drawing on Cairo image contexts. Lookups map family
 * names and PostScript-style names with style suffixes onto installed families, and the expected
 * results assume Liberation Sans and DejaVu Sans are installed. sizeWithFont is checked for single
 * lines, wrapping within a width, keeping whole lines within a height, and single-line truncation
 * modes. drawText is checked against the same measurement and against where dark pixels actually
 * land, using whiteContext to prepare the canvas and darkPixels to read it back.
 */
#include "platform/graphics/Font.h"

#include "platform/graphics/GraphicsContext.h"

#include <climits>
#include <cmath>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Long enough to exceed 300 points at 13 points, so within a width of 150 it wraps into at least
// three lines.
constexpr std::string_view sentence = "The quick brown fox jumps over the lazy dog while the cat watches from the windowsill.";

// Bounds of the dark pixels found; the starting values INT_MAX and -1 remain when nothing was
// found, leaving minX above maxX.
struct InkExtent {
    int darkPixels { 0 };
    int minX { INT_MAX };
    int maxX { -1 };
    int maxY { -1 };
};

// Where the pixels darker than mid grey are, in an opaque image context.
InkExtent darkPixels(GraphicsContext& context)
{
    // Flushing makes pending drawing reach the pixel data before it is read; each row starts
    // stride bytes after the previous one, which can be more than four times the width.
    cairo_surface_t* surface = cairo_get_target(context.cairo());
    cairo_surface_flush(surface);
    InkExtent extent;
    for (int y = 0; y < cairo_image_surface_get_height(surface); ++y) {
        auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface));
        for (int x = 0; x < cairo_image_surface_get_width(surface); ++x) {
            // In the 32-bit ARGB word, bits 8 to 15 hold green; a green below 0x80 counts as dark,
            // which catches black text and red text alike.
            if ((row[x] >> 8 & 0xFF) < 0x80) {
                ++extent.darkPixels;
                extent.minX = std::min(extent.minX, x);
                extent.maxX = std::max(extent.maxX, x);
                extent.maxY = std::max(extent.maxY, y);
            }
        }
    }
    return extent;
}

// Paints the whole context white, then selects black so text drawn next is dark against it.
std::unique_ptr<GraphicsContext> whiteContext(double width, double height)
{
    auto context = GraphicsContext::createImageContext({ width, height });
    context->setFillColor(Color::whiteColor());
    context->fillRect({ 0, 0, width, height });
    context->setFillColor(Color::black());
    return context;
}

} // namespace

TEST(FontTest, FamilyExistsOnlyForInstalledFamilies)
{
    struct Case {
        const char* family;
        bool exists;
    } cases[] = {
        { "Liberation Sans", true },
        { "liberation sans", true },
        { "DejaVu Sans", true },
        // Aliases resolve to other families but are not families.
        { "Helvetica", false },
        { "Arial", false },
        { "sans-serif", false },
        { "NoSuchFontFamily", false },
        { "", false },
    };
    // Matching ignores letter case, as the lowercase case shows, and an empty name is not a
    // family.
    for (auto& test : cases)
        EXPECT_EQ(Font::familyExists(test.family), test.exists) << test.family;
}

TEST(FontTest, FontWithNameResolvesFamiliesAndStyles)
{
    struct Case {
        const char* name;
        const char* family;
        bool bold;
        bool italic;
    } cases[] = {
        { "Helvetica", "Liberation Sans", false, false },
        { "Helvetica-Bold", "Liberation Sans", true, false },
        { "Helvetica-Oblique", "Liberation Sans", false, true },
        { "Helvetica-BoldOblique", "Liberation Sans", true, true },
        { "Arial", "Liberation Sans", false, false },
        { "ArialMT", "Liberation Sans", false, false },
        { "Arial-BoldMT", "Liberation Sans", true, false },
        { "Arial-ItalicMT", "Liberation Sans", false, true },
        { "Liberation Sans-Bold", "Liberation Sans", true, false },
        { "LiberationSans-Regular", "Liberation Sans", false, false },
        { "DejaVu Sans-Oblique", "DejaVu Sans", false, true },
    };
    // Each name must map to its family and to the bold and italic flags its suffix implies, for
    // hyphenated styles and for PostScript names such as ArialMT alike, with the size passed
    // through unchanged.
    for (auto& test : cases) {
        auto font = Font::fontWithName(test.name, 13);
        ASSERT_TRUE(font) << test.name;
        EXPECT_EQ(font->familyName(), test.family) << test.name;
        EXPECT_EQ(font->isBold(), test.bold) << test.name;
        EXPECT_EQ(font->isItalic(), test.italic) << test.name;
        EXPECT_EQ(font->pointSize(), 13) << test.name;
    }
}

TEST(FontTest, FontWithNameRefusesUnknownNames)
{
    // A misspelled style, a style with no family, an empty name and an unmapped name such as Times
    // are all refused, as are sizes of zero and below.
    for (const char* name : { "NoSuchFontFamily", "NoSuchFontFamily-Bold", "Helvetica-Blod", "", "-Bold", "Times" })
        EXPECT_FALSE(Font::fontWithName(name, 12)) << name;
    EXPECT_FALSE(Font::fontWithName("Helvetica", 0));
    EXPECT_FALSE(Font::fontWithName("Helvetica", -3));
}

TEST(FontTest, SystemFonts)
{
    auto font = Font::systemFontOfSize(12);
    EXPECT_EQ(font.familyName(), "Liberation Sans");
    EXPECT_EQ(font.pointSize(), 12);
    EXPECT_FALSE(font.isBold());
    auto bold = Font::boldSystemFontOfSize(14.5);
    EXPECT_EQ(bold.pointSize(), 14.5);
    EXPECT_TRUE(bold.isBold());
    // Fonts differing in size and weight compare unequal; the copy, the assignment and the move
    // below must each compare equal to their source.
    EXPECT_FALSE(font == bold);

    Font copy = bold;
    EXPECT_TRUE(copy == bold);
    copy = font;
    EXPECT_TRUE(copy == font);
    Font moved = std::move(copy);
    EXPECT_TRUE(moved == font);
}

TEST(FontTest, SizesThatAreNoSizeLeaveTheDefaultAndHugeOnesAreCapped)
{
    struct Case {
        double size;
        double pointSize;
    };
    // Sizes that are not positive and finite give the system font a point size of 0, while 1e300
    // is capped at 10000; fontWithSize instead keeps the original 12 for invalid sizes, which the
    // ternary below selects.
    const Case cases[] = {
        { -5, 0 },
        { 0, 0 },
        { NAN, 0 },
        { INFINITY, 0 },
        { 1e300, 10000 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.size);
        auto font = Font::systemFontOfSize(c.size);
        EXPECT_EQ(font.pointSize(), c.pointSize);
        EXPECT_EQ(Font::systemFontOfSize(12).fontWithSize(c.size).pointSize(), c.size > 0 && std::isfinite(c.size) ? c.pointSize : 12);
        // Measuring and laying out still work.
        Size size = sizeWithFont("Wg", font);
        // Even at size 0 or 10000 the measurement must come back finite.
        EXPECT_TRUE(std::isfinite(size.width) && std::isfinite(size.height));
    }
}

TEST(FontTest, HelveticaMeasuresAsLiberationSans)
{
    auto helvetica = Font::fontWithName("Helvetica-Bold", 13);
    auto liberation = Font::fontWithName("Liberation Sans-Bold", 13);
    auto regular = Font::fontWithName("Liberation Sans", 13);
    ASSERT_TRUE(helvetica && liberation && regular);
    auto helveticaSize = sizeWithFont("Hello, World", *helvetica);
    // Equal sizes show Helvetica-Bold resolved to the same face as Liberation Sans Bold.
    EXPECT_EQ(helveticaSize, sizeWithFont("Hello, World", *liberation));
    // Bold is wider than regular: the style reached the font.
    EXPECT_GT(helveticaSize.width, sizeWithFont("Hello, World", *regular).width);
}

TEST(FontTest, SingleLineSize)
{
    auto font = Font::systemFontOfSize(20);
    auto size = sizeWithFont("Hello", font);
    // Liberation Sans is about 1.15 em from ascent to descent.
    EXPECT_NEAR(size.height, 23, 1);
    // The height equals lineHeight exactly, so one-line measurement and line spacing agree.
    EXPECT_EQ(size.height, font.lineHeight());
    EXPECT_GT(size.width, 40);
    EXPECT_LT(size.width, 60);
    // Widths scale with the size, unrounded.
    auto doubled = sizeWithFont("Hello", Font::systemFontOfSize(40));
    // The 0.01 tolerance holds only if widths are not rounded: a width of 47.3 rounded to 47 and
    // its double 94.6 rounded to 95 would differ by a whole point.
    EXPECT_NEAR(doubled.width, 2 * size.width, 0.01);
    EXPECT_GT(sizeWithFont("Hello, World", font).width, size.width);
    // An empty string measures zero in both directions, not as one empty line.
    EXPECT_EQ(sizeWithFont("", font), (Size { 0, 0 }));
    // Only the first line counts.
    EXPECT_EQ(sizeWithFont("Hello\nthere, everyone", font), size);
}

TEST(FontTest, WrapsWithinTheWidth)
{
    auto font = Font::systemFontOfSize(13);
    double line = font.lineHeight();
    auto unwrapped = sizeWithFont(sentence, font);
    ASSERT_GT(unwrapped.width, 300);

    // An infinite height means no limit on the number of lines, so only the width of 150
    // constrains the result.
    auto wrapped = sizeWithFont(sentence, font, { 150, INFINITY });
    EXPECT_LE(wrapped.width, 150);
    EXPECT_GT(wrapped.width, 100);
    EXPECT_GT(wrapped.height, 1.5 * line);
    // The height is rounded to a line count and must equal that many line heights within 0.01.
    int lines = int(std::lround(wrapped.height / line));
    EXPECT_NEAR(wrapped.height, lines * line, 0.01);
    EXPECT_GE(lines, 3);

    // A word longer than the width is broken inside.
    auto longWord = sizeWithFont("Supercalifragilisticexpialidocious", font, { 60, INFINITY });
    EXPECT_LE(longWord.width, 60);
    EXPECT_GT(longWord.height, 1.5 * line);

    // Unconstrained widths do not wrap.
    EXPECT_EQ(sizeWithFont(sentence, font, { 0, INFINITY }), unwrapped);
}

TEST(FontTest, HeightKeepsOnlyWholeLines)
{
    auto font = Font::systemFontOfSize(13);
    double line = font.lineHeight();
    auto all = sizeWithFont(sentence, font, { 150, INFINITY });
    int lines = int(std::lround(all.height / line));
    ASSERT_GE(lines, 3);
    struct Case {
        double height;
        int expectedLines;
    } cases[] = {
        { 2.5 * line, 2 },
        { 2 * line, 2 },
        { 1.9 * line, 1 },
        // Never less than one line.
        { 1, 1 },
        { 0, 1 },
        { 1000, lines },
    };
    // A height limit keeps only lines that fit whole: 2.5 lines keeps 2, 1.9 keeps 1, and 1000
    // keeps every line measured above.
    for (auto& test : cases)
        EXPECT_NEAR(sizeWithFont(sentence, font, { 150, test.height }).height, test.expectedLines * line, 0.01) << test.height;
}

TEST(FontTest, TruncationAndClipKeepOneLine)
{
    auto font = Font::systemFontOfSize(13);
    double line = font.lineHeight();
    // Each truncation mode reduces the sentence to one line within the width rather than wrapping.
    for (auto lineBreak : { LineBreak::TruncateHead, LineBreak::TruncateTail, LineBreak::TruncateMiddle }) {
        auto size = sizeWithFont(sentence, font, { 150, INFINITY }, lineBreak);
        EXPECT_NEAR(size.height, line, 0.01);
        EXPECT_LE(size.width, 150);
    }
    auto clipped = sizeWithFont(sentence, font, { 150, INFINITY }, LineBreak::Clip);
    EXPECT_NEAR(clipped.height, line, 0.01);
}

TEST(FontTest, DrawTextInTheFillColor)
{
    auto font = Font::systemFontOfSize(14);
    auto context = whiteContext(200, 40);
    EXPECT_EQ(darkPixels(*context).darkPixels, 0);
    auto drawn = drawText(*context, "Hello, World", font, { 5, 5, 190, 30 });
    // Drawing returns the same size that measuring within the rectangle's size gives.
    EXPECT_EQ(drawn, sizeWithFont("Hello, World", font, { 190, 30 }));
    auto ink = darkPixels(*context);
    EXPECT_GT(ink.darkPixels, 50);
    EXPECT_GE(ink.minX, 5);
    // Ink starts no further left than the rectangle's edge at 5 and ends within one pixel of its
    // measured width, allowing for antialiasing.
    EXPECT_LE(ink.maxX, 5 + drawn.width + 1);

    // Red text: dark in green, bright in red.
    auto red = whiteContext(200, 40);
    // Pure red keeps green at 0, so darkPixels still finds the text, while the red channel stays
    // 0xFF on every pixel, text and background alike; the loop below checks that.
    red->setFillColor(Color::fromRGBA(1, 0, 0, 1));
    drawText(*red, "Hello, World", font, { 5, 5, 190, 30 });
    auto redInk = darkPixels(*red);
    EXPECT_GT(redInk.darkPixels, 50);
    cairo_surface_t* surface = cairo_get_target(red->cairo());
    cairo_surface_flush(surface);
    auto* data = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface));
    // The stride is in bytes, so dividing by 4 gives it in 32-bit pixels for indexing data.
    int stride = cairo_image_surface_get_stride(surface) / 4;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ(data[y * stride + x] >> 16 & 0xFF, 0xFFu) << x << "," << y;
    }
}

TEST(FontTest, DrawTextAlignment)
{
    auto font = Font::systemFontOfSize(14);
    double width = sizeWithFont("Hi there", font).width;
    struct Case {
        TextAlignment alignment;
        double left;
    } cases[] = {
        { TextAlignment::Left, 0 },
        { TextAlignment::Center, (200 - width) / 2 },
        { TextAlignment::Right, 200 - width },
    };
    // Expected left edges are 0, half the spare width (200 - width) / 2, and all of it; the
    // 3-pixel tolerance allows for ink that does not start exactly at the measured edge.
    for (auto& test : cases) {
        auto context = whiteContext(200, 40);
        drawText(*context, "Hi there", font, { 0, 0, 200, 40 }, LineBreak::WordWrap, test.alignment);
        auto ink = darkPixels(*context);
        EXPECT_NEAR(ink.minX, test.left, 3) << int(test.alignment);
        EXPECT_NEAR(ink.maxX, test.left + width, 3) << int(test.alignment);
    }
}

TEST(FontTest, DrawTextKeepsTheLinesThatFit)
{
    auto font = Font::systemFontOfSize(13);
    double line = font.lineHeight();
    auto allLines = whiteContext(150, 200);
    auto all = drawText(*allLines, sentence, font, { 0, 0, 150, 200 });
    EXPECT_GT(darkPixels(*allLines).maxY, 2 * line);

    auto twoLines = whiteContext(150, 200);
    // A height of 2.5 lines keeps two lines, and the ink must stay above 2 lines, so the third
    // line is not drawn even partly.
    auto two = drawText(*twoLines, sentence, font, { 0, 0, 150, 2.5 * line });
    EXPECT_NEAR(two.height, 2 * line, 0.01);
    EXPECT_LT(two.height, all.height);
    auto ink = darkPixels(*twoLines);
    EXPECT_GT(ink.darkPixels, 50);
    EXPECT_LT(ink.maxY, 2 * line);
    EXPECT_LE(ink.maxX, 150);
}

TEST(FontTest, SingleLineModesStayWithinTheWidth)
{
    auto font = Font::systemFontOfSize(13);
    double line = font.lineHeight();
    // The rectangle spans x from 10 to 110 and starts at y 5; each single-line mode must keep its
    // ink within that width and within the first line.
    for (auto lineBreak : { LineBreak::Clip, LineBreak::TruncateTail, LineBreak::TruncateMiddle, LineBreak::TruncateHead }) {
        auto context = whiteContext(200, 60);
        drawText(*context, sentence, font, { 10, 5, 100, 50 }, lineBreak);
        auto ink = darkPixels(*context);
        EXPECT_GT(ink.darkPixels, 50) << int(lineBreak);
        EXPECT_GE(ink.minX, 10) << int(lineBreak);
        EXPECT_LT(ink.maxX, 110) << int(lineBreak);
        EXPECT_LT(ink.maxY, 5 + line) << int(lineBreak);
    }
}
