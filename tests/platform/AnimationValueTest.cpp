/*
 * Checks how AnimationValue blends affine transforms and how PresentationValues accepts one as its
 * whole 3D transform. It also checks that a BasicAnimation on "transform" runs between two affine
 * values. The last test checks that speed and time offset scale and shift an animation's local
 * time and its end in parent time.
 */
#include "platform/ui/Animation.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(AnimationValue, BlendsAffineTransformsComponentByComponent)
{
    AnimationValue from = AffineTransform { 1, 0, 0, 1, 0, 0 };
    AnimationValue to = AffineTransform { 3, 2, -2, 5, 10, -20 };
    // At 0.5 each of the six components is averaged: (1+3)/2 = 2, (0+2)/2 = 1, (0-2)/2 = -1,
    // (1+5)/2 = 3, 10/2 = 5 and -20/2 = -10.
    EXPECT_EQ(interpolate(from, to, 0.5), AnimationValue(AffineTransform { 2, 1, -1, 3, 5, -10 }));
    EXPECT_EQ(interpolate(from, to, 0), from);
    EXPECT_EQ(interpolate(from, to, 1), to);
    // Against a 3D transform it jumps half-way, as other kinds do.
    AnimationValue other = Transform3D::scale(2, 2, 1);
    // Values of different kinds are not blended: below 0.5 the from value is kept, and from 0.75
    // on the to value.
    EXPECT_EQ(interpolate(from, other, 0.25), from);
    EXPECT_EQ(interpolate(from, other, 0.75), other);
}

TEST(AnimationValue, LayerTransformTakesAnAffineTransformAsItsEquivalent)
{
    AffineTransform affine { 2, 0.5, -0.5, 3, 10, 20 };
    PresentationValues values;
    values.setValueForKeyPath("transform", affine);
    EXPECT_EQ(values.transform, Transform3D::fromAffine(affine));
    // The affine translation (10, 20) is expected in m41 and m42 of the 3D transform.
    EXPECT_EQ(values.transform.m41, 10);
    EXPECT_EQ(values.transform.m42, 20);

    // Only the whole transform takes one.
    PresentationValues untouched;
    untouched.setValueForKeyPath("position", affine);
    untouched.setValueForKeyPath("transform.scale", affine);
    EXPECT_EQ(untouched.position, Point {});
    EXPECT_TRUE(untouched.transform.isIdentity());
}

TEST(AnimationValue, BasicAnimationRunsBetweenAffineTransforms)
{
    auto animation = BasicAnimation::create("transform");
    animation->setDuration(2);
    animation->setFromValue(AffineTransform::identity());
    animation->setToValue(AffineTransform::translation(100, 40));
    PresentationValues values;
    // Halfway through the two-second animation, the translation (100, 40) blends to (50, 20).
    animation->applyAtLocalTime(1, values);
    EXPECT_EQ(values.transform, Transform3D::translation(50, 20, 0));
}

TEST(AnimationTiming, SpeedAndTimeOffsetMoveTheAnimationsOwnTime)
{
    struct Case {
        double speed;
        double timeOffset;
        double at;
        double opacity;
        double endsAfter;
    };
    // Local time is timeOffset + time × speed, and the end in parent time is (duration −
    // timeOffset) / speed. For example, speed 2 at 0.25 gives 0.5 and an end of 1 / 2 = 0.5;
    // offset 0.5 gives (1 − 0.5) / 1 = 0.5; speed 0.5 gives an end of 1 / 0.5 = 2.
    const Case cases[] = {
        { 1, 0, 0.25, 0.25, 1 },
        { 2, 0, 0.25, 0.5, 0.5 },
        { 1, 0.5, 0, 0.5, 0.5 },
        { 0.5, 0, 1, 0.5, 2 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << " offset " << c.timeOffset);
        auto fade = platform::BasicAnimation::create("opacity");
        fade->setFromValue(0.0);
        fade->setToValue(1.0);
        fade->setDuration(1);
        fade->setSpeed(c.speed);
        fade->setTimeOffset(c.timeOffset);
        platform::PresentationValues values;
        fade->applyAtLocalTime(c.at, values);
        EXPECT_NEAR(values.opacity, c.opacity, 1e-9);
        EXPECT_DOUBLE_EQ(fade->activeDurationInParentTime(), c.endsAfter);
    }
}
