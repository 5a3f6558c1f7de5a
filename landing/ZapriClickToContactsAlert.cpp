/*
 * Builds a yes/no alert that adds a click-to-contact ad's card to the address book. On Add, the
 * alert hands the card to ZapriContact::addToAddressBook, which queues its own writes and keeps
 * itself alive. It then fetches the acquisition link when there is one. The alert holds itself in
 * m_keptAlive from show() until end(), which runs on cancel, when there is no link, or when the
 * fetch ends either way.
 */
#include "landing/ZapriClickToContactsAlert.h"

#include "adcore/ZapriDownloadLimits.h"
#include "adcore/ZapriLocalizer.h"
#include "landing/ZapriAlertText.h"
#include "platform/base/Log.h"

using platform::Ref;
using platform::RefPtr;

namespace zapri {

RefPtr<ZapriClickToContactsAlert> ZapriClickToContactsAlert::create(const platform::Dictionary* dictionary, std::optional<std::string> acquisitionEventURL)
{
    if (!dictionary) {
        platform::log("No contact information in click response.");
        return nullptr;
    }
    // ZapriContact::create always returns a record; a dictionary with no text under "organization"
    // leaves the name empty, so no alert is made.
    auto contact = ZapriContact::create(dictionary);
    if (!contact->organization()) {
        platform::log("No organization name in the contact information in click response.");
        return nullptr;
    }
    std::string title = filledFormat(ZapriLocalizer::sharedLocalizer().localizedStringForKey("Add %@ to your Address Book?"), *contact->organization());
    return platform::adoptRef(*new ZapriClickToContactsAlert(std::move(contact), std::move(acquisitionEventURL), std::move(title)));
}

ZapriClickToContactsAlert::ZapriClickToContactsAlert(Ref<ZapriContact> contact, std::optional<std::string> acquisitionEventURL, std::string title)
    : m_contact(std::move(contact))
    , m_acquisitionEventURL(std::move(acquisitionEventURL))
    , m_alert(platform::AlertView::create(std::move(title), "", ZapriLocalizer::sharedLocalizer().localizedStringForKey("Cancel"), { ZapriLocalizer::sharedLocalizer().localizedStringForKey("Add") }))
{
    // Button presses arrive at alertViewClickedButtonAtIndex.
    m_alert->setDelegate(this);
}

void ZapriClickToContactsAlert::show()
{
    m_keptAlive = this; // until the user has answered and the fetch has ended
    m_alert->show();
}

void ZapriClickToContactsAlert::alertViewClickedButtonAtIndex(platform::AlertView& alert, int index)
{
    Ref<ZapriClickToContactsAlert> protectedThis { *this }; // ending lets go of the alert
    if (index == alert.cancelButtonIndex()) {
        end();
        return;
    }
    // The card goes in first, whatever becomes of the fetch.
    m_contact->addToAddressBook();
    // With no acquisition link there is nothing to wait for, so the alert ends right after queuing
    // the card.
    if (!m_acquisitionEventURL) {
        end();
        return;
    }
    // No self-reference is taken here: m_keptAlive, set in show(), still holds the alert until a
    // download callback calls end().
    m_download = ZapriURLDownload::create(downloadLimit::pixel);
    m_download->setDelegate(*this, &ZapriClickToContactsAlert::downloadDidSucceed, &ZapriClickToContactsAlert::downloadDidFail);
    m_download->loadContentsOfURLAtString(*m_acquisitionEventURL);
}

void ZapriClickToContactsAlert::downloadDidSucceed(ZapriURLDownload&)
{
    Ref<ZapriClickToContactsAlert> protectedThis { *this }; // ending lets go of the alert
    end();
}

void ZapriClickToContactsAlert::downloadDidFail(ZapriURLDownload&)
{
    Ref<ZapriClickToContactsAlert> protectedThis { *this }; // ending lets go of the alert
    platform::log("Failed to record click-to-contacts acquisition.");
    // A failed fetch only loses the record of the acquisition; the card is already queued.
    end();
}

void ZapriClickToContactsAlert::end()
{
    m_download = nullptr;
    m_keptAlive = nullptr;
}

} // namespace zapri
