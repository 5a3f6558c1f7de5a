/*
 * Opens the desktop's built-in address book through a client module that is loaded with GModule,
 * and resolves the module's open, save and free entry points once per process.
 * openEvolutionAddressBook races the module's open report against a main-loop timeout through a
 * shared Opening. Whichever comes first hands the caller either an EvolutionAddressBook holding
 * the service's book and its parsed records, or null and a failure text. Each save moves the
 * pending removals and additions into a PendingSave, sends them to the module, and applies them to
 * the in-memory records only when the module reports back. Destroying the book cancels its
 * outstanding saves, and their completions are then discarded instead of called.
 */
#include "platform/system/EvolutionAddressBook.h"

#include "platform/base/WeakPtr.h"
#include "platform/system/EvolutionBookModule.h"
#include "platform/system/GLibOwnership.h"
#include "platform/system/RunLoop.h"

#include <algorithm>
#include <gmodule.h>
#include <optional>
#include <vector>

namespace platform {

namespace {

// Domain of the Error handed to a save's completion when the module reports a failure; its code is
// always -1.
constexpr std::string_view errorDomain = "AddressBookErrorDomain";

// The module of the service's client, loaded on first use and kept for
// the life of the process; null when it cannot be loaded.
struct Module {
    ZapriEdsBookOpenFunc open { nullptr };
    ZapriEdsBookSaveFunc save { nullptr };
    ZapriEdsBookFreeFunc free { nullptr };
};

// Empty when the link cannot be read; the first candidate then becomes the file name directly
// under the root directory.
std::string executableDirectory()
{
    GUniquePtr<gchar> executable { g_file_read_link("/proc/self/exe", nullptr) };
    if (!executable)
        return {};
    GUniquePtr<gchar> directory { g_path_get_dirname(executable.get()) };
    return directory.get();
}

// The static lambda runs on the first call only, so the search, its outcome and its failure text
// are fixed for the process. Later calls only copy the stored failure into `failure` when one is
// asked for and nothing was loaded.
const Module* loadModule(std::string* failure)
{
    static std::string loadFailure;
    static const Module* const loaded = []() -> const Module* {
        // Next to the program (an installed layout), else where the build
        // put it.
        std::vector<std::string> candidates { executableDirectory() + "/" + EvolutionBookModule::fileName };
#ifdef ZAPRI_EDS_MODULE_PATH
        candidates.emplace_back(ZAPRI_EDS_MODULE_PATH);
#endif
        // The first candidate that exists decides the outcome: a file that exists but fails to
        // open or lacks a symbol ends the search with null instead of trying the next candidate.
        for (auto& path : candidates) {
            if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS))
                continue;
            // G_MODULE_BIND_LOCAL keeps the module's symbols out of the global namespace used to
            // resolve libraries loaded later.
            GModule* module = g_module_open(path.c_str(), G_MODULE_BIND_LOCAL);
            if (!module) {
                loadFailure = std::string("its module could not be loaded: ") + g_module_error();
                return nullptr;
            }
            auto* symbols = new Module;
            if (!g_module_symbol(module, EvolutionBookModule::openSymbol, reinterpret_cast<gpointer*>(&symbols->open))
                || !g_module_symbol(module, EvolutionBookModule::saveSymbol, reinterpret_cast<gpointer*>(&symbols->save))
                || !g_module_symbol(module, EvolutionBookModule::freeSymbol, reinterpret_cast<gpointer*>(&symbols->free))) {
                loadFailure = std::string("its module is incomplete: ") + g_module_error();
                delete symbols;
                g_module_close(module);
                return nullptr;
            }
            // Once resident, the module is never unloaded, so the three function pointers in the
            // never-freed Module stay valid for the life of the process.
            g_module_make_resident(module);
            return symbols;
        }
        loadFailure = std::string("its module ") + EvolutionBookModule::fileName + " is not installed";
        return nullptr;
    }();
    if (!loaded && failure)
        *failure = loadFailure;
    return loaded;
}

struct BookDeleter {
    // Only reached for books the module handed out, so loadModule has already succeeded and
    // returns the same non-null Module.
    void operator()(ZapriEdsBook* book) const { loadModule(nullptr)->free(book); }
};

std::optional<AddressBookRecord> recordFromServiceCard(const char* identifier, const char* vCard)
{
    auto record = recordFromVCard(vCard);
    if (!record)
        return std::nullopt;
    // The service's identifier replaces whatever UID the card itself carried.
    record->identifier = identifier;
    // The service's own bookkeeping fields are not the writer's.
    std::erase_if(record->extensionFields, [](auto& field) { return field.first.starts_with("X-EVOLUTION-"); });
    return record;
}

class EvolutionAddressBook final : public AddressBook, public CanMakeWeakPtr {
public:
    EvolutionAddressBook(std::unique_ptr<ZapriEdsBook, BookDeleter> book, std::vector<AddressBookRecord> records)
        : m_book(std::move(book))
        , m_cancellable(adoptGRef(g_cancellable_new()))
    {
        m_records = std::move(records);
    }
    // Cancelling here makes any save still under way report as cancelled, and saved() then
    // discards its completion instead of calling into a half-destroyed book.
    ~EvolutionAddressBook() override { g_cancellable_cancel(m_cancellable.get()); }

    AddressBookBackend backend() const override { return AddressBookBackend::EvolutionDataServer; }
    void save(SaveHandler) override;

private:
    // One save under way: what it writes, taken from the book when it starts.
    struct PendingSave {
        WeakPtr<EvolutionAddressBook> book;
        // Cancelled by the book's destructor, which may report the save at
        // once, while the book is still half there.
        GRefPtr<GCancellable> cancellable;
        std::vector<std::string> removed;
        std::vector<AddressBookRecord> added;
        SaveHandler completion;
    };

