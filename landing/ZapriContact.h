// The advertiser's card that a click-to-contact reply carries: an
// organisation with its phone numbers, e-mail addresses, postal addresses,
// web links, a note and a picture. It writes itself into the user's
// address book as an organisation card; when it names a picture it fetches
// it and writes the card once more with it.
//
// Cards are marked as written by this client (the field X-ZAPRI-CLIENT).
// Writing a card replaces the marked organisation cards of the same name,
// so the book holds one card per organisation from this client; a card the
// user made is never removed, whatever its organisation name.
//
// The book answers asynchronously (the desktop's book is another process),
// so the writes of a record wait in a queue: each opens the book, replaces
// the card and saves before the next starts, and the record keeps itself
// alive until its last write has ended.
#pragma once

#include "adcore/ZapriURLDownload.h"
#include "platform/base/Dictionary.h"
#include "platform/base/Object.h"
#include "platform/base/String.h"

#include <deque>
#include <optional>
#include <string>

namespace platform {
class AddressBook;
}

namespace zapri {

class ZapriContact final : public platform::Object {
public:
    // The field that marks a card written by this client, and its value.
    static constexpr std::string_view clientMarkField = "X-ZAPRI-CLIENT";
    static constexpr std::string_view clientMarkValue = "1";

    // initWithDictionary: — takes the seven keys of a click reply's contact
    // dictionary as they are; a key missing or of another kind leaves its
    // field empty.
    static platform::Ref<ZapriContact> create(const platform::Dictionary* = nullptr);
    // initWithAddressBookEntryForOrganization: — the first organisation
    // card of the name, or null, once the book has been read. The picture
    // is not read.
    using LookupHandler = platform::CompletionHandler<void(platform::RefPtr<ZapriContact>)>;
    static void createWithAddressBookEntryForOrganization(std::string_view organization, LookupHandler);

    const std::optional<std::string>& organization() const { return m_organization; }
    void setOrganization(std::optional<std::string> organization) { m_organization = std::move(organization); }
    // label -> phone number
    platform::Dictionary* phoneNumbers() const { return m_phoneNumbers.get(); }
    void setPhoneNumbers(platform::RefPtr<platform::Dictionary> value) { m_phoneNumbers = std::move(value); }
    // label -> e-mail address
    platform::Dictionary* emailAddresses() const { return m_emailAddresses.get(); }
    void setEmailAddresses(platform::RefPtr<platform::Dictionary> value) { m_emailAddresses = std::move(value); }
    // label -> address (component key -> text)
    platform::Dictionary* addresses() const { return m_addresses.get(); }
    void setAddresses(platform::RefPtr<platform::Dictionary> value) { m_addresses = std::move(value); }
    // label -> web link
    platform::Dictionary* links() const { return m_links.get(); }
    void setLinks(platform::RefPtr<platform::Dictionary> value) { m_links = std::move(value); }
    const std::optional<std::string>& note() const { return m_note; }
    void setNote(std::optional<std::string> note) { m_note = std::move(note); }
    const std::optional<std::string>& imageLocation() const { return m_imageLocation; }
    void setImageLocation(std::optional<std::string> location) { m_imageLocation = std::move(location); }
    // The fetched picture's bytes.
    const std::optional<std::string>& image() const { return m_image; }
    void setImage(std::optional<std::string> image) { m_image = std::move(image); }

    // Writes the card, then fetches its picture when it has a link to one
    // and no picture yet. Does nothing without an organisation name.
    void addToAddressBook();
    // Queues a write of the card as it is now.
    void saveToAddressBook();
    // The record keeps itself alive until the picture's download has ended.
    void downloadContactImageAndAddToAddressBook();
    bool isDownloadingImage() const { return bool(m_imageDownload); }
    // Whether writes to the book are queued or under way.
    bool isWriting() const { return !m_writes.empty(); }

    // Removes this client's cards of the organisation, after the writes
    // queued before; reports whether a removal was made and succeeded.
    using RemovalHandler = platform::CompletionHandler<void(bool)>;
    void removeFromAddressBook(RemovalHandler);
    // Removes this client's cards of the organisation from an open book and
    // saves it; reports as above.
    static void deleteContact(std::string_view organization, platform::AddressBook&, RemovalHandler);

private:
    // One write: runs with the opened book and calls its end handler once
    // it is done with it (the book is closed then).
    using EndHandler = platform::CompletionHandler<void()>;
    using BookWrite = platform::CompletionHandler<void(platform::AddressBook&, EndHandler)>;

    ZapriContact() = default;
    void contactImageDownloadDidSucceed(ZapriURLDownload&);
    void contactImageDownloadDidFail(ZapriURLDownload&);
    void finishImageDownload();
    void enqueueWrite(BookWrite);
    void startNextWrite();

    std::optional<std::string> m_organization;
    platform::RefPtr<platform::Dictionary> m_phoneNumbers;
    platform::RefPtr<platform::Dictionary> m_emailAddresses;
    platform::RefPtr<platform::Dictionary> m_addresses;
    platform::RefPtr<platform::Dictionary> m_links;
    std::optional<std::string> m_note;
    std::optional<std::string> m_imageLocation;
    std::optional<std::string> m_image;

    platform::RefPtr<ZapriURLDownload> m_imageDownload;
    platform::RefPtr<ZapriContact> m_keptAliveWhileDownloading;
    // The first write is the one under way.
    std::deque<BookWrite> m_writes;
    platform::RefPtr<ZapriContact> m_keptAliveWhileWriting;
};

} // namespace zapri
