// The desktop's address book on a real Evolution Data Server, run by
// tests/desktop-session.sh on a private session bus with private HOME and
// XDG directories; and the fall-back to the vCard directory when there is
// no session bus (the same script, without a bus).
#include "platform/system/AddressBook.h"
#include "tests/support/AddressBookTestSupport.h"

#include "platform/base/Log.h"
#include "platform/system/EvolutionAddressBook.h"
#include "platform/system/FileSystem.h"
#include "platform/system/RunLoop.h"
#include "platform/system/UserDefaults.h"
#include "tests/support/PlatformTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace platform;
using namespace platform::test;

namespace {

// Builds a person card: a formatted name, an organisation and one email labelled "home". It sets
// no identifier; the round-trip test looks the card up by whatever identifier the record holds
// after addRecord.
AddressBookRecord person()
{
    AddressBookRecord record;
    record.formattedName = "Ada Lovelace";
    record.organization = "Zapri Reference Bakery";
    record.emails = { { "home", "ada@example.org" } };
    return record;
}

// Linear search over every card in the book. Returns a pointer to the first card whose identifier
// matches, or null when none does.
const AddressBookRecord* find(const AddressBook& book, const std::string& identifier)
{
    auto& cards = book.copyArrayOfAllPeople();
    auto found = std::find_if(cards.begin(), cards.end(), [&](auto& card) { return card.identifier == identifier; });
    return found == cards.end() ? nullptr : &*found;
}

// Sets the application name and clears user defaults before and after each test. This keeps a
// stored setting from one test from steering what openAddressBook picks in another.
class DesktopAddressBookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setApplicationName("AddressBookEdsTest");
        UserDefaults::standard().resetForTesting();
    }
    void TearDown() override { UserDefaults::standard().resetForTesting(); }
};

} // namespace

// Writes two cards to the desktop service, saves, and reopens a separate book to read them back
// field by field. It then removes both, saves, and checks from a third book that the count is back
// where it started.
TEST_F(DesktopAddressBookTest, CardsGoInReadBackTheSameAndGo)
{
    auto book = openAddressBook();
    ASSERT_TRUE(book);
    // The test only means something on the service. A vCard-directory book would pass the same
    // checks without touching it.
    ASSERT_EQ(book->backend(), AddressBookBackend::EvolutionDataServer);
    // Later counts are compared against this one rather than against zero, so cards already in the
    // book do not matter.
    size_t before = book->copyArrayOfAllPeople().size();

    struct Case {
        const char* name;
        AddressBookRecord record;
    };
    Case cases[] = {
        { "an organisation with every field and a picture", bakeryCard() },
        { "a person of an organisation", person() },
    };
    for (auto& testCase : cases)
        ASSERT_TRUE(book->addRecord(testCase.record));
    ASSERT_TRUE(saveAddressBook(*book));
    EXPECT_EQ(book->copyArrayOfAllPeople().size(), before + 2);

    // A second book opened after the save reads what the service stored, not what the first book
    // holds in memory.
    auto reopened = openAddressBook();
    ASSERT_EQ(reopened->backend(), AddressBookBackend::EvolutionDataServer);
    for (auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto* read = find(*reopened, testCase.record.identifier);
        ASSERT_TRUE(read);
        auto& written = testCase.record;
        EXPECT_EQ(read->kind, written.kind);
        // A card written without a formatted name is expected to read back with its organisation
        // as the name. For example, formattedName "" with organization "Shop" reads back as
        // "Shop". The person card keeps "Ada Lovelace".
        EXPECT_EQ(read->formattedName, written.formattedName.empty() ? written.organization.value_or("") : written.formattedName);
        EXPECT_EQ(read->organization, written.organization);
        EXPECT_EQ(read->phones, written.phones);
        EXPECT_EQ(read->emails, written.emails);
        EXPECT_EQ(read->urls, written.urls);
        EXPECT_EQ(read->addresses, written.addresses);
        EXPECT_EQ(read->note, written.note);
        EXPECT_EQ(read->imageData, written.imageData);
        EXPECT_EQ(read->extensionFields, written.extensionFields);
    }

    // Removal goes through the reopened book. The check after the save uses yet another fresh
    // book, so it sees the service's state.
    for (auto& testCase : cases)
        ASSERT_TRUE(reopened->removeRecord(testCase.record));
    ASSERT_TRUE(saveAddressBook(*reopened));
    auto after = openAddressBook();
    EXPECT_EQ(after->copyArrayOfAllPeople().size(), before);
    for (auto& testCase : cases)
        EXPECT_FALSE(find(*after, testCase.record.identifier)) << testCase.name;
}

