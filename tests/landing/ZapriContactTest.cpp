// The advertiser's card in a real vCard address book, its picture fetched
// from the reference network.
#include "landing/ZapriContact.h"
#include "tests/landing/ContactsTestSupport.h"

#include "platform/base/Dictionary.h"
#include "server/Content.h"
#include "server/Fault.h"

using namespace zapri;
using namespace zapri::testing;
using platform::AddressBook;
using platform::AddressBookRecord;
using platform::AddressBookRecordKind;

namespace {

// Tests against a vCard book kept under bookDirectory(); "contact" carries a picture location,
// "contact-plain" none.
class ZapriContactTest : public ContactsTest {
protected:
    platform::Ref<platform::Dictionary> card(std::string_view adName) { return server::contactCard(adName, base()); }

    // Cards laid out as if made earlier: by this client (marked) or by the user.
    void addCard(std::string organization, AddressBookRecordKind kind, bool marked, std::string note = {})
    {
        // Each call opens and saves the book, so the card is on disk for whatever reads it next.
        auto book = platform::test::openAddressBook();
        AddressBookRecord record;
        record.kind = kind;
        record.organization = std::move(organization);
        // Only person cards get a formatted name.
        record.formattedName = kind == AddressBookRecordKind::Person ? "Someone Working There" : "";
        record.note = std::move(note);
        // Marks the card with the client's own extension field, as if this client had made it.
        if (marked)
            record.extensionFields.emplace_back(ZapriContact::clientMarkField, ZapriContact::clientMarkValue);
        book->addRecord(record);
        ASSERT_TRUE(platform::test::saveAddressBook(*book));
    }
    // The lookup's and the removal's reports, the run loop turning until they come.
    static platform::RefPtr<ZapriContact> lookUp(std::string_view organization)
    {
        // Shared so the callback may still run after this frame has gone; the outer optional tells
        // "no answer yet" from a null answer.
        auto found = std::make_shared<std::optional<platform::RefPtr<ZapriContact>>>();
        ZapriContact::createWithAddressBookEntryForOrganization(organization, [found](platform::RefPtr<ZapriContact> contact) { *found = std::move(contact); });
        platform::RunLoop::main().runUntil([&] { return found->has_value(); }, 20);
        // Null both when nothing was found and when 20 seconds pass without an answer.
        return found->value_or(nullptr);
    }
    static std::optional<bool> removeFromBook(ZapriContact& contact)
    {
        // Left empty on a timeout, so callers comparing with false don't take a timeout for a
        // refusal.
        auto removed = std::make_shared<std::optional<bool>>();
        contact.removeFromAddressBook([removed](bool result) { *removed = result; });
        platform::RunLoop::main().runUntil([&] { return removed->has_value(); }, 20);
        return *removed;
    }
    size_t countCards(const std::function<bool(const AddressBookRecord&)>& matching)
    {
        auto all = cards();
        return std::count_if(all.begin(), all.end(), matching);
    }
};

// Checks the literal field and value, so cards marked by addCard with the class's constants count
// as ours only if those constants carry this text.
bool isOurs(const AddressBookRecord& record)
{
    return record.extensionField("X-ZAPRI-CLIENT") == "1";
}

const char* const bakery = "Zapri Reference Bakery";
const std::string added = std::string("Added contact ") + bakery + " to the address book.";
// Note the two spaces after the first sentence.
const std::string erasing = std::string("Address ") + bakery + " is already in the address book.  Erasing the old entry before adding the new one.";

} // namespace

