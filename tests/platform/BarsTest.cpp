/*
 * Drives a toolbar and a navigation bar inside a headless window: it lays out items, taps through
 * HeadlessScreen while recording which item actions run, then snapshots and samples pixels. The
 * pixel checks cover bar colours and where near-white icon or title ink appears. hasWhiteInk scans
 * a rectangle for any near-white pixel. saveForLooking writes a PNG only when the named
 * environment variable gives a folder, for inspection by eye.
 */
#include "platform/graphics/GraphicsContext.h"
#include "platform/screens/HeadlessScreen.h"
#include "platform/ui/controls/NavigationBar.h"
#include "platform/ui/controls/Toolbar.h"
#include "tests/support/Pixels.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace platform;
using platform::test::pixelAt;

namespace {

// Whether any pixel of the rectangle is near white (an icon or a word).
bool hasWhiteInk(const Image& image, Rect rect)
{
    // Edges are truncated to int and maxX and maxY are excluded, so a rectangle ending at 50 is
    // scanned up to 49.
    for (int y = int(rect.minY()); y < int(rect.maxY()); ++y) {
        for (int x = int(rect.minX()); x < int(rect.maxX()); ++x) {
            uint32_t pixel = pixelAt(image, x, y);
            // Each of the three low bytes (bits 16–23, 8–15 and 0–7) must exceed 0xE0, 224 of 255;
            // the top byte is not checked.
            if ((pixel >> 16 & 0xFF) > 0xE0 && (pixel >> 8 & 0xFF) > 0xE0 && (pixel & 0xFF) > 0xE0)
                return true;
        }
    }
    return false;
}

void saveForLooking(const Image& image, const char* name)
{
    // Without the variable nothing is written, so ordinary runs leave no files behind.
    if (const char* folder = std::getenv("ZAPRI_TEST_PICTURES"))
        writeFileAtomically(std::string(folder) + "/" + name + ".png", *image.pngRepresentation());
}

} // namespace

