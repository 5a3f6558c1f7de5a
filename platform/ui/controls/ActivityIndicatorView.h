// The spinning wheel shown while something is under way: twelve rounded
// spokes of decreasing opacity, turned a twelfth of a turn at a time, one
// turn per second, by an animation of its layer.
#pragma once

#include "platform/ui/View.h"

namespace platform {

class ActivityIndicatorView : public View {
public:
    // The numbers are those of the ad reply's spinner style.
    enum class Style : int {
        WhiteLarge = 0, // 37 x 37, white
        White = 1, // 20 x 20, white
        Gray = 2, // 20 x 20, grey
    };

    // The layer animation key of the rotation.
    static constexpr const char* rotationAnimationKey = "ActivityIndicatorRotation";

    // A view of the style's size at the origin, stopped (and so hidden).
    static Ref<ActivityIndicatorView> create(Style style = Style::White) { return adoptRef(*new ActivityIndicatorView(style)); }
    // The style for a number; unknown numbers give White.
    static Style styleFromNumber(int);
    static Size sizeForStyle(Style);

    const char* className() const override { return "ActivityIndicatorView"; }
    // A view's, and style ("whiteLarge", "white" or "gray") and animating
    // (true starts the animation).
    const PropertyTable& settableProperties() const override;

    Style style() const { return m_style; }
    // Changes the colour and the size, keeping the centre.
    void setStyle(Style);
    bool hidesWhenStopped() const { return m_hidesWhenStopped; }
    void setHidesWhenStopped(bool);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_animating; }

    void drawRect(GraphicsContext&, Rect) override;

protected:
    explicit ActivityIndicatorView(Style);

private:
    Style m_style;
    bool m_hidesWhenStopped { true };
    bool m_animating { false };
};

} // namespace platform
