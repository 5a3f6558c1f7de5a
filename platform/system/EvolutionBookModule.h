// The interface between the address book and its module for the desktop's
// book, the built-in book of Evolution Data Server.
//
// The service's client library brings some twenty libraries with it (NSS,
// libphonenumber, protobuf, Berkeley DB, ...). They live in a module of
// their own (libzapri-eds-book.so), which the address book loads the first
// time it asks the service, so that no program loads them before it needs
// the book, and a program that never opens it never does.
//
// Plain C types and GLib only cross this line. Every call works on the
// default main context and reports through its callback exactly once, never
// inside the call; a cancelled call reports too (with a failure), so that
// the caller can take its data back.
#pragma once

#include <gio/gio.h>
#include <string>
#include <vector>

extern "C" {

typedef struct ZapriEdsBook ZapriEdsBook;

// The book and its cards: the identifiers and the vCard 3.0 texts (pictures
// inline), two NULL-terminated arrays of the same length that live until the
// callback returns. On failure the book is NULL and `failure` says what
// failed. The receiver owns the book and frees it with zapri_eds_book_free.
typedef void (*ZapriEdsOpenedFunc)(ZapriEdsBook*, const char* const* identifiers, const char* const* vCards, const char* failure,
    gpointer data);
// Whether the removals were made, and what failed (NULL on success).
typedef void (*ZapriEdsSavedFunc)(gboolean removed, const char* failure, gpointer data);

// zapri_eds_book_open(cancellable, callback, data): connects to the built-in
// book and reads its cards.
typedef void (*ZapriEdsBookOpenFunc)(GCancellable*, ZapriEdsOpenedFunc, gpointer);
// zapri_eds_book_save(book, identifiers to remove, vCards to add,
// cancellable, callback, data): removes, then adds (each vCard with its
// UID); both arrays NULL-terminated, copied during the call.
typedef void (*ZapriEdsBookSaveFunc)(ZapriEdsBook*, const char* const*, const char* const*, GCancellable*, ZapriEdsSavedFunc, gpointer);
// zapri_eds_book_free(book)
typedef void (*ZapriEdsBookFreeFunc)(ZapriEdsBook*);

} // extern "C"

namespace platform::EvolutionBookModule {

inline constexpr const char* fileName = "libzapri-eds-book.so";
inline constexpr const char* openSymbol = "zapri_eds_book_open";
inline constexpr const char* saveSymbol = "zapri_eds_book_save";
inline constexpr const char* freeSymbol = "zapri_eds_book_free";

// The NULL-terminated array of the strings' texts that crosses the line; it
// lives as long as the strings.
inline std::vector<const char*> terminated(const std::vector<std::string>& strings)
{
    std::vector<const char*> pointers;
    for (auto& text : strings)
        pointers.push_back(text.c_str());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace platform::EvolutionBookModule
