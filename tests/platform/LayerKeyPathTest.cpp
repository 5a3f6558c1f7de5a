/*
 * Tests how layer key paths are parsed and applied. parse turns a dotted string into a property
 * and a component. Animating a key path changes the layer's presentation values but not its model
 * values, and transform sub-paths compose in a fixed order. Unknown paths, or values of the wrong
 * kind, leave what is shown unchanged. A fixture installs a manual clock, so each test samples
 * presentation values at chosen offsets from its current time and compares them number by number
 * within 1e-9.
 */
#include "platform/ui/LayerKeyPath.h"
#include "platform/system/Clock.h"
#include "platform/ui/Animation.h"
#include "platform/ui/View.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using namespace platform;

namespace {

// The numbers a value holds, to compare values of any kind within a
// rounding error.
std::vector<double> numbersOf(const AnimationValue& value)
{
    // Flattens each kind the variant can hold into its numbers in a fixed order. The last branch
    // takes any other kind through its elements().
    return std::visit([](const auto& v) -> std::vector<double> {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, double>)
            return { v };
        else if constexpr (std::is_same_v<T, Point>)
            return { v.x, v.y };
        else if constexpr (std::is_same_v<T, Size>)
            return { v.width, v.height };
        else if constexpr (std::is_same_v<T, Rect>)
            return { v.x(), v.y(), v.width(), v.height() };
        else if constexpr (std::is_same_v<T, Color>)
            return { v.red, v.green, v.blue, v.alpha };
        else if constexpr (std::is_same_v<T, AffineTransform>)
            return { v.a, v.b, v.c, v.d, v.tx, v.ty };
        else {
            auto e = v.elements();
            return { e.begin(), e.end() };
        }
    },
        value);
}

::testing::AssertionResult near(const AnimationValue& actual, const AnimationValue& expected)
{
    auto a = numbersOf(actual);
    auto e = numbersOf(expected);
    // Kinds are compared by variant index first, so values of different kinds fail even when their
    // numbers match.
    if (actual.index() != expected.index())
        return ::testing::AssertionFailure() << "values of different kinds";
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::fabs(a[i] - e[i]) > 1e-9)
            return ::testing::AssertionFailure() << "number " << i << " is " << a[i] << ", expected " << e[i];
    }
    return ::testing::AssertionSuccess();
}

class LayerKeyPathTest : public ::testing::Test {
protected:
    // Each test installs a fresh manual clock before it runs and clears it afterward.
    void SetUp() override { Clock::setCurrent(&m_clock); }
    void TearDown() override { Clock::setCurrent(nullptr); }
    ManualClock m_clock;
};

constexpr double quarterTurn = std::numbers::pi / 2;

} // namespace

TEST(LayerKeyPath, ParsesPropertyAndComponent)
{
    using P = LayerKeyPath::Property;
    using C = LayerKeyPath::Component;
    // A bare transform.rotation means rotation about z, and a property given alone takes the Whole
    // component.
    EXPECT_EQ(LayerKeyPath::parse("transform.rotation.y"), (LayerKeyPath { P::Transform, C::RotationY }));
    EXPECT_EQ(LayerKeyPath::parse("transform.rotation"), (LayerKeyPath { P::Transform, C::RotationZ }));
    EXPECT_EQ(LayerKeyPath::parse("position.x"), (LayerKeyPath { P::Position, C::X }));
    EXPECT_EQ(LayerKeyPath::parse("bounds.size"), (LayerKeyPath { P::Bounds, C::Size }));
    EXPECT_EQ(LayerKeyPath::parse("zPosition"), (LayerKeyPath { P::ZPosition, C::Whole }));
    // Parsing is exact and case-sensitive. An empty string, a trailing dot, a capital letter, an
    // unknown component, a component the property lacks, an unknown property and a trailing space
    // each give a path that is not known.
    for (const char* unknown : { "", "transform.", "Opacity", "transform.rotation.w", "position.z", "contents", "opacity " })
        EXPECT_FALSE(LayerKeyPath::parse(unknown).isKnown()) << unknown;
}

