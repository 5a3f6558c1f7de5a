/*
 * Roots a flex ad's view tree and turns its drawing and touches into ad events. The first draw
 * timestamps the ad and walks the tree sending viewDidAppear. Touches are recorded against that
 * timestamp, and a completed tap walks the tree again to collect every tagged view's record for
 * the controller.
 */
#include "adviews/ZapriFlexAdContainerView.h"

#include "platform/system/Clock.h"
#include "platform/ui/AnimationTransaction.h"
#include "platform/ui/Touch.h"

namespace zapri {

using platform::Rect;
using platform::View;

ZapriFlexAdContainerView::ZapriFlexAdContainerView(Rect frame)
    : ZapriSingleAdView(frame, AdReference::Weak)
    , m_uiTag("container")
{
}

platform::RefPtr<platform::Value> ZapriFlexAdContainerView::userInteractionHistory() const
{
    // Null until a touch has been recorded, so an untouched container adds nothing to the click's
    // interactions.
    if (!m_storedTouches)
        return nullptr;
    auto record = platform::MutableDictionary::create();
    record->setObject(*m_storedTouches, "touches");
    return record;
}

void ZapriFlexAdContainerView::viewDidAppear()
{
    if (m_animation)
        layer().addAnimation(*m_animation, {});
}

void ZapriFlexAdContainerView::drawRect(platform::GraphicsContext&, Rect)
{
    // Set only once; its presence is what makes later draws skip the appearance walk.
    if (!m_dateOfFirstRender) {
        m_dateOfFirstRender = platform::Date::create(platform::Clock::current().now());
        if (m_useCATransaction)
            platform::AnimationTransaction::begin();
        recursivelySendViewDidAppearToView(*this);
        if (m_useCATransaction)
            platform::AnimationTransaction::commit();
    }
    // Unlike the appearance walk, the accounting pixel is requested on every draw.
    if (auto* ad = this->ad())
        ad->loadAccountingPixel();
}

double ZapriFlexAdContainerView::timeIntervalSinceFirstRender() const
{
    if (!m_dateOfFirstRender)
        return 0.0;
    // Example: first drawn at 1000.0 s and touched at 1002.5 s gives 2.5.
    return platform::Clock::current().now() - m_dateOfFirstRender->timeIntervalSince1970();
}

bool ZapriFlexAdContainerView::touchIsInSelf(const platform::Touch& touch) const
{
    // The elapsed time must strictly exceed the ignore duration. Before the first draw the elapsed
    // time is 0, so no touch counts then, even with a duration of 0.
    return m_touchableArea.contains(touch.locationInView(this)) && timeIntervalSinceFirstRender() > m_initialTouchIgnoreDuration;
}

void ZapriFlexAdContainerView::recursivelySendViewDidAppearToView(View& view)
{
    // The container is itself a flex view, so it receives viewDidAppear first and starts its own
    // animation.
    if (auto* flexView = dynamic_cast<ZapriFlexAdViewProtocol*>(&view))
        flexView->viewDidAppear();
    auto subviews = view.subviews(); // a copy: an appearing view may change the tree
    for (auto& subview : subviews)
        recursivelySendViewDidAppearToView(subview);
}

void ZapriFlexAdContainerView::recursivelyGatherUserInteractionHistoryFromView(View& view)
{
    if (auto* flexView = dynamic_cast<ZapriFlexAdViewProtocol*>(&view)) {
        if (auto record = flexView->userInteractionHistory(); record && flexView->uiTag())
            m_gatheredUserInteractionHistory->setObject(*record, *flexView->uiTag());
    }
    // Valid only during click, which creates the dictionary before this walk and clears it
    // afterwards.
    for (auto& subview : view.subviews())
        recursivelyGatherUserInteractionHistoryFromView(subview);
}

void ZapriFlexAdContainerView::click()
{
    platform::Ref<View> protectedThis { *this }; // the controller may replace the ad's view
    m_gatheredUserInteractionHistory = platform::MutableDictionary::create();
    recursivelyGatherUserInteractionHistoryFromView(*this);
    auto data = platform::MutableDictionary::create();
    data->setObject(*m_gatheredUserInteractionHistory, "interactions");
    m_gatheredUserInteractionHistory = nullptr;
    // Without a controller the gathered data is dropped.
    if (auto* host = controller())
        host->clickWithData(*this, data.ptr());
}

void ZapriFlexAdContainerView::touchesBegan(const platform::TouchSet& touches, platform::Event&)
{
    // Only the first touch is looked at; a touch outside the area or too early neither highlights
    // nor is recorded.
    if (touches.empty() || !touchIsInSelf(touches.front()))
        return;
    setTouched(true);
    m_storedTouches = recordTouch(touches.front(), TouchRecordKind::Start, *this, timeIntervalSinceFirstRender(), m_storedTouches);
}

void ZapriFlexAdContainerView::touchesMoved(const platform::TouchSet& touches, platform::Event&)
{
    if (!touches.empty())
        setTouched(touchIsInSelf(touches.front()));
}

void ZapriFlexAdContainerView::touchesEnded(const platform::TouchSet& touches, platform::Event&)
{
    // The highlight is cleared before the checks, so it goes off even when the finger lifts
    // outside.
    setTouched(false);
    if (touches.empty() || !touchIsInSelf(touches.front()))
        return;
    // The end is recorded before click, so it appears in the click's data.
    m_storedTouches = recordTouch(touches.front(), TouchRecordKind::End, *this, timeIntervalSinceFirstRender(), m_storedTouches);
    click();
}

void ZapriFlexAdContainerView::touchesCancelled(const platform::TouchSet&, platform::Event&)
{
    setTouched(false);
}

} // namespace zapri
