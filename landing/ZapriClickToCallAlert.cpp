/*
 * Builds a yes/no alert for a click-to-call ad's phone link and, once the user accepts, records
 * the acquisition when a link is given before opening the phone link. The object holds a reference
 * to itself in m_keptAlive from showOrCall or startClickToCall until end(), so it outlives whoever
 * created it. end() runs on cancel or after the call, which follows the fetch whether it succeeds
 * or fails. Callbacks that may reach end() first take a local strong reference.
 */
#include "landing/ZapriClickToCallAlert.h"

#include "adcore/ZapriDownloadLimits.h"
#include "adcore/ZapriLocalizer.h"
#include "landing/ZapriAlertText.h"
#include "platform/base/Log.h"
#include "platform/ui/Application.h"

using platform::Ref;
using platform::RefPtr;

namespace zapri {

RefPtr<ZapriClickToCallAlert> ZapriClickToCallAlert::create(RefPtr<platform::URL> phoneNumberURL, std::optional<std::string> acquisitionEventURL)
{
    if (!phoneNumberURL) {
        platform::log("No phone number in click response.");
        return nullptr;
    }
    std::string number = displayedNumber(*phoneNumberURL);
    if (number.empty()) {
        platform::log("Empty phone number in click response.");
        return nullptr;
    }
    auto& localizer = ZapriLocalizer::sharedLocalizer();
    std::string title = filledFormat(localizer.localizedStringForKey("Call %@?"), number);
    return platform::adoptRef(*new ZapriClickToCallAlert(phoneNumberURL.releaseNonNull(), std::move(acquisitionEventURL), std::move(title)));
}

ZapriClickToCallAlert::ZapriClickToCallAlert(Ref<platform::URL> phoneNumberURL, std::optional<std::string> acquisitionEventURL, std::string title)
    : m_phoneNumberURL(std::move(phoneNumberURL))
    , m_acquisitionEventURL(std::move(acquisitionEventURL))
    , m_alert(platform::AlertView::create(std::move(title), "", ZapriLocalizer::sharedLocalizer().localizedStringForKey("Cancel"), { ZapriLocalizer::sharedLocalizer().localizedStringForKey("Call") }))
{
    // Button presses arrive at alertViewClickedButtonAtIndex.
    m_alert->setDelegate(this);
}

std::string ZapriClickToCallAlert::displayedNumber(const platform::URL& url)
{
    std::string number = url.string();
    for (std::string_view removed : { "tel:", "//" }) {
        for (size_t at = number.find(removed); at != std::string::npos; at = number.find(removed, at))
            number.erase(at, removed.size());
    }
    return number;
}

void ZapriClickToCallAlert::showOrCall()
{
    m_keptAlive = this; // until the call has been placed or the user cancelled
    m_alert->show();
}

void ZapriClickToCallAlert::alertViewClickedButtonAtIndex(platform::AlertView& alert, int index)
{
    Ref<ZapriClickToCallAlert> protectedThis { *this }; // ending lets go of the alert
    // Any index other than Cancel is the single Call button.
    if (index == alert.cancelButtonIndex())
        end();
    else
        startClickToCall();
}

void ZapriClickToCallAlert::startClickToCall()
{
    Ref<ZapriClickToCallAlert> protectedThis { *this }; // a download that fails at once ends the alert
    // Without an acquisition link the call goes out at once, and call() ends the alert.
    if (!m_acquisitionEventURL) {
        call();
        return;
    }
    // Set here as well because this method is public and may run without showOrCall.
    m_keptAlive = this;
    m_download = ZapriURLDownload::create(downloadLimit::pixel);
    m_download->setDelegate(*this, &ZapriClickToCallAlert::downloadDidSucceed, &ZapriClickToCallAlert::downloadDidFail);
    m_download->loadContentsOfURLAtString(*m_acquisitionEventURL);
}

void ZapriClickToCallAlert::downloadDidSucceed(ZapriURLDownload&)
{
    Ref<ZapriClickToCallAlert> protectedThis { *this }; // ending lets go of the alert
    call();
}

void ZapriClickToCallAlert::downloadDidFail(ZapriURLDownload&)
{
    Ref<ZapriClickToCallAlert> protectedThis { *this }; // ending lets go of the alert
    platform::log("Failed to record click-to-call acquisition.");
    // A failed fetch still places the call; only the record of the acquisition is lost.
    call();
}

void ZapriClickToCallAlert::call()
{
    // The full tel link is opened, not the trimmed number that the title shows.
    platform::Application::shared().openURL(m_phoneNumberURL->string());
    end();
}

void ZapriClickToCallAlert::end()
{
    // Dropping m_keptAlive may free the object, so no member may be touched after this line.
    m_download = nullptr;
    m_keptAlive = nullptr;
}

} // namespace zapri