// Each key path animated from one value to another on a 100x50 view at
// (0, 0): what the layer shows half-way through.
TEST_F(LayerKeyPathTest, EveryKeyPathHalfWay)
{
    struct Case {
        const char* keyPath;
        AnimationValue from;
        AnimationValue to;
        const char* readBack; // the key path whose presentation value is checked
        AnimationValue expected;
    };
    // Half-way through a one-second animation, each value is the average of from and to. A
    // sub-path writes into its whole property, which is read back whole. For example, position.x
    // from 50 to 70 gives x = 60 while y keeps the model's 25. Likewise, bounds.size from 100 by
    // 50 to 20 by 10 gives 60 by 30 at the unchanged origin. An affine transform is read back in
    // its 3D form.
    const Case cases[] = {
        { "opacity", 1.0, 0.0, "opacity", 0.5 },
        { "position", Point { 50, 25 }, Point { 150, 125 }, "position", Point { 100, 75 } },
        { "position.x", 50.0, 70.0, "position", Point { 60, 25 } },
        { "position.y", 25.0, 35.0, "position", Point { 50, 30 } },
        { "bounds", Rect { 0, 0, 100, 50 }, Rect { 10, 10, 200, 150 }, "bounds", Rect { 5, 5, 150, 100 } },
        { "bounds.size", Size { 100, 50 }, Size { 20, 10 }, "bounds", Rect { 0, 0, 60, 30 } },
        { "bounds.origin", Point {}, Point { 8, -4 }, "bounds", Rect { 4, -2, 100, 50 } },
        { "anchorPoint", Point { 0.5, 0.5 }, Point { 0, 0 }, "anchorPoint", Point { 0.25, 0.25 } },
        { "zPosition", 0.0, 10.0, "zPosition", 5.0 },
        { "cornerRadius", 0.0, 12.0, "cornerRadius", 6.0 },
        { "backgroundColor", Color::fromRGBA(1, 0, 0, 1), Color::fromRGBA(0, 0, 1, 1), "backgroundColor", Color::fromRGBA(0.5, 0, 0.5, 1) },
        { "transform", Transform3D::identity(), Transform3D::scale(3, 5, 1), "transform", Transform3D::scale(2, 3, 1) },
        { "transform", AffineTransform::identity(), AffineTransform::translation(10, 20), "transform", Transform3D::translation(5, 10, 0) },
        { "transform.scale", 1.0, 3.0, "transform", Transform3D::scale(2, 2, 2) },
        { "transform.scale.x", 1.0, 3.0, "transform", Transform3D::scale(2, 1, 1) },
        { "transform.scale.y", 1.0, 3.0, "transform", Transform3D::scale(1, 2, 1) },
        { "transform.scale.z", 1.0, 3.0, "transform", Transform3D::scale(1, 1, 2) },
        { "transform.rotation", 0.0, 2 * quarterTurn, "transform", Transform3D::rotation(quarterTurn, 0, 0, 1) },
        { "transform.rotation.x", 0.0, 2 * quarterTurn, "transform", Transform3D::rotation(quarterTurn, 1, 0, 0) },
        { "transform.rotation.y", 0.0, 2 * quarterTurn, "transform", Transform3D::rotation(quarterTurn, 0, 1, 0) },
        { "transform.rotation.z", 0.0, 2 * quarterTurn, "transform", Transform3D::rotation(quarterTurn, 0, 0, 1) },
        { "transform.translation", Size {}, Size { 10, -20 }, "transform", Transform3D::translation(5, -10, 0) },
        { "transform.translation.x", 0.0, 10.0, "transform", Transform3D::translation(5, 0, 0) },
        { "transform.translation.y", 0.0, 10.0, "transform", Transform3D::translation(0, 5, 0) },
        { "transform.translation.z", 0.0, 10.0, "transform", Transform3D::translation(0, 0, 5) },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.keyPath);
        auto view = View::create({ 0, 0, 100, 50 });
        view->setBackgroundColor(Color::black());
        auto animation = BasicAnimation::create(c.keyPath);
        animation->setFromValue(c.from);
        animation->setToValue(c.to);
        animation->setDuration(1);
        view->layer().addAnimation(animation, "a");
        // The animation starts when added, so sampling half a second past the clock's current time
        // gives the half-way value.
        auto halfWay = view->layer().presentationValues(m_clock.monotonicTime() + 0.5).valueForKeyPath(c.readBack);
        ASSERT_TRUE(halfWay);
        EXPECT_TRUE(near(*halfWay, c.expected));
        // The model stays as it was.
        EXPECT_EQ(view->layer().modelValues().valueForKeyPath(c.readBack), view->layer().presentationValues(m_clock.monotonicTime() + 2).valueForKeyPath(c.readBack));
    }
}