TEST_F(ZapriContactTest, TheReplysCardGoesIntoTheBookWithEveryField)
{
    auto contact = ZapriContact::create(card("contact-plain").ptr());
    EXPECT_EQ(contact->organization(), bakery);
    ASSERT_TRUE(contact->phoneNumbers());
    EXPECT_EQ(contact->phoneNumbers()->count(), 2u);
    EXPECT_FALSE(contact->imageLocation());
    platform::LogCapture log;
    contact->addToAddressBook();
    // Without a picture location nothing is downloaded, so the add ends with one write and one log
    // line.
    EXPECT_FALSE(contact->isDownloadingImage());
    EXPECT_EQ(clientLines(log), std::vector<std::string> { added });

    // Read back straight after the call: the write to this book is synchronous.
    auto all = cards();
    ASSERT_EQ(all.size(), 1u);
    auto& written = all[0];
    EXPECT_EQ(written.kind, AddressBookRecordKind::Organization);
    EXPECT_EQ(written.organization, bakery);
    EXPECT_TRUE(isOurs(written));
    // One labelled value per entry, in the reply's order.
    EXPECT_EQ(written.phones, (std::vector<platform::LabeledValue<std::string>> { { "work", "+1 555 555 0123" }, { "fax", "+1 555 555 0124" } }));
    EXPECT_EQ(written.emails, (std::vector<platform::LabeledValue<std::string>> { { "work", "hello@bakery.example" } }));
    EXPECT_EQ(written.urls, (std::vector<platform::LabeledValue<std::string>> { { "home page", base() + "/landing/contact-plain.html" } }));
    ASSERT_EQ(written.addresses.size(), 1u);
    EXPECT_EQ(written.addresses[0].label, "work");
    EXPECT_EQ(written.addresses[0].value, (platform::PostalAddress { { "Street", "1 Example Street" }, { "City", "Springfield" }, { "State", "IL" }, { "ZIP", "62701" }, { "Country", "United States" }, { "CountryCode", "us" } }));
    EXPECT_EQ(written.note, "Fresh bread every morning. Added from a Zapri ad.");
    // No picture location, so no image is written.
    EXPECT_FALSE(written.imageData);
}

TEST_F(ZapriContactTest, OnlyThisClientsCardsOfTheOrganisationAreReplaced)
{
    struct Case {
        const char* name;
        bool mine1, mine2; // two organisation cards of the same name
        size_t erased;
        size_t userCardsLeft;
    };
    const Case cases[] = {
        { "two of ours: both erased", true, true, 2, 0 },
        { "one of ours, one of the user's: the user's stays", true, false, 1, 1 },
        { "only the user's: both stay", false, false, 0, 2 },
    };
    for (auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        std::filesystem::remove_all(bookDirectory());
        addCard(bakery, AddressBookRecordKind::Organization, testCase.mine1, "old 1");
        addCard(bakery, AddressBookRecordKind::Organization, testCase.mine2, "old 2");
        // The person card and the card with a longer name must survive every case.
        addCard(bakery, AddressBookRecordKind::Person, true, "a person"); // not an organisation card
        addCard("Zapri Reference Bakery Ltd", AddressBookRecordKind::Organization, true, "another name");

        platform::LogCapture log;
        ZapriContact::create(card("contact-plain").ptr())->addToAddressBook();
        // For example, two erased cards give { erasing, erasing, added }.
        std::vector<std::string> expected(testCase.erased, erasing);
        expected.push_back(added);
        EXPECT_EQ(clientLines(log), expected);
        // Whatever was erased, exactly one card of ours remains, the new one.
        EXPECT_EQ(countCards([](auto& record) { return record.kind == AddressBookRecordKind::Organization && record.organization == bakery && isOurs(record); }), 1u);
        EXPECT_EQ(countCards([](auto& record) { return record.organization == bakery && !isOurs(record); }), testCase.userCardsLeft);
        EXPECT_EQ(countCards([](auto& record) { return record.note == "a person"; }), 1u);
        EXPECT_EQ(countCards([](auto& record) { return record.note == "another name"; }), 1u);
    }
}

