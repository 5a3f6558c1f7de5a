#include "adclient/ZapriView.h"

#include "adclient/ZapriController.h"
#include "adcore/ZapriVersion.h"
#include "flex/ZapriFlexAd.h"
#include "platform/base/Log.h"

namespace zapri {

platform::Ref<ZapriView> ZapriView::requestAdWithDelegate(ZapriDelegate& delegate)
{
    // Ads with markup are made by the flex layer.
    static const bool flexAdsRegistered = (ZapriFlexAd::registerWithAdCore(), true);
    (void)flexAdsRegistered;
    auto banner = platform::adoptRef(*new ZapriViewInternal({ 0, 0, 320, 48 }));
    banner->setAutoresizingMask(banner->autoresizingMask() & ~unsigned(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight));
    banner->setBackgroundColor(platform::Color::clear());
    // The ad views inside, and the flip between them, stay within the
    // banner wherever the host puts it.
    banner->setClipsToBounds(true);
    auto controller = ZapriController::create();
    controller->setView(banner.ptr());
    controller->setDelegate(&delegate);
    if (delegate.respondsToAdTextColor())
        platform::log("Note: adTextColor has been removed from the ZapriDelegate protocol, use primaryTextColor/secondaryTextColor");
    banner->setController(controller);
    controller->startFirstAdRequest();
    return banner;
}

const char* ZapriView::version()
{
    return ZapriVersion;
}

ZapriViewInternal::~ZapriViewInternal()
{
    // Releasing the controller detaches its ads.
    m_controller = nullptr;
}

void ZapriViewInternal::setController(platform::RefPtr<ZapriController> controller)
{
    m_controller = std::move(controller);
}

void ZapriViewInternal::requestFreshAd()
{
    if (m_controller)
        m_controller->requestFreshAd();
}

} // namespace zapri
