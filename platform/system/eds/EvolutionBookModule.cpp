// The module for the desktop's address book: Evolution Data Server's client
// library behind the plain interface of EvolutionBookModule.h.

#include "platform/system/EvolutionBookModule.h"
#include "platform/system/GLibOwnership.h"

#include <libebook/libebook.h>
#include <string>
#include <vector>

using platform::adoptCallbackData;
using platform::adoptGRef;
using platform::callbackData;
using platform::GRefPtr;
using platform::GUniquePtr;
using platform::messageOf;
using platform::EvolutionBookModule::terminated;

namespace platform {
// Lets a GUniquePtr hold an EBookQuery and release it with e_book_query_unref when it goes out of
// scope.
template<> struct GUniqueDeleter<EBookQuery> {
    void operator()(EBookQuery* query) const { e_book_query_unref(query); }
};
} // namespace platform

// The handle given to the caller once the book has opened. It holds the registry and the connected
// client until zapri_eds_book_free deletes it, and each save takes its client from it.
struct ZapriEdsBook {
    GRefPtr<ESourceRegistry> registry;
    GRefPtr<EBookClient> client;
};

namespace {

// A GSList of GObjects (contacts) or of strings (identifiers), released with
// its elements.
class OwnedList {
public:
    // freeElement runs on each element when the list is released, so it must match the elements:
    // g_object_unref for contacts, g_free for strings.
    explicit OwnedList(GDestroyNotify freeElement)
        : m_freeElement(freeElement)
    {
    }
    ~OwnedList() { g_slist_free_full(m_list, m_freeElement); }
    OwnedList(const OwnedList&) = delete;
    OwnedList& operator=(const OwnedList&) = delete;

    // For a library call that fills the list; the list must still be empty then, or its old nodes
    // are never freed.
    GSList** out() { return &m_list; }
    GSList* get() const { return m_list; }
    // Takes over the element.
    void prepend(gpointer element) { m_list = g_slist_prepend(m_list, element); }
    // prepend adds at the head, so a list built by prepending is reversed once to restore the
    // input order.
    void reverse() { m_list = g_slist_reverse(m_list); }

private:
    GSList* m_list { nullptr };
    GDestroyNotify m_freeElement;
};

// State carried through the three open steps: registry, connection and reading. Each step adopts
// it from the callback data and either fails, which reports and frees it, or releases it to the
// next step.
struct Opening {
    ZapriEdsOpenedFunc callback;
    gpointer data;
    GRefPtr<GCancellable> cancellable;
    GRefPtr<ESourceRegistry> registry;
    GRefPtr<EBookClient> client;

    // A failure comes with no book and with empty, null-terminated arrays, so the caller can walk
    // them the same way as on success.
    void fail(const std::string& failure)
    {
        const char* none[] = { nullptr };
        callback(nullptr, none, none, failure.c_str(), data);
    }
};

// Last open step: turns each contact into a vCard 3.0 string and its identifier, in the same
// order, and hands them with a new book to the callback.
void contactsRead(GObject* source, GAsyncResult* result, gpointer data)
{
    auto opening = adoptCallbackData<Opening>(data);
    OwnedList contacts(g_object_unref);
    GUniquePtr<GError> error;
    if (!e_book_client_get_contacts_finish(E_BOOK_CLIENT(source), result, contacts.out(), out(error))) {
        opening->fail(std::string("its cards could not be read: ") + messageOf(error));
        return;
    }
    std::vector<std::string> identifiers;
    std::vector<std::string> vCards;
    for (GSList* item = contacts.get(); item; item = item->next) {
        auto* contact = E_CONTACT(item->data);
        // The service keeps pictures in files of its own and gives file://
        // links; the cards carry the bytes.
        e_contact_inline_local_photos(contact, nullptr);
        auto* uid = static_cast<const char*>(e_contact_get_const(contact, E_CONTACT_UID));
        GUniquePtr<gchar> text { e_vcard_to_string(E_VCARD(contact), EVC_FORMAT_VCARD_30) };
        // A contact without an identifier gets an empty string, so the two arrays keep the same
        // length and stay aligned.
        identifiers.emplace_back(uid ? uid : "");
        vCards.emplace_back(text.get());
    }
    // The book takes over the registry and the client; the Opening itself is freed when this
    // function returns.
    auto* book = new ZapriEdsBook { std::move(opening->registry), std::move(opening->client) };
    opening->callback(book, terminated(identifiers).data(), terminated(vCards).data(), nullptr, opening->data);
}

// Second open step: keeps the connected client and asks it for every contact.
void clientConnected(GObject*, GAsyncResult* result, gpointer data)
{
    auto opening = adoptCallbackData<Opening>(data);
    GUniquePtr<GError> error;
    auto client = adoptGRef(e_book_client_connect_finish(result, out(error)));
    if (!client) {
        opening->fail(std::string("its book did not connect: ") + messageOf(error));
        return;
    }
    opening->client = GRefPtr<EBookClient>(E_BOOK_CLIENT(client.get()));
    // A query for any field containing the empty string matches every contact;
    // e_book_client_get_contacts takes its string form.
    GUniquePtr<EBookQuery> query { e_book_query_any_field_contains("") };
    GUniquePtr<gchar> expression { e_book_query_to_string(query.get()) };
    EBookClient* bookClient = opening->client.get();
    GCancellable* cancellable = opening->cancellable.get();
    // The client and cancellable are read into locals first, because the order in which arguments
    // are evaluated is unspecified and release() empties opening.
    e_book_client_get_contacts(bookClient, expression.get(), cancellable, contactsRead, opening.release());
}

// First open step: gets the source registry, finds its built-in address book and starts connecting
// to it.
void registryReady(GObject*, GAsyncResult* result, gpointer data)
{
    auto opening = adoptCallbackData<Opening>(data);
    GUniquePtr<GError> error;
    auto registry = adoptGRef(e_source_registry_new_finish(result, out(error)));
    if (!registry) {
        opening->fail(std::string("no source registry: ") + messageOf(error));
        return;
    }
    auto source = adoptGRef(e_source_registry_ref_builtin_address_book(registry.get()));
    if (!source) {
        opening->fail("no built-in address book");
        return;
    }
    opening->registry = std::move(registry);
    // A wait of 0 would never report; this waits for the backend to be
    // online, which the caller's time limit bounds.
    GCancellable* cancellable = opening->cancellable.get();
    // As in clientConnected, the cancellable is read before release() hands the Opening to the
    // next step.
    e_book_client_connect(source.get(), static_cast<guint32>(-1), cancellable, clientConnected, opening.release());
}

// State of one save: an optional removal, then the additions. removed records whether the removal
// succeeded, and finish reports it along with any failure.
struct Saving {
    ZapriEdsSavedFunc callback;
    gpointer data;
    GRefPtr<EBookClient> client;
    GRefPtr<GCancellable> cancellable;
    std::vector<std::string> added;
    bool removed { false };

