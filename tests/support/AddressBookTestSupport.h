// The address book as tests use it: opened and saved with the run loop
// turning until the book answers.
#pragma once

#include "platform/system/AddressBook.h"
#include "platform/system/RunLoop.h"

#include <memory>

namespace platform::test {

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