TEST_F(LayerKeyPathTest, TransformSubPathsComposeInAFixedOrderBeforeTheWholeTransform)
{
    auto view = View::create({ 0, 0, 100, 50 });
    view->setTransform(AffineTransform::translation(7, 0));
    // Added in the opposite order of the composition: the order of adding
    // does not matter, the layer is scaled, turned, moved, then carried by
    // its own transform.
    auto move = KeyframeAnimation::create("transform.translation.x");
    // Two equal keyframes hold each component at one value for the whole second. The sample
    // therefore shows exactly 10, a quarter turn and a scale of 2.
    move->setValues({ 10.0, 10.0 });
    auto turn = KeyframeAnimation::create("transform.rotation");
    turn->setValues({ quarterTurn, quarterTurn });
    auto grow = KeyframeAnimation::create("transform.scale.x");
    grow->setValues({ 2.0, 2.0 });
    for (auto* animation : std::initializer_list<KeyframeAnimation*> { move.ptr(), turn.ptr(), grow.ptr() }) {
        animation->setDuration(1);
        view->layer().addAnimation(*animation, animation->keyPath());
    }
    auto transform = view->layer().presentationValues(m_clock.monotonicTime() + 0.5).transform;
    // The animated translation of 10 and the view's own translation of 7 come one after the other,
    // so they merge into a single translation of 17.
    auto expected = Transform3D::scale(2, 1, 1).concat(Transform3D::rotation(quarterTurn, 0, 0, 1)).concat(Transform3D::translation(17, 0, 0));
    EXPECT_TRUE(near(transform, expected));
    // Without a "from", a sub-path starts from the component's neutral value.
    auto spin = BasicAnimation::create("transform.rotation.y");
    // The rotation about y starts at 0, so half-way to 2 radians it is a rotation of 1 radian
    // about y.
    spin->setToValue(2.0);
    spin->setDuration(1);
    auto plain = View::create({ 0, 0, 10, 10 });
    plain->layer().addAnimation(spin, "spin");
    EXPECT_TRUE(near(plain->layer().presentationValues(m_clock.monotonicTime() + 0.5).transform, Transform3D::rotation(1, 0, 1, 0)));
}

TEST_F(LayerKeyPathTest, UnknownKeyPathsAndWrongValuesLeaveTheLayerAsItIs)
{
    auto view = View::create({ 10, 20, 100, 50 });
    view->setAlpha(0.75);
    PresentationValues model = view->layer().modelValues();
    struct Case {
        const char* keyPath;
        AnimationValue value;
    };
    // Four of these paths the parser rejects. The other three are known paths given a value of
    // another kind.
    const Case cases[] = {
        { "contents", 1.0 },
        { "transform.rotation.w", 1.0 },
        { "opacity.x", 0.0 },
        { "", 0.0 },
        { "opacity", Point { 1, 1 } }, // a value of the wrong kind
        { "transform.rotation", Size { 1, 1 } },
        { "position.x", Point { 3, 3 } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.keyPath);
        auto animation = BasicAnimation::create(c.keyPath);
        animation->setFromValue(c.value);
        animation->setToValue(c.value);
        animation->setDuration(1);
        view->layer().addAnimation(animation, "a");
        PresentationValues shown = view->layer().presentationValues(m_clock.monotonicTime() + 0.5);
        EXPECT_EQ(shown.opacity, model.opacity);
        EXPECT_EQ(shown.position, model.position);
        EXPECT_EQ(shown.bounds, model.bounds);
        EXPECT_TRUE(shown.transform.isIdentity());
        // It still runs its clock: it is there until its time is up.
        EXPECT_NE(view->layer().animationForKey("a"), nullptr);
    }
    // A key path set later is read then.
    auto animation = BasicAnimation::create("nothing");
    // With from and to both 0, opacity reads 0 even at the start time, while the model holds 0.75.
    animation->setKeyPath("opacity");
    animation->setFromValue(0.0);
    animation->setToValue(0.0);
    view->layer().addAnimation(animation, "a");
    EXPECT_EQ(view->layer().presentationValues(m_clock.monotonicTime()).opacity, 0.0);
}

TEST_F(LayerKeyPathTest, AnchorPointIsWhereThePositionSits)
{
    auto view = View::create({ 0, 0, 100, 50 });
    EXPECT_EQ(view->center(), (Point { 50, 25 }));
    // With the anchor at (0, 0), the position stays at (50, 25), so the top-left corner moves
    // there. The frame becomes (50, 25, 100, 50), and the bounds origin converts to (50, 25) when
    // no target view is given.
    view->layer().setAnchorPoint({ 0, 0 });
    // The frame moves about the position, which stays.
    EXPECT_EQ(view->center(), (Point { 50, 25 }));
    EXPECT_EQ(view->frame(), (Rect { 50, 25, 100, 50 }));
    EXPECT_EQ(view->convertPointTo({ 0, 0 }, nullptr), (Point { 50, 25 }));
    // Setting the frame puts the anchor point where it belongs in it.
    view->setFrame({ 10, 10, 20, 20 });
    // With the anchor at the top-left, setting the frame to (10, 10, 20, 20) puts the position,
    // reported as center, at (10, 10).
    EXPECT_EQ(view->center(), (Point { 10, 10 }));
    EXPECT_EQ(view->frame(), (Rect { 10, 10, 20, 20 }));
}
