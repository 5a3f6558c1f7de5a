// The desktop's address book: the built-in book of Evolution Data Server,
// reached over the session bus through the service's client library, which
// lives in a module loaded on first use (EvolutionBookModule.h).
// AddressBook::open() uses it when it answers.
#pragma once

#include "platform/system/AddressBook.h"

#include <memory>
#include <string>

namespace platform {

using EvolutionOpenHandler = CompletionHandler<void(std::unique_ptr<AddressBook>, std::string failure)>;

// Connects to the built-in book and reads its cards, all asynchronously on
// the main run loop, and hands over the book; or hands over null and what
// failed when the service fails or has not answered within timeLimit
// seconds (of real time), or when the module cannot be loaded. Never inside
// the call.
void openEvolutionAddressBook(double timeLimit, EvolutionOpenHandler);

} // namespace platform
