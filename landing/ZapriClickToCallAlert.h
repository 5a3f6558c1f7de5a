// Asks the user before a call to the number of a click-to-call ad. The
// alert owns itself from the moment it is shown (or acts) until the user
// has answered and the acquisition link, when there is one, has been
// fetched; whoever created it may let go of it at once.
#pragma once

#include "adcore/ZapriURLDownload.h"
#include "platform/base/Object.h"
#include "platform/net/URL.h"
#include "platform/ui/controls/AlertView.h"

#include <optional>
#include <string>

namespace zapri {

class ZapriClickToCallAlert final : public platform::Object, public platform::AlertViewDelegate {
public:
    // initWithPhoneNumber:acquisitionURL: — null (with a log line) without
    // a phone link or when the number it shows would be empty.
    static platform::RefPtr<ZapriClickToCallAlert> create(platform::RefPtr<platform::URL> phoneNumberURL, std::optional<std::string> acquisitionEventURL);

    const platform::URL& phoneNumberURL() const { return m_phoneNumberURL; }
    const std::optional<std::string>& acquisitionEventURL() const { return m_acquisitionEventURL; }
    // The number as the title shows it: the link without "tel:" and "//".
    static std::string displayedNumber(const platform::URL&);
    platform::AlertView& alertView() { return m_alert; }

    // Asks before calling. (A handheld system that confirms calls itself
    // needs no second question; a desktop hands tel: links to whichever
    // program takes them, which may call at once, so the client asks.)
    void showOrCall();

    // Places the call, after fetching the acquisition link when there is one.
    void startClickToCall();
    // Whether the alert is still waiting for an answer or a fetch.
    bool isActive() const { return bool(m_keptAlive); }

private:
    ZapriClickToCallAlert(platform::Ref<platform::URL>, std::optional<std::string> acquisitionEventURL, std::string title);
    void alertViewClickedButtonAtIndex(platform::AlertView&, int index) override;
    void downloadDidSucceed(ZapriURLDownload&);
    void downloadDidFail(ZapriURLDownload&);
    void call();
    void end();

    platform::Ref<platform::URL> m_phoneNumberURL;
    std::optional<std::string> m_acquisitionEventURL;
    platform::Ref<platform::AlertView> m_alert;
    platform::RefPtr<ZapriURLDownload> m_download;
    platform::RefPtr<ZapriClickToCallAlert> m_keptAlive;
};

} // namespace zapri
