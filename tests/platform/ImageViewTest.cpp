/*
 * Tests the image view and the activity indicator. An image view takes its frame from its image,
 * scales the image to its bounds when rendered, and asks for a redraw when the image changes. The
 * indicator takes its size from its style, turns in steps on a manual clock, and draws spokes
 * whose opacity falls off around the circle. Drawings go into an offscreen context, and its image
 * is read one pixel at a time with pixelAt.
 */
#include "platform/ui/controls/ImageView.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/system/Clock.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/controls/ActivityIndicatorView.h"
#include "tests/support/Pixels.h"

#include <cairo.h>
#include <cmath>
#include <gtest/gtest.h>

using namespace platform;

namespace {

using platform::test::pixelAt;

Ref<Image> solidImage(int width, int height, double red, double green, double blue)
{
    auto image = Image::create(width, height);
    cairo_t* context = cairo_create(image->surface());
    cairo_set_source_rgb(context, red, green, blue);
    cairo_paint(context);
    cairo_destroy(context);
    return image;
}

TEST(ImageView, IsTheImageSizeAndTakesNoTouches)
{
    auto view = ImageView::create(solidImage(30, 20, 1, 0, 0));
    EXPECT_EQ(view->frame(), Rect(0, 0, 30, 20));
    EXPECT_FALSE(view->isUserInteractionEnabled());
    EXPECT_STREQ(view->className(), "ImageView");
    EXPECT_EQ(ImageView::create(nullptr)->frame(), Rect());
}

TEST(ImageView, ScalesTheImageToItsBounds)
{
    // The 2 by 2 image drawn into a 10 by 10 frame on a 20 by 20 canvas is stretched five times.
    // Pixels (1, 1) and (9, 9) take the image's color, while (11, 11) lies outside the frame and
    // stays zero.
    auto view = ImageView::create({ 0, 0, 10, 10 }, solidImage(2, 2, 1, 0, 0));
    auto context = GraphicsContext::createImageContext({ 20, 20 });
    renderView(view, *context, 0);
    auto drawn = context->makeImage();
    EXPECT_EQ(pixelAt(drawn, 1, 1), 0xFFFF0000u);
    EXPECT_EQ(pixelAt(drawn, 9, 9), 0xFFFF0000u);
    EXPECT_EQ(pixelAt(drawn, 11, 11), 0u);

    // Clearing the flag first means the check below proves that setImage itself asked for a
    // redraw. The frame stays 10 by 10, so a new image does not resize a view created with an
    // explicit frame.
    view->clearNeedsDisplay();
    view->setImage(solidImage(2, 2, 0, 0, 1));
    EXPECT_TRUE(view->needsDisplay());
    EXPECT_EQ(view->frame(), Rect(0, 0, 10, 10));
    auto again = GraphicsContext::createImageContext({ 20, 20 });
    renderView(view, *again, 0);
    EXPECT_EQ(pixelAt(again->makeImage(), 5, 5), 0xFF0000FFu);
}

TEST(ActivityIndicatorView, StylesAndSizes)
{
    EXPECT_EQ(ActivityIndicatorView::create()->frame(), Rect(0, 0, 20, 20));
    EXPECT_EQ(ActivityIndicatorView::create(ActivityIndicatorView::Style::WhiteLarge)->frame(), Rect(0, 0, 37, 37));
    EXPECT_EQ(ActivityIndicatorView::styleFromNumber(1), ActivityIndicatorView::Style::White);
    EXPECT_EQ(ActivityIndicatorView::styleFromNumber(2), ActivityIndicatorView::Style::Gray);
    EXPECT_EQ(ActivityIndicatorView::styleFromNumber(0), ActivityIndicatorView::Style::WhiteLarge);
    EXPECT_EQ(ActivityIndicatorView::styleFromNumber(7), ActivityIndicatorView::Style::White);
}

TEST(ActivityIndicatorView, TurnsATwelfthAtATimeOncePerSecond)
{
    ManualClock clock;
    Clock::setCurrent(&clock);
    {
        auto spinner = ActivityIndicatorView::create(ActivityIndicatorView::Style::Gray);
        EXPECT_TRUE(spinner->isHidden());
        EXPECT_FALSE(spinner->isAnimating());
        spinner->startAnimating();
        EXPECT_TRUE(spinner->isAnimating());
        EXPECT_FALSE(spinner->isHidden());
        auto angleAt = [&](double time) {
            auto transform = spinner->layer().presentationValues(time).transform;
            return std::atan2(transform.m12, transform.m11);
        };
        // The turn takes twelve steps of pi / 6 per second, and each step is held with no
        // tweening. At 0.05 s no step has passed. Steps last 1/12 s, so 0.1 s and 0.16 s both show
        // step 1. At 0.3 s it shows step 3, and at 2.1 s it is on step 25, which after two full
        // turns looks like step 1 again.
        EXPECT_NEAR(angleAt(0.05), 0, 1e-9);
        EXPECT_NEAR(angleAt(0.1), M_PI / 6, 1e-9);
        EXPECT_NEAR(angleAt(0.16), M_PI / 6, 1e-9);
        EXPECT_NEAR(angleAt(0.3), 3 * M_PI / 6, 1e-9);
        EXPECT_NEAR(angleAt(2.1), M_PI / 6, 1e-9);
        // The transform stays a pure rotation between steps.
        auto transform = spinner->layer().presentationValues(0.5).transform;
        EXPECT_NEAR(std::hypot(transform.m11, transform.m12), 1, 1e-9);

        spinner->stopAnimating();
        EXPECT_FALSE(spinner->isAnimating());
        EXPECT_TRUE(spinner->isHidden());
        EXPECT_TRUE(spinner->layer().animationKeys().empty());
    }
    Clock::setCurrent(nullptr);
}

TEST(ActivityIndicatorView, DrawsTwelveSpokesFadingBehindTheTopOne)
{
    auto spinner = ActivityIndicatorView::create(ActivityIndicatorView::Style::White);
    // A 20 by 20 point canvas at scale 4 is 80 by 80 pixels, so the sampler multiplies point
    // coordinates by 4.
    auto context = GraphicsContext::createImageContext({ 20, 20 }, 4.0);
    spinner->drawRect(*context, spinner->bounds());
    auto drawn = context->makeImage();
    // Reads the top eight bits of the pixel at radius 7 from the center (10, 10). With y growing
    // downward, -pi/2 points straight up.
    auto alphaAt = [&](double angle) {
        double radius = 7;
        int x = int((10 + radius * std::cos(angle)) * 4), y = int((10 + radius * std::sin(angle)) * 4);
        return int(pixelAt(drawn, x, y) >> 24);
    };
    int top = alphaAt(-M_PI / 2);
    int behind = alphaAt(-M_PI / 2 - M_PI / 6);
    int ahead = alphaAt(-M_PI / 2 + M_PI / 6);
    EXPECT_GT(top, 240);
    EXPECT_GT(top, behind);
    EXPECT_GT(behind, ahead);
    EXPECT_GT(ahead, 40);
    EXPECT_EQ(pixelAt(drawn, 40, 40), 0u);
}

} // namespace
