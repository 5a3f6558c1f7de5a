// The call and contact confirmations: what they show, what each answer
// does, and the acquisition link fetched from the reference network.
#include "landing/ZapriClickToCallAlert.h"
#include "landing/ZapriClickToContactsAlert.h"
#include "tests/landing/ContactsTestSupport.h"

#include "platform/base/Dictionary.h"
#include "platform/net/URL.h"
#include "server/Content.h"
#include "server/Fault.h"

using namespace zapri;
using namespace zapri::testing;
using platform::RefPtr;

namespace {

// Each test here drives the alerts through the fixture's loopback server (m_server), its record of
// opened URLs (m_opened) and the alert it last showed. acquisition() builds a link to that
// server's /acquire path, so a kind of "call" gives base() + "/acquire?ad=test&kind=call", and
// requestCount("/acquire") counts the fetches.
class ZapriClickToAlertTest : public ContactsTest {
protected:
    std::string acquisition(std::string_view kind) const { return base() + "/acquire?ad=test&kind=" + std::string(kind); }
};

// A null text yields a null pointer, so the alert gets no link at all; "tel:" still parses and
// instead tests an empty number. A text that fails to parse fails the test and shows the text.
RefPtr<platform::URL> link(const char* text)
{
    if (!text)
        return nullptr;
    auto url = platform::URL::create(text);
    EXPECT_TRUE(url) << text;
    return url;
}

} // namespace

TEST_F(ZapriClickToAlertTest, TheCallAlertShowsTheNumberWithoutTheLinksScheme)
{
    // A null title means create() must return null and log exactly the line in logged.
    struct Case {
        const char* link;
        const char* title; // nullptr: no alert
        const char* logged;
    };
    const Case cases[] = {
        { "tel://5555550123", "Call 5555550123?", nullptr },
        { "tel:555-555-0123", "Call 555-555-0123?", nullptr },
        { "tel:+15555550123", "Call +15555550123?", nullptr },
        { "tel:", nullptr, "Empty phone number in click response." },
        { "tel://", nullptr, "Empty phone number in click response." },
        { nullptr, nullptr, "No phone number in click response." },
    };
    for (auto& testCase : cases) {
        // SCOPED_TRACE needs a string, so the null link is labelled "(none)".
        SCOPED_TRACE(testCase.link ? testCase.link : "(none)");
        // A fresh capture per case, so each case's log lines are checked on their own.
        platform::LogCapture log;
        auto alert = ZapriClickToCallAlert::create(link(testCase.link), std::nullopt);
        // ASSERT ends the test on a mismatch, so the dereferences below run only when both sides
        // agree there is an alert.
        ASSERT_EQ(bool(alert), bool(testCase.title));
        if (alert) {
            EXPECT_EQ(alert->alertView().title(), testCase.title);
            EXPECT_EQ(alert->alertView().message(), "");
            EXPECT_EQ(alert->alertView().numberOfButtons(), 2);
            EXPECT_EQ(alert->alertView().cancelButtonIndex(), 0);
            EXPECT_EQ(alert->alertView().buttonTitleAtIndex(0), "Cancel");
            EXPECT_EQ(alert->alertView().buttonTitleAtIndex(1), "Call");
            EXPECT_TRUE(clientLines(log).empty());
        } else
            EXPECT_EQ(clientLines(log), std::vector<std::string> { testCase.logged });
    }
}

// Whatever the system's version, the call waits for the user's answer.
TEST_F(ZapriClickToAlertTest, TheCallIsAlwaysConfirmedFirst)
{
    // Baselines, so only what this test opens or fetches is counted.
    m_opened.urls.clear();
    size_t acquisitions = m_server.requestCount("/acquire");
    // The weak pointer watches the alert once the only strong reference has left the block.
    platform::WeakPtr<ZapriClickToCallAlert> weak;
    {
        auto alert = ZapriClickToCallAlert::create(link("tel:555-0123"), acquisition("call"));
        weak = alert.get();
        alert->showOrCall();
    }
    // The local reference is gone, so the shown alert must be holding itself alive.
    ASSERT_TRUE(weak.get()); // alive by itself
    EXPECT_EQ(shownAlert(), &weak.get()->alertView());
    // The predicate is never true: the loop just turns for 0.2 seconds, giving any early call or
    // fetch time to happen.
    runUntil([] { return false; }, 0.2);
    EXPECT_TRUE(m_opened.urls.empty());
    EXPECT_EQ(m_server.requestCount("/acquire"), acquisitions);
    // Button 0 is Cancel; the alert must release itself at once, without the run loop turning.
    shownAlert()->dismissWithClickedButtonIndex(0);
    EXPECT_FALSE(weak.get());
}

