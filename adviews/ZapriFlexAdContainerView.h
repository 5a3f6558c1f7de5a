// The root of a flex ad's view tree and the ad's single ad view: on its
// first draw it starts every view's animation, on every draw it asks for
// the accounting pixel, and a tap inside its touchable area (once the ad has
// been shown longer than the ignore duration) becomes a click whose data
// gathers every tagged view's record: {"interactions": {tag: record}}.
#pragma once

#include "adviews/ZapriFlexAdViewProtocol.h"
#include "adviews/ZapriSingleAdView.h"
#include "platform/base/Date.h"
#include "platform/base/Dictionary.h"

namespace zapri {

class ZapriFlexAdContainerView : public ZapriSingleAdView, public ZapriFlexAdViewProtocol {
public:
    // Opaque, tagged "container". Its ad owns it (through the flex ad), so
    // it refers to the ad weakly.
    static platform::Ref<ZapriFlexAdContainerView> create(platform::Rect frame) { return platform::adoptRef(*new ZapriFlexAdContainerView(frame)); }

    const char* className() const override { return "ZapriFlexAdContainerView"; }

    // Touches count only once the ad has been shown longer than this.
    float initialTouchIgnoreDuration() const { return m_initialTouchIgnoreDuration; }
    void setInitialTouchIgnoreDuration(float seconds) { m_initialTouchIgnoreDuration = seconds; }
    // Touches count only inside it (left and top edges included); the zero
    // rectangle until set, which takes no touch.
    platform::Rect touchableArea() const { return m_touchableArea; }
    void setTouchableArea(platform::Rect area) { m_touchableArea = area; }
    // Whether the first appearance starts the tree's animations together.
    bool useCATransaction() const { return m_useCATransaction; }
    void setUseCATransaction(bool use) { m_useCATransaction = use; }
    platform::Date* dateOfFirstRender() const { return m_dateOfFirstRender.get(); }
    platform::MutableArray* storedTouches() const { return m_storedTouches.get(); }

    void setAnimation(platform::RefPtr<platform::Animation> animation) override { m_animation = std::move(animation); }
    platform::Animation* animation() const override { return m_animation.get(); }
    void setUiTag(std::optional<std::string> tag) override { m_uiTag = std::move(tag); }
    const std::optional<std::string>& uiTag() const override { return m_uiTag; }
    platform::RefPtr<platform::Value> userInteractionHistory() const override;
    void viewDidAppear() override;

    void drawRect(platform::GraphicsContext&, platform::Rect) override;
    // Seconds since the first draw; 0 before it.
    double timeIntervalSinceFirstRender() const;
    bool touchIsInSelf(const platform::Touch&) const;
    // Gathers the tree's records and hands them to the controller.
    void click();

    // The tree walks: the view before its subviews, subviews back to front,
    // through every subview.
    static void recursivelySendViewDidAppearToView(platform::View&);
    void recursivelyGatherUserInteractionHistoryFromView(platform::View&);

    void touchesBegan(const platform::TouchSet&, platform::Event&) override;
    void touchesMoved(const platform::TouchSet&, platform::Event&) override;
    void touchesEnded(const platform::TouchSet&, platform::Event&) override;
    void touchesCancelled(const platform::TouchSet&, platform::Event&) override;

private:
    explicit ZapriFlexAdContainerView(platform::Rect frame);

    float m_initialTouchIgnoreDuration { 0 };
    platform::Rect m_touchableArea;
    platform::RefPtr<platform::Date> m_dateOfFirstRender;
    bool m_useCATransaction { false };
    platform::RefPtr<platform::Animation> m_animation;
    std::optional<std::string> m_uiTag;
    platform::RefPtr<platform::MutableDictionary> m_gatheredUserInteractionHistory;
    platform::RefPtr<platform::MutableArray> m_storedTouches;
};

} // namespace zapri
