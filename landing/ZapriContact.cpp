/*
 * Turns a click reply's contact dictionary into an organisation card and writes it to the address
 * book, or reads such a card back into a record. Every write goes through enqueueWrite. m_writes
 * holds the writes in order, startNextWrite opens the book for the front one, and that write's end
 * handler closes the book, pops the write and starts the next. A write replaces this client's
 * marked cards of the same name before adding the new card. When the card names a picture, the
 * download sets m_image and calls addToAddressBook again, which queues a second write that carries
 * the picture.
 */
#include "landing/ZapriContact.h"

#include "adcore/ZapriDownloadLimits.h"
#include "platform/base/Log.h"
#include "platform/system/AddressBook.h"

using platform::AddressBook;
using platform::AddressBookRecord;
using platform::AddressBookRecordKind;
using platform::Dictionary;
using platform::MutableDictionary;
using platform::Ref;
using platform::RefPtr;
using platform::String;

namespace zapri {

namespace {

std::optional<std::string> stringIn(const Dictionary& dictionary, std::string_view key)
{
    // Only a String value counts; a missing key or a value of another kind gives no text.
    if (auto* value = dictionary.objectForKey<String>(key))
        return std::string(value->utf8());
    return std::nullopt;
}

RefPtr<Dictionary> dictionaryIn(const Dictionary& dictionary, std::string_view key)
{
    // Null when the key is missing or holds something other than a dictionary.
    return dictionary.objectForKey<Dictionary>(key);
}

// The entries of a label -> text dictionary, in its own order; values that
// are not texts are passed over.
std::vector<platform::LabeledValue<std::string>> labeledTexts(const Dictionary& dictionary)
{
    std::vector<platform::LabeledValue<std::string>> values;
    for (auto& entry : dictionary) {
        if (auto* text = platform::dynamicDowncast<String>(entry.value))
            values.push_back({ std::string(entry.key->utf8()), std::string(text->utf8()) });
    }
    return values;
}

std::vector<platform::LabeledValue<platform::PostalAddress>> labeledAddresses(const Dictionary& dictionary)
{
    std::vector<platform::LabeledValue<platform::PostalAddress>> values;
    for (auto& entry : dictionary) {
        // Entries whose value is not a component dictionary are passed over. Within an address,
        // components that are not texts are dropped, so an address with no text components is kept
        // but empty.
        auto* components = platform::dynamicDowncast<Dictionary>(entry.value);
        if (!components)
            continue;
        platform::PostalAddress address;
        for (auto& component : *components) {
            if (auto* text = platform::dynamicDowncast<String>(component.value))
                address.emplace_back(std::string(component.key->utf8()), std::string(text->utf8()));
        }
        values.push_back({ std::string(entry.key->utf8()), std::move(address) });
    }
    return values;
}

// label -> value for every entry; none for a property without values.
RefPtr<Dictionary> dictionaryOf(const std::vector<platform::LabeledValue<std::string>>& values)
{
    if (values.empty())
        return nullptr;
    auto dictionary = MutableDictionary::create();
    for (auto& [label, value] : values)
        dictionary->setObject(String::create(value), label);
    return dictionary;
}

RefPtr<Dictionary> dictionaryOf(const std::vector<platform::LabeledValue<platform::PostalAddress>>& values)
{
    // Rebuilds the nested form that labeledAddresses reads: label -> (component key -> text).
    if (values.empty())
        return nullptr;
    auto dictionary = MutableDictionary::create();
    for (auto& [label, address] : values) {
        auto components = MutableDictionary::create();
        for (auto& [key, text] : address)
            components->setObject(String::create(text), key);
        dictionary->setObject(components, label);
    }
    return dictionary;
}

bool isOrganizationCard(const AddressBookRecord& record, std::string_view organization)
{
    // A card without an organisation name never matches, since an empty optional compares unequal
    // to any name.
    return record.kind == AddressBookRecordKind::Organization && record.organization == organization;
}

bool isWrittenByThisClient(const AddressBookRecord& record)
{
    return record.extensionField(ZapriContact::clientMarkField) == ZapriContact::clientMarkValue;
}

} // namespace

Ref<ZapriContact> ZapriContact::create(const Dictionary* dictionary)
{
    // A record is made even without a dictionary, so the result is never null; its fields then
    // stay empty.
    Ref<ZapriContact> contact = platform::adoptRef(*new ZapriContact);
    if (!dictionary)
        return contact;
    contact->m_organization = stringIn(*dictionary, "organization");
    contact->m_phoneNumbers = dictionaryIn(*dictionary, "phonenums");
    contact->m_emailAddresses = dictionaryIn(*dictionary, "emails");
    contact->m_addresses = dictionaryIn(*dictionary, "addresses");
    contact->m_links = dictionaryIn(*dictionary, "links");
    contact->m_note = stringIn(*dictionary, "note");
    contact->m_imageLocation = stringIn(*dictionary, "image");
    return contact;
}

void ZapriContact::createWithAddressBookEntryForOrganization(std::string_view organization, LookupHandler completion)
{
    // The name is copied into the callback because the book opens asynchronously and the caller's
    // string_view may no longer be valid by then.
    AddressBook::open([organization = std::string(organization), completion = std::move(completion)](std::unique_ptr<AddressBook> book) mutable {
        // Any organisation card with the name matches, not only cards this client wrote; the first
        // one found is used and the rest are ignored.
        for (auto& record : book->copyArrayOfAllPeople()) {
            if (!isOrganizationCard(record, organization))
                continue;
            Ref<ZapriContact> contact = platform::adoptRef(*new ZapriContact);
            contact->m_organization = organization;
            contact->m_phoneNumbers = dictionaryOf(record.phones);
            contact->m_emailAddresses = dictionaryOf(record.emails);
            contact->m_addresses = dictionaryOf(record.addresses);
            contact->m_links = dictionaryOf(record.urls);
            // No picture and no picture link are copied, so a looked-up record never starts a
            // download from addToAddressBook.
            contact->m_note = record.note;
            completion(std::move(contact));
            return;
        }
        completion(nullptr);
    });
}

void ZapriContact::addToAddressBook()
{
    if (!m_organization)
        return;
    // The card is queued without a picture first; downloadContactImageAndAddToAddressBook returns
    // at once when m_image is already set.
    saveToAddressBook();
    if (m_imageLocation)
        downloadContactImageAndAddToAddressBook();
}

void ZapriContact::saveToAddressBook()
{
    if (!m_organization)
        return;
    // The record is filled now, so later changes to the fields do not alter this queued write.
    AddressBookRecord record;
    record.kind = AddressBookRecordKind::Organization;
    record.organization = m_organization;
    if (m_phoneNumbers)
        record.phones = labeledTexts(*m_phoneNumbers);
    if (m_emailAddresses)
        record.emails = labeledTexts(*m_emailAddresses);
    if (m_addresses)
        record.addresses = labeledAddresses(*m_addresses);
    if (m_links)
        record.urls = labeledTexts(*m_links);
    record.note = m_note;
    record.imageData = m_image;
    // deleteContact looks for this mark, which lets a later write replace this card.
    record.extensionFields.emplace_back(clientMarkField, clientMarkValue);

    enqueueWrite([record = std::move(record)](AddressBook& book, EndHandler end) mutable {
        // The name is read into a local before the call because the record is moved into the
        // callback within the same expression.
        std::string organization = *record.organization;
        // The removal's result is ignored: the new card is added whether or not an old one was
        // found.
        deleteContact(organization, book, [&book, record = std::move(record), end = std::move(end)](bool) mutable {
            std::string organization = *record.organization;
            // Every path must reach end(), otherwise the queued writes behind this one never
            // start.
            if (!book.addRecord(record)) {
                end();
                return;
            }
            book.save([organization, end = std::move(end)](bool saved, RefPtr<platform::Error>) mutable {
                if (saved)
                    platform::log("Added contact " + organization + " to the address book.");
                end();
            });
        });
    });
}

void ZapriContact::deleteContact(std::string_view organization, AddressBook& book, RemovalHandler completion)
{
    bool removed = false;
    // Only cards this client wrote are replaced: a card of the same name
    // that the user made stays.
    for (auto& record : book.copyArrayOfAllPeople()) {
        if (!isOrganizationCard(record, organization) || !isWrittenByThisClient(record))
            continue;
        platform::log("Address " + std::string(organization) + " is already in the address book.  Erasing the old entry before adding the new one.");
        // With several matching cards, removed keeps the result of the last removeRecord.
        removed = book.removeRecord(record);
    }
    // Nothing was removed, so there is nothing to save, and the caller gets false.
    if (!removed) {
        completion(false);
        return;
    }
    book.save([organization = std::string(organization), completion = std::move(completion)](bool saved, RefPtr<platform::Error> error) mutable {
        if (!saved)
            platform::log("Error removing old contact " + organization + " from the address book:  " + (error ? error->localizedDescription() : std::string()));
        // A failed save is logged but still reported as true.
        completion(true);
    });
}

void ZapriContact::removeFromAddressBook(RemovalHandler completion)
{
    // Queued like a save, so the removal runs only after the writes queued before it have ended.
    enqueueWrite([organization = m_organization.value_or(""), completion = std::move(completion)](AddressBook& book, EndHandler end) mutable {
        deleteContact(organization, book, [completion = std::move(completion), end = std::move(end)](bool removed) mutable {
            completion(removed);
            end();
        });
    });
}

void ZapriContact::enqueueWrite(BookWrite write)
{
    m_writes.push_back(std::move(write));
    // The running write stays at the front until its end handler pops it, so a size of one after
    // the push means the queue was idle. Three saves in a row start the first and leave two
    // waiting.
    if (m_writes.size() == 1)
        startNextWrite();
}

void ZapriContact::startNextWrite()
{
    // Held until the queue empties; the open callback also holds a reference of its own.
    m_keptAliveWhileWriting = this;
    AddressBook::open([protectedThis = Ref<ZapriContact> { *this }](std::unique_ptr<AddressBook> opened) mutable {
        auto& book = *opened;
        // Taken out of the queue to run; its empty place says a write is under way.
        auto write = std::move(protectedThis->m_writes.front());
        // The end handler holds the book, so it is closed when the write ends.
        write(book, [protectedThis, opened = std::move(opened)]() mutable {
            // The book is closed before the next write opens it, so this record never has two
            // books open at once.
            opened = nullptr;
            // Only the end handler pops the queue, so a write that never calls end stops every
            // later write.
            protectedThis->m_writes.pop_front();
            if (!protectedThis->m_writes.empty())
                protectedThis->startNextWrite();
            else
                protectedThis->m_keptAliveWhileWriting = nullptr;
        });
    });
}

void ZapriContact::downloadContactImageAndAddToAddressBook()
{
    // Returns when there is nothing to fetch, a picture is already in hand, or a fetch is already
    // under way.
    if (!m_imageLocation || m_image || m_imageDownload)
        return;
    m_keptAliveWhileDownloading = this;
    m_imageDownload = ZapriURLDownload::create(downloadLimit::image);
    m_imageDownload->setDelegate(*this, &ZapriContact::contactImageDownloadDidSucceed, &ZapriContact::contactImageDownloadDidFail);
    m_imageDownload->loadContentsOfURLAtString(*m_imageLocation);
}

void ZapriContact::contactImageDownloadDidSucceed(ZapriURLDownload& download)
{
    Ref<ZapriContact> protectedThis { *this }; // finishing lets go of the record
    // An empty body is no picture: the card stays as it is.
    if (auto& data = download.data(); data && !data->empty()) {
        m_image = *data;
        // Writes the card again, now with the picture. This call does not fetch again because
        // m_image is set.
        addToAddressBook();
    }
    finishImageDownload();
}

void ZapriContact::contactImageDownloadDidFail(ZapriURLDownload&)
{
    Ref<ZapriContact> protectedThis { *this }; // finishing lets go of the record
    // The card already written without a picture stays as it is.
    finishImageDownload();
}

void ZapriContact::finishImageDownload()
{
    m_imageDownload = nullptr;
    m_keptAliveWhileDownloading = nullptr;
}

} // namespace zapri
