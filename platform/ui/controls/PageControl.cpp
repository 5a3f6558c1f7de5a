/*
 * Draws the page dots and keeps the current page inside the page count. Each setter clamps its
 * value and asks for a redraw when needed. With hidesForSinglePage, the view hides itself whenever
 * the count is 0 or 1; updateHidden runs again on each count change.
 */
#include "platform/ui/controls/PageControl.h"

#include "platform/graphics/GraphicsContext.h"

#include <algorithm>
#include <numbers>

namespace platform {

PageControl::PageControl(Rect frame)
    : View(frame)
{
    setUserInteractionEnabled(false);
}

const PropertyTable& PageControl::settableProperties() const
{
    static const PropertyTable table { &this->View::settableProperties(),
        {
            settableProperty<PageControl>("numberOfPages", NumberProperty {}, [](PageControl& control, double count) {
                // The property's number is clamped to 0 through 1e6 before the cast, so a negative
                // or very large value cannot wrap or overflow the unsigned.
                control.setNumberOfPages(static_cast<unsigned>(std::clamp(count, 0.0, 1e6)));
            }),
            settableProperty<PageControl>("currentPage", NumberProperty {}, [](PageControl& control, double page) {
                control.setCurrentPage(static_cast<unsigned>(std::clamp(page, 0.0, 1e6)));
            }),
            settableProperty<PageControl>("hidesForSinglePage", BooleanProperty {}, [](PageControl& control, bool hides) {
                control.setHidesForSinglePage(hides ? HidesForSinglePage::Yes : HidesForSinglePage::No);
            }),
        } };
    return table;
}

Size PageControl::sizeForNumberOfPages(unsigned count)
{
    if (!count)
        return { 0, height };
    // For example, 3 pages give 6 + 2 × 10 = 26 points wide.
    return { dotDiameter + (count - 1) * dotSpacing, height };
}

void PageControl::setNumberOfPages(unsigned count)
{
    m_numberOfPages = count;
    // With a count of 0, count - 1 would wrap around, so the page is set to 0 instead.
    m_currentPage = count ? std::min(m_currentPage, count - 1) : 0;
    updateHidden();
    setNeedsDisplay();
}

void PageControl::setCurrentPage(unsigned page)
{
    page = m_numberOfPages ? std::min(page, m_numberOfPages - 1) : 0;
    // The comparison uses the clamped page, so asking past the end while already on the last page
    // draws nothing.
    if (page == m_currentPage)
        return;
    m_currentPage = page;
    setNeedsDisplay();
}

void PageControl::setHidesForSinglePage(HidesForSinglePage hides)
{
    m_hidesForSinglePage = hides;
    updateHidden();
}

void PageControl::updateHidden()
{
    // Set to No, the hidden state is left as it is: a view this method hid stays hidden.
    if (m_hidesForSinglePage == HidesForSinglePage::Yes)
        setHidden(m_numberOfPages <= 1);
}

void PageControl::drawRect(GraphicsContext& context, Rect)
{
    if (!m_numberOfPages)
        return;
    Rect bounds = this->bounds();
    Size size = sizeForNumberOfPages(m_numberOfPages);
    // This is the first dot's centre. For example, 3 pages in a view 100 wide put the dots at 50 -
    // 13 + 3 = 40, then 50 and 60.
    double left = bounds.midX() - size.width / 2 + dotDiameter / 2;
    double y = bounds.midY();
    for (unsigned page = 0; page < m_numberOfPages; ++page) {
        context.setFillColor(Color::white(1, page == m_currentPage ? 1 : otherPageAlpha));
        context.beginPath();
        context.addArc(left + page * dotSpacing, y, dotDiameter / 2, 0, 2 * std::numbers::pi, ArcDirection::Counterclockwise);
        context.closePath();
        context.fillPath();
    }
}

} // namespace platform
