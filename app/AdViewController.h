// The ad host: asks for a banner when its interface file is loaded, shows
// the banner in its (until then hidden) view when the first ad arrives,
// and asks for a fresh ad every 60 seconds from then on.
#pragma once

#include "adclient/ZapriView.h"
#include "adcore/ZapriDelegate.h"
#include "platform/system/RunLoop.h"
#include "platform/ui/ViewController.h"

namespace jestbox {

class AdViewController final : public platform::ViewController, public zapri::ZapriDelegate {
public:
    static platform::Ref<AdViewController> create() { return platform::adoptRef(*new AdViewController); }

    static constexpr const char* publisherIdentifier = "b7e0c41d93f2a6e";
    static constexpr double refreshInterval = 60.0;

    zapri::ZapriView* zapriAd() const { return m_zapriAd.get(); }
    platform::Timer* refreshTimer() const { return m_refreshTimer.get(); }

    void awakeFromNib() override;
    void refreshAd();

    std::optional<std::string> publisherId() override { return std::string(publisherIdentifier); }
    std::optional<bool> mayAskForLocation() override { return true; }
    std::optional<platform::Color> primaryTextColor() override { return platform::Color::fromRGBA(1.0, 1.0, 1.0, 1.0); }
    std::optional<platform::Color> secondaryTextColor() override { return platform::Color::fromRGBA(1.0, 1.0, 1.0, 1.0); }
    std::optional<platform::Color> adBackgroundColor() override { return platform::Color::fromRGBA(0.0, 0.0, 0.0, 1.0); }
    void didReceiveAd(zapri::ZapriView&) override;
    void didFailToReceiveAd(zapri::ZapriView&) override;

    // The host keeps itself alive for the rest of the process once loaded;
    // tests end that so that each test starts without earlier hosts.
    static void releaseAllForTesting();

private:
    AdViewController() = default;

    platform::RefPtr<zapri::ZapriView> m_zapriAd;
    // Invalidated when it is replaced or the host goes.
    platform::TimerHandle m_refreshTimer;
};

} // namespace jestbox