    std::string identifierForNewRecord() const override
    {
        GUniquePtr<gchar> uid { g_uuid_string_random() };
        return uid.get();
    }
    static void saved(gboolean removed, const char* failure, gpointer data);

    std::unique_ptr<ZapriEdsBook, BookDeleter> m_book;
    GRefPtr<GCancellable> m_cancellable;
};

void EvolutionAddressBook::save(SaveHandler completion)
{
    // With nothing removed or added, the completion runs at once, inside the call, without going
    // to the module.
    if (m_removed.empty() && m_added.empty()) {
        completion(true, nullptr);
        return;
    }
    // The pending changes move out of the book before the save starts, so changes made while it
    // runs go to the next save. PendingSave shares the book's cancellable, so the destructor's
    // cancel reaches it.
    auto pending = std::make_unique<PendingSave>(PendingSave { WeakPtr { *this }, m_cancellable, std::exchange(m_removed, {}), std::exchange(m_added, {}), std::move(completion) });
    std::vector<std::string> vCards;
    for (auto& record : pending->added)
        vCards.push_back(vCardFromRecord(record, record.identifier, VCardVersion::V3));
    // These pointer arrays point into pending->removed and vCards, which outlive the module call
    // that copies them.
    auto removed = EvolutionBookModule::terminated(pending->removed);
    auto added = EvolutionBookModule::terminated(vCards);
    // Ownership of the PendingSave passes to the module as callback data and comes back in
    // saved().
    loadModule(nullptr)->save(m_book.get(), removed.data(), added.data(), m_cancellable.get(), saved, pending.release());
}

void EvolutionAddressBook::saved(gboolean removed, const char* failure, gpointer data)
{
    auto pending = adoptCallbackData<PendingSave>(data);
    auto* book = pending->book.get();
    // A book that went away cancelled its save and owes no report.
    if (!book || g_cancellable_is_cancelled(pending->cancellable.get())) {
        pending->completion.discard();
        return;
    }
    // Removals are applied whenever the module says they were made, even when the save as a whole
    // failed; additions join the records only on full success.
    if (removed) {
        for (auto& identifier : pending->removed)
            std::erase_if(book->m_records, [&](auto& record) { return record.identifier == identifier; });
    }
    if (failure) {
        pending->completion(false, Error::create(errorDomain, -1, failure));
        return;
    }
    for (auto& record : pending->added)
        book->m_records.push_back(std::move(record));
    pending->completion(true, nullptr);
}

// One opening of the book: the module's report and the time limit race; the
// first to come wins.
struct Opening {
    EvolutionOpenHandler completion;
    GRefPtr<GCancellable> cancellable { adoptGRef(g_cancellable_new()) };
    AttachedGSource timeLimit;

    // A completion that is already spent ends here, so the loser of the race does nothing.
    // Cancelling on failure stops the module's open when the time limit wins, and the module's
    // later failure report lands back here.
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

void opened(ZapriEdsBook* book, const char* const* identifiers, const char* const* vCards, const char* failure, gpointer data)
{
    // The callback data is a heap copy of the shared pointer; copying it out keeps the Opening
    // alive through this call while the heap copy is freed on return.
    auto opening = *adoptCallbackData<OpeningPtr>(data);
    // Taking ownership at once means a book that arrives after the time limit is freed by
    // BookDeleter when this function returns.
    std::unique_ptr<ZapriEdsBook, BookDeleter> owned { book };
    if (!owned) {
        opening->finish(nullptr, failure ? failure : "unknown failure");
        return;
    }
    if (!opening->completion)
        return; // too late: the time limit has answered
    std::vector<AddressBookRecord> records;
    // Both arrays end in null and the loop stops at the first null in either; cards that do not
    // parse are skipped instead of failing the open.
    for (size_t index = 0; identifiers[index] && vCards[index]; ++index) {
        if (auto record = recordFromServiceCard(identifiers[index], vCards[index]))
            records.push_back(std::move(*record));
    }
    opening->finish(std::make_unique<EvolutionAddressBook>(std::move(owned), std::move(records)), {});
}

} // namespace

void openEvolutionAddressBook(double timeLimit, EvolutionOpenHandler completion)
{
    std::string failure;
    const Module* module = loadModule(&failure);
    if (!module) {
        // Reported from the main loop, as the service's answer would be.
        auto handler = std::make_shared<EvolutionOpenHandler>(std::move(completion));
        callOnMainThread([handler, failure = std::move(failure)] { (*handler)(nullptr, failure); });
        return;
    }
    auto opening = std::make_shared<Opening>();
    opening->completion = std::move(completion);
    // The limit is in seconds and the source in milliseconds: a time limit of 2.5 gives a 2500 ms
    // timeout.
    opening->timeLimit.reset(g_timeout_source_new(static_cast<guint>(timeLimit * 1000)));
    g_source_set_callback(
        opening->timeLimit.get(),
        [](gpointer data) -> gboolean {
            // The timer holds only a weak pointer, so it never keeps the Opening alive by itself,
            // and a firing after the Opening is gone does nothing.
            if (auto opening = static_cast<std::weak_ptr<Opening>*>(data)->lock())
                opening->finish(nullptr, "no answer from its service");
            return G_SOURCE_REMOVE;
        },
        callbackData(std::weak_ptr<Opening>(opening)), destroyCallbackData<std::weak_ptr<Opening>>);
    g_source_attach(opening->timeLimit.get(), g_main_context_default());
    module->open(opening->cancellable.get(), opened, callbackData(opening));
}

} // namespace platform
