#include "platform/graphics/GraphicsContext.h"
#include "platform/screens/HeadlessScreen.h"
#include "platform/system/Clock.h"
#include "platform/ui/Animation.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "tests/support/Pixels.h"

#include <gtest/gtest.h>
#include <numbers>

using namespace platform;

namespace {

using platform::test::pixelAt;

constexpr uint32_t black = 0xFF000000u;
constexpr uint32_t red = 0xFFFF0000u;
constexpr uint32_t blue = 0xFF0000FFu;

Color redColor() { return Color::fromRGBA(1, 0, 0, 1); }
Color blueColor() { return Color::fromRGBA(0, 0, 1, 1); }

bool isReddish(uint32_t pixel) { return (pixel >> 16 & 0xFF) > 128 && (pixel & 0xFF) < 128; }

// How many pixels of the column are mostly red.
int redHeight(const Image& image, int x)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        count += isReddish(pixelAt(image, x, y));
    return count;
}

// The leftmost and rightmost columns with red in them.
std::pair<int, int> redColumns(const Image& image)
{
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x) {
        if (redHeight(image, x) > 0) {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    return { first, last };
}

// Holds the key path at the value from now on.
// The perspective of an eye the given number of points in front of the
// layers (m34 = -1 / distance), or none for 0.
Transform3D perspectiveFrom(double distance)
{
    Transform3D eye;
    eye.m34 = distance ? -1.0 / distance : 0.0;
    return eye;
}

void hold(View& view, const char* keyPath, AnimationValue value)
{
    auto animation = KeyframeAnimation::create(keyPath);
    animation->setValues({ value });
    animation->setDuration(1);
    animation->setFillMode(FillMode::Forwards);
    animation->setRemovedOnCompletion(false);
    view.layer().addAnimation(animation, keyPath);
}

class LayerRenderingTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::setCurrent(&m_clock); }
    void TearDown() override { Clock::setCurrent(nullptr); }
    ManualClock m_clock;
};

} // namespace

// A 100x100 red square turned about y by 60 degrees, half-way through an
// animation to 120: seen through a perspective its near edge is taller than
// its far one; without, it is only narrower.
TEST_F(LayerRenderingTest, RotationAboutYWithPerspectiveDrawsATrapezoid)
{
    enum class Perspective {
        None,
        OfTheSuperlayer, // its sublayer transform
        OfTheLayer, // its own whole transform, which the rotation comes before
    };
    for (auto perspective : { Perspective::OfTheSuperlayer, Perspective::OfTheLayer, Perspective::None }) {
        SCOPED_TRACE(int(perspective));
        bool trapezoid = perspective != Perspective::None;
        auto window = Window::create({ 0, 0, 200, 200 });
        auto stage = View::create({ 0, 0, 200, 200 });
        Transform3D eye = perspectiveFrom(500);
        if (perspective == Perspective::OfTheSuperlayer)
            stage->layer().setSublayerTransform(eye);
        window->addSubview(stage);
        auto square = View::create({ 50, 50, 100, 100 });
        square->setBackgroundColor(redColor());
        stage->addSubview(square);
        if (perspective == Perspective::OfTheLayer)
            hold(square, "transform", eye);
        auto turn = BasicAnimation::create("transform.rotation.y");
        turn->setFromValue(0.0);
        turn->setToValue(2 * std::numbers::pi / 3);
        turn->setDuration(2);
        square->layer().addAnimation(turn, "turn");
        m_clock.advance(1);

        HeadlessScreen screen(window);
        auto image = screen.snapshot();
        auto [left, right] = redColumns(image);
        ASSERT_GE(left, 0);
        int leftHeight = redHeight(image, left + 2);
        int rightHeight = redHeight(image, right - 2);
        if (trapezoid) {
            // The left edge comes toward the eye: about 109 and 92 points
            // tall, 27 and 23 points from the middle.
            EXPECT_NEAR(leftHeight, 108, 3);
            EXPECT_NEAR(rightHeight, 93, 3);
            EXPECT_NEAR(left, 73, 2);
            EXPECT_NEAR(right, 122, 2);
        } else {
            EXPECT_EQ(leftHeight, 100);
            EXPECT_EQ(rightHeight, 100);
            EXPECT_NEAR(left, 75, 1);
            EXPECT_NEAR(right, 124, 1);
        }
    }
}

