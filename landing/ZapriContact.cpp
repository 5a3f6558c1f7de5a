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
    if (auto* value = dictionary.objectForKey<String>(key))
        return std::string(value->utf8());
    return std::nullopt;
}

RefPtr<Dictionary> dictionaryIn(const Dictionary& dictionary, std::string_view key)
{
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
    return record.kind == AddressBookRecordKind::Organization && record.organization == organization;
}

bool isWrittenByThisClient(const AddressBookRecord& record)
{
    return record.extensionField(ZapriContact::clientMarkField) == ZapriContact::clientMarkValue;
}

} // namespace

Ref<ZapriContact> ZapriContact::create(const Dictionary* dictionary)
{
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

RefPtr<ZapriContact> ZapriContact::createWithAddressBookEntryForOrganization(std::string_view organization)
{
    auto book = AddressBook::create();
    for (auto& record : book->copyArrayOfAllPeople()) {
        if (!isOrganizationCard(record, organization))
            continue;
        Ref<ZapriContact> contact = platform::adoptRef(*new ZapriContact);
        contact->m_organization = std::string(organization);
        contact->m_phoneNumbers = dictionaryOf(record.phones);
        contact->m_emailAddresses = dictionaryOf(record.emails);
        contact->m_addresses = dictionaryOf(record.addresses);
        contact->m_links = dictionaryOf(record.urls);
        contact->m_note = record.note;
        return contact;
    }
    return nullptr;
}

void ZapriContact::addToAddressBook()
{
    if (!m_organization)
        return;
    saveToAddressBook();
    if (m_imageLocation)
        downloadContactImageAndAddToAddressBook();
}

void ZapriContact::saveToAddressBook()
{
    if (!m_organization)
        return;
    auto book = AddressBook::create();
    deleteContact(*m_organization, *book);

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
    record.extensionFields.emplace_back(clientMarkField, clientMarkValue);

    if (book->addRecord(record) && book->save())
        platform::log("Added contact " + *m_organization + " to the address book.");
}

bool ZapriContact::deleteContact(std::string_view organization, AddressBook& book)
{
    bool removed = false;
    // Only cards this client wrote are replaced: a card of the same name
    // that the user made stays.
    for (auto& record : book.copyArrayOfAllPeople()) {
        if (!isOrganizationCard(record, organization) || !isWrittenByThisClient(record))
            continue;
        platform::log("Address " + std::string(organization) + " is already in the address book.  Erasing the old entry before adding the new one.");
        removed = book.removeRecord(record);
    }
    if (removed) {
        RefPtr<platform::Error> error;
        if (!book.save(&error))
            platform::log("Error removing old contact " + std::string(organization) + " from the address book:  " + error->localizedDescription());
    }
    return removed;
}

bool ZapriContact::removeFromAddressBook()
{
    auto book = AddressBook::create();
    return deleteContact(m_organization.value_or(""), *book);
}

void ZapriContact::downloadContactImageAndAddToAddressBook()
{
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
        addToAddressBook();
    }
    finishImageDownload();
}

void ZapriContact::contactImageDownloadDidFail(ZapriURLDownload&)
{
    Ref<ZapriContact> protectedThis { *this }; // finishing lets go of the record
    finishImageDownload();
}

void ZapriContact::finishImageDownload()
{
    m_imageDownload = nullptr;
    m_keptAliveWhileDownloading = nullptr;
}

} // namespace zapri
