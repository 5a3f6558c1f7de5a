/*
 * Draws a single classic ad and handles its touches. It shows a banner image, or a shaded
 * background; text ads with an icon add a bevelled tile, wrapped text and a badge. The text layout
 * is cached and reset when the ad changes. Drawing notes the first render, which times touch
 * records. A release inside the bounds hands the records gathered since the last click to the
 * controller.
 */
#include "adviews/ZapriOldSchoolSingleAdView.h"

#include "adcore/ZapriLocalizer.h"
#include "adviews/ZapriBevel.h"
#include "platform/base/Dictionary.h"
#include "platform/base/UTF8.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/system/Clock.h"
#include "platform/ui/Touch.h"
#include "platform/ui/controls/ImageView.h"

#include <cmath>

using platform::Ref;
using platform::RefPtr;

namespace zapri {

using platform::Color;
using platform::GraphicsContext;
using platform::Image;
using platform::Point;
using platform::Rect;
using platform::Size;

// The gap from the view's left and right edges to the tile and the action icon; textMargin
// separates the text column from both.
static constexpr double edgeMargin = 4.0;
static constexpr double textMargin = 8.0;
static constexpr double badgeSpacing = 4.0;

void ZapriOldSchoolSingleAdView::setAd(RefPtr<ZapriAd> ad)
{
    ZapriSingleAdView::setAd(std::move(ad));
    // The cached layout depends on the ad's text, so it must be dropped before the next draw.
    m_laidOutText.reset();
    setActionIcon(this->ad() ? this->ad()->actionImage() : nullptr);
}

void ZapriOldSchoolSingleAdView::setActionIcon(Image* image)
{
    // Removed first, so that swapping ads never leaves a stale icon behind.
    if (auto* previous = clickAnimationView())
        previous->removeFromSuperview();
    double iconWidth = image ? image->width() : 0;
    double iconHeight = image ? image->height() : 0;
    // Right-aligned edgeMargin in and centred vertically: in 320×48 bounds a 20×20 icon lands at
    // (296, 14). Without an image the view is zero-sized at the right margin.
    Rect frame { bounds().width() - edgeMargin - iconWidth, (bounds().height() - iconHeight) / 2, iconWidth, iconHeight };
    auto icon = platform::ImageView::create(frame, RefPtr<Image>(image));
    addSubview(icon);
    setClickAnimationView(icon.ptr());
}

Size ZapriOldSchoolSingleAdView::sizeWithBevelsAndRoundedCornersForImage(const Image& image)
{
    return { image.width() + 1.0, image.height() + 1.0 };
}

void ZapriOldSchoolSingleAdView::drawImage(GraphicsContext& context, const Image& image, Point point, double radius)
{
    double w = image.width();
    double h = image.height();

    // The image, clipped to a rounded rectangle half a point inside.
    context.saveGState();
    // The clip is offset half a point but keeps the image's size. The 0.5-wide bevel is centred a
    // quarter point in. Together they span from point to point + size + 1, which matches
    // sizeWithBevelsAndRoundedCornersForImage.
    addRoundedRectanglePath(context, { point.x + 0.5, point.y + 0.5, w, h }, radius + 0.5);
    context.clip();
    context.drawImageAtPoint(image, point);
    context.restoreGState();

    // A half-point bevel, changing colour halfway along the corners.
    strokeBevel(context, { point.x + 0.25, point.y + 0.25, w + 0.5, h + 0.5 }, { 0.5, radius, 0.5, Color::white(0.4, 1), Color::white(0.937, 1) });
}

void ZapriOldSchoolSingleAdView::drawTileImage(GraphicsContext& context, const Image& image, Rect rect)
{
    // Only the rect's origin is used; the image keeps its own size.
    drawImage(context, image, rect.origin, tileCornerRadius);
}

Rect ZapriOldSchoolSingleAdView::rectForTileImage(const Image& image, Rect parentContainer)
{
    Size size = sizeWithBevelsAndRoundedCornersForImage(image);
    // Example: a 40×40 image in a 48-high container gives a 41×41 rect at (6, 3.5).
    return { 6.0, (parentContainer.height() - size.height) / 2, size.width, size.height };
}

void ZapriOldSchoolSingleAdView::drawShineBackgroundWithBaseColor(GraphicsContext& context, const Color& baseColor)
{
    double width = bounds().width();
    double height = bounds().height();
    context.setFillColor(Color::whiteColor());
    context.fillRect({ 0, 0, width, height });
    // The base colour goes from half alpha at the top to full at 0.4375 of the height, which is 21
    // points in a 48-high view. Full colour then continues below.
    context.drawLinearGradient({ baseColor.colorWithAlphaComponent(0.5), baseColor }, { 0.0, 1.0 }, { width / 2, 0 }, { width / 2, 0.4375 * height }, platform::GradientExtension::AfterEnd);
}

ZapriOldSchoolSingleAdView::TextLayout ZapriOldSchoolSingleAdView::layoutTextColumn(Size viewSize, double textX, double textRight, Size textSize, Size badgeSize)
{
    TextLayout layout;
    layout.showsBadge = textHeightLeavesRoomForBadge(textSize.height);
    // Example: a view 48 high, with text 16 high and a badge 11 high, gives a 31-high block. The
    // text sits at y 8.5 and the badge at y 28.5, right-aligned to textRight.
    double blockHeight = layout.showsBadge ? badgeSpacing + textSize.height + badgeSize.height : textSize.height;
    double textY = (viewSize.height - blockHeight) / 2;
    layout.textRect = { textX, textY, textSize.width, textSize.height };
    if (layout.showsBadge)
        layout.badgeRect = { textRight - badgeSize.width, textY + textSize.height + badgeSpacing, badgeSize.width, badgeSize.height };
    return layout;
}

void ZapriOldSchoolSingleAdView::drawRect(GraphicsContext& context, Rect)
{
    ZapriAd* ad = this->ad();
    // Nothing is drawn, and the first render is not noted, until the ad is ready.
    if (!ad || !ad->readyForDisplay())
        return;
    noteFirstRender();

    if (ad->medium() == ZapriAd::BannerImageAd) {
        if (auto* image = ad->userImage())
            context.drawImageAtPoint(*image, { 0, 0 });
        // In this view the accounting pixel is requested only for banner image ads.
        ad->loadAccountingPixel();
    } else
        drawShineBackgroundWithBaseColor(context, ad->backgroundColor());
    if (ad->medium() != ZapriAd::TextAdWithIcon)
        return;

    double width = bounds().width();
    double height = bounds().height();

    // Stays zero without a tile image, so the text then starts at edgeMargin + textMargin = 12.
    Size tileSize;
    if (auto* tile = ad->userImage()) {
        tileSize = sizeWithBevelsAndRoundedCornersForImage(*tile);
        drawImage(context, *tile, { edgeMargin, (height - tileSize.height) / 2 }, tileCornerRadius);
    }

    double textX = edgeMargin + tileSize.width + textMargin;
    double actionWidth = ad->actionImage() ? ad->actionImage()->width() : 0;
    // Example: width 320, a 41-wide tile and a 20-wide action icon give textX 53, textRight 288
    // and a 235-point column.
    double textRight = width - edgeMargin - actionWidth - textMargin;
    auto& laidOut = laidOutText(*ad, { width, height }, textX, textRight);

    context.setFillColor(ad->textColor());
    laidOut.text.draw(context, laidOut.layout.textRect.origin, laidOut.layout.textRect.width());
    if (laidOut.layout.showsBadge)
        laidOut.badge.draw(context, laidOut.layout.badgeRect.origin, laidOut.layout.badgeRect.width());
}

void ZapriOldSchoolSingleAdView::noteFirstRender()
{
    if (!m_dateOfFirstRender)
        m_dateOfFirstRender = platform::Date::create(platform::Clock::current().now());
}

const ZapriOldSchoolSingleAdView::LaidOutAdText& ZapriOldSchoolSingleAdView::laidOutText(ZapriAd& ad, Size viewSize, double textX, double textRight)
{
    // The cache holds while the view size and column edges are unchanged; setAd resets it for new
    // text.
    if (m_laidOutText && m_laidOutText->viewSize == viewSize && m_laidOutText->textX == textX && m_laidOutText->textRight == textRight)
        return *m_laidOutText;
    auto font = platform::Font::fontWithName("Helvetica-Bold", 13.0).value_or(platform::Font::boldSystemFontOfSize(13.0));
    // A missing text lays out as empty.
    std::string_view text = platform::prefixOfUTF8(ad.text() ? std::string_view(*ad.text()) : std::string_view(), maximumLaidOutTextLength);
    LaidOutAdText laidOut { viewSize, textX, textRight, text.size(), platform::LaidOutText(text, font, { textRight - textX, viewSize.height }), {}, {} };
    Size badgeSize;
    // Without room for the badge, its size stays zero and layoutTextColumn centres the text alone.
    if (textHeightLeavesRoomForBadge(laidOut.text.size().height)) {
        auto badgeFont = platform::Font::fontWithName("Helvetica", 9.5).value_or(platform::Font::systemFontOfSize(9.5));
        laidOut.badge = platform::LaidOutText(ZapriLocalizer::sharedLocalizer().localizedStringForKey("Ads by Zapri"), badgeFont, { 0, 0 }); // one line, unwrapped
        badgeSize = laidOut.badge.size();
    }
    laidOut.layout = layoutTextColumn(viewSize, textX, textRight, laidOut.text.size(), badgeSize);
    m_laidOutText = std::move(laidOut);
    return *m_laidOutText;
}

void ZapriOldSchoolSingleAdView::record(const platform::TouchSet& touches, TouchRecordKind kind)
{
    if (touches.empty())
        return;
    m_storedTouches = recordTouch(touches.front(), kind, *this, timeIntervalSinceFirstRender(), m_storedTouches);
}

void ZapriOldSchoolSingleAdView::touchesBegan(const platform::TouchSet& touches, platform::Event&)
{
    setTouched(true);
    record(touches, TouchRecordKind::Start);
}

void ZapriOldSchoolSingleAdView::touchesMoved(const platform::TouchSet& touches, platform::Event&)
{
    if (touches.empty())
        return;
    setTouched(touchIsInSelf(touches.front()));
}

void ZapriOldSchoolSingleAdView::touchesEnded(const platform::TouchSet& touches, platform::Event&)
{
    setTouched(false);
    // The end is recorded even outside the bounds, but only a release inside counts as a click.
    record(touches, TouchRecordKind::End);
    if (!touches.empty() && touchIsInSelf(touches.front()))
        clickDidHappen();
}

void ZapriOldSchoolSingleAdView::touchesCancelled(const platform::TouchSet&, platform::Event&)
{
    setTouched(false);
}

bool ZapriOldSchoolSingleAdView::touchIsInSelf(const platform::Touch& touch) const
{
    // Built from the bounds' size at origin 0, so any bounds origin is ignored.
    Rect area { 0, 0, bounds().width(), bounds().height() };
    return area.contains(touch.locationInView(this));
}

double ZapriOldSchoolSingleAdView::timeIntervalSinceFirstRender() const
{
    if (!m_dateOfFirstRender)
        return 0.0;
    return platform::Clock::current().now() - m_dateOfFirstRender->timeIntervalSince1970();
}

void ZapriOldSchoolSingleAdView::clickDidHappen()
{
    // Keeps this view alive through the controller call, which may release it.
    Ref<ZapriOldSchoolSingleAdView> protectedThis { *this };
    auto data = platform::MutableDictionary::create();
    // Moving the records out means each click reports only the touches since the previous click;
    // when there are none, an empty array is sent.
    RefPtr<platform::MutableArray> touches = std::move(m_storedTouches);
    m_storedTouches = nullptr;
    data->setObject(touches ? Ref<platform::Value>(*touches) : Ref<platform::Value>(platform::MutableArray::create()), "interactions");
    if (auto* controller = this->controller())
        controller->clickWithData(*this, data.ptr());
}

} // namespace zapri
