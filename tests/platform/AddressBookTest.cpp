// The address book's vCard directory: cards written as vCard 4.0 and read
// back by us and by a standard command-line contact tool (khard).
#include "platform/system/AddressBook.h"
#include "tests/support/AddressBookTestSupport.h"
#include "tests/support/PlatformTestSupport.h"

#include "platform/base/String.h"
#include "platform/system/FileSystem.h"
#include "platform/system/GLibOwnership.h"
#include "platform/system/UserDefaults.h"

#include <filesystem>
#include <glib.h>
#include <gtest/gtest.h>

using namespace platform;
using namespace platform::test;

namespace {

// Each test gets a temporary directory, with XDG_DATA_HOME and XDG_CONFIG_HOME pointed inside it,
// so default book paths resolve there. m_directory must stay declared first: members are
// initialised in declaration order, and the two environment members are built from its paths.
class AddressBookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setApplicationName("AddressBookTest");
        UserDefaults::standard().resetForTesting();
    }
    void TearDown() override { UserDefaults::standard().resetForTesting(); }

    TemporaryDirectory m_directory;
    ScopedEnvironment m_dataHome { "XDG_DATA_HOME", m_directory.path("data") };
    ScopedEnvironment m_configHome { "XDG_CONFIG_HOME", m_directory.path("config") };
};

// Compares every field the vCard round trip must keep, except identifier and formattedName. Shared
// by the round-trip test and the save-and-reopen test.
void expectSameCard(const AddressBookRecord& read, const AddressBookRecord& written)
{
    EXPECT_EQ(read.kind, written.kind);
    EXPECT_EQ(read.organization, written.organization);
    EXPECT_EQ(read.phones, written.phones);
    EXPECT_EQ(read.emails, written.emails);
    EXPECT_EQ(read.urls, written.urls);
    EXPECT_EQ(read.addresses, written.addresses);
    EXPECT_EQ(read.note, written.note);
    EXPECT_EQ(read.imageData, written.imageData);
    EXPECT_EQ(read.extensionFields, written.extensionFields);
}

} // namespace

// Each case is written as vCard text with a fixed UID, parsed back, and compared field by field.
// The raw text is then walked line by line to check the folding and line-ending rules.
TEST(VCard, WhatIsWrittenReadsBackTheSame)
{
    struct Case {
        const char* name;
        AddressBookRecord record;
    };
    // The awkward card fills several fields with quotes, backslashes, commas, semicolons, a
    // newline and escaped multi-byte text, all of which the writer must escape. Its note starts
    // with 200 ASCII characters, so it cannot fit on one 75-octet line and has to fold.
    AddressBookRecord awkward;
    awkward.kind = AddressBookRecordKind::Organization;
    awkward.organization = "Caf\xc3\xa9 \\ \"Ol\xc3\xa9\", Ltd; \xe6\x9d\xb1\xe4\xba\xac";
    awkward.phones = { { "caf\xc3\xa9 line; \"quoted\"", "tel:+33 1 23 45" } };
    awkward.note = std::string(200, 'n') + "\xc3\xa9\xe6\x9d\xb1\nsecond line, with; separators\\";
    awkward.addresses = { { "home", { { "Street", "Rue de l'\xc3\x89glise; 3, b\xc3\xa2t. B" }, { "City", "Paris" } } } };
    AddressBookRecord person;
    person.formattedName = "Ada Lovelace";
    person.organization = "Zapri Reference Bakery";
    AddressBookRecord bare;
    bare.kind = AddressBookRecordKind::Organization;
    bare.organization = "Bare";
    const Case cases[] = {
        { "an organisation with every field", bakeryCard() },
        { "separators, quotes, long UTF-8 lines", awkward },
        { "a person of an organisation", person },
        { "an organisation with nothing but its name", bare },
    };
    for (auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        std::string text = vCardFromRecord(testCase.record, "uid-1");
        auto read = recordFromVCard(text);
        ASSERT_TRUE(read);
        expectSameCard(*read, testCase.record);
        // Lines of at most 75 octets ending in CRLF; a continuation never
        // starts inside a UTF-8 sequence.
        size_t start = 0;
        // Every line must end in CRLF (a missing CRLF gives npos and fails), hold at most 75
        // octets before it, and contain no bare LF. After the first line, a line starting with a
        // space is a continuation. Its next byte must not be a UTF-8 continuation byte, one whose
        // top two bits are 10: for example, 0xA9 & 0xC0 gives 0x80 and would fail.
        while (start < text.size()) {
            size_t end = text.find("\r\n", start);
            ASSERT_NE(end, std::string::npos);
            EXPECT_LE(end - start, 75u);
            if (start > 0 && text[start] == ' ') {
                EXPECT_NE(static_cast<unsigned char>(text[start + 1]) & 0xc0, 0x80);
            }
            EXPECT_EQ(text.substr(start, end - start).find('\n'), std::string::npos);
            // Skips the two bytes of CRLF to reach the next line's first byte.
            start = end + 2;
        }
        // The whole text must still be valid UTF-8, which breaks if escaping or folding splits a
        // sequence.
        EXPECT_TRUE(g_utf8_validate(text.data(), text.size(), nullptr));
    }
}

