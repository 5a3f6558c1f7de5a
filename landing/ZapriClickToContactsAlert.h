// Asks the user before the advertiser's card of a click-to-contact ad goes
// into the address book. The alert owns itself from the moment it is shown
// until the user has answered and the acquisition link, when there is one,
// has been fetched; whoever created it may let go of it at once.
#pragma once

#include "adcore/ZapriURLDownload.h"
#include "landing/ZapriContact.h"
#include "platform/base/Object.h"
#include "platform/ui/controls/AlertView.h"

#include <optional>
#include <string>

namespace zapri {

class ZapriClickToContactsAlert final : public platform::Object, public platform::AlertViewDelegate {
public:
    // initWithContact:acquisitionURL: — null (with a log line) without a
    // contact dictionary or when its card has no organisation name.
    static platform::RefPtr<ZapriClickToContactsAlert> create(const platform::Dictionary* contact, std::optional<std::string> acquisitionEventURL);

    ZapriContact& contact() const { return m_contact; }
    const std::optional<std::string>& acquisitionEventURL() const { return m_acquisitionEventURL; }
    platform::AlertView& alertView() { return m_alert; }

    void show();
    // Whether the alert is still waiting for an answer or a fetch.
    bool isActive() const { return bool(m_keptAlive); }

private:
    ZapriClickToContactsAlert(platform::Ref<ZapriContact>, std::optional<std::string> acquisitionEventURL, std::string title);
    void alertViewClickedButtonAtIndex(platform::AlertView&, int index) override;
    void downloadDidSucceed(ZapriURLDownload&);
    void downloadDidFail(ZapriURLDownload&);
    void end();

    platform::Ref<ZapriContact> m_contact;
    std::optional<std::string> m_acquisitionEventURL;
    platform::Ref<platform::AlertView> m_alert;
    platform::RefPtr<ZapriURLDownload> m_download;
    platform::RefPtr<ZapriClickToContactsAlert> m_keptAlive;
};

} // namespace zapri
