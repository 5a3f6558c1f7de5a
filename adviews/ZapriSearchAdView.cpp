/*
 * Renders the search ad into one image when the ad is set, and each draw just paints that image.
 * render() measures the badge, fits the search bar between the tile and the badge, and takes a
 * picture of a tinted platform search bar. It then draws the tile strip, that picture and the
 * badge text into a single image context. clickDidHappen sends no click report; it asks the ad's
 * delegate to show search.
 */
#include "adviews/ZapriSearchAdView.h"

#include "adcore/ZapriAdDelegate.h"
#include "adcore/ZapriLocalizer.h"
#include "adviews/ZapriSearchBar.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/system/Clock.h"
#include "platform/ui/ViewRenderer.h"

namespace zapri {

using platform::Rect;
using platform::Ref;
using platform::RefPtr;
using platform::Size;

// This is the tile's left inset; the width of the tile's column is worked out from it.
static constexpr double tileX = 6.0;

ZapriSearchAdView::~ZapriSearchAdView() = default;

void ZapriSearchAdView::setAd(RefPtr<ZapriAd> ad)
{
    ZapriOldSchoolSingleAdView::setAd(std::move(ad));
    // render() uses the bounds as they are at this call.
    render();
}

void ZapriSearchAdView::render()
{
    ZapriAd* ad = this->ad();
    if (!ad) {
        // Clearing the ad drops the old banner, so later draws paint nothing.
        m_searchAdImage = nullptr;
        return;
    }
    double width = bounds().width();
    double height = bounds().height();
    // The same moment is used for both view snapshots below.
    double now = platform::Clock::current().monotonicTime();

    std::string badgeText = ZapriLocalizer::sharedLocalizer().localizedStringForKey("Ads by Zapri");
    auto badgeFont = platform::Font::fontWithName("Helvetica", 9.5).value_or(platform::Font::systemFontOfSize(9.5));
    Size badgeSize = platform::sizeWithFont(badgeText, badgeFont, { badgeWidth, height });
    // The badge sits badgeMargin from the right edge, with its top at half the height left over.
    // Its frame is 2.2 times the measured height, which gives wrapped lines room.
    m_badgeFrame = { width - badgeMargin - badgeSize.width, (height - badgeSize.height) / 2, badgeSize.width, 2.2 * badgeSize.height };

    platform::Image* tile = ad->userImage();
    // The tile column is 6 points, the image width and 1 point for the bevel: 57 for a 50-point
    // image, 7 without a tile.
    double tileRight = tileX + (tile ? tile->width() : 0) + 1;

    // The bar gets the width left over: in a 320-point view with a 50-point tile and a 30-point
    // badge, 320 - 57 - 30 - 4 = 229.
    m_searchBarFrame = { tileRight, 0, width - tileRight - badgeSize.width - badgeMargin, height };
    auto searchBar = platform::SearchBar::create(m_searchBarFrame);
    searchBar->setTintColor(ad->backgroundColor());
    searchBar->setPlaceholder(ad->text().value_or(""));
    Ref<platform::Image> searchBarSnapshot = platform::imageOfViewContent(searchBar, now);

    Rect viewBounds { 0, 0, width, height };
    // The strip covers the whole view, so its bar-coloured background also lies under the badge;
    // the bar's picture covers the middle.
    auto tileView = ZapriSearchBar::tileImageViewWithFrame(viewBounds, tile, searchBar);

    auto context = platform::GraphicsContext::createImageContext({ width, height });
    platform::renderViewContent(tileView, *context, now);
    context->drawImage(searchBarSnapshot, m_searchBarFrame);
    context->setFillColor(ad->textColor());
    platform::drawText(*context, badgeText, badgeFont, m_badgeFrame);
    m_searchAdImage = platform::ImageView::create(viewBounds, context->makeImage());
}

void ZapriSearchAdView::drawRect(platform::GraphicsContext& context, Rect)
{
    // The first draw starts the touch timing even before an ad is set, and every draw that has an
    // ad calls loadAccountingPixel.
    noteFirstRender();
    if (m_searchAdImage && m_searchAdImage->image())
        context.drawImageAtPoint(*m_searchAdImage->image(), { 0, 0 });
    if (auto* ad = this->ad())
        ad->loadAccountingPixel();
}

void ZapriSearchAdView::clickDidHappen()
{
    RefPtr<ZapriAd> ad = this->ad();
    if (!ad)
        return;
    // The ad's search placeholder comes first, then the ad's text, then an empty string.
    std::string placeholder = ad->searchPlaceholder().value_or(ad->text().value_or(""));
    if (auto* delegate = ad->adDelegate())
        delegate->displaySearchWithAd(*ad, placeholder, ad->searchHelpURL());
}

} // namespace zapri
