/*
 * Builds ZapriSearchBar. The constructor first makes the inner platform bar fill the frame. With a
 * tile image, it narrows the bar to start at the tile's right edge. It then cuts the tile strip
 * from the bar's styled look and adds the strip before the bar, so the bar lies on top.
 * tileImageViewWithFrame is also used by the search ad view to picture a bar that is not on
 * screen.
 */
#include "adviews/ZapriSearchBar.h"

#include "adviews/ZapriOldSchoolSingleAdView.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/system/Clock.h"
#include "platform/ui/ViewRenderer.h"

namespace zapri {

using platform::Image;
using platform::Rect;
using platform::Ref;
using platform::RefPtr;

ZapriSearchBar::ZapriSearchBar(Rect frame, Image* tileImage, platform::BarStyle barStyle, std::optional<platform::Color> tintColor)
    : View(frame)
    , m_searchBar(platform::SearchBar::create({ 0, 0, frame.width(), frame.height() }))
{
    Rect bounds { 0, 0, frame.width(), frame.height() };
    if (tileImage) {
        Rect tile = ZapriOldSchoolSingleAdView::rectForTileImage(*tileImage, bounds);
        // The bar starts at the right edge of the tile's rect in the bounds.
        double barX = tile.x() + tile.width();
        m_searchBar->setFrame({ barX, 0, frame.width() - barX, frame.height() });
        // Style and tint must be set before the strip is made, because the strip copies the bar's
        // left column. They are set again below so that a bar without a tile gets them too.
        m_searchBar->setBarStyle(barStyle);
        m_searchBar->setTintColor(tintColor);
        m_tileImageView = tileImageViewWithFrame(bounds, tileImage, m_searchBar);
        addSubview(*m_tileImageView);
    }
    addSubview(m_searchBar);
    // A flexible width lets the bar follow the view's width on resize.
    m_searchBar->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
    m_searchBar->setBarStyle(barStyle);
    m_searchBar->setTintColor(std::move(tintColor));
    m_searchBar->setAutocorrectionType(platform::TextAutocorrectionType::No);
    m_searchBar->setAutocapitalizationType(platform::TextAutocapitalizationType::None);
    m_searchBar->setShowsCancelButton(true);
}

Ref<platform::ImageView> ZapriSearchBar::tileImageViewWithFrame(Rect frame, Image* tileImage, platform::SearchBar& searchBar)
{
    // The bar as it looks now; its leftmost column is the strip's background.
    Ref<Image> barPicture = platform::imageOfViewContent(searchBar, platform::Clock::current().monotonicTime());
    int pixelHeight = barPicture->height();
    auto columnContext = platform::GraphicsContext::createImageContext({ 1, double(pixelHeight) });
    // Drawing the whole picture into a context one unit wide keeps only its leftmost column.
    columnContext->drawImageAtPoint(barPicture, { 0, 0 });
    Ref<Image> column = columnContext->makeImage();

    auto context = platform::GraphicsContext::createImageContext({ frame.width(), frame.height() });
    // The column is repeated once for each point of width: a frame 10.5 wide gets 11 columns, and
    // the last one is clipped at the context edge.
    for (int i = 0; i < frame.width(); ++i)
        context->drawImage(column, { double(i), 0, 1, double(pixelHeight) });
    if (tileImage)
        ZapriOldSchoolSingleAdView::drawTileImage(*context, *tileImage, ZapriOldSchoolSingleAdView::rectForTileImage(*tileImage, frame));
    return platform::ImageView::create(frame, context->makeImage());
}

} // namespace zapri