// Unfolds the card, then checks its header, its footer and exact property lines.
TEST(VCard, TheCardSaysWhatItIs)
{
    std::string text = vCardFromRecord(bakeryCard(), "uid-1");
    // Deletes each CRLF-plus-space. Searching again from the same position is right, because the
    // erase pulls the following text back onto it.
    for (size_t fold = text.find("\r\n "); fold != std::string::npos; fold = text.find("\r\n ", fold))
        text.erase(fold, 3);
    EXPECT_TRUE(text.starts_with("BEGIN:VCARD\r\nVERSION:4.0\r\n")) << text;
    EXPECT_TRUE(text.ends_with("END:VCARD\r\n"));
    // The expected lines show the rules: an organisation gets KIND:org and FN from its
    // organisation; a custom-labelled phone is grouped with an X-ABLABEL line; the note's newline,
    // semicolon and comma are escaped. Only the start of PHOTO is matched, so that entry carries
    // no CRLF.
    for (const char* line : { "UID:uid-1\r\n", "KIND:org\r\n", "FN:Zapri Reference Bakery\r\n", "ORG:Zapri Reference Bakery\r\n",
             "TEL;VALUE=text;TYPE=work:+1 555 555 0123\r\n", "item1.TEL;VALUE=text:+1 555 555 0199\r\n", "item1.X-ABLABEL:after hours\r\n",
             "ADR;X-COUNTRY-CODE=us;TYPE=work:;;1 Example Street;Springfield;IL;62701;United States\r\n",
             "NOTE:Fresh bread every morning.\\nAdded from a Zapri ad\\; with separators\\, too.\r\n", "PHOTO:data:image/png;base64,iVBORw0K", "X-ZAPRI-CLIENT:1\r\n" })
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n"
                                                      << text;
}

// Parses a card in another writer's style: LF-only line ends, folding with a tab, repeated or
// comma-separated TYPE values, and base64 marked by ENCODING=b. Unknown properties must survive.
TEST(VCard, ReadsCardsOfOtherWriters)
{
    // vCard 3.0 as other address books write it: folded with tabs, types
    // in several parameters, an inline base64 picture.
    std::string text = "BEGIN:VCARD\nVERSION:3.0\nFN:Shop\nN:;;;;\nX-ADDRESSBOOKSERVER-KIND:org\nORG:Shop;Sales\n"
                       "TEL;TYPE=WORK;TYPE=pref:12\n\t34\nEMAIL;TYPE=INTERNET,HOME:a@b.example\n"
                       "PHOTO;ENCODING=b;TYPE=PNG:iVBO\n Rw==\nX-SOMETHING:else\nEND:VCARD\n";
    auto read = recordFromVCard(text);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->kind, AddressBookRecordKind::Organization);
    EXPECT_EQ(read->organization, "Shop");
    // "12", then a tab-folded "34", unfold to "1234". TYPE=WORK;TYPE=pref becomes the single label
    // "work".
    EXPECT_EQ(read->phones, (std::vector<LabeledValue<std::string>> { { "work", "1234" } }));
    // TYPE=INTERNET,HOME becomes the label "home".
    EXPECT_EQ(read->emails, (std::vector<LabeledValue<std::string>> { { "home", "a@b.example" } }));
    // The two folded base64 pieces must be joined before decoding to give these four expected
    // bytes.
    EXPECT_EQ(read->imageData, std::string("\x89PNG", 4));
    EXPECT_EQ(read->extensionField("X-SOMETHING"), "else");
    // Text that is not a card yields no record at all.
    EXPECT_FALSE(recordFromVCard("not a card"));
}

