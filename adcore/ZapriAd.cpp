/*
 * Loads one ad as a state machine: New, LoadingIcons while missing browser icons download,
 * IconsReady, RequestSent for the ad reply, then LoadingImages or LoadingFlexAd, ending in Ready
 * or Failed; a click sets ClickSent and its reply or failure sets Ready. Each state-machine
 * download sits in m_activeDownloads, and downloadDidSucceed dispatches on the current state, so a
 * download finishing in a state that does not expect it changes nothing. Side downloads (developer
 * notice, pixels) sit in m_sideDownloads with a reference to the ad that keeps it alive until they
 * end. Results go to the ad delegate; the host delegate supplies colours, endpoint and parameters.
 */
#include "adcore/ZapriAd.h"

#include "adcore/ZapriDownloadLimits.h"
#include "adcore/ZapriEndpoints.h"
#include "adcore/ZapriFlexAdSeam.h"
#include "adcore/ZapriImageCache.h"
#include "adcore/ZapriLocalizer.h"
#include "adcore/ZapriReplyDecoder.h"
#include "adcore/ZapriReplyKeys.h"
#include "platform/base/Exception.h"
#include "platform/base/Log.h"
#include "platform/base/StringUtilities.h"
#include "platform/system/RunLoop.h"
#include "json/CJSONDeserializer.h"
#include "json/CJSONSerializer.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

using platform::RefPtr;

using platform::Ref;

