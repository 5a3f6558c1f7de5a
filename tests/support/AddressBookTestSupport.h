// The address book as tests use it: opened and saved with the run loop
// turning until the book answers.
#pragma once

#include "platform/system/AddressBook.h"
#include "platform/system/RunLoop.h"

#include <memory>
#include <string>

namespace platform::test {

// A small picture's bytes: a PNG signature, then bytes of every kind.
inline const std::string cardPictureBytes = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(300, '\x07') + std::string("\0\xff", 2);

// An organisation card with every field, labels with and without a vCard
// type, characters that vCard escapes, and this client's mark.
inline AddressBookRecord bakeryCard()
{
    AddressBookRecord record;
    record.kind = AddressBookRecordKind::Organization;
    record.organization = "Zapri Reference Bakery";
    record.phones = { { "work", "+1 555 555 0123" }, { "fax", "+1 555 555 0124" }, { "after hours", "+1 555 555 0199" } };
    record.emails = { { "work", "hello@bakery.example" }, { "orders", "orders@bakery.example" } };
    record.urls = { { "home page", "http://127.0.0.1:8080/landing/contact.html?a=1,b=2;c" } };
    record.addresses = { { "work", { { "Street", "1 Example Street" }, { "City", "Springfield" }, { "State", "IL" }, { "ZIP", "62701" }, { "Country", "United States" }, { "CountryCode", "us" } } } };
    record.note = "Fresh bread every morning.\nAdded from a Zapri ad; with separators, too.";
    record.imageData = cardPictureBytes;
    record.extensionFields = { { "X-ZAPRI-CLIENT", "1" } };
    return record;
}

// The user's book, once AddressBook::open() has handed it over (it always
// does, within its time limit).
inline std::unique_ptr<AddressBook> openAddressBook()
{
    auto opened = std::make_shared<std::unique_ptr<AddressBook>>();
    auto done = std::make_shared<bool>(false);
    AddressBook::open([opened, done](std::unique_ptr<AddressBook> book) {
        *opened = std::move(book);
        *done = true;
    });
    RunLoop::main().runUntil([&] { return *done; }, 2 * AddressBook::serviceTimeLimit);
    return std::move(*opened);
}

// Saves and waits for the report; false on failure or when none came.
inline bool saveAddressBook(AddressBook& book, RefPtr<Error>* error = nullptr)
{
    struct Report {
        bool done { false };
        bool saved { false };
        RefPtr<Error> error;
    };
    auto report = std::make_shared<Report>();
    book.save([report](bool saved, RefPtr<Error> error) {
        *report = { true, saved, std::move(error) };
    });
    RunLoop::main().runUntil([&] { return report->done; }, 2 * AddressBook::serviceTimeLimit);
    if (error)
        *error = report->error;
    return report->saved;
}

} // namespace platform::test
