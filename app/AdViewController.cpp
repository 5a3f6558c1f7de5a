#include "app/AdViewController.h"

#include "platform/base/Log.h"

#include <vector>

namespace jestbox {

using namespace platform;

namespace {

// The reference each host holds on itself. The list is never destroyed, so
// a host outlives everything that might otherwise release it.
std::vector<Ref<AdViewController>>& selfReferences()
{
    static auto* references = new std::vector<Ref<AdViewController>>;
    return *references;
}

} // namespace

void AdViewController::releaseAllForTesting()
{
    auto references = std::move(selfReferences());
    selfReferences().clear();
}

AdViewController* AdViewController::loadedHost()
{
    return selfReferences().empty() ? nullptr : selfReferences().front().ptr();
}

void AdViewController::awakeFromNib()
{
    selfReferences().push_back(Ref<AdViewController>(*this));
    view().setHidden(true);
    // The banner is not placed yet: the first request is already on its
    // way, and the banner goes into the view when its ad has arrived.
    m_zapriAd = zapri::ZapriView::requestAdWithDelegate(*this).ptr();
}

void AdViewController::requestTestAd(std::string action)
{
    m_testAdAction = std::move(action);
    if (m_zapriAd)
        m_zapriAd->removeFromSuperview();
    m_refreshTimer = nullptr;
    m_zapriAd = zapri::ZapriView::requestAdWithDelegate(*this).ptr();
}

void AdViewController::didReceiveAd(zapri::ZapriView& banner)
{
    log("Zapri: Did receive ad");
    View& hostView = view();
    hostView.setHidden(false);
    if (m_zapriAd.get() == &banner) {
        m_zapriAd->setFrame(hostView.convertRect(hostView.frame(), hostView.superview()));
        hostView.addSubview(*m_zapriAd);
    }
    WeakPtr<AdViewController> weakThis = *this;
    m_refreshTimer = Timer::scheduledTimer(refreshInterval, Repeats::Yes, [weakThis](Timer&) {
        if (auto* host = weakThis.get())
            host->refreshAd();
    });
}

void AdViewController::refreshAd()
{
    if (m_zapriAd)
        m_zapriAd->requestFreshAd();
}

void AdViewController::didFailToReceiveAd(zapri::ZapriView&)
{
    log("Zapri: Did fail to receive ad");
    // Given up for the rest of the process: the view stays hidden and no
    // timer is made.
    m_zapriAd = nullptr;
}

} // namespace jestbox
