// The view of a classic ad: a glossy shine background in the ad's colour,
// the ad's tile image with bevelled rounded corners at the left, the ad text
// in the middle with a small "Ads by Zapri" badge under it when there is
// room, and the action icon at the right (the view that pulses on a click).
// A banner image ad is drawn as its one picture.
//
// It collects the touches on the ad as touch records, timed from its first
// draw of a ready ad, and hands them to the controller when a touch ends
// inside it.
#pragma once

#include "adviews/ZapriSingleAdView.h"
#include "platform/base/Date.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"

#include <optional>

namespace zapri {

class ZapriOldSchoolSingleAdView : public ZapriSingleAdView {
public:
    // Radius of the tile's rounded corners.
    static constexpr double tileCornerRadius = 6.5;
    // At most this many bytes of the ad's text are laid out, cut at a
    // character boundary. The banner shows about three lines (some 120
    // characters); laying out a text of any length on the main thread would
    // freeze the application for as long as the text is long.
    static constexpr size_t maximumLaidOutTextLength = 1024;
    // How many bytes of the ad's text the last draw laid out.
    size_t laidOutTextLength() const { return m_laidOutText ? m_laidOutText->textLength : 0; }

    static platform::Ref<ZapriOldSchoolSingleAdView> create(platform::Rect frame) { return platform::adoptRef(*new ZapriOldSchoolSingleAdView(frame)); }

    const char* className() const override { return "ZapriOldSchoolSingleAdView"; }

    // Also places the ad's action icon.
    void setAd(platform::RefPtr<ZapriAd>) override;
    // Replaces the click animation view with an image view of the image at
    // the right edge, centred vertically.
    virtual void setActionIcon(platform::Image*);

    platform::Date* dateOfFirstRender() const { return m_dateOfFirstRender.get(); }
    // The touch records since the view was made or since the last click;
    // null when there are none.
    platform::MutableArray* storedTouches() const { return m_storedTouches.get(); }

    // Where the text and its badge go in a view of the size: the text
    // (measured as textSize) at textX, the block of text and badge centred
    // vertically; the badge (of badgeSize) only when the text is at most
    // 24 points high, 4 points under it and right-aligned to textRight.
    struct TextLayout {
        platform::Rect textRect;
        bool showsBadge { false };
        platform::Rect badgeRect;
    };
    static bool textHeightLeavesRoomForBadge(double textHeight) { return textHeight <= 24.0; }
    static TextLayout layoutTextColumn(platform::Size viewSize, double textX, double textRight, platform::Size textSize, platform::Size badgeSize);

    void drawRect(platform::GraphicsContext&, platform::Rect) override;
    void drawShineBackgroundWithBaseColor(platform::GraphicsContext&, const platform::Color&);

    void touchesBegan(const platform::TouchSet&, platform::Event&) override;
    void touchesMoved(const platform::TouchSet&, platform::Event&) override;
    void touchesEnded(const platform::TouchSet&, platform::Event&) override;
    void touchesCancelled(const platform::TouchSet&, platform::Event&) override;
    // Whether the touch lies within the view's bounds (left and top edges
    // included, right and bottom excluded).
    bool touchIsInSelf(const platform::Touch&) const;
    // Seconds since the first draw of a ready ad; 0 before it.
    double timeIntervalSinceFirstRender() const;
    // Hands {"interactions": storedTouches} to the controller and starts a
    // new list.
    virtual void clickDidHappen();

    // The tile toolkit, shared with the other views that draw tiles.
    // The image's size with one more point in each direction for the bevel.
    static platform::Size sizeWithBevelsAndRoundedCornersForImage(const platform::Image&);
    // The image with its top left at the point, clipped to a rounded
    // rectangle, with dark top and left and light bottom and right bevels.
    static void drawImage(platform::GraphicsContext&, const platform::Image&, platform::Point, double radius);
    // drawImage() at the rect's origin with the tile radius.
    static void drawTileImage(platform::GraphicsContext&, const platform::Image&, platform::Rect);
    // Where a tile sits in a container: 6 points from the left, centred
    // vertically.
    static platform::Rect rectForTileImage(const platform::Image&, platform::Rect parentContainer);

protected:
    explicit ZapriOldSchoolSingleAdView(platform::Rect frame)
        : ZapriSingleAdView(frame)
    {
    }
    // Sets dateOfFirstRender to now unless it is set.
    void noteFirstRender();

private:
    void record(const platform::TouchSet&, TouchRecordKind);

    // The ad's text and badge, laid out once for an ad and a size and drawn
    // on every frame from then on.
    struct LaidOutAdText {
        platform::Size viewSize;
        double textX { 0 };
        double textRight { 0 };
        size_t textLength { 0 };
        platform::LaidOutText text;
        platform::LaidOutText badge;
        TextLayout layout;
    };
    const LaidOutAdText& laidOutText(ZapriAd&, platform::Size viewSize, double textX, double textRight);
    std::optional<LaidOutAdText> m_laidOutText;

    platform::RefPtr<platform::Date> m_dateOfFirstRender;
    platform::RefPtr<platform::MutableArray> m_storedTouches;
};

} // namespace zapri