// Reads the process's own memory map after opening the desktop book. Any loaded library whose path
// contains libgtk-3 would appear in it.
TEST_F(DesktopAddressBookTest, OpeningTheDesktopBookLoadsNoGtk3)
{
    auto book = openAddressBook();
    ASSERT_EQ(book->backend(), AddressBookBackend::EvolutionDataServer);
    auto maps = readFile("/proc/self/maps");
    ASSERT_TRUE(maps);
    EXPECT_EQ(maps->find("libgtk-3"), std::string::npos);
}

// Drops the only reference to the book while its save is still running. The completion must never
// be called after that.
TEST_F(DesktopAddressBookTest, ABookLetGoDuringItsSaveDoesNotReport)
{
    auto book = openAddressBook();
    ASSERT_EQ(book->backend(), AddressBookBackend::EvolutionDataServer);
    auto record = bakeryCard();
    book->addRecord(record);
    // The flag lives in a shared_ptr captured by value, so the callback can still write it even if
    // it runs after the book is gone.
    auto reported = std::make_shared<bool>(false);
    book->save([reported](bool, RefPtr<Error>) { *reported = true; });
    book = nullptr;
    // A whole round of the service afterwards: the cancelled save has ended by then.
    auto other = openAddressBook();
    ASSERT_TRUE(saveAddressBook(*other));
    EXPECT_FALSE(*reported);
    if (auto* written = find(*other, record.identifier)) { // the service may have taken it before the cancel
        other->removeRecord(*written);
        saveAddressBook(*other);
    }
}

// Run without a session bus (see tests/CMakeLists.txt).
TEST_F(DesktopAddressBookTest, WithoutASessionBusTheVCardDirectoryIsUsed)
{
    // This test is meant for the bus-less run. With a bus address set, openAddressBook could reach
    // the service instead of falling back.
    ASSERT_FALSE(std::getenv("DBUS_SESSION_BUS_ADDRESS"));
    // Exactly one log line is expected while opening. It must say the desktop book is unavailable
    // and name the directory used in its place.
    LogCapture log;
    auto book = openAddressBook();
    ASSERT_TRUE(book);
    EXPECT_EQ(book->backend(), AddressBookBackend::VCardDirectory);
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("The desktop address book is not available (")) << lines[0];
    EXPECT_NE(lines[0].find(AddressBook::defaultDirectory()), std::string::npos) << lines[0];

    auto record = bakeryCard();
    book->addRecord(record);
    ASSERT_TRUE(saveAddressBook(*book));
    // The saved card is a file named after the card's identifier, inside the default directory.
    EXPECT_TRUE(fileExists(appendingPathComponent(AddressBook::defaultDirectory(), record.identifier)));
}

// Run without a session bus, after the test above: a bus that takes the
// connection and never answers holds the book no longer than its time limit.
TEST_F(DesktopAddressBookTest, WithoutASessionBusASilentOneEndsAtTheTimeLimit)
{
    // A Unix socket that listens but never accepts. A client's connect succeeds through the
    // backlog, but no byte ever comes back.
    TemporaryDirectory directory;
    std::string path = directory.path("bus");
    int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // path.copy writes no terminator. The zero-initialised address and this length check keep the
    // copied path NUL-terminated inside sun_path.
    ASSERT_LT(path.size(), sizeof(address.sun_path));
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listener, 4), 0); // connections wait in the backlog, never accepted
    ScopedEnvironment bus { "DBUS_SESSION_BUS_ADDRESS", "unix:path=" + path };

    // The callback writes this shared report whenever it runs; done tells "called" apart from the
    // default values.
    struct Report {
        bool done { false };
        bool opened { false };
        std::string failure;
    };
    auto report = std::make_shared<Report>();
    // Opens with a time limit of 0.2, far below the run loop's 10. Reaching done therefore shows
    // the open gave up on its own limit.
    openEvolutionAddressBook(0.2, [report](std::unique_ptr<AddressBook> book, std::string failure) {
        *report = { true, bool(book), std::move(failure) };
    });
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return report->done; }, 10));
    EXPECT_FALSE(report->opened);
    // The failure text is compared exactly, so any change to its wording must be made here too.
    EXPECT_EQ(report->failure, "no answer from its service");
    ::close(listener);
}
