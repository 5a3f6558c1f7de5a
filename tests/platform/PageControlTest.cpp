/*
 * Tests PageControl: its size for a number of pages, how the current page is kept within the page
 * count, hiding for a single page, and what it draws in a HeadlessScreen snapshot. The drawing
 * test works out dot positions from the control's frame and size, then reads pixels to tell the
 * current dot, the other dots and the gaps apart.
 */
#include "platform/ui/controls/PageControl.h"

#include "platform/screens/HeadlessScreen.h"
#include "platform/ui/Window.h"
#include "tests/support/Pixels.h"

#include <gtest/gtest.h>

using namespace platform;
using platform::test::pixelAt;

TEST(PageControl, SizeForNumberOfPages)
{
    struct Case {
        unsigned pages;
        Size size;
    } cases[] = {
        { 0, { 0, 12 } },
        { 1, { 6, 12 } },
        { 3, { 26, 12 } },
        { 10, { 96, 12 } },
    };
    for (auto& c : cases)
        EXPECT_EQ(PageControl::sizeForNumberOfPages(c.pages), c.size) << c.pages;
}

TEST(PageControl, PagesAndCurrentPageStayConsistent)
{
    auto control = PageControl::create();
    EXPECT_EQ(control->numberOfPages(), 0u);
    control->setNumberOfPages(3);
    control->setCurrentPage(2);
    EXPECT_EQ(control->currentPage(), 2u);
    // Page 7 is out of range for 3 pages, so the set is ignored and 2 remains.
    control->setCurrentPage(7);
    EXPECT_EQ(control->currentPage(), 2u);
    // Reducing the count pulls the current page down to the last one left, here 1; with no pages
    // it is 0.
    control->setNumberOfPages(2);
    EXPECT_EQ(control->currentPage(), 1u);
    control->setNumberOfPages(0);
    EXPECT_EQ(control->currentPage(), 0u);
}

TEST(PageControl, HidesForASinglePageOnlyWhenAsked)
{
    auto control = PageControl::create();
    control->setNumberOfPages(1);
    EXPECT_FALSE(control->isHidden());
    // Hiding follows the page count while the flag is set: shown for 2 pages, hidden again for 1.
    control->setHidesForSinglePage(HidesForSinglePage::Yes);
    EXPECT_TRUE(control->isHidden());
    control->setNumberOfPages(2);
    EXPECT_FALSE(control->isHidden());
    control->setNumberOfPages(1);
    EXPECT_TRUE(control->isHidden());
}

TEST(PageControl, DrawsWhiteDotsAndTakesNoTouches)
{
    auto window = Window::create({ 0, 0, 100, 40 });
    auto control = PageControl::create({ 20, 10, 60, 12 });
    control->setNumberOfPages(3);
    control->setCurrentPage(1);
    window->addSubview(control);
    // The control spans x 20 to 80 and y 10 to 22; three dots 26 wide, centred, run from 37 to 63.
    HeadlessScreen screen(window);

    // Dots centred in the control: at x 40, 50 and 60, y 16.
    auto image = screen.snapshot();
    EXPECT_EQ(pixelAt(image, 50, 16), 0xFFFFFFFFu);
    uint32_t other = pixelAt(image, 40, 16);
    // A non-current dot has a blue channel near 128 and matches the other non-current dot.
    EXPECT_NEAR(int(other & 0xFF), 128, 3);
    EXPECT_EQ(other, pixelAt(image, 60, 16));
    EXPECT_EQ(pixelAt(image, 45, 16), 0xFF000000u);
    EXPECT_EQ(pixelAt(image, 50, 11), 0xFF000000u);

    EXPECT_FALSE(control->isUserInteractionEnabled());
    // User interaction is off, so a hit on a dot falls through to the window.
    EXPECT_EQ(window->hitTest({ 50, 16 }, nullptr), window.ptr());
}
