// The leaf views of a flex ad: a plain rectangle, a label, an image (filling
// the view or inside a bevelled, rounded frame) and a vertical gradient.
// Plain, label and image views record the touches on them (in their own
// coordinates, timed by their container) and pass them on to their next
// responder, so that the container sees them too; the gradient records
// nothing.
#pragma once

#include "adviews/ZapriBevel.h"
#include "adviews/ZapriFlexAdContainerView.h"
#include "adviews/ZapriFlexAdViewProtocol.h"
#include "adviews/ZapriSingleAdView.h"
#include "platform/base/Array.h"
#include "platform/base/Dictionary.h"
#include "platform/graphics/Image.h"
#include "platform/ui/View.h"
#include "platform/ui/controls/Label.h"

namespace zapri {

// The protocol and the touch records of the views that record touches, on
// top of the platform view class they extend.
template<typename Base> class ZapriFlexTouchRecordingView : public Base, public ZapriFlexAdViewProtocol {
public:
    void setAnimation(platform::RefPtr<platform::Animation> animation) override { m_animation = std::move(animation); }
    platform::Animation* animation() const override { return m_animation.get(); }
    void setUiTag(std::optional<std::string> tag) override { m_uiTag = std::move(tag); }
    const std::optional<std::string>& uiTag() const override { return m_uiTag; }
    platform::RefPtr<platform::Value> userInteractionHistory() const override
    {
        if (!m_storedTouches)
            return nullptr;
        auto record = platform::MutableDictionary::create();
        record->setObject(*m_storedTouches, "touches");
        return record;
    }
    void viewDidAppear() override
    {
        if (m_animation)
            this->layer().addAnimation(*m_animation, {});
    }
    bool takesContainerView() const override { return true; }
    void setContainerView(ZapriFlexAdContainerView* container) override { m_containerView = container; }
    ZapriFlexAdContainerView* containerView() const { return m_containerView.get(); }
    platform::MutableArray* storedTouches() const { return m_storedTouches.get(); }

    void touchesBegan(const platform::TouchSet& touches, platform::Event& event) override
    {
        record(touches, ZapriSingleAdView::TouchRecordKind::Start);
        platform::Responder::touchesBegan(touches, event);
    }
    void touchesEnded(const platform::TouchSet& touches, platform::Event& event) override
    {
        record(touches, ZapriSingleAdView::TouchRecordKind::End);
        platform::Responder::touchesEnded(touches, event);
    }

protected:
    explicit ZapriFlexTouchRecordingView(platform::Rect frame)
        : Base(frame)
    {
        this->setUserInteractionEnabled(true);
    }

private:
    void record(const platform::TouchSet& touches, ZapriSingleAdView::TouchRecordKind kind)
    {
        if (touches.empty())
            return;
        auto* container = m_containerView.get();
        double time = container ? container->timeIntervalSinceFirstRender() : 0.0;
        m_storedTouches = ZapriSingleAdView::recordTouch(touches.front(), kind, *this, time, m_storedTouches);
    }

    platform::RefPtr<platform::Animation> m_animation;
    std::optional<std::string> m_uiTag;
    platform::WeakPtr<ZapriFlexAdContainerView> m_containerView;
    platform::RefPtr<platform::MutableArray> m_storedTouches;
};

class ZapriPlainView final : public ZapriFlexTouchRecordingView<platform::View> {
public:
    static platform::Ref<ZapriPlainView> create(platform::Rect frame) { return platform::adoptRef(*new ZapriPlainView(frame)); }
    const char* className() const override { return "ZapriPlainView"; }

private:
    explicit ZapriPlainView(platform::Rect frame)
        : ZapriFlexTouchRecordingView(frame)
    {
    }
};

class ZapriLabelView final : public ZapriFlexTouchRecordingView<platform::Label> {
public:
    static platform::Ref<ZapriLabelView> create(platform::Rect frame) { return platform::adoptRef(*new ZapriLabelView(frame)); }
    const char* className() const override { return "ZapriLabelView"; }

private:
    explicit ZapriLabelView(platform::Rect frame)
        : ZapriFlexTouchRecordingView(frame)
    {
    }
};

class ZapriImageView final : public ZapriFlexTouchRecordingView<platform::View> {
public:
    // Clear, without bevel; the bevel's numbers are 0 until set.
    static platform::Ref<ZapriImageView> create(platform::Rect frame) { return platform::adoptRef(*new ZapriImageView(frame)); }
    const char* className() const override { return "ZapriImageView"; }