// A directory set in user defaults overrides both the default location and the desktop book. Cards
// stay in memory until saved, then go one file per card. A reopen skips files that are not cards,
// and removal reports false for cards it cannot remove.
TEST_F(AddressBookTest, CardsAreSavedOnePerFileAndRemoved)
{
    std::string directory = m_directory.path("book");
    UserDefaults::standard().setObject(String::create(directory), "AddressBookDirectory");
    EXPECT_EQ(AddressBook::defaultDirectory(), directory);

    auto book = openAddressBook();
    EXPECT_EQ(book->backend(), AddressBookBackend::VCardDirectory); // the setting wins over the desktop's book
    EXPECT_TRUE(book->copyArrayOfAllPeople().empty());
    auto first = bakeryCard();
    auto second = bakeryCard();
    second.organization = "Another";
    ASSERT_TRUE(book->addRecord(first));
    ASSERT_TRUE(book->addRecord(second));
    EXPECT_TRUE(book->hasUnsavedChanges());
    EXPECT_FALSE(std::filesystem::exists(directory)); // nothing before save
    ASSERT_TRUE(saveAddressBook(*book));
    EXPECT_TRUE(fileExists(appendingPathComponent(directory, first.identifier)));
    // The stray file must be skipped on reopen; the count of two below checks that.
    writeFile(appendingPathComponent(directory, "notes.txt"), "not a card");

    auto reopened = openAddressBook();
    ASSERT_EQ(reopened->copyArrayOfAllPeople().size(), 2u);
    auto cards = reopened->copyArrayOfAllPeople();
    auto found = std::find_if(cards.begin(), cards.end(), [&](auto& card) { return card.identifier == first.identifier; });
    ASSERT_NE(found, cards.end());
    expectSameCard(*found, first);

    EXPECT_TRUE(reopened->removeRecord(*found));
    EXPECT_FALSE(reopened->removeRecord(*found)); // already on its way out
    // An identifier the book never had fails removal and changes nothing.
    AddressBookRecord unknown;
    unknown.identifier = "unknown.vcf";
    EXPECT_FALSE(reopened->removeRecord(unknown));
    ASSERT_TRUE(saveAddressBook(*reopened));
    // After the save only the second card is left, in memory, on disk, and in a freshly opened
    // book.
    EXPECT_EQ(reopened->copyArrayOfAllPeople().size(), 1u);
    EXPECT_FALSE(fileExists(appendingPathComponent(directory, first.identifier)));
    EXPECT_EQ(openAddressBook()->copyArrayOfAllPeople().size(), 1u);
}

TEST_F(AddressBookTest, WithoutASettingTheBookIsUnderTheDataDirectory)
{
    // With no setting, the book lives at XDG_DATA_HOME plus zapri/contacts; the fixture points
    // XDG_DATA_HOME at its data folder.
    EXPECT_EQ(AddressBook::defaultDirectory(), m_directory.path("data/zapri/contacts"));
}

// A regular file sits where the book's parent directory would have to be, so the directory cannot
// be created. The save must fail with an error whose description mentions "book".
TEST_F(AddressBookTest, AFileThatCannotBeWrittenFailsTheSave)
{
    std::string blocker = m_directory.path("file");
    writeFile(blocker, "x");
    auto book = AddressBook::createWithDirectory(appendingPathComponent(blocker, "book"));
    auto card = bakeryCard();
    book->addRecord(card);
    RefPtr<Error> error;
    EXPECT_FALSE(saveAddressBook(*book, &error));
    ASSERT_TRUE(error);
    EXPECT_NE(error->localizedDescription().find("book"), std::string::npos);
}

