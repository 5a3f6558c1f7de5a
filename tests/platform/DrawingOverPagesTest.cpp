// What a screen draws over the pages that show themselves above its
// drawing: the views drawn after the topmost page and the windows above
// it, only where there are pages. Web views without an engine stand for
// the pages here.
#include "platform/graphics/GraphicsContext.h"
#include "platform/screens/HeadlessScreen.h"
#include "platform/system/Clock.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "tests/support/Pixels.h"

#include <gtest/gtest.h>

using namespace platform;
using platform::test::pixelAt;

namespace {

constexpr uint32_t nothing = 0x00000000u;
constexpr uint32_t red = 0xFFFF0000u;
constexpr uint32_t blue = 0xFF0000FFu;

Ref<View> square(Rect frame, Color color)
{
    auto view = View::create(frame);
    view->setBackgroundColor(color);
    return view;
}

class DrawingOverPagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::setCurrent(&clock);
        window->setBackgroundColor(Color::whiteColor());
        window->addSubview(behind);
        window->addSubview(page);
    }
    void TearDown() override
    {
        window->removeFromScreen();
        Clock::setCurrent(nullptr);
    }

    Ref<Image> overPages()
    {
        auto context = GraphicsContext::createImageContext({ 320, 480 });
        screen.drawWindowsOverPages(*context, clock.monotonicTime());
        return context->makeImage();
    }

    ManualClock clock;
    Ref<Window> window = Window::create({ 0, 0, 320, 480 });
    HeadlessScreen screen { window.get() };
    // Under the page, in front of the window's white.
    Ref<View> behind = square({ 0, 0, 100, 100 }, Color::fromRGBA(0, 1, 0, 1));
    Ref<WebView> page = WebView::create({ 0, 50, 320, 300 });
};

TEST_F(DrawingOverPagesTest, ViewsAfterThePageOnlyWhereThePageIs)
{
    // Over the page's edge, and inside a half-transparent container.
    window->addSubview(square({ 100, 300, 100, 100 }, Color::fromRGBA(1, 0, 0, 1)));
    auto container = View::create({ 200, 100, 100, 100 });
    container->setAlpha(0.5);
    container->setBackgroundColor(Color::fromRGBA(0, 1, 0, 1));
    container->addSubview(square({ 0, 0, 50, 50 }, Color::fromRGBA(0, 0, 1, 1)));
    window->addSubview(container);
    // Last in the subviews, first in the drawing.
    auto lowered = square({ 10, 200, 40, 40 }, Color::fromRGBA(0, 0, 1, 1));
    window->addSubview(lowered);
    lowered->layer().setZPosition(-1);

    Ref<Image> picture = overPages();
    EXPECT_EQ(pixelAt(*picture, 150, 320), red); // over the page
    EXPECT_EQ(pixelAt(*picture, 150, 380), nothing); // below it: drawn under the page already
    // The container lends its alpha, not its own green.
    uint32_t halfBlue = pixelAt(*picture, 210, 110);
    EXPECT_NEAR(double(halfBlue >> 24), 128, 1);
    EXPECT_EQ(halfBlue & 0x00FFFF00u, 0u);
    EXPECT_EQ(pixelAt(*picture, 20, 60), nothing); // the view before the page
    EXPECT_EQ(pixelAt(*picture, 20, 210), nothing); // nor one that zPosition puts under it
    EXPECT_EQ(pixelAt(*picture, 300, 200), nothing); // the window's background
}

TEST_F(DrawingOverPagesTest, WindowsAboveThePageOnlyWhereThePageIs)
{
    auto alert = Window::create({ 0, 0, 320, 480 });
    alert->setBackgroundColor(Color::white(0, 0.4));
    alert->addSubview(square({ 60, 200, 200, 100 }, Color::fromRGBA(0, 0, 1, 1)));
    alert->setWindowLevel(WindowLevel::Alert);
    alert->makeKeyAndVisible();

    Ref<Image> picture = overPages();
    EXPECT_EQ(pixelAt(*picture, 100, 250), blue);
    EXPECT_EQ(pixelAt(*picture, 10, 60) >> 24, 0x66u); // the dimming, once
    EXPECT_EQ(pixelAt(*picture, 10, 400), nothing); // beside the page

    // A page that is hidden is no page.
    page->setHidden(true);
    EXPECT_EQ(pixelAt(*overPages(), 100, 250), nothing);
    alert->removeFromScreen();
}

TEST(DrawingAfterAView, DrawsNothingForAViewOutsideTheTree)
{
    auto root = square({ 0, 0, 20, 20 }, Color::fromRGBA(1, 0, 0, 1));
    auto stranger = View::create({ 0, 0, 10, 10 });
    auto context = GraphicsContext::createImageContext({ 20, 20 });
    renderViewAfter(root, stranger, *context, 0);
    renderViewAfter(root, root, *context, 0);
    EXPECT_EQ(pixelAt(*context->makeImage(), 5, 5), nothing);
}

} // namespace