    platform::Image* image() const { return m_image.get(); }
    void setImage(platform::RefPtr<platform::Image>);
    bool beveled() const { return m_beveled; }
    void setBeveled(bool);
    float bevelWidth() const { return m_bevelWidth; }
    void setBevelWidth(float width) { m_bevelWidth = width; }
    float bevelRadius() const { return m_bevelRadius; }
    void setBevelRadius(float radius) { m_bevelRadius = radius; }
    float bevelCornerMeetingPoint() const { return m_bevelCornerMeetingPoint; }
    void setBevelCornerMeetingPoint(float point) { m_bevelCornerMeetingPoint = point; }
    const std::optional<platform::Color>& bevelDarkColor() const { return m_bevelDarkColor; }
    void setBevelDarkColor(std::optional<platform::Color> color) { m_bevelDarkColor = color; }
    const std::optional<platform::Color>& bevelLightColor() const { return m_bevelLightColor; }
    void setBevelLightColor(std::optional<platform::Color> color) { m_bevelLightColor = color; }

    // Without bevel the image fills the bounds. With it, the image fills the
    // rectangle bevelWidth inside the bounds, clipped to corners of
    // bevelWidth + bevelRadius, and the bevel line (bevelWidth wide) runs
    // along the middle of the band at the edges with corners of
    // bevelRadius. A colour left unset strokes in the matching default
    // (grey 0.4, light grey 0.937).
    void drawRect(platform::GraphicsContext&, platform::Rect) override;

private:
    explicit ZapriImageView(platform::Rect frame);

    platform::RefPtr<platform::Image> m_image;
    bool m_beveled { false };
    float m_bevelWidth { 0 };
    float m_bevelRadius { 0 };
    float m_bevelCornerMeetingPoint { 0 };
    std::optional<platform::Color> m_bevelDarkColor;
    std::optional<platform::Color> m_bevelLightColor;
};

class ZapriGradientView final : public platform::View, public ZapriFlexAdViewProtocol {
public:
    // Opaque.
    static platform::Ref<ZapriGradientView> create(platform::Rect frame, platform::Color baseColor, float initialAlpha, float endPointY)
    {
        return platform::adoptRef(*new ZapriGradientView(frame, baseColor, initialAlpha, endPointY));
    }
    const char* className() const override { return "ZapriGradientView"; }

    platform::Color baseGradientColor() const { return m_baseGradientColor; }
    float initialAlpha() const { return m_initialAlpha; }
    float endPointY() const { return m_endPointY; }

    void setAnimation(platform::RefPtr<platform::Animation> animation) override { m_animation = std::move(animation); }
    platform::Animation* animation() const override { return m_animation.get(); }
    void setUiTag(std::optional<std::string> tag) override { m_uiTag = std::move(tag); }
    const std::optional<std::string>& uiTag() const override { return m_uiTag; }
    // A gradient never reports anything.
    platform::RefPtr<platform::Value> userInteractionHistory() const override { return nullptr; }
    void viewDidAppear() override;

    // White, then the base colour from initialAlpha at the top to its own
    // alpha at endPointY of the height, and pure base colour below.
    void drawRect(platform::GraphicsContext&, platform::Rect) override;

private:
    ZapriGradientView(platform::Rect frame, platform::Color baseColor, float initialAlpha, float endPointY);

    platform::Color m_baseGradientColor;
    float m_initialAlpha;
    float m_endPointY;
    platform::RefPtr<platform::Animation> m_animation;
    std::optional<std::string> m_uiTag;
};

} // namespace zapri