TEST_F(LayerRenderingTest, BackFacesShowMirroredAndLayersBehindTheEyeAreLeftOut)
{
    auto window = Window::create({ 0, 0, 200, 100 });
    auto stage = View::create({ 0, 0, 200, 100 });
    stage->layer().setSublayerTransform(perspectiveFrom(500));
    window->addSubview(stage);
    // Red on the left half, blue on the right.
    auto card = View::create({ 50, 0, 100, 100 });
    auto left = View::create({ 0, 0, 50, 100 });
    left->setBackgroundColor(redColor());
    auto right = View::create({ 50, 0, 50, 100 });
    right->setBackgroundColor(blueColor());
    card->addSubview(left);
    card->addSubview(right);
    stage->addSubview(card);
    HeadlessScreen screen(window);

    hold(card, "transform.rotation.y", std::numbers::pi);
    auto turned = screen.snapshot();
    EXPECT_EQ(pixelAt(turned, 70, 50), blue);
    EXPECT_EQ(pixelAt(turned, 130, 50), red);

    // Moved 600 points toward an eye 500 points away: behind it.
    hold(card, "transform.translation.z", 600.0);
    auto behind = screen.snapshot();
    for (int x : { 1, 70, 100, 130, 198 })
        EXPECT_EQ(pixelAt(behind, x, 50), black) << x;
}

TEST_F(LayerRenderingTest, LayersThatAreNotDoubleSidedHideTheirBacks)
{
    struct Case {
        const char* keyPath;
        double value;
        bool drawn;
    };
    const Case cases[] = {
        { "transform.rotation.y", 0.3, true },
        { "transform.rotation.y", 2.0, false },
        { "transform.rotation.x", 2.0, false },
        { "transform.rotation", 2.0, true }, // turning in its plane shows its front
        { "transform.scale.x", -1.0, false }, // mirrored
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.keyPath << " " << c.value);
        auto window = Window::create({ 0, 0, 100, 100 });
        window->layer().setSublayerTransform(perspectiveFrom(500));
        auto card = View::create({ 20, 20, 60, 60 });
        card->setBackgroundColor(redColor());
        card->layer().setDoubleSided(false);
        window->addSubview(card);
        hold(card, c.keyPath, c.value);
        HeadlessScreen screen(window);
        EXPECT_EQ(pixelAt(screen.snapshot(), 50, 50), c.drawn ? red : black);
        card->layer().setDoubleSided(true);
        EXPECT_EQ(pixelAt(screen.snapshot(), 50, 50), red);
    }
}

TEST_F(LayerRenderingTest, LayersWithoutAreaAreLeftOutAndTheRestIsDrawn)
{
    struct Case {
        const char* keyPath;
        AnimationValue value;
        double eyeDistance; // 0: no perspective
    };
    const Case cases[] = {
        { "transform.scale", 0.0, 0 },
        { "transform.scale.x", 0.0, 500 },
        { "transform.rotation.y", std::numbers::pi / 2, 0 },
        { "transform.rotation.x", std::numbers::pi / 2, 500 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.keyPath);
        auto window = Window::create({ 0, 0, 100, 100 });
        window->layer().setSublayerTransform(perspectiveFrom(c.eyeDistance));
        auto flat = View::create({ 0, 0, 100, 100 });
        flat->setBackgroundColor(blueColor());
        window->addSubview(flat);
        auto after = View::create({ 60, 60, 20, 20 });
        after->setBackgroundColor(redColor());
        window->addSubview(after);
        hold(flat, c.keyPath, c.value);
        HeadlessScreen screen(window);
        auto image = screen.snapshot();
        EXPECT_EQ(pixelAt(image, 20, 20), black);
        EXPECT_EQ(pixelAt(image, 70, 70), red);
    }
}

TEST_F(LayerRenderingTest, ZPositionOrdersSiblings)
{
    struct Case {
        double redZ;
        double blueZ;
        uint32_t onTop;
    };
    const Case cases[] = {
        { 0, 0, blue }, // equals keep the order of the subviews: blue was added last
        { 1, 0, red },
        { -1, -2, red },
        { 0, 5, blue },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.redZ << " " << c.blueZ);
        auto window = Window::create({ 0, 0, 100, 100 });
        auto redView = View::create({ 10, 10, 50, 50 });
        redView->setBackgroundColor(redColor());
        auto blueView = View::create({ 40, 40, 50, 50 });
        blueView->setBackgroundColor(blueColor());
        window->addSubview(redView);
        window->addSubview(blueView);
        redView->layer().setZPosition(c.redZ);
        blueView->layer().setZPosition(c.blueZ);
        HeadlessScreen screen(window);
        auto image = screen.snapshot();
        EXPECT_EQ(pixelAt(image, 50, 50), c.onTop);
        // Touches go to the one on top.
        EXPECT_EQ(window->hitTest({ 50, 50 }, nullptr), c.onTop == red ? redView.ptr() : blueView.ptr());
        EXPECT_EQ(pixelAt(image, 20, 20), red);
        EXPECT_EQ(pixelAt(image, 80, 80), blue);
    }
    // An animated zPosition reorders them as well.
    auto window = Window::create({ 0, 0, 100, 100 });
    auto redView = View::create({ 10, 10, 50, 50 });
    redView->setBackgroundColor(redColor());
    auto blueView = View::create({ 40, 40, 50, 50 });
    blueView->setBackgroundColor(blueColor());
    window->addSubview(redView);
    window->addSubview(blueView);
    hold(redView, "zPosition", 3.0);
    HeadlessScreen screen(window);
    EXPECT_EQ(pixelAt(screen.snapshot(), 50, 50), red);
}

