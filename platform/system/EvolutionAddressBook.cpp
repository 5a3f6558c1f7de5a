#include "platform/system/EvolutionAddressBook.h"

#include "platform/base/WeakPtr.h"
#include "platform/system/GLibOwnership.h"

#include <algorithm>
#include <libebook/libebook.h>

namespace platform {

template<> struct GUniqueDeleter<EBookQuery> {
    void operator()(EBookQuery* query) const { e_book_query_unref(query); }
};

namespace {

constexpr std::string_view errorDomain = "AddressBookErrorDomain";

// A GSList of GObjects (contacts) or of strings (identifiers), released with
// its elements.
class OwnedList {
public:
    OwnedList() = default;
    explicit OwnedList(GDestroyNotify freeElement)
        : m_freeElement(freeElement)
    {
    }
    ~OwnedList() { g_slist_free_full(m_list, m_freeElement); }
    OwnedList(const OwnedList&) = delete;
    OwnedList& operator=(const OwnedList&) = delete;

    GSList** out() { return &m_list; }
    GSList* get() const { return m_list; }
    // Takes over one reference of the element.
    void prepend(gpointer element) { m_list = g_slist_prepend(m_list, element); }
    void reverse() { m_list = g_slist_reverse(m_list); }

private:
    GSList* m_list { nullptr };
    GDestroyNotify m_freeElement { g_object_unref };
};

std::optional<AddressBookRecord> recordFromContact(EContact* contact)
{
    // The service keeps pictures in files of its own and gives file:// links;
    // the record carries the bytes.
    e_contact_inline_local_photos(contact, nullptr);
    GUniquePtr<gchar> text { e_vcard_to_string(E_VCARD(contact), EVC_FORMAT_VCARD_30) };
    auto record = recordFromVCard(text.get());
    if (!record)
        return std::nullopt;
    auto* uid = static_cast<const char*>(e_contact_get_const(contact, E_CONTACT_UID));
    record->identifier = uid ? uid : "";
    // The service's own bookkeeping fields are not the writer's.
    std::erase_if(record->extensionFields, [](auto& field) { return field.first.starts_with("X-EVOLUTION-"); });
    return record;
}

bool wasCancelled(const GUniquePtr<GError>& error)
{
    return g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

class EvolutionAddressBook final : public AddressBook, public CanMakeWeakPtr {
public:
    EvolutionAddressBook(GRefPtr<ESourceRegistry> registry, GRefPtr<EBookClient> client, std::vector<AddressBookRecord> records)
        : m_registry(std::move(registry))
        , m_client(std::move(client))
        , m_cancellable(adoptGRef(g_cancellable_new()))
    {
        m_records = std::move(records);
    }
    ~EvolutionAddressBook() override { g_cancellable_cancel(m_cancellable.get()); }

    AddressBookBackend backend() const override { return AddressBookBackend::EvolutionDataServer; }
    void save(SaveHandler) override;

private:
    // One save under way: what it writes, taken from the book when it starts.
    struct PendingSave {
        WeakPtr<EvolutionAddressBook> book;
        std::vector<std::string> removed;
        std::vector<AddressBookRecord> added;
        SaveHandler completion;
    };

    std::string identifierForNewRecord() const override
    {
        GUniquePtr<gchar> uid { g_uuid_string_random() };
        return uid.get();
    }
    void addContacts(std::unique_ptr<PendingSave>);
    static void contactsRemoved(GObject*, GAsyncResult*, gpointer);
    static void contactsAdded(GObject*, GAsyncResult*, gpointer);
    // The pending save's report, unless the book went away meanwhile.
    static void finish(std::unique_ptr<PendingSave>, const GUniquePtr<GError>&, const char* what);

    GRefPtr<ESourceRegistry> m_registry;
    GRefPtr<EBookClient> m_client;
    GRefPtr<GCancellable> m_cancellable;
};

void EvolutionAddressBook::save(SaveHandler completion)
{
    auto pending = std::make_unique<PendingSave>(PendingSave { WeakPtr { *this }, std::exchange(m_removed, {}), std::exchange(m_added, {}), std::move(completion) });
    if (pending->removed.empty()) {
        addContacts(std::move(pending));
        return;
    }
    OwnedList identifiers(g_free);
    for (auto& identifier : pending->removed)
        identifiers.prepend(g_strdup(identifier.c_str()));
    e_book_client_remove_contacts(m_client.get(), identifiers.get(), E_BOOK_OPERATION_FLAG_NONE, m_cancellable.get(), contactsRemoved, callbackData(std::move(pending)));
}

void EvolutionAddressBook::contactsRemoved(GObject* source, GAsyncResult* result, gpointer data)
{
    auto pending = adoptCallbackData<std::unique_ptr<PendingSave>>(data);
    GUniquePtr<GError> error;
    e_book_client_remove_contacts_finish(E_BOOK_CLIENT(source), result, out(error));
    auto* book = (*pending)->book.get();
    if (error || !book) {
        finish(std::move(*pending), error, "could not remove the old cards");
        return;
    }
    for (auto& identifier : (*pending)->removed)
        std::erase_if(book->m_records, [&](auto& record) { return record.identifier == identifier; });
    book->addContacts(std::move(*pending));
}

void EvolutionAddressBook::addContacts(std::unique_ptr<PendingSave> pending)
{
    if (pending->added.empty()) {
        finish(std::move(pending), nullptr, nullptr);
        return;
    }
    OwnedList contacts;
    for (auto& record : pending->added)
        contacts.prepend(e_contact_new_from_vcard_with_uid(vCardFromRecord(record, record.identifier, VCardVersion::V3).c_str(), record.identifier.c_str()));
    contacts.reverse();
    e_book_client_add_contacts(m_client.get(), contacts.get(), E_BOOK_OPERATION_FLAG_NONE, m_cancellable.get(), contactsAdded, callbackData(std::move(pending)));
}

void EvolutionAddressBook::contactsAdded(GObject* source, GAsyncResult* result, gpointer data)
{
    auto pending = adoptCallbackData<std::unique_ptr<PendingSave>>(data);
    GUniquePtr<GError> error;
    OwnedList identifiers(g_free);
    e_book_client_add_contacts_finish(E_BOOK_CLIENT(source), result, identifiers.out(), out(error));
    if (auto* book = (*pending)->book.get(); book && !error) {
        for (auto& record : (*pending)->added)
            book->m_records.push_back(std::move(record));
    }
    finish(std::move(*pending), error, "could not add the cards");
}

void EvolutionAddressBook::finish(std::unique_ptr<PendingSave> pending, const GUniquePtr<GError>& error, const char* what)
{
    // A book that went away cancelled its save and owes no report.
    if (!pending->book.get() || wasCancelled(error)) {
        pending->completion.discard();
        return;
    }
    if (error) {
        pending->completion(false, Error::create(errorDomain, -1, std::string(what) + ": " + messageOf(error)));
        return;
    }
    pending->completion(true, nullptr);
}

// One opening of the book: the steps share it, the time limit watches it.
struct Opening {
    EvolutionOpenHandler completion;
    GRefPtr<GCancellable> cancellable { adoptGRef(g_cancellable_new()) };
    AttachedGSource timeLimit;
    GRefPtr<ESourceRegistry> registry;
    GRefPtr<EBookClient> client;

    // The first report wins; later steps find the handler empty.
    void finish(std::unique_ptr<AddressBook> book, std::string failure)
    {
        if (!completion)
            return;
        timeLimit.reset();
        if (!book)
            g_cancellable_cancel(cancellable.get());
        completion(std::move(book), std::move(failure));
    }
};
using OpeningPtr = std::shared_ptr<Opening>;

void contactsRead(GObject* source, GAsyncResult* result, gpointer data)
{
    auto opening = *adoptCallbackData<OpeningPtr>(data);
    OwnedList contacts;
    GUniquePtr<GError> error;
    if (!e_book_client_get_contacts_finish(E_BOOK_CLIENT(source), result, contacts.out(), out(error))) {
        opening->finish(nullptr, std::string("its cards could not be read: ") + messageOf(error));
        return;
    }
    std::vector<AddressBookRecord> records;
    for (GSList* item = contacts.get(); item; item = item->next) {
        if (auto record = recordFromContact(E_CONTACT(item->data)))
            records.push_back(std::move(*record));
    }
    if (opening->completion)
        opening->finish(std::make_unique<EvolutionAddressBook>(opening->registry, opening->client, std::move(records)), {});
}

void clientConnected(GObject*, GAsyncResult* result, gpointer data)
{
    auto opening = *adoptCallbackData<OpeningPtr>(data);
    GUniquePtr<GError> error;
    auto client = adoptGRef(e_book_client_connect_finish(result, out(error)));
    if (!client) {
        opening->finish(nullptr, std::string("its book did not connect: ") + messageOf(error));
        return;
    }
    if (!opening->completion)
        return;
    opening->client = GRefPtr<EBookClient>(E_BOOK_CLIENT(client.get()));
    GUniquePtr<EBookQuery> query { e_book_query_any_field_contains("") };
    GUniquePtr<gchar> expression { e_book_query_to_string(query.get()) };
    e_book_client_get_contacts(opening->client.get(), expression.get(), opening->cancellable.get(), contactsRead, callbackData(opening));
}

void registryReady(GObject*, GAsyncResult* result, gpointer data)
{
    auto opening = *adoptCallbackData<OpeningPtr>(data);
    GUniquePtr<GError> error;
    auto registry = adoptGRef(e_source_registry_new_finish(result, out(error)));
    if (!registry) {
        opening->finish(nullptr, std::string("no source registry: ") + messageOf(error));
        return;
    }
    if (!opening->completion)
        return;
    auto source = adoptGRef(e_source_registry_ref_builtin_address_book(registry.get()));
    if (!source) {
        opening->finish(nullptr, "no built-in address book");
        return;
    }
    opening->registry = std::move(registry);
    // A wait of 0 would never report; this waits for the backend to be
    // online, which the time limit bounds.
    e_book_client_connect(source.get(), static_cast<guint32>(-1), opening->cancellable.get(), clientConnected, callbackData(opening));
}

} // namespace

void openEvolutionAddressBook(double timeLimit, EvolutionOpenHandler completion)
{
    auto opening = std::make_shared<Opening>();
    opening->completion = std::move(completion);
    opening->timeLimit.reset(g_timeout_source_new(static_cast<guint>(timeLimit * 1000)));
    g_source_set_callback(
        opening->timeLimit.get(),
        [](gpointer data) -> gboolean {
            if (auto opening = static_cast<std::weak_ptr<Opening>*>(data)->lock())
                opening->finish(nullptr, "no answer from its service");
            return G_SOURCE_REMOVE;
        },
        callbackData(std::weak_ptr<Opening>(opening)), destroyCallbackData<std::weak_ptr<Opening>>);
    g_source_attach(opening->timeLimit.get(), g_main_context_default());
    e_source_registry_new(opening->cancellable.get(), registryReady, callbackData(opening));
}

} // namespace platform