namespace zapri {

using platform::Dictionary;
using platform::String;

namespace {

// Shared by all ads, so the developer notice is sent once per process, on the first request;
// resetCheckedForMessagesForTesting clears it.
bool checkedForDeveloperMessages = false;

std::optional<std::string> stringForKey(const Dictionary& reply, std::string_view key)
{
    // Values are taken as the server sends them; a value of another kind
    // than a string reads as absent.
    if (auto* text = reply.objectForKey<String>(key))
        return std::string(text->utf8());
    return std::nullopt;
}

std::string imageDescription(const platform::Image* image)
{
    return image ? image->description() : "(null)";
}

} // namespace

ZapriAd::ZapriAd(int32_t format)
    : m_format(format)
{
}

ZapriAd::~ZapriAd()
{
    // Only state-machine downloads are cancelled here; each side download holds the ad, so the ad
    // cannot be destroyed while one runs.
    for (auto& download : m_activeDownloads)
        download->cancel();
}

const std::vector<std::string>& ZapriAd::browserIcons()
{
    // Each name is both the image cache key and the last part of the icon's download path.
    static const std::vector<std::string> icons { "back", "back_disable", "forward", "forward_disable" };
    return icons;
}

void ZapriAd::resetCheckedForMessagesForTesting()
{
    checkedForDeveloperMessages = false;
}

int32_t ZapriAd::spinnerStyle() const
{
    auto* delegate = m_delegate.get();
    // Style 2 only when a delegate exists and answers true; no answer counts as false.
    return delegate && delegate->useGraySpinner().value_or(false) ? 2 : 1;
}

platform::Color ZapriAd::textColor() const
{
    auto* delegate = m_delegate.get();
    if (auto color = delegate ? delegate->primaryTextColor() : std::nullopt)
        return *color;
    return platform::Color::whiteColor();
}

platform::Color ZapriAd::backgroundColor() const
{
    auto* delegate = m_delegate.get();
    if (auto color = delegate ? delegate->adBackgroundColor() : std::nullopt)
        return *color;
    return platform::Color::fromRGBA(0.443, 0.514, 0.631, 1.0);
}

std::string ZapriAd::description() const
{
    char address[32];
    // The object's address, as %p prints it, identifies the ad in the text.
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    std::string downloads = "{(";
    for (size_t i = 0; i < m_activeDownloads.size(); ++i)
        downloads += (i ? ", " : "") + m_activeDownloads[i]->description();
    downloads += ")}";
    return std::string("<ZapriAd ") + address + ": '" + m_text.value_or("(null)") + "', '" + m_action.value_or("(null)") + "', "
        + imageDescription(m_userImage.get()) + ", " + imageDescription(m_actionImage.get()) + ", " + downloads + ">";
}

// MARK: Request

void ZapriAd::request()
{
    // Only a New ad starts; a second call does nothing.
    if (m_state != New)
        return;
    Ref<ZapriAd> protectedThis { *this }; // a synchronous failure may make the owner drop the ad
    ZapriLocalizer::sharedLocalizer().downloadResourcesIfNecessary();
    loadBrowserIcons();
    // The notice goes out after the ad's own chain has started, and only for the first ad that
    // gets here.
    if (!checkedForDeveloperMessages) {
        checkedForDeveloperMessages = true;
        sendDeveloperNotice();
    }
}

void ZapriAd::loadBrowserIcons()
{
    // Set before any download starts, so a download that fails at once is handled as an icon
    // failure.
    m_state = LoadingIcons;
    bool started = false;
    for (auto& name : browserIcons()) {
        if (ZapriImageCache::sharedCache().imageIsInCache(name))
            continue;
        addDownload(ZapriEndpoints::staticHost() + "/static/iphone/browser/" + name + ".png", name, std::nullopt, downloadLimit::image);
        started = true;
    }
    // All icons cached: the request goes out at once without waiting.
    if (!started)
        browserIconsDidFinishLoading();
}

void ZapriAd::browserIconsDidFinishLoading()
{
    m_state = IconsReady;
    requestAdFromServer();
}

ZapriParameters ZapriAd::userDemographicInfo()
{
    return demographicParameters(m_delegate.get());
}

ZapriParameters ZapriAd::buildParams()
{
    return requestParameters(m_delegate.get(), m_format);
}

std::string ZapriAd::queryStringFromDictionary(const ZapriParameters& parameters)
{
    return queryString(parameters);
}

void ZapriAd::requestAdFromServer()
{
    // Only from IconsReady, so a repeated call after the request went out does nothing.
    if (m_state != IconsReady)
        return;
    std::string query;
    try {
        query = queryStringFromDictionary(buildParams());
    } catch (const std::exception&) {
        // Sent with an empty query; the server's reply decides.
    }
    auto* delegate = m_delegate.get();
    // A delegate endpoint replaces the default one.
    std::optional<std::string> endpoint = delegate ? delegate->adserverEndpoint() : std::nullopt;
    // Set before the download starts, so a failure delivered at once is treated as a failed reply.
    m_state = RequestSent;
    addDownload(endpoint.value_or(ZapriEndpoints::adRequestEndpoint()) + "?" + query, std::nullopt, std::nullopt, downloadLimit::adReply);
}

void ZapriAd::sendDeveloperNotice()
{
    std::string query;
    try {
        query = queryStringFromDictionary(buildParams());
    } catch (const std::exception&) {
        return; // without parameters there is no notice
    }
    auto download = ZapriURLDownload::create(downloadLimit::developerNotice);
    download->setDelegate(*this, &ZapriAd::developerMessageDownloadDidSucceed, &ZapriAd::developerMessageDownloadDidFail);
    // The entry holds the ad, so it survives until the notice ends even if its owner lets go.
    m_sideDownloads.emplace_back(download, Ref<ZapriAd>(*this));
    download->loadContentsOfURLAtString(ZapriEndpoints::developerNoticeEndpoint() + "?" + query);
}

void ZapriAd::developerMessageDownloadDidSucceed(ZapriURLDownload& download)
{
    // Missing data, text that is not a JSON object, no notice text or only whitespace log nothing;
    // the side download ends in every case.
    if (auto& data = download.data()) {
        platform::RefPtr<platform::Data> bytes = platform::Data::create(*data);
        if (auto reply = json::CJSONDeserializer::deserializer().deserializeAsDictionary(bytes)) {
            if (auto text = stringForKey(*reply, ZapriReplyKey::NoticeText)) {
                std::string notice = platform::trimmingWhitespaceAndNewlines(*text);
                if (!notice.empty())
                    platform::log(notice); // one line: control characters are escaped
            }
        }
    }
    endSideDownload(download);
}

void ZapriAd::developerMessageDownloadDidFail(ZapriURLDownload& download)
{
    endSideDownload(download);
}

void ZapriAd::endSideDownload(ZapriURLDownload& download)
{
    // Matched by identity; a download not in the list is ignored.
    auto found = std::find_if(m_sideDownloads.begin(), m_sideDownloads.end(), [&](auto& entry) { return entry.first.ptr() == &download; });
    if (found == m_sideDownloads.end())
        return;
    // The self-reference goes with the entry; keep the ad until we return.
    Ref<ZapriAd> protectedThis { *this };
    m_sideDownloads.erase(found);
}

// MARK: Downloads of the state machine

void ZapriAd::addDownload(const std::string& url, std::optional<std::string> identifier, std::optional<std::string> body, size_t maximumBodySize)
{
    auto download = ZapriURLDownload::create(maximumBodySize);
    download->setDelegate(*this, &ZapriAd::downloadDidSucceed, &ZapriAd::downloadDidFail);
    download->setIdentifier(std::move(identifier));
    // Stored before loading starts, so a result delivered during loadContentsOfURLAtString finds
    // it in the set.
    m_activeDownloads.push_back(download);
    download->loadContentsOfURLAtString(url, std::move(body));
}

bool ZapriAd::removeDownload(ZapriURLDownload& download)
{
    // Returns false when the download is no longer in the set, for instance after requestDidFail
    // emptied it.
    auto found = std::find_if(m_activeDownloads.begin(), m_activeDownloads.end(), [&](auto& active) { return active.ptr() == &download; });
    if (found == m_activeDownloads.end())
        return false;
    m_activeDownloads.erase(found);
    return true;
}

void ZapriAd::downloadDidSucceed(ZapriURLDownload& download)
{
    // The download and the ad stay alive until the handling is over: the
    // set held the download, and the ad delegate may drop the ad.
    Ref<ZapriURLDownload> protectedDownload { download };
    Ref<ZapriAd> protectedThis { *this };
    switch (m_state) {
    case LoadingIcons: {
        removeDownload(download);
        // One icon that does not decode fails the whole request.
        auto image = download.data() ? platform::Image::imageWithData(*download.data()) : nullptr;
        if (!image) {
            requestDidFail();
            return;
        }
        // Icons are cached under the name given as identifier in loadBrowserIcons.
        if (download.identifier())
            ZapriImageCache::sharedCache().storeImage(*image, *download.identifier());
        // The last icon to arrive starts the ad request.
        if (m_activeDownloads.empty())
            browserIconsDidFinishLoading();
        return;
    }
    case RequestSent: {
        removeDownload(download);
        // A missing body becomes an empty string, which loadAdWithData fails.
        std::string data = download.data().value_or(std::string());
        loadAdWithData(data);
        return;
    }
    case LoadingImages: {
        removeDownload(download);
        auto image = download.data() ? platform::Image::imageWithData(*download.data()) : nullptr;
        // The identifiers are set in didFinishParsingAdData; either image failing to decode fails
        // the request.
        if (download.identifier() == "userImage") {
            m_userImage = image;
            if (!image) {
                requestDidFail();
                return;
            }
        } else if (download.identifier() == "actionIcon") {
            m_actionImage = image;
            if (!image) {
                requestDidFail();
                return;
            }
            // Cached under the action image name so later ads with that name skip the download.
            if (m_actionImageName)
                ZapriImageCache::actionIconCache().storeImage(*image, *m_actionImageName);
        }
        // Success only when the last image of the pair has arrived.
        if (m_activeDownloads.empty())
            requestDidSucceed();
        return;
    }
    // In this state the result comes from the flex ad callbacks; a finishing download is only
    // removed.
    case LoadingFlexAd:
        removeDownload(download);
        return;
    case ClickSent: {
        removeDownload(download);
        std::string data = download.data().value_or(std::string());
        performClickWithData(data);
        return;
    }
    case New:
    case IconsReady:
    case Ready:
    case Failed:
        return;
    }
}

void ZapriAd::downloadDidFail(ZapriURLDownload& download)
{
    Ref<ZapriURLDownload> protectedDownload { download };
    Ref<ZapriAd> protectedThis { *this };
    removeDownload(download);
    // A failed click download fails the click; a failed load download fails the request; in other
    // states nothing is reported.
    if (m_state == ClickSent)
        clickDidFail();
    else if (m_state == LoadingIcons || m_state == RequestSent || m_state == LoadingImages)
        requestDidFail();
}

// MARK: Reply

void ZapriAd::loadAdWithData(const std::string& data)
{
    // An empty reply body fails at once, without decoding.
    if (data.empty()) {
        requestDidFail();
        return;
    }
    // The reply is decoded on the decoder's worker thread. The completion
    // keeps the ad alive until the result has been handled, even when its
    // owner lets go of it meanwhile; the worker only carries the completion
    // back to the main thread and touches neither the ad nor its count.
    ZapriReplyDecoder::sharedDecoder().decode(platform::Data::create(data), [protectedThis = Ref<ZapriAd> { *this }](RefPtr<Dictionary> reply) {
        protectedThis->didFinishParsingAdData(reply.get());
    });
}

ZapriAd::ReplyFields ZapriAd::readReply(const Dictionary* reply)
{
    // A null reply yields empty fields, which failureBeforeLoading rejects for having no action.
    ReplyFields fields;
    if (!reply)
        return fields;
    fields.text = stringForKey(*reply, ZapriReplyKey::Text);
    fields.action = stringForKey(*reply, ZapriReplyKey::Action);
    fields.actionImageName = stringForKey(*reply, ZapriReplyKey::ActionImageName);
    // Without its own icon name the action name is used, e.g. action "url" gives icon name "url".
    if (!fields.actionImageName)
        fields.actionImageName = fields.action;
    fields.userString = stringForKey(*reply, ZapriReplyKey::UserString);
    fields.jsonpUrl = stringForKey(*reply, ZapriReplyKey::JSONPURL);
    fields.suggestionUrl = stringForKey(*reply, ZapriReplyKey::SuggestionURL);
    fields.searchPlaceholder = stringForKey(*reply, ZapriReplyKey::SearchPlaceholder);
    fields.searchHelpURL = stringForKey(*reply, ZapriReplyKey::SearchHelpURL);
    // A banner takes precedence over an icon path; both set the image URL and the medium.
    if (auto banner = stringForKey(*reply, ZapriReplyKey::Banner)) {
        fields.imageURL = banner;
        fields.medium = BannerImageAd;
    } else if (auto path = stringForKey(*reply, ZapriReplyKey::IconPath)) {
        // The icon path is appended to the static host.
        fields.imageURL = ZapriEndpoints::staticHost() + *path;
        fields.medium = TextAdWithIcon;
    }
    // The search marker overrides the medium but keeps the image URL found above.
    if (reply->objectForKey(ZapriReplyKey::SearchAd))
        fields.medium = SearchAd;
    // Empty pixel URLs count as absent, so loadAccountingPixel skips them.
    if (auto url = stringForKey(*reply, ZapriReplyKey::AccountingPixelURL); url && !url->empty())
        fields.accountingPixelUrl = url;
    if (auto url = stringForKey(*reply, ZapriReplyKey::TrackingPixelURL); url && !url->empty())
        fields.trackingPixelUrl = url;
    fields.markup = reply->objectForKey<Dictionary>(ZapriReplyKey::Markup);
    return fields;
}

std::optional<std::string> ZapriAd::failureBeforeLoading(const ReplyFields& fields)
{
    // Checked in order; an ad with markup needs only an action and a click URL, so a reply with
    // both plus markup passes without any image.
    if (!fields.action)
        return "no action (\"6\")";
    if (!fields.jsonpUrl)
        return "no click URL (\"jsonp_url\")";
    if (fields.markup)
        return std::nullopt;
    if (!fields.actionImageName)
        return "no action icon (\"18\")";
    if (!fields.imageURL)
        return "no image: neither a banner (\"banner\") nor an icon path (\"204\")";
    if (!fields.text && fields.medium == TextAdWithIcon)
        return "a text ad without its text (\"text\")";
    return std::nullopt;
}

void ZapriAd::didFinishParsingAdData(Dictionary* reply)
{
    if (m_state != RequestSent)
        return; // the ad was failed or reused meanwhile
    auto fields = readReply(reply);
    // Stored before the check, so a rejected ad still carries what its reply held.
    m_text = fields.text;
    m_action = fields.action;
    m_actionImageName = fields.actionImageName;
    m_userString = fields.userString;
    m_jsonpUrl = fields.jsonpUrl;
    m_suggestionUrl = fields.suggestionUrl;
    m_searchPlaceholder = fields.searchPlaceholder;
    m_searchHelpURL = fields.searchHelpURL;
    m_medium = fields.medium;
    m_accountingPixelUrl = fields.accountingPixelUrl;
    m_trackingPixelUrl = fields.trackingPixelUrl;
    if (failureBeforeLoading(fields)) {
        requestDidFail();
        return;
    }
    if (fields.markup) {
        loadFlexAd(*fields.markup);
        return;
    }
    // Set before the download, which may fail at once and set Failed.
    m_state = LoadingImages;
    addDownload(*fields.imageURL, "userImage", std::nullopt, downloadLimit::image);
    if (m_state != LoadingImages)
        return; // the image URL failed at once
    auto& cache = ZapriImageCache::actionIconCache();
    // A cached icon is used at once; the icon named "search" is never downloaded, so only the user
    // image is awaited in these cases.
    if (cache.imageIsInCache(*m_actionImageName))
        m_actionImage = cache.fetchImageNamed(*m_actionImageName);
    else if (*m_actionImageName != "search")
        addDownload(ZapriEndpoints::staticHost() + "/static/iphone/img/" + *m_actionImageName + ".png", "actionIcon", std::nullopt, downloadLimit::image);
}

void ZapriAd::loadFlexAd(const Dictionary& markup)
{
    // FIXME: the flex layer registers its maker once it exists; until then
    // an ad with markup fails to load.
    auto& maker = flexAdMaker();
    if (!maker) {
        requestDidFail();
        return;
    }
    Ref<ZapriAd> protectedThis { *this }; // the result may come inside the maker, and the owner may drop the ad
    // Set before the maker runs, so a result delivered inside it is accepted.
    m_state = LoadingFlexAd;
    ZapriSize size { 0, 0 };
    // Without an ad delegate the flex ad is made at zero size.
    if (auto* adDelegate = m_adDelegate.get())
        size = adDelegate->adSize();
    auto flexAd = maker(markup, *this, m_delegate.get(), { 0, 0, size.width, size.height });
    // A flex ad already recorded by a callback during the maker is kept.
    if (!m_flexAd)
        m_flexAd = std::move(flexAd);
}

void ZapriAd::flexAdDidLoad(ZapriFlexAdBase& flexAd)
{
    // The flex ad is always recorded, but the result counts only while LoadingFlexAd.
    if (!m_flexAd)
        m_flexAd = &flexAd;
    if (m_state == LoadingFlexAd)
        requestDidSucceed();
}

void ZapriAd::flexAdDidFailLoadWithError(ZapriFlexAdBase& flexAd, platform::Error&)
{
    if (!m_flexAd)
        m_flexAd = &flexAd;
    if (m_state == LoadingFlexAd)
        requestDidFail();
}

void ZapriAd::requestDidSucceed()
{
    // Ready is set before the delegate runs, so it sees the final state.
    m_state = Ready;
    if (auto* adDelegate = m_adDelegate.get())
        adDelegate->adDidLoad(*this);
}

void ZapriAd::requestDidFail()
{
    Ref<ZapriAd> protectedThis { *this };
    // Moved out first so the set is already empty while the downloads are cancelled and anything
    // that looks for them finds none.
    auto downloads = std::move(m_activeDownloads);
    m_activeDownloads.clear();
    for (auto& download : downloads)
        download->cancel();
    m_state = Failed;
    if (auto* adDelegate = m_adDelegate.get())
        adDelegate->adDidFailToLoad(*this);
}

// MARK: Pixels

void ZapriAd::loadAccountingPixel()
{
    // Pixels load at most once per ad.
    if (m_accountingPixelLoaded)
        return;
    m_accountingPixelLoaded = true;
    // Absent URLs are skipped; each pixel is a side download holding the ad until it ends.
    auto start = [this](const std::optional<std::string>& url, const char* identifier) {
        if (!url)
            return;
        auto download = ZapriURLDownload::create(downloadLimit::pixel);
        download->setIdentifier(std::string(identifier));
        download->setDelegate(*this, &ZapriAd::accountingPixelDownloadDidSucceed, &ZapriAd::accountingPixelDownloadDidFail);
        m_sideDownloads.emplace_back(download, Ref<ZapriAd>(*this));
        download->loadContentsOfURLAtString(*url);
    };
    start(m_accountingPixelUrl, "accountingPixel");
    start(m_trackingPixelUrl, "trackingPixel");
}

void ZapriAd::accountingPixelDownloadDidSucceed(ZapriURLDownload& download)
{
    endSideDownload(download);
}

void ZapriAd::accountingPixelDownloadDidFail(ZapriURLDownload& download)
{
    endSideDownload(download);
}

// MARK: Click

void ZapriAd::clickWithData(Dictionary* interactionData)
{
    Ref<ZapriAd> protectedThis { *this };
    // ClickSent is set whatever the prior state.
    m_state = ClickSent;
    // The ad holds itself until the click's reply or failure, even if its owner lets go.
    m_keepAliveWhileClicking = this;
    std::optional<std::string> body;
    if (interactionData) {
        try {
            body = std::string(json::CJSONSerializer::serializer().serializeDictionary(*interactionData)->utf8());
        } catch (const platform::Exception&) {
            // Data that has no JSON text is not sent; the click goes out
            // without it.
        }
    }
    // An ad without a click URL sends to an empty URL, and the download's result decides the
    // outcome.
    addDownload(m_jsonpUrl.value_or(std::string()), std::nullopt, std::move(body), downloadLimit::clickReply);
}

void ZapriAd::performClickWithData(const std::string& data)
{
    // An empty body fails the click.
    if (data.empty()) {
        clickDidFail();
        return;
    }
    platform::RefPtr<platform::Data> bytes = platform::Data::create(data);
    // A body that is not a JSON object gives a null response, which still counts as success; the
    // controller then finds no redirect.
    auto reply = json::CJSONDeserializer::deserializer().deserializeAsDictionary(bytes);
    clickDidSucceedWithResponse(reply.get());
}

void ZapriAd::clickDidSucceedWithResponse(Dictionary* response)
{
    // The self-reference moves into a local, so it is released only after the delegate call
    // returns.
    RefPtr<ZapriAd> protectedThis = std::move(m_keepAliveWhileClicking);
    m_state = Ready;
    if (auto* adDelegate = m_adDelegate.get())
        adDelegate->clickDidSucceed(*this, response);
}

void ZapriAd::clickDidFail()
{
    RefPtr<ZapriAd> protectedThis = std::move(m_keepAliveWhileClicking);
    m_state = Ready;
    if (auto* adDelegate = m_adDelegate.get())
        adDelegate->clickDidFail(*this);
}

} // namespace zapri