TEST_F(ZapriClickToAlertTest, TheCallAnswersAndTheAcquisitionLink)
{
    struct Case {
        const char* name;
        int button;
        bool withAcquisition;
        bool acquisitionFails;
        bool calls;
        std::vector<std::string> logged;
    };
    const Case cases[] = {
        { "Call, no acquisition link", 1, false, false, true, {} },
        { "Call, the link is fetched first", 1, true, false, true, {} },
        { "Call, the fetch fails: the call goes ahead", 1, true, true, true, { "Failed to record click-to-call acquisition." } },
        { "Cancel: nothing at all", 0, true, false, false, {} },
    };
    for (auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        m_opened.urls.clear();
        m_server.clearFaults();
        // With a 500 on /acquire the call must still go ahead, with one failure line logged.
        if (testCase.acquisitionFails)
            m_server.setFault("/acquire", server::Fault::status(500));
        size_t acquisitions = m_server.requestCount("/acquire");
        platform::LogCapture log;
        platform::WeakPtr<ZapriClickToCallAlert> weak;
        {
            // std::optional(...) deduces optional<string>, so both arms of the conditional have
            // the type the second argument takes.
            auto alert = ZapriClickToCallAlert::create(link("tel://5555550123"), testCase.withAcquisition ? std::optional(acquisition("call")) : std::nullopt);
            weak = alert.get();
            alert->showOrCall();
        }
        ASSERT_TRUE(shownAlert());
        shownAlert()->dismissWithClickedButtonIndex(testCase.button);
        // On Call the alert lives until the fetch has ended, so the loop turns until it lets go.
        ASSERT_TRUE(runUntil([&] { return !weak.get(); }));
        EXPECT_EQ(m_opened.urls, testCase.calls ? std::vector<std::string> { "tel://5555550123" } : std::vector<std::string> {});
        // The 500 case still adds one, since the request reaches the server before it fails: 1 + 0
        // for a plain call, and no fetch at all on Cancel.
        EXPECT_EQ(m_server.requestCount("/acquire"), acquisitions + (testCase.withAcquisition && testCase.calls ? 1 : 0));
        EXPECT_EQ(clientLines(log), testCase.logged);
    }
}

TEST_F(ZapriClickToAlertTest, TheContactAlertNeedsACardWithAnOrganisation)
{
    // A copy of the card without its "organization" key, for the third case.
    auto withoutName = server::contactCard("contact-plain", base())->mutableCopy();
    withoutName->removeObjectForKey("organization");
    struct Case {
        const char* name;
        RefPtr<platform::Dictionary> contact;
        const char* title;
        const char* logged;
    };
    const Case cases[] = {
        { "a card", server::contactCard("contact-plain", base()), "Add Zapri Reference Bakery to your Address Book?", nullptr },
        { "no card", nullptr, nullptr, "No contact information in click response." },
        { "a card without a name", withoutName, nullptr, "No organization name in the contact information in click response." },
    };
    for (auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        platform::LogCapture log;
        // get() passes null for the "no card" case.
        auto alert = ZapriClickToContactsAlert::create(testCase.contact.get(), std::nullopt);
        ASSERT_EQ(bool(alert), bool(testCase.title));
        if (alert) {
            EXPECT_EQ(alert->alertView().title(), testCase.title);
            EXPECT_EQ(alert->alertView().message(), "");
            EXPECT_EQ(alert->alertView().cancelButtonIndex(), 0);
            EXPECT_EQ(alert->alertView().buttonTitleAtIndex(0), "Cancel");
            EXPECT_EQ(alert->alertView().buttonTitleAtIndex(1), "Add");
            EXPECT_TRUE(clientLines(log).empty());
        } else
            EXPECT_EQ(clientLines(log), std::vector<std::string> { testCase.logged });
    }
    // Creating alerts alone writes no card.
    EXPECT_TRUE(cards().empty());
}

TEST_F(ZapriClickToAlertTest, TheContactAnswersAndTheAcquisitionLink)
{
    const std::string added = "Added contact Zapri Reference Bakery to the address book.";
    struct Case {
        const char* name;
        int button;
        bool withAcquisition;
        bool acquisitionFails;
        std::vector<std::string> logged;
    };
    const Case cases[] = {
        { "Add, no acquisition link", 1, false, false, { added } },
        { "Add, then the link is fetched", 1, true, false, { added } },
        { "Add, the fetch fails: the card stays", 1, true, true, { added, "Failed to record click-to-contacts acquisition." } },
        { "Cancel: no card, no fetch", 0, true, false, {} },
    };
    for (auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // An empty book per case, so card counts start from zero.
        std::filesystem::remove_all(bookDirectory());
        m_server.clearFaults();
        if (testCase.acquisitionFails)
            m_server.setFault("/acquire", server::Fault::status(500));
        size_t acquisitions = m_server.requestCount("/acquire");
        platform::LogCapture log;
        platform::WeakPtr<ZapriClickToContactsAlert> weak;
        {
            auto alert = ZapriClickToContactsAlert::create(server::contactCard("contact-plain", base()).ptr(), testCase.withAcquisition ? std::optional(acquisition("contact")) : std::nullopt);
            weak = alert.get();
            alert->show();
        }
        ASSERT_TRUE(shownAlert());
        shownAlert()->dismissWithClickedButtonIndex(testCase.button);
        bool adds = testCase.button == 1;
        // The card is in before the fetch has ended.
        EXPECT_EQ(cards().size(), adds ? 1u : 0u);
        ASSERT_TRUE(runUntil([&] { return !weak.get(); }));
        // Only an Add fetches the link; a failing fetch still counts one request and keeps the
        // card.
        EXPECT_EQ(m_server.requestCount("/acquire"), acquisitions + (testCase.withAcquisition && adds ? 1 : 0));
        EXPECT_EQ(clientLines(log), testCase.logged);
        EXPECT_EQ(cards().size(), adds ? 1u : 0u);
        EXPECT_TRUE(m_opened.urls.empty());
    }
}
