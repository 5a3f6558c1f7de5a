// The advertiser's card in the desktop's address book (a real Evolution Data
// Server on the private session bus of tests/desktop-session.sh), its
// picture fetched from the reference network.
#include "landing/ZapriContact.h"
#include "tests/landing/ContactsTestSupport.h"

#include "platform/base/Dictionary.h"
#include "server/Content.h"

using namespace zapri;
using namespace zapri::testing;
using platform::AddressBookRecord;
using platform::AddressBookRecordKind;

namespace {

const char* const bakery = "Zapri Reference Bakery";
const std::string added = std::string("Added contact ") + bakery + " to the address book.";
const std::string erasing = std::string("Address ") + bakery + " is already in the address book.  Erasing the old entry before adding the new one.";

bool isOurs(const AddressBookRecord& record)
{
    return record.extensionField(ZapriContact::clientMarkField) == ZapriContact::clientMarkValue;
}

class ZapriContactDesktopBookTest : public ContactsTest {
protected:
    void SetUp() override
    {
        ContactsTest::SetUp();
        platform::UserDefaults::standard().removeObjectForKey("AddressBookDirectory");
        // The service's book outlives each test: start from an empty one.
        auto book = platform::test::openAddressBook();
        ASSERT_EQ(book->backend(), platform::AddressBookBackend::EvolutionDataServer);
        for (auto& record : book->copyArrayOfAllPeople())
            book->removeRecord(record);
        ASSERT_TRUE(platform::test::saveAddressBook(*book));
    }

    // Adds the reply's card and waits until the record has let itself go.
    void addAndWait(const char* adName)
    {
        platform::WeakPtr<ZapriContact> weak;
        {
            auto contact = ZapriContact::create(server::contactCard(adName, base()).ptr());
            weak = contact.ptr();
            contact->addToAddressBook();
            // The book answers later: the record keeps itself meanwhile.
            EXPECT_TRUE(contact->isWriting());
        }
        ASSERT_TRUE(weak.get());
        ASSERT_TRUE(runUntil([&] { return !weak.get(); }));
    }
};

} // namespace

TEST_F(ZapriContactDesktopBookTest, AUserMadeCardOfTheSameNameSurvives)
{
    auto book = platform::test::openAddressBook();
    AddressBookRecord usersOwn;
    usersOwn.kind = AddressBookRecordKind::Organization;
    usersOwn.organization = bakery;
    usersOwn.note = "the user's";
    book->addRecord(usersOwn);
    ASSERT_TRUE(platform::test::saveAddressBook(*book));

    for (auto expected : { std::vector<std::string> { added }, std::vector<std::string> { erasing, added } }) {
        platform::LogCapture log;
        addAndWait("contact-plain");
        EXPECT_EQ(clientLines(log), expected);
        auto all = cards();
        ASSERT_EQ(all.size(), 2u);
        auto ours = std::find_if(all.begin(), all.end(), isOurs);
        ASSERT_NE(ours, all.end());
        EXPECT_EQ(ours->kind, AddressBookRecordKind::Organization);
        EXPECT_EQ(ours->phones, (std::vector<platform::LabeledValue<std::string>> { { "work", "+1 555 555 0123" }, { "fax", "+1 555 555 0124" } }));
        EXPECT_EQ(ours->addresses.size(), 1u);
        EXPECT_EQ(ours->note, "Fresh bread every morning. Added from a Zapri ad.");
        auto theirs = std::find_if(all.begin(), all.end(), [](auto& record) { return !isOurs(record); });
        ASSERT_NE(theirs, all.end());
        EXPECT_EQ(theirs->note, "the user's");
    }
}

TEST_F(ZapriContactDesktopBookTest, TheSecondWriteWithThePictureFollowsTheFirst)
{
    // The picture comes from the loopback server, usually before the
    // service has answered the first write: the second waits its turn.
    platform::LogCapture log;
    addAndWait("contact");
    EXPECT_EQ(clientLines(log), (std::vector<std::string> { added, erasing, added }));
    EXPECT_EQ(m_server.requestCount("/static/iphone/ads/contact/picture.png"), 1u);
    auto all = cards();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_TRUE(isOurs(all[0]));
    ASSERT_TRUE(all[0].imageData);
    EXPECT_TRUE(all[0].imageData->starts_with("\x89PNG"));
}

TEST_F(ZapriContactDesktopBookTest, AWriteQueuedDuringAnotherWaitsForIt)
{
    platform::LogCapture log;
    platform::WeakPtr<ZapriContact> weak;
    {
        auto contact = ZapriContact::create(server::contactCard("contact-plain", base()).ptr());
        weak = contact.ptr();
        contact->addToAddressBook();
        ASSERT_TRUE(contact->isWriting()); // the first write is under way
        contact->setImage(std::string("\x89PNG\r\n\x1a\n", 8) + "picture");
        contact->saveToAddressBook();
    }
    ASSERT_TRUE(runUntil([&] { return !weak.get(); }));
    EXPECT_EQ(clientLines(log), (std::vector<std::string> { added, erasing, added }));
    auto all = cards();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].imageData, std::string("\x89PNG\r\n\x1a\n", 8) + "picture");
}