TEST(Toolbar, LaysOutItemsWithFlexibleSpacesAndCallsTheirActions)
{
    auto window = Window::create({ 0, 0, 320, 480 });
    auto toolbar = Toolbar::create({ 0, 436, 320, 44 });
    window->addSubview(toolbar);
    HeadlessScreen screen(window);

    std::vector<std::string> tapped;
    // Each call returns a new action that appends its name to tapped, which is captured by
    // reference and lives for the whole test.
    auto record = [&](const char* name) { return [&tapped, name](BarButtonItem&) { tapped.push_back(name); }; };
    auto arrow = Image::create(20, 20);
    auto back = BarButtonItem::createWithImage(arrow, BarButtonItemStyle::Plain, record("back"));
    auto forward = BarButtonItem::createWithImage(arrow, BarButtonItemStyle::Plain, record("forward"));
    forward->setEnabled(false);
    // Disabled, the item shows its own image for that state.
    auto whiteArrow = Image::create(20, 20);
    {
        auto context = GraphicsContext::createImageContext({ 20, 20 });
        context->setFillColor(Color::whiteColor());
        context->fillRect({ 0, 0, 20, 20 });
        whiteArrow = context->makeImage();
    }
    // The disabled image is drawn solid white, which the pixel check at the forward item's centre
    // later expects to see.
    forward->setDisabledImage(whiteArrow);
    auto space = BarButtonItem::createWithSystemItem(BarButtonSystemItem::FlexibleSpace);
    auto stop = BarButtonItem::createWithSystemItem(BarButtonSystemItem::Stop, record("stop"));
    auto action = BarButtonItem::createWithSystemItem(BarButtonSystemItem::Action, record("action"));
    // The same flexible-space item fills three slots in the list.
    toolbar->setItems({ back, space, forward, space, stop, space, action });

    // Fixed items at 44 points, the three spaces sharing the rest, 6
    // points in from each edge.
    EXPECT_EQ(toolbar->frameOfItem(0), (Rect { 6, 0, 44, 44 }));
    EXPECT_EQ(toolbar->frameOfItem(6), (Rect { 270, 0, 44, 44 }));
    // Inside the 6-point insets the bar has 320 − 12 = 308 points. Four fixed items take 4 × 44 =
    // 176, leaving 132 for the three spaces, so each is 44 wide and item 6 starts at 6 + 6 × 44 =
    // 270.
    EXPECT_EQ(toolbar->frameOfItem(1).width(), (308 - 4 * 44) / 3.0);

    struct Tap {
        Point point;
        std::vector<std::string> expected;
    };
    // tapped accumulates across taps, so each expected list repeats the earlier names; a tap that
    // should run no action leaves it unchanged.
    const Tap taps[] = {
        { { 28, 458 }, { "back" } },
        { { 120, 458 }, { "back" } }, // a flexible space
        { { toolbar->frameOfItem(2).midX(), 458 }, { "back" } }, // disabled
        { { toolbar->frameOfItem(4).midX(), 458 }, { "back", "stop" } },
        { { 292, 458 }, { "back", "stop", "action" } },
    };
    for (const auto& tap : taps) {
        screen.tap(tap.point);
        EXPECT_EQ(tapped, tap.expected);
    }

    auto image = screen.snapshot();
    saveForLooking(*image, "toolbar");
    // The default bar's blue-grey, and white ink where the icons are and
    // not in the spaces between.
    uint32_t bar = pixelAt(*image, 120, 470);
    // A blue byte above the red byte is the test's measure of the default blue-grey.
    EXPECT_GT(bar & 0xFF, bar >> 16 & 0xFF);
    // Item frames are converted out of toolbar coordinates into the window's, which the snapshot
    // is sampled in.
    EXPECT_TRUE(hasWhiteInk(*image, toolbar->convertRectTo(toolbar->frameOfItem(4), nullptr)));
    EXPECT_TRUE(hasWhiteInk(*image, toolbar->convertRectTo(toolbar->frameOfItem(6), nullptr)));
    EXPECT_FALSE(hasWhiteInk(*image, toolbar->convertRectTo(toolbar->frameOfItem(3), nullptr)));
    // The back item's image is a blank Image::create(20, 20), so no white ink is expected in its
    // slot, unlike the drawn system icons.
    EXPECT_FALSE(hasWhiteInk(*image, toolbar->convertRectTo(toolbar->frameOfItem(0), nullptr)));
    EXPECT_EQ(pixelAt(*image, int(toolbar->frameOfItem(2).midX()), 458), 0xFFFFFFFFu);

    // Refresh in place of Stop, and a black bar tinted red.
    toolbar->setItems({ back, space, forward, space, BarButtonItem::createWithSystemItem(BarButtonSystemItem::Refresh), space, action });
    toolbar->setTintColor(Color::fromRGBA(0.6, 0, 0, 1));
    image = screen.snapshot();
    saveForLooking(*image, "toolbar-tinted");
    EXPECT_TRUE(hasWhiteInk(*image, toolbar->convertRectTo(toolbar->frameOfItem(4), nullptr)));
    bar = pixelAt(*image, 120, 470);
    // Red must exceed blue by more than 0x40 (64), showing that the tint has replaced the default
    // blue-grey.
    EXPECT_GT(bar >> 16 & 0xFF, (bar & 0xFF) + 0x40);
}

TEST(NavigationBar, ShowsTheTopItemsTitleAndLeftButton)
{
    auto window = Window::create({ 0, 0, 320, 480 });
    auto bar = NavigationBar::create({ 0, 0, 320, 44 });
    window->addSubview(bar);
    HeadlessScreen screen(window);

    auto item = NavigationItem::create("");
    bar->setItems({ item });
    int done = 0;
    item->setLeftBarButtonItem(BarButtonItem::createWithSystemItem(BarButtonSystemItem::Done, [&](BarButtonItem&) { ++done; }));
    Rect button = bar->leftButtonFrame();
    EXPECT_EQ(button.origin, (Point { 5, 0 }));
    EXPECT_GT(button.width(), 40);
    // With an empty title, the middle of the bar is expected to hold no white ink.
    EXPECT_FALSE(hasWhiteInk(*screen.snapshot(), { 100, 5, 120, 34 }));

    item->setTitle("Dee");
    screen.tap({ button.midX(), 22 });
    EXPECT_EQ(done, 1);
    // A tap in the bar's centre lands on the title area, not the button, so the count stays at 1.
    screen.tap({ 160, 22 });
    EXPECT_EQ(done, 1);

    bar->setBarStyle(BarStyle::Black);
    auto image = screen.snapshot();
    saveForLooking(*image, "navigation-bar");
    EXPECT_TRUE(hasWhiteInk(*image, { 100, 5, 120, 34 }));
    EXPECT_TRUE(hasWhiteInk(*image, button));
    uint32_t background = pixelAt(*image, 300, 40);
    // A blue byte under 0x30 near the bar's bottom-right shows that the Black style darkened it.
    EXPECT_LT(background & 0xFF, 0x30u);
}
