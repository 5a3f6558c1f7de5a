// The row of dots that tells which of a number of pages is shown: white
// dots, the current one opaque and the others translucent, centred in the
// view. It only shows; it takes no touches (turning pages is left to the
// scroll view it goes with).
#pragma once

#include "platform/ui/View.h"

namespace platform {

enum class HidesForSinglePage : bool {
    No,
    Yes,
};

class PageControl : public View {
public:
    // A dot's diameter, the distance between the centres of two dots, and
    // the height of the control, in points.
    static constexpr double dotDiameter = 6;
    static constexpr double dotSpacing = 10;
    static constexpr double height = 12;
    // The opacity of the dots of the pages not shown.
    static constexpr double otherPageAlpha = 0.5;

    static Ref<PageControl> create(Rect frame = {}) { return adoptRef(*new PageControl(frame)); }

    const char* className() const override { return "PageControl"; }
    // A view's, and numberOfPages, currentPage and hidesForSinglePage.
    const PropertyTable& settableProperties() const override;

    unsigned numberOfPages() const { return m_numberOfPages; }
    // Keeps the current page inside the new count.
    void setNumberOfPages(unsigned);
    unsigned currentPage() const { return m_currentPage; }
    // Clamped to the last page.
    void setCurrentPage(unsigned);
    HidesForSinglePage hidesForSinglePage() const { return m_hidesForSinglePage; }
    void setHidesForSinglePage(HidesForSinglePage);

    // The room the dots of a number of pages take: n dots 6 points wide,
    // their centres 10 points apart, and 12 points high (0 wide for none).
    static Size sizeForNumberOfPages(unsigned);

    void drawRect(GraphicsContext&, Rect) override;

protected:
    explicit PageControl(Rect frame);

private:
    void updateHidden();

    unsigned m_numberOfPages { 0 };
    unsigned m_currentPage { 0 };
    HidesForSinglePage m_hidesForSinglePage { HidesForSinglePage::No };
};

} // namespace platform