namespace {

// ran is false when the spawn itself failed. status stays -1 until the child's status is filled
// in, and output also carries stderr.
struct ToolResult {
    bool ran { false };
    int status { -1 };
    std::string output;
};

// Runs khard with its configuration in a private home, input from
// /dev/null and a time limit (it prompts when a search matches several
// cards).
ToolResult khard(const std::string& home, std::vector<std::string> arguments)
{
    // timeout wraps khard. argv points into words, so words must outlive the spawn, and the
    // trailing null ends the array.
    std::vector<std::string> words { "timeout", "20", "khard" };
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // The child gets only these variables. The private HOME and XDG_CONFIG_HOME make khard read
    // just the test's config. PATH is given because G_SPAWN_SEARCH_PATH_FROM_ENVP finds timeout
    // through the PATH in envp.
    std::vector<std::string> variables { "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config", "PATH=/usr/bin:/bin", "LANG=C.UTF-8" };
    std::vector<char*> envp;
    for (auto& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    ToolResult result;
    GUniquePtr<gchar> output;
    GUniquePtr<gchar> errors;
    GUniquePtr<GError> error;
    // GLib stores the child's wait status here, which is 0 when the command exits with 0.
    result.ran = g_spawn_sync(nullptr, argv.data(), envp.data(), GSpawnFlags(G_SPAWN_SEARCH_PATH_FROM_ENVP | G_SPAWN_STDIN_FROM_DEV_NULL), nullptr, nullptr, out(output), out(errors), &result.status, out(error));
    result.output = output ? output.get() : "";
    // Non-empty stderr is appended after a marker, so a failed expectation prints both streams.
    if (errors && *errors.get())
        result.output += std::string("\n[stderr] ") + errors.get();
    return result;
}

} // namespace

// Skips when khard is not on PATH. Otherwise it writes a khard config listing one book at the test
// directory, saves two cards there, and checks what khard's list, phone, email and postaddress
// commands print.
TEST_F(AddressBookTest, AStandardToolReadsTheCards)
{
    if (!GUniquePtr<gchar>(g_find_program_in_path("khard")))
        GTEST_SKIP() << "khard is not installed (./dev installs it)";
    std::string home = m_directory.path("home");
    std::string directory = m_directory.path("book");
    createDirectories(home + "/.config/khard");
    writeFile(home + "/.config/khard/khard.conf", "[addressbooks]\n[[test]]\npath = " + directory + "\n[general]\ndefault_action = list\n");

    auto book = AddressBook::createWithDirectory(directory);
    auto card = bakeryCard();
    AddressBookRecord person;
    person.formattedName = "Ada Lovelace";
    person.emails = { { "home", "ada@example.org" } };
    book->addRecord(card);
    book->addRecord(person);
    ASSERT_TRUE(saveAddressBook(*book));

    auto list = khard(home, { "list", "--parsable" });
    ASSERT_TRUE(list.ran);
    EXPECT_EQ(list.status, 0) << list.output;
    EXPECT_NE(list.output.find("Zapri Reference Bakery"), std::string::npos) << list.output;
    EXPECT_NE(list.output.find("Ada Lovelace"), std::string::npos) << list.output;

    auto phones = khard(home, { "phone", "--parsable", "Bakery" });
    EXPECT_EQ(phones.status, 0) << phones.output;
    // Every phone of bakeryCard must appear, along with the custom label of its grouped phone.
    for (const char* number : { "+1 555 555 0123", "+1 555 555 0124", "+1 555 555 0199", "after hours" })
        EXPECT_NE(phones.output.find(number), std::string::npos) << number << "\n"
                                                                 << phones.output;
    auto emails = khard(home, { "email", "--parsable", "Ada" });
    EXPECT_NE(emails.output.find("ada@example.org"), std::string::npos) << emails.output;
    auto addresses = khard(home, { "postaddress", "--parsable", "Bakery" });
    EXPECT_NE(addresses.output.find("Springfield"), std::string::npos) << addresses.output;
}
