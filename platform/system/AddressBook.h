// The user's address book: people and organisation cards with labelled
// phone numbers, e-mail addresses, web links and postal addresses, a note
// and a picture.
//
// Two backends behind one interface:
// - the desktop's address book, the built-in book of Evolution Data Server
//   (the one the desktop's contacts application shows), when its service
//   answers on the session bus;
// - otherwise, or when the user default "AddressBookDirectory" names a
//   directory, a vCard directory in the "vdir" layout that command-line
//   contact tools read: one vCard 4.0 file per card, named after the card's
//   UID, in that directory or else in <XDG data dir>/zapri/contacts.
//
// A handle reads the cards when it is opened; additions and removals are
// kept until save() writes them (each card file replaced atomically, or the
// service's add and remove calls). Opening and saving never block the main
// thread: the service is asked asynchronously on the main run loop.
#pragma once

#include "platform/base/CompletionHandler.h"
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

enum class AddressBookBackend {
    VCardDirectory,
    EvolutionDataServer,
};

class AddressBook {
public:
    using OpenHandler = CompletionHandler<void(std::unique_ptr<AddressBook>)>;
    using SaveHandler = CompletionHandler<void(bool, RefPtr<Error>)>;

    // Opens the user's book (see above) and hands it over on the main run
    // loop; always a book, the vCard directory when the service does not
    // answer within serviceTimeLimit seconds or fails (one log line says
    // so). The vCard book is handed over at once, inside the call; its
    // directory is created when the first card is saved.
    static void open(OpenHandler);
    static constexpr double serviceTimeLimit = 5;
    // The vCard directory book, read at once.
    static std::unique_ptr<AddressBook> createWithDirectory(std::string directory);
    static std::string defaultDirectory();

    virtual ~AddressBook();
    AddressBook(const AddressBook&) = delete;
    AddressBook& operator=(const AddressBook&) = delete;

    virtual AddressBookBackend backend() const = 0;

    // The cards as they were when the book was opened, and as saves have
    // changed them since: for the vCard directory ordered by file name
    // (files that are not vCards are skipped), for the service in its order.
    const std::vector<AddressBookRecord>& copyArrayOfAllPeople() const { return m_records; }

    // Gives the record its identifier and keeps it for save().
    bool addRecord(AddressBookRecord&);
    // Keeps the removal for save(); false for a record that is not in the book.
    bool removeRecord(const AddressBookRecord&);
    bool hasUnsavedChanges() const { return !m_added.empty() || !m_removed.empty(); }
    // Writes the removals, then the additions, and reports on the main run
    // loop (at once, inside the call, for the vCard directory and when there
    // is nothing to write); on failure the error says what could not be
    // written or removed. The report may destroy the book. A book destroyed
    // while its save is under way cancels it and does not report.
    virtual void save(SaveHandler) = 0;

protected:
    AddressBook() = default;
    virtual std::string identifierForNewRecord() const = 0;

    std::vector<AddressBookRecord> m_records;
    std::vector<AddressBookRecord> m_added;
    std::vector<std::string> m_removed;
};

enum class VCardVersion {
    V3,
    V4,
};

// The vCard text of a record (CRLF line ends, long lines folded), and a
// record read back from vCard 3.0 or 4.0 text. Version 3.0 is what the
// service takes; the picture then goes inline as base64.
std::string vCardFromRecord(const AddressBookRecord&, std::string_view uid, VCardVersion = VCardVersion::V4);
std::optional<AddressBookRecord> recordFromVCard(std::string_view text);

} // namespace platform
