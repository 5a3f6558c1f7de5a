// The animation side of a view: the animations added under keys, and the
// presentation values (what is on screen) at any time, computed from the
// view's own (model) values and the running animations.
#pragma once

#include "platform/graphics/Image.h"
#include "platform/system/RunLoop.h"
#include "platform/ui/Animation.h"

#include <string>
#include <utility>
#include <vector>

namespace platform {

class View;

class Layer {
public:
    explicit Layer(View& owner)
        : m_owner(owner)
    {
    }

    // Adds (or replaces) the animation under the key. A begin time of 0
    // means now. The delegate hears animationDidStop when it ends (finished)
    // or is removed before (not finished).
    void addAnimation(Ref<Animation>, std::string key);
    void removeAnimationForKey(std::string_view key);
    void removeAllAnimations();
    Animation* animationForKey(std::string_view key) const;
    std::vector<std::string> animationKeys() const;
    bool hasAnimations() const { return !m_animations.empty() || m_transition.image; }

    // The layer's own values: the view's (alpha, centre, bounds, transform,
    // background colour) and those only the layer has.
    PresentationValues modelValues() const;
    // What is on screen at the time: the model values with the running
    // animations applied, the transform's sub-paths composed into it.
    PresentationValues presentationValues(double time) const;

    // Properties only the layer has. Changing one redraws the view; none
    // of them moves the view's centre (the layer's position).
    Point anchorPoint() const { return m_anchorPoint; }
    void setAnchorPoint(Point);
    double zPosition() const { return m_zPosition; }
    void setZPosition(double);
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double);
    const Transform3D& sublayerTransform() const { return m_sublayerTransform; }
    void setSublayerTransform(const Transform3D&);
    // A layer that is not double-sided is not drawn when its back faces
    // the viewer (turned about x or y past a quarter turn, or mirrored).
    bool isDoubleSided() const { return m_doubleSided; }
    void setDoubleSided(bool);

    // A flip transition of the view's content: until it ends, the old
    // content (an image of it from before) turns away and the new turns in.
    enum class TransitionKind {
        None,
        FlipFromLeft,
        FlipFromRight,
    };
    void setTransition(TransitionKind, RefPtr<Image> oldContent, double begin, double duration);
    struct Transition {
        TransitionKind kind { TransitionKind::None };
        RefPtr<Image> image;
        double begin { 0 };
        double duration { 0 };
    };
    const Transition& transition() const { return m_transition; }
    void endTransition() { m_transition = {}; }

private:
    struct Entry {
        std::string key;
        Ref<Animation> animation;
        TimerHandle endTimer;
        bool ended;
    };
    void animationEnded(Animation&);
    // Tells the delegate of an animation removed before it ended.
    void stop(Entry);

    View& m_owner;
    Point m_anchorPoint { 0.5, 0.5 };
    double m_zPosition { 0 };
    double m_cornerRadius { 0 };
    Transform3D m_sublayerTransform { Transform3D::identity() };
    bool m_doubleSided { true };
    std::vector<Entry> m_animations;
    Transition m_transition;
};

} // namespace platform
