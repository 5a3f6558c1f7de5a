/*
 * Keeps a view's layer-only properties and its keyed animations, each entry with a timer set for
 * its computed end. presentationValues starts from the model values and lets each animation, in
 * insertion order, adjust them at its local time. An end runs through animationEnded: it marks the
 * entry, removes it if the animation is removed on completion, and tells the delegate it finished.
 * Removals go through stop, which tells a delegate not yet told that the animation did not finish.
 */
#include "platform/ui/Layer.h"

#include "platform/graphics/Image.h"
#include "platform/system/Clock.h"
#include "platform/ui/AnimationTransaction.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>

namespace platform {

PresentationValues Layer::modelValues() const
{
    PresentationValues values;
    values.opacity = m_owner.alpha();
    values.transform = Transform3D::fromAffine(m_owner.transform());
    values.position = m_owner.center();
    values.bounds = m_owner.bounds();
    values.backgroundColor = m_owner.backgroundColor();
    values.anchorPoint = m_anchorPoint;
    values.zPosition = m_zPosition;
    values.cornerRadius = m_cornerRadius;
    values.sublayerTransform = m_sublayerTransform;
    return values;
}

PresentationValues Layer::presentationValues(double time) const
{
    PresentationValues values = modelValues();
    for (auto& entry : m_animations)
        entry.animation->applyAtLocalTime(time - entry.animation->beginTime(), values);
    values.composeTransformComponents();
    return values;
}

void Layer::setAnchorPoint(Point anchorPoint)
{
    m_anchorPoint = anchorPoint;
    m_owner.setNeedsDisplay();
}

void Layer::setZPosition(double zPosition)
{
    m_zPosition = zPosition;
    m_owner.setNeedsDisplay();
}

void Layer::setCornerRadius(double radius)
{
    m_cornerRadius = std::max(0.0, radius);
    m_owner.setNeedsDisplay();
}

void Layer::setDoubleSided(bool doubleSided)
{
    m_doubleSided = doubleSided;
    m_owner.setNeedsDisplay();
}

void Layer::setSublayerTransform(const Transform3D& transform)
{
    m_sublayerTransform = transform;
    m_owner.setNeedsDisplay();
}

void Layer::addAnimation(Ref<Animation> animation, std::string key)
{
    // Replacing under the same key first stops the old animation, whose delegate hears "not
    // finished" before the new one is added.
    removeAnimationForKey(key);
    double now = Clock::current().monotonicTime();
    // Unless it was given a start, an animation starts now, or with the
    // others of an open transaction.
    if (animation->beginTime() <= 0)
        animation->setBeginTime(AnimationTransaction::currentTime());
    Entry entry { std::move(key), animation, {}, false };
    // A non-finite end gets no timer, so such an animation leaves the layer only by removal.
    double end = animation->beginTime() + animation->activeDurationInParentTime();
    if (std::isfinite(end)) {
        Animation* raw = animation.ptr();
        // The entry's handle invalidates the timer whenever the entry goes,
        // so the layer and the animation are alive when it fires.
        entry.endTimer = Timer::scheduledTimer(std::max(0.0, end - now), Repeats::No, [this, raw](Timer&) { animationEnded(*raw); });
    }
    m_animations.push_back(std::move(entry));
}

void Layer::animationEnded(Animation& animation)
{
    auto found = std::find_if(m_animations.begin(), m_animations.end(), [&](auto& entry) { return entry.animation.ptr() == &animation; });
    if (found == m_animations.end())
        return;
    found->endTimer.invalidate();
    found->ended = true;
    // Keeps the animation alive while its entry is erased, since the entry may hold the last
    // reference, so the delegate call below still has a live object.
    Ref<Animation> protectedAnimation { animation };
    if (animation.isRemovedOnCompletion()) {
        Entry entry = std::move(*found);
        m_animations.erase(found);
    }
    // The delegate hears "finished" whether or not the entry stayed on the layer.
    if (auto* delegate = animation.delegate())
        delegate->animationDidStop(animation, true);
}

void Layer::stop(Entry entry)
{
    entry.endTimer.invalidate();
    // An animation that ended and stayed (filling forwards) has already
    // told its delegate.
    if (entry.ended)
        return;
    if (auto* delegate = entry.animation->delegate())
        delegate->animationDidStop(entry.animation, false);
}

void Layer::removeAnimationForKey(std::string_view key)
{
    auto found = std::find_if(m_animations.begin(), m_animations.end(), [&](auto& entry) { return entry.key == key; });
    if (found == m_animations.end())
        return;
    // The entry leaves the list before its delegate is told, so a delegate that adds or removes
    // animations no longer meets it.
    Entry entry = std::move(*found);
    m_animations.erase(found);
    stop(std::move(entry));
}

void Layer::removeAllAnimations()
{
    // Taking the whole list first means delegates called from stop see an empty layer, and any
    // animations they add are kept.
    auto entries = std::move(m_animations);
    // A moved-from vector is only left valid, not guaranteed empty, so it is cleared.
    m_animations.clear();
    for (auto& entry : entries)
        stop(std::move(entry));
}

Animation* Layer::animationForKey(std::string_view key) const
{
    auto found = std::find_if(m_animations.begin(), m_animations.end(), [&](auto& entry) { return entry.key == key; });
    return found == m_animations.end() ? nullptr : found->animation.ptr();
}

std::vector<std::string> Layer::animationKeys() const
{
    std::vector<std::string> keys;
    for (auto& entry : m_animations)
        keys.push_back(entry.key);
    return keys;
}

void Layer::setTransition(TransitionKind kind, RefPtr<Image> oldContent, double begin, double duration)
{
    m_transition = { kind, std::move(oldContent), begin, duration };
}

} // namespace platform