TEST_F(LayerRenderingTest, CornerRadiusRoundsBackgroundAndContent)
{
    class Filled : public View {
    public:
        static Ref<Filled> create(Rect frame) { return adoptRef(*new Filled(frame)); }
        void drawRect(GraphicsContext& context, Rect bounds) override
        {
            context.setFillColor(blueColor());
            context.fillRect({ bounds.x(), bounds.y(), bounds.width(), bounds.height() / 2 });
        }

    private:
        explicit Filled(Rect frame)
            : View(frame)
        {
        }
    };
    auto window = Window::create({ 0, 0, 100, 100 });
    auto card = Filled::create({ 10, 10, 80, 80 });
    card->setBackgroundColor(redColor());
    card->layer().setCornerRadius(20);
    window->addSubview(card);
    HeadlessScreen screen(window);
    auto image = screen.snapshot();
    // Its own drawing (the top half) and its background (the bottom half)
    // are both cut at the corners, and only there.
    EXPECT_EQ(pixelAt(image, 12, 12), black);
    EXPECT_EQ(pixelAt(image, 87, 87), black);
    EXPECT_EQ(pixelAt(image, 50, 11), blue);
    EXPECT_EQ(pixelAt(image, 11, 30), blue);
    EXPECT_EQ(pixelAt(image, 50, 88), red);
    EXPECT_EQ(pixelAt(image, 88, 70), red);
    EXPECT_EQ(pixelAt(image, 18, 18), blue); // inside the arc

    // Animated back to square corners.
    hold(card, "cornerRadius", 0.0);
    EXPECT_EQ(pixelAt(screen.snapshot(), 11, 11), blue);
}

TEST_F(LayerRenderingTest, AnchorPointPlacesTheLayerAboutItsPosition)
{
    auto window = Window::create({ 0, 0, 100, 100 });
    auto square = View::create({ 0, 0, 20, 20 });
    square->setBackgroundColor(redColor());
    square->setCenter({ 50, 50 });
    window->addSubview(square);
    HeadlessScreen screen(window);
    hold(square, "anchorPoint", Point { 0, 0 });
    auto image = screen.snapshot();
    EXPECT_EQ(pixelAt(image, 45, 45), black);
    EXPECT_EQ(pixelAt(image, 51, 51), red);
    EXPECT_EQ(pixelAt(image, 68, 68), red);
    // A quarter turn turns it about its anchor point: it now hangs to the
    // left of the position.
    hold(square, "transform.rotation", std::numbers::pi / 2);
    auto turned = screen.snapshot();
    EXPECT_EQ(pixelAt(turned, 45, 55), red);
    EXPECT_EQ(pixelAt(turned, 55, 55), black);
}

// A layer enlarged three times and turned a little in perspective is drawn
// from a picture at three pixels a point: its content stays sharp.
TEST_F(LayerRenderingTest, EnlargedLayersInPerspectiveStaySharp)
{
    class Halves : public View {
    public:
        static Ref<Halves> create(Rect frame) { return adoptRef(*new Halves(frame)); }
        void drawRect(GraphicsContext& context, Rect bounds) override
        {
            context.setFillColor(redColor());
            context.fillRect({ 0, 0, bounds.width() / 2, bounds.height() });
            context.setFillColor(blueColor());
            context.fillRect({ bounds.width() / 2, 0, bounds.width() / 2, bounds.height() });
        }

    private:
        explicit Halves(Rect frame)
            : View(frame)
        {
        }
    };
    auto window = Window::create({ 0, 0, 100, 100 });
    window->layer().setSublayerTransform(perspectiveFrom(500));
    auto halves = Halves::create({ 40, 40, 20, 20 });
    window->addSubview(halves);
    hold(halves, "transform.scale", 3.0);
    hold(halves, "transform.rotation.y", 0.01);
    HeadlessScreen screen(window);
    auto image = screen.snapshot();
    // The halves meet at x = 50; one pixel either side is already pure.
    EXPECT_EQ(pixelAt(image, 49, 50), red);
    EXPECT_EQ(pixelAt(image, 50, 50), blue);
}
