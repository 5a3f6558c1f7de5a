// Pages of a flex ad that the user swipes through sideways: a paging
// scroll area filling the view, a small page indicator at the bottom that
// brightens while the user drags and fades to 35 % a second after, and a
// record of every page change ("page,seconds" lines, timed by the
// container). The page contents sit on a touch-forwarding view that hands
// every touch straight to the container, so that taps on pages click the ad.
#pragma once

#include "adviews/ZapriFlexAdContainerView.h"
#include "adviews/ZapriFlexAdViewProtocol.h"
#include "platform/base/Array.h"
#include "platform/ui/View.h"
#include "platform/ui/controls/PageControl.h"
#include "platform/ui/controls/ScrollView.h"

namespace zapri {

// Hands every touch event, unchanged, to its delegate (not owned) and to
// nobody else.
class ZapriTouchForwardingView final : public platform::View {
public:
    static platform::Ref<ZapriTouchForwardingView> create(platform::Rect frame, platform::Responder* delegate) { return platform::adoptRef(*new ZapriTouchForwardingView(frame, delegate)); }
    const char* className() const override { return "ZapriTouchForwardingView"; }

    platform::Responder* delegate() const { return m_delegate; }

    void touchesBegan(const platform::TouchSet&, platform::Event&) override;
    void touchesMoved(const platform::TouchSet&, platform::Event&) override;
    void touchesEnded(const platform::TouchSet&, platform::Event&) override;
    void touchesCancelled(const platform::TouchSet&, platform::Event&) override;

private:
    ZapriTouchForwardingView(platform::Rect frame, platform::Responder* delegate);

    // A responder is not an object that can be referred to weakly; the
    // delegate is the flex ad's container, which outlives the tree it holds.
    platform::Responder* m_delegate;
};

class ZapriPagingScrollView final : public platform::View, public ZapriFlexAdViewProtocol, public platform::ScrollViewDelegate {
public:
    static platform::Ref<ZapriPagingScrollView> create(platform::Rect frame, unsigned initialPage) { return platform::adoptRef(*new ZapriPagingScrollView(frame, initialPage)); }
    const char* className() const override { return "ZapriPagingScrollView"; }

    platform::ScrollView& scrollView() const { return m_scrollView; }
    platform::PageControl* pageControl() const { return m_pageControl.get(); }
    ZapriTouchForwardingView* touchForwardingView() const { return m_touchForwardingView.get(); }
    unsigned initialPage() const { return m_initialPage; }
    platform::MutableArray& storedScrolls() const { return m_storedScrolls; }

    // Lays out n pages of the scroll area's size side by side on a new
    // forwarding view that hands touches to the delegate, and a new page
    // indicator centred at the bottom (12 points high, at 70 % size).
    void setNumberOfPages(unsigned, platform::Responder* touchDelegate);
    // Moves the view right by the page's offset and puts it on the page.
    void addContentSubview(platform::View&, unsigned page);
    void recordScrollToNewPage(unsigned page);
    void fadePageControl(double duration);

    void setAnimation(platform::RefPtr<platform::Animation> animation) override { m_animation = std::move(animation); }
    platform::Animation* animation() const override { return m_animation.get(); }
    void setUiTag(std::optional<std::string> tag) override { m_uiTag = std::move(tag); }
    const std::optional<std::string>& uiTag() const override { return m_uiTag; }
    // The list of scroll records itself, also when empty.
    platform::RefPtr<platform::Value> userInteractionHistory() const override { return m_storedScrolls.ptr(); }
    // Shows the initial page, brightens the indicator and fades it, and
    // starts the view's animation.
    void viewDidAppear() override;
    bool takesContainerView() const override { return true; }
    void setContainerView(ZapriFlexAdContainerView* container) override { m_containerView = container; }

    void scrollViewDidScroll(platform::ScrollView&) override;
    void scrollViewDidEndDragging(platform::ScrollView&, platform::WillDecelerate) override;
    void scrollViewDidEndScrollingAnimation(platform::ScrollView&) override;

private:
    ZapriPagingScrollView(platform::Rect frame, unsigned initialPage);

    platform::Ref<platform::ScrollView> m_scrollView;
    platform::RefPtr<platform::PageControl> m_pageControl;
    unsigned m_initialPage;
    platform::RefPtr<platform::Animation> m_animation;
    std::optional<std::string> m_uiTag;
    platform::RefPtr<ZapriTouchForwardingView> m_touchForwardingView;
    platform::Ref<platform::MutableArray> m_storedScrolls;
    platform::WeakPtr<ZapriFlexAdContainerView> m_containerView;
};

} // namespace zapri
