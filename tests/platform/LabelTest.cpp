#include "platform/ui/controls/Label.h"
#include "platform/graphics/Font.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Whether the text fits the label at the size, as the label judges it.
bool fitsOneLine(const Label& label, double size)
{
    return sizeWithFont(label.text(), label.font().fontWithSize(size)).width <= label.bounds().width() + 1.0 / 512;
}

} // namespace

TEST(Label, ShrinksTheFontToFitItsWidth)
{
    const std::string sentence = "Shrinking text keeps the whole sentence in view";
    struct Case {
        const char* name;
        std::string text;
        bool adjusts;
        double minimum;
        double width;
        int lines;
        double expectedAtLeast;
        double expectedAtMost;
    };
    const Case cases[] = {
        { "text that fits keeps its size", "Short", true, 8, 200, 1, 17, 17 },
        { "without adjusting, no shrinking", sentence, false, 8, 150, 1, 17, 17 },
        { "shrinks down to what fits", sentence, true, 8, 300, 1, 8, 16.5 },
        { "never below the minimum", sentence, true, 14, 100, 1, 14, 14 },
        { "a minimum of zero stops at one point", sentence, true, 0, 10, 1, 1, 1 },
        { "two lines: shrinks until the text fits in them", sentence + " " + sentence, true, 6, 200, 2, 6, 16.5 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto label = Label::create({ 0, 0, c.width, c.lines > 1 ? 60.0 : 30.0 });
        label->setText(c.text);
        label->setFont(Font::systemFontOfSize(17));
        label->setAdjustsFontSizeToFitWidth(c.adjusts);
        label->setMinimumFontSize(c.minimum);
        label->setNumberOfLines(c.lines);
        double size = label->fittedFontSize();
        EXPECT_GE(size, c.expectedAtLeast);
        EXPECT_LE(size, c.expectedAtMost);
        EXPECT_EQ(std::fmod(size * 2, 1.0), 0.0) << size; // half points
        if (c.adjusts && c.lines == 1 && size > std::max(c.minimum, 1.0) && size < 17) {
            EXPECT_TRUE(fitsOneLine(*label, size)) << size;
            EXPECT_FALSE(fitsOneLine(*label, size + 0.5)) << size; // the largest that fits
        }
        if (c.lines == 2 && size < 17) {
            Font fitted = label->font().fontWithSize(size);
            double twoLines = sizeWithFont("X", fitted).height * 2;
            EXPECT_LE(sizeWithFont(label->text(), fitted, { c.width, INFINITY }).height, twoLines + 1.0 / 512);
        }
    }
}

TEST(Label, FontWithSizeKeepsTheFace)
{
    Font bold = Font::boldSystemFontOfSize(17);
    Font smaller = bold.fontWithSize(9.5);
    EXPECT_DOUBLE_EQ(smaller.pointSize(), 9.5);
    EXPECT_TRUE(smaller.isBold());
    EXPECT_EQ(smaller.familyName(), bold.familyName());
    EXPECT_DOUBLE_EQ(bold.fontWithSize(-1).pointSize(), 17);
}
