// The view of a search ad: a banner that looks like a search field. The
// ad's tile image sits at the left, a picture of a real search bar (tinted
// in the ad's background colour, the ad's text as its placeholder) in the
// middle and the "Ads by Zapri" badge at the right. The banner is rendered
// once, when the ad is set; every draw shows that picture. A tap asks the
// controller to open the ad's search page rather than sending a click.
#pragma once

#include "adviews/ZapriOldSchoolSingleAdView.h"
#include "platform/ui/controls/ImageView.h"

namespace zapri {

class ZapriSearchAdView final : public ZapriOldSchoolSingleAdView {
public:
    // Space between the badge and the right edge, and between the search
    // bar and the badge.
    static constexpr double badgeMargin = 4.0;
    // The badge wraps within this width.
    static constexpr double badgeWidth = 40.0;

    static platform::Ref<ZapriSearchAdView> create(platform::Rect frame) { return platform::adoptRef(*new ZapriSearchAdView(frame)); }
    ~ZapriSearchAdView() override;

    const char* className() const override { return "ZapriSearchAdView"; }

    // Also renders the banner, at the view's present size.
    void setAd(platform::RefPtr<ZapriAd>) override;
    // A search ad has no action icon, so a click has no pulse.
    void setActionIcon(platform::Image*) override { }
    void drawRect(platform::GraphicsContext&, platform::Rect) override;
    // Asks the ad's delegate to open the search page; the stored touches
    // stay.
    void clickDidHappen() override;

    // The pre-rendered banner; absent before an ad is set.
    platform::ImageView* searchAdImage() const { return m_searchAdImage.get(); }
    // Where the parts went in the last rendering.
    platform::Rect searchBarFrame() const { return m_searchBarFrame; }
    platform::Rect badgeFrame() const { return m_badgeFrame; }

private:
    explicit ZapriSearchAdView(platform::Rect frame)
        : ZapriOldSchoolSingleAdView(frame)
    {
    }
    void render();

    platform::RefPtr<platform::ImageView> m_searchAdImage;
    platform::Rect m_searchBarFrame;
    platform::Rect m_badgeFrame;
};

} // namespace zapri