TEST_F(ZapriContactTest, APictureIsFetchedAndTheCardWrittenAgainWithIt)
{
    platform::LogCapture log;
    platform::WeakPtr<ZapriContact> weak;
    {
        auto contact = ZapriContact::create(card("contact").ptr());
        weak = contact.ptr();
        contact->addToAddressBook();
        // The download starts during the add, after the first write.
        EXPECT_TRUE(contact->isDownloadingImage());
        ASSERT_EQ(cards().size(), 1u);
        EXPECT_FALSE(cards()[0].imageData); // the first write has no picture
    }
    // The record lives on by itself until the picture has come.
    ASSERT_TRUE(weak.get());
    // The second write happens when the picture arrives, then the record lets go.
    ASSERT_TRUE(runUntil([&] { return !weak.get(); }));
    auto all = cards();
    ASSERT_EQ(all.size(), 1u);
    ASSERT_TRUE(all[0].imageData);
    EXPECT_TRUE(all[0].imageData->starts_with("\x89PNG"));
    EXPECT_EQ(m_server.requestCount("/static/iphone/ads/contact/picture.png"), 1u);
    // The second write replaces the first through the same erase-then-add path.
    EXPECT_EQ(clientLines(log), (std::vector<std::string> { added, erasing, added }));
}

TEST_F(ZapriContactTest, AFailedPictureLeavesTheCardWithoutOne)
{
    // With a 404 there is no second write, so only the first add is logged.
    m_server.setFault("/static/iphone/ads/contact/picture.png", server::Fault::status(404));
    platform::LogCapture log;
    platform::WeakPtr<ZapriContact> weak;
    {
        auto contact = ZapriContact::create(card("contact").ptr());
        weak = contact.ptr();
        contact->addToAddressBook();
    }
    ASSERT_TRUE(runUntil([&] { return !weak.get(); }));
    auto all = cards();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_FALSE(all[0].imageData);
    EXPECT_EQ(clientLines(log), std::vector<std::string> { added });
}

TEST_F(ZapriContactTest, WithoutAnOrganisationNothingIsWrittenOrFetched)
{
    auto dictionary = card("contact")->mutableCopy();
    dictionary->removeObjectForKey("organization");
    platform::LogCapture log;
    auto contact = ZapriContact::create(dictionary.ptr());
    // The picture location survives, yet nothing is fetched because no card is written.
    EXPECT_TRUE(contact->imageLocation());
    contact->addToAddressBook();
    EXPECT_FALSE(contact->isDownloadingImage());
    EXPECT_TRUE(cards().empty());
    EXPECT_TRUE(clientLines(log).empty());
    // Without an organisation, removal reports false.
    EXPECT_EQ(removeFromBook(*contact), false);
}

TEST_F(ZapriContactTest, ACardIsReadBackAndRemoved)
{
    // A person card of the same name, to show that lookup and removal pass it by.
    addCard(bakery, AddressBookRecordKind::Person, false, "a person first");
    ZapriContact::create(card("contact-plain").ptr())->addToAddressBook();
    auto read = lookUp(bakery);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->organization(), bakery);
    ASSERT_TRUE(read->phoneNumbers());
    // Phone numbers read back as a dictionary keyed by label.
    auto* work = read->phoneNumbers()->objectForKey<platform::String>("work");
    ASSERT_TRUE(work);
    EXPECT_EQ(work->utf8(), "+1 555 555 0123");
    ASSERT_TRUE(read->addresses());
    auto* address = read->addresses()->objectForKey<platform::Dictionary>("work");
    ASSERT_TRUE(address);
    EXPECT_EQ(address->objectForKey<platform::String>("City")->utf8(), "Springfield");
    EXPECT_EQ(read->note(), "Fresh bread every morning. Added from a Zapri ad.");
    EXPECT_FALSE(read->imageLocation());

    // An organisation with no card looks up as null.
    EXPECT_FALSE(lookUp("Nobody"));
    // A card without phones reads back without a phone dictionary.
    addCard("Quiet Shop", AddressBookRecordKind::Organization, false);
    auto quiet = lookUp("Quiet Shop");
    ASSERT_TRUE(quiet);
    EXPECT_FALSE(quiet->phoneNumbers());
    EXPECT_FALSE(quiet->addresses());

    platform::LogCapture log;
    EXPECT_EQ(removeFromBook(*read), true);
    // Removal logs the same erasing line an add does when it replaces a card.
    EXPECT_EQ(clientLines(log), std::vector<std::string> { erasing });
    // The card is already gone, so a second removal reports false.
    EXPECT_EQ(removeFromBook(*read), false);
    EXPECT_EQ(countCards([](auto& record) { return record.organization == bakery; }), 1u); // the person
}