    // The callers pass the text of a temporary string, so the failure is valid only during the
    // callback.
    void finish(const char* failure) { callback(removed, failure, data); }
};

// Last save step; the identifiers the service gives the new contacts are only freed, not reported.
void contactsAdded(GObject* source, GAsyncResult* result, gpointer data)
{
    auto saving = adoptCallbackData<Saving>(data);
    GUniquePtr<GError> error;
    OwnedList identifiers(g_free);
    if (!e_book_client_add_contacts_finish(E_BOOK_CLIENT(source), result, identifiers.out(), out(error))) {
        saving->finish((std::string("could not add the cards: ") + messageOf(error)).c_str());
        return;
    }
    saving->finish(nullptr);
}

// Runs after a removal, or first when nothing is removed. It converts each vCard into a contact
// and adds them all in one call; with no vCards it reports success at once.
void addContacts(std::unique_ptr<Saving> saving)
{
    if (saving->added.empty()) {
        saving->finish(nullptr);
        return;
    }
    OwnedList contacts(g_object_unref);
    for (auto& vCard : saving->added)
        contacts.prepend(e_contact_new_from_vcard(vCard.c_str()));
    contacts.reverse();
    EBookClient* client = saving->client.get();
    GCancellable* cancellable = saving->cancellable.get();
    e_book_client_add_contacts(client, contacts.get(), E_BOOK_OPERATION_FLAG_NONE, cancellable, contactsAdded, saving.release());
}

void contactsRemoved(GObject* source, GAsyncResult* result, gpointer data)
{
    auto saving = adoptCallbackData<Saving>(data);
    GUniquePtr<GError> error;
    if (!e_book_client_remove_contacts_finish(E_BOOK_CLIENT(source), result, out(error))) {
        saving->finish((std::string("could not remove the old cards: ") + messageOf(error)).c_str());
        return;
    }
    // Set before adding, so a failure to add still tells the caller that the old cards are gone.
    saving->removed = true;
    addContacts(std::move(saving));
}

} // namespace

extern "C" {

// Starts opening the built-in address book; the callback runs once, with a book or with a failure.
G_MODULE_EXPORT void zapri_eds_book_open(GCancellable* cancellable, ZapriEdsOpenedFunc callback, gpointer data)
{
    auto* opening = new Opening { callback, data, GRefPtr<GCancellable>(cancellable), nullptr, nullptr };
    e_source_registry_new(cancellable, registryReady, opening);
}

// Removes cards by identifier, then adds the given vCards. Both arrays are null-terminated and may
// be empty, but neither may be null, since their first entry is read.
G_MODULE_EXPORT void zapri_eds_book_save(ZapriEdsBook* book, const char* const* removed, const char* const* added, GCancellable* cancellable,
    ZapriEdsSavedFunc callback, gpointer data)
{
    auto saving = std::make_unique<Saving>(Saving { callback, data, book->client, GRefPtr<GCancellable>(cancellable), {} });
    // The vCards are copied now, so the caller's arrays need not outlive this call.
    for (auto* vCard = added; *vCard; ++vCard)
        saving->added.emplace_back(*vCard);
    if (!*removed) {
        // Reported from the main loop, never inside the call.
        g_idle_add_once([](gpointer data) { addContacts(adoptCallbackData<Saving>(data)); }, saving.release());
        return;
    }
    OwnedList identifiers(g_free);
    for (auto* identifier = removed; *identifier; ++identifier)
        identifiers.prepend(g_strdup(*identifier));
    EBookClient* client = saving->client.get();
    e_book_client_remove_contacts(client, identifiers.get(), E_BOOK_OPERATION_FLAG_NONE, cancellable, contactsRemoved, saving.release());
}

G_MODULE_EXPORT void zapri_eds_book_free(ZapriEdsBook* book)
{
    // Deleting a null book does nothing.
    delete book;
}

} // extern "C"
