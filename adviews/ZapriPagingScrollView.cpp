/*
 * Builds the paging view for flex ads. The constructor makes a scroll area that fills the view,
 * turns paging on and makes this object the area's delegate. setNumberOfPages then sizes the
 * content and puts a new forwarding view at the bottom of the scroll area and a new page indicator
 * over this view. addContentSubview moves each page's view onto that forwarding view, so it must
 * run after setNumberOfPages. While the user scrolls, scrollViewDidScroll works out which page is
 * in view, records each change in storedScrolls and moves the indicator; the two end callbacks
 * fade the indicator back to 35 %.
 */
#include "adviews/ZapriPagingScrollView.h"

#include "platform/base/String.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace zapri {

using platform::Rect;
using platform::View;

ZapriTouchForwardingView::ZapriTouchForwardingView(Rect frame, platform::Responder* delegate)
    : View(frame)
    , m_delegate(delegate)
{
    setBackgroundColor(platform::Color::clear());
}

void ZapriTouchForwardingView::touchesBegan(const platform::TouchSet& touches, platform::Event& event)
{
    if (m_delegate)
        m_delegate->touchesBegan(touches, event);
}

void ZapriTouchForwardingView::touchesMoved(const platform::TouchSet& touches, platform::Event& event)
{
    if (m_delegate)
        m_delegate->touchesMoved(touches, event);
}

void ZapriTouchForwardingView::touchesEnded(const platform::TouchSet& touches, platform::Event& event)
{
    if (m_delegate)
        m_delegate->touchesEnded(touches, event);
}

void ZapriTouchForwardingView::touchesCancelled(const platform::TouchSet& touches, platform::Event& event)
{
    if (m_delegate)
        m_delegate->touchesCancelled(touches, event);
}

ZapriPagingScrollView::ZapriPagingScrollView(Rect frame, unsigned initialPage)
    : View(frame)
    , m_scrollView(platform::ScrollView::create({ 0, 0, frame.width(), frame.height() }))
    , m_initialPage(initialPage)
    , m_uiTag("scroll")
    , m_storedScrolls(platform::MutableArray::create())
{
    // Scrolling is reported to this object. Delaying content touches and letting the area cancel
    // them means a swipe that starts on a page scrolls the pages instead of being handed on as a
    // tap.
    m_scrollView->setDelegate(this);
    m_scrollView->setPagingEnabled(true);
    m_scrollView->setShowsVerticalScrollIndicator(false);
    m_scrollView->setShowsHorizontalScrollIndicator(false);
    m_scrollView->setScrollsToTop(false);
    m_scrollView->setCanCancelContentTouches(true);
    m_scrollView->setDelaysContentTouches(true);
    addSubview(m_scrollView);
}

void ZapriPagingScrollView::setNumberOfPages(unsigned count, platform::Responder* touchDelegate)
{
    double pageWidth = m_scrollView->bounds().width();
    double pageHeight = m_scrollView->bounds().height();
    // The content is count pages side by side: 3 pages of a 320-point area make 960 points by the
    // area's height.
    m_scrollView->setContentSize({ count * pageWidth, pageHeight });

    // Each call replaces the old forwarding view and indicator, so page views added before the
    // call leave with the old forwarding view.
    if (m_touchForwardingView)
        m_touchForwardingView->removeFromSuperview();
    m_touchForwardingView = ZapriTouchForwardingView::create({ 0, 0, count * pageWidth, pageHeight }, touchDelegate);
    // Index 0 puts the forwarding view below any other content of the scroll area.
    m_scrollView->insertSubview(*m_touchForwardingView, 0);

    if (m_pageControl)
        m_pageControl->removeFromSuperview();
    m_pageControl = platform::PageControl::create();
    double indicatorWidth = platform::PageControl::sizeForNumberOfPages(count).width;
    // The indicator is centred across this view, not across the scroll area, in a 12-point strip
    // at the bottom edge.
    m_pageControl->setFrame({ (bounds().width() - indicatorWidth) / 2, bounds().height() - 12.0, indicatorWidth, 12.0 });
    m_pageControl->setHidesForSinglePage(platform::HidesForSinglePage::Yes);
    m_pageControl->setNumberOfPages(count);
    m_pageControl->setCurrentPage(m_initialPage);
    m_pageControl->setAlpha(0.35);
    m_pageControl->setTransform(platform::AffineTransform::scale(0.7, 0.7));
    // The indicator lies over the scroll area but takes no touches, so touches on it reach the
    // pages.
    m_pageControl->setUserInteractionEnabled(false);
    addSubview(*m_pageControl);
}

