// The user's address book: people and organisation cards with labelled
// phone numbers, e-mail addresses, web links and postal addresses, a note
// and a picture.
//
// The book is a vCard directory in the "vdir" layout that command-line
// contact tools read: one vCard 4.0 file per card, named after the card's
// UID. The directory is the user default "AddressBookDirectory" when it is
// set, otherwise <XDG data dir>/zapri/contacts.
//
// A handle reads the cards when it is opened; additions and removals are
// kept until save() writes them, each card file replaced atomically.
#pragma once

#include "platform/base/Error.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

enum class AddressBookRecordKind {
    Person,
    Organization,
};

// The component keys of a postal address, as the address book names them.
namespace AddressKey {
inline constexpr std::string_view Street = "Street";
inline constexpr std::string_view City = "City";
inline constexpr std::string_view State = "State";
inline constexpr std::string_view ZIP = "ZIP";
inline constexpr std::string_view Country = "Country";
inline constexpr std::string_view CountryCode = "CountryCode";
} // namespace AddressKey

// Component key -> value, in the order given. Keys other than those of
// AddressKey are not kept.
using PostalAddress = std::vector<std::pair<std::string, std::string>>;

template<typename T> struct LabeledValue {
    std::string label;
    T value;
    bool operator==(const LabeledValue&) const = default;
};

struct AddressBookRecord {
    // The book's name for the card (its file name); empty until added.
    std::string identifier;
    AddressBookRecordKind kind { AddressBookRecordKind::Person };
    // The name shown for the card; an organisation card shows its
    // organisation name when this is empty.
    std::string formattedName;
    std::optional<std::string> organization;
    std::vector<LabeledValue<std::string>> phones;
    std::vector<LabeledValue<std::string>> emails;
    std::vector<LabeledValue<std::string>> urls;
    std::vector<LabeledValue<PostalAddress>> addresses;
    std::optional<std::string> note;
    // The picture's encoded bytes (PNG, JPEG or GIF).
    std::optional<std::string> imageData;
    // Fields of the writing application, stored as "X-" properties: the
    // name (upper case, "X-" included) and a text value.
    std::vector<std::pair<std::string, std::string>> extensionFields;

    std::optional<std::string> extensionField(std::string_view name) const;
};

class AddressBook {
public:
    // Opens the user's book (see above); the directory is created when the
    // first card is saved.
    static std::unique_ptr<AddressBook> create();
    static std::unique_ptr<AddressBook> createWithDirectory(std::string directory);
    static std::string defaultDirectory();

    AddressBook(const AddressBook&) = delete;
    AddressBook& operator=(const AddressBook&) = delete;

    const std::string& directory() const { return m_directory; }

    // The cards as they were when the book was opened, ordered by file
    // name. Files that are not vCards are skipped.
    const std::vector<AddressBookRecord>& copyArrayOfAllPeople() const { return m_records; }

    // Gives the record its identifier and keeps it for save().
    bool addRecord(AddressBookRecord&);
    // Keeps the removal for save(); false for a record that is not in the book.
    bool removeRecord(const AddressBookRecord&);
    bool hasUnsavedChanges() const { return !m_added.empty() || !m_removed.empty(); }
    // Writes the additions and removals; on failure the error says which
    // file could not be written or removed.
    bool save(RefPtr<Error>* = nullptr);

private:
    explicit AddressBook(std::string directory);
    void load();

    std::string m_directory;
    std::vector<AddressBookRecord> m_records;
    std::vector<AddressBookRecord> m_added;
    std::vector<std::string> m_removed;
};

// The vCard 4.0 text of a record (CRLF line ends, long lines folded), and
// a record read back from vCard 3.0 or 4.0 text; exposed for tests.
std::string vCardFromRecord(const AddressBookRecord&, std::string_view uid);
std::optional<AddressBookRecord> recordFromVCard(std::string_view text);

} // namespace platform
