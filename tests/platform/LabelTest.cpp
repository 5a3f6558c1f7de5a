/*
 * Tests label layout. A label shrinks its font in half-point steps to fit its width or its number
 * of lines, but not below its minimum size or one point. A font resized with fontWithSize keeps
 * its face. A label shown in a window redraws when its text, font or frame changes.
 */
#include "platform/ui/controls/Label.h"
#include "platform/graphics/Font.h"
#include "platform/screens/HeadlessScreen.h"
#include "platform/ui/Window.h"
#include "tests/support/Pixels.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Whether the text fits the label at the size, as the label judges it.
bool fitsOneLine(const Label& label, double size)
{
    // The 1/512 slack absorbs rounding in the measured width, so text exactly as wide as the
    // bounds still fits.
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
    // Each row gives the text, whether shrinking is on, the minimum, the width, the line count,
    // and the range the fitted size must fall in. The label starts at 17 points, so 17 means
    // unchanged.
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
        // Two-line labels get a frame 60 points tall and one-line labels 30.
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
        // Only a size strictly between the floor and 17 was reached by shrinking. Only then must
        // it fit while half a point more does not, since a size at the floor may still overflow.
        if (c.adjusts && c.lines == 1 && size > std::max(c.minimum, 1.0) && size < 17) {
            EXPECT_TRUE(fitsOneLine(*label, size)) << size;
            EXPECT_FALSE(fitsOneLine(*label, size + 0.5)) << size; // the largest that fits
        }
        if (c.lines == 2 && size < 17) {
            Font fitted = label->font().fontWithSize(size);
            // The height of two lines is taken as twice the measured height of one line. The text,
            // wrapped at the label's width with unlimited height, must fit inside it.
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
    // A negative size is ignored and the 17 points are kept.
    EXPECT_DOUBLE_EQ(bold.fontWithSize(-1).pointSize(), 17);
}

// A label keeps its laid-out text between frames; whatever changes the
// layout (text, font, lines, shrinking, size) is drawn at the next frame.
TEST(Label, RedrawsWhatChangesItsLayout)
{
    auto window = Window::create({ 0, 0, 200, 40 });
    window->setBackgroundColor(Color::whiteColor());
    auto label = Label::create({ 0, 0, 200, 40 });
    label->setText("iii");
    label->setFont(Font::systemFontOfSize(17));
    window->addSubview(label);
    HeadlessScreen screen(window);
    // The rightmost column with ink.
    auto inkRight = [&] {
        auto image = screen.snapshot();
        for (int x = 199; x >= 0; --x) {
            for (int y = 0; y < 40; ++y) {
                if (platform::test::pixelAt(image, x, y) != 0xFFFFFFFFu)
                    return x;
            }
        }
        return -1;
    };
    int first = inkRight();
    ASSERT_GT(first, 0);
    EXPECT_EQ(inkRight(), first); // drawn again from the kept layout
    struct Change {
        const char* name;
        std::function<void()> apply;
    };
    const Change changes[] = {
        { "longer text", [&] { label->setText("iii WWW"); } },
        { "larger font", [&] { label->setFont(Font::systemFontOfSize(22)); } },
        { "narrower frame", [&] { label->setFrame({ 0, 0, 60, 40 }); } },
    };
    int previous = first;
    for (auto& change : changes) {
        SCOPED_TRACE(change.name);
        change.apply();
        int now = inkRight();
        // Each change must move the right edge of the ink. After the last change, the 60-point
        // frame must keep all ink left of x = 60.
        EXPECT_NE(now, previous);
        previous = now;
    }
    EXPECT_LT(previous, 60);
}