void ZapriPagingScrollView::addContentSubview(View& view, unsigned page)
{
    Rect frame = view.frame();
    // The offset is page times the area's width: a view at x 10 on page 2 of a 320-point area
    // moves to x 650. Before setNumberOfPages the frame still moves, but the view is added
    // nowhere.
    view.setFrame({ frame.x() + page * m_scrollView->bounds().width(), frame.y(), frame.width(), frame.height() });
    if (m_touchForwardingView)
        m_touchForwardingView->addSubview(view);
}

void ZapriPagingScrollView::recordScrollToNewPage(unsigned page)
{
    auto* container = m_containerView.get();
    char line[64];
    // Each record is "page,seconds" with the container's time since its first render, or 0 once
    // the weakly held container is gone: page 2 at 3.5 s gives "2,3.500000".
    std::snprintf(line, sizeof line, "%i,%f", int(page), container ? container->timeIntervalSinceFirstRender() : 0.0);
    m_storedScrolls->addObject(platform::String::create(line));
}

void ZapriPagingScrollView::fadePageControl(double duration)
{
    if (!m_pageControl)
        return;
    View::beginAnimations("fadePageControl");
    View::setAnimationDuration(duration);
    View::setAnimationCurve(platform::AnimationCurve::EaseIn);
    // Beginning from the current state lets a new fade start from wherever an earlier fade has
    // reached.
    View::setAnimationBeginsFromCurrentState(true);
    m_pageControl->setAlpha(0.35);
    View::commitAnimations();
}

void ZapriPagingScrollView::viewDidAppear()
{
    // This jump fires scrollViewDidScroll. If the initial page exists, the page worked out there
    // equals the current page, so nothing is recorded.
    m_scrollView->setContentOffset({ m_initialPage * bounds().width(), 0 }, platform::Animated::No);
    if (m_pageControl) {
        // The indicator starts at full brightness and fades over a second.
        m_pageControl->setAlpha(1.0);
        fadePageControl(1.0);
    }
    if (m_animation)
        layer().addAnimation(*m_animation, {});
}

void ZapriPagingScrollView::scrollViewDidScroll(platform::ScrollView& scrollView)
{
    double width = scrollView.bounds().width();
    // A zero, negative or NaN width would break the division below.
    if (!(width > 0))
        return;
    double x = scrollView.contentOffset().x;
    // This gives the page that has more than half of itself in view. With width 320, x 150 gives
    // floor(-0.03) + 1 = 0, and x 170 gives floor(0.03) + 1 = 1.
    double page = std::floor((x - 0.5 * width) / width) + 1;
    // An offset beyond any page number (or none, from an infinite width)
    // changes no page.
    bool onAPage = page >= 0 && page <= double(std::numeric_limits<unsigned>::max());
    // Without an indicator the current page is always taken to be the initial one, so each scroll
    // that lands on another page is recorded again.
    unsigned current = m_pageControl ? m_pageControl->currentPage() : m_initialPage;
    if (onAPage && unsigned(page) != current) {
        recordScrollToNewPage(unsigned(page));
        if (m_pageControl)
            m_pageControl->setCurrentPage(unsigned(page));
    }
    // The indicator stays at full brightness while the user drags; only the end callbacks fade it.
    if (!scrollView.isDecelerating() && m_pageControl)
        m_pageControl->setAlpha(1.0);
}

void ZapriPagingScrollView::scrollViewDidEndDragging(platform::ScrollView&, platform::WillDecelerate)
{
    // Both end callbacks fade over a second, whether or not the scroll goes on decelerating.
    fadePageControl(1.0);
}

void ZapriPagingScrollView::scrollViewDidEndScrollingAnimation(platform::ScrollView&)
{
    fadePageControl(1.0);
}

} // namespace zapri
