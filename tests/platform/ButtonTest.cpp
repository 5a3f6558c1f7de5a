#include "platform/ui/controls/Button.h"
#include "platform/screens/HeadlessScreen.h"

#include <cairo.h>
#include <gtest/gtest.h>

using namespace platform;

TEST(Button, ActsOnEachTouchThatEndsInside)
{
    auto window = Window::create({ 0, 0, 320, 480 });
    auto button = Button::create({ 60, 200, 200, 60 });
    button->setTitle("Dee!");
    window->addSubview(button);
    int pressed = 0;
    button->addTouchUpInsideAction([&](Button&) { ++pressed; });
    HeadlessScreen screen(window);

    screen.tap({ 100, 220 });
    screen.tap({ 150, 230 });
    screen.tap({ 150, 230 });
    EXPECT_EQ(pressed, 3);

    // Dragged out before lifting: no action, and no highlight left behind.
    screen.touchDown({ 100, 220 });
    EXPECT_TRUE(button->isHighlighted());
    screen.touchMove({ 100, 300 });
    EXPECT_FALSE(button->isHighlighted());
    screen.touchUp({ 100, 300 });
    EXPECT_EQ(pressed, 3);
    screen.touchDown({ 100, 220 });
    screen.touchCancel();
    EXPECT_FALSE(button->isHighlighted());
    EXPECT_EQ(pressed, 3);
    // Taps outside the button go elsewhere.
    screen.tap({ 10, 10 });
    EXPECT_EQ(pressed, 3);

    // Drawn as a white rounded box on the window's (black) background.
    auto image = screen.snapshot();
    cairo_surface_t* surface = image->surface();
    cairo_surface_flush(surface);
    auto pixel = [&](int x, int y) {
        auto* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
        return reinterpret_cast<uint32_t*>(row)[x] & 0xFFFFFFu;
    };
    EXPECT_EQ(pixel(65, 230), 0xFFFFFFu);
    EXPECT_EQ(pixel(60, 200), 0x000000u); // the rounded corner leaves the background
}
