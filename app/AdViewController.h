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

    // A new banner in place of the shown one, whose ad comes from the
    // network's test mode with the action given ("search", "call",
    // "contact", "itunes", ...): how the screenshot tour shows each kind
    // of ad without waiting for the rotation. The banner is shown when its
    // ad arrives, as the first one was.
    void requestTestAd(std::string action);
    // The first host loaded, if any.
    static AdViewController* loadedHost();

    std::optional<std::string> publisherId() override { return std::string(publisherIdentifier); }
    std::optional<bool> mayAskForLocation() override { return true; }
    std::optional<platform::Color> primaryTextColor() override { return platform::Color::fromRGBA(1.0, 1.0, 1.0, 1.0); }
    std::optional<platform::Color> secondaryTextColor() override { return platform::Color::fromRGBA(1.0, 1.0, 1.0, 1.0); }
    std::optional<platform::Color> adBackgroundColor() override { return platform::Color::fromRGBA(0.0, 0.0, 0.0, 1.0); }
    std::optional<bool> useTestAd() override { return m_testAdAction ? std::optional<bool>(true) : std::nullopt; }
    std::optional<std::string> testAdAction() override { return m_testAdAction; }
    void didReceiveAd(zapri::ZapriView&) override;
    void didFailToReceiveAd(zapri::ZapriView&) override;

    // The host keeps itself alive for the rest of the process once loaded;
    // tests end that so that each test starts without earlier hosts.
    static void releaseAllForTesting();

private:
    AdViewController() = default;

    platform::RefPtr<zapri::ZapriView> m_zapriAd;
    std::optional<std::string> m_testAdAction;
    // Invalidated when it is replaced or the host goes.
    platform::TimerHandle m_refreshTimer;
};

} // namespace jestbox
