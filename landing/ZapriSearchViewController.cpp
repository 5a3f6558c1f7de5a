/*
 * Builds a search landing page: a search bar over a table of suggestions, and, when a page address
 * is set, a web view beneath the bar. Each edit of the text starts a download of suggestions for
 * that text. A reply is used only if its text still matches the bar, and both success and failure
 * remove the download from m_activeSuggestionDownloads. A search, typed or picked from the table,
 * reports a click on the ad with the query and the user's demographic pairs, then replaces the
 * table and web view with a spinner. Keyboard notifications size the table to the space left above
 * the keyboard while the page is up.
 */
#include "landing/ZapriSearchViewController.h"

#include "adcore/ZapriAd.h"
#include "adcore/ZapriDelegate.h"
#include "adcore/ZapriDownloadLimits.h"
#include "platform/base/Array.h"
#include "platform/base/Data.h"
#include "platform/base/Dictionary.h"
#include "platform/base/String.h"
#include "platform/net/PercentEscaping.h"
#include "platform/ui/Keyboard.h"
#include "json/CJSONDeserializer.h"

#include <algorithm>

namespace zapri {

using platform::Rect;
using platform::Ref;
using platform::RefPtr;

namespace {

platform::BarStyle barStyleFromNumber(int number)
{
    // The black styles (opaque and translucent) draw the same bar here.
    return number == 0 ? platform::BarStyle::Default : platform::BarStyle::Black;
}

double keyboardHeightIn(const platform::Notification& notification)
{
    // Returns zero when the notification has no bounds entry, or one that is not a Rect, so the
    // table then keeps the full height below the bar.
    auto bounds = notification.userInfo.find(platform::keyboardBoundsUserInfoKey);
    if (bounds == notification.userInfo.end())
        return 0;
    if (auto* rect = std::any_cast<Rect>(&bounds->second))
        return rect->height();
    return 0;
}

} // namespace

ZapriSearchViewController::ZapriSearchViewController() = default;

ZapriSearchViewController::~ZapriSearchViewController()
{
    // Observers and any downloads still running are dropped, and the web view's delegate is
    // cleared, so none of them calls back into the destroyed page.
    platform::NotificationCenter::defaultCenter().removeObserver(*this);
    for (auto& download : m_activeSuggestionDownloads)
        download->cancel();
    if (m_webView)
        m_webView->setDelegate(nullptr);
}

void ZapriSearchViewController::presentFromView(platform::View& adView, ZapriAd& ad, ZapriDelegate* delegate)
{
    // Both are dropped again in landingPageDidDisappear.
    m_originalAd = &ad;
    m_originalAdView = &adView;
    // This always asks for the ad move; commandeerScreenFromAdView falls back to no transition
    // when it cannot move the ad.
    commandeerScreenFromAdView(adView, ZapriModalTransitionAdMoveToTop, delegate);
}

void ZapriSearchViewController::loadViewWithBounds(Rect bounds)
{
    double width = bounds.width();
    double height = bounds.height();
    view().setBackgroundColor(platform::Color::white(1.0 / 3.0, 1.0));

    platform::BarStyle barStyle = platform::BarStyle::Default;
    std::optional<platform::Color> tint;
    if (auto* host = delegate()) {
        // Host settings are optional. With no delegate or no style, the bar keeps the default
        // style and has no tint.
        if (auto style = host->embeddedWebViewBarStyle())
            barStyle = barStyleFromNumber(*style);
        tint = host->embeddedWebViewTintColor();
    }

    m_searchBar = ZapriSearchBar::create({ 0, 0, width, m_searchBarHeight }, m_tileImage.get(), barStyle, tint);
    m_searchBar->setDelegate(this);
    m_searchBar->setPlaceholder(m_placeholderText);
    m_searchBar->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
    view().addSubview(*m_searchBar);

    // The table and the web view share the height left below the bar.
    Rect belowBar { 0, m_searchBarHeight, width, height - m_searchBarHeight };
    m_suggestionTable = platform::TableView::create(belowBar);
    m_suggestionTable->setDataSource(this);
    m_suggestionTable->setDelegate(this);
    m_suggestionTable->setScrollEnabled(true);
    // The table stays hidden until a reply with at least one suggestion arrives.
    m_suggestionTable->setHidden(true);
    m_suggestionTable->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
    view().addSubview(*m_suggestionTable);

    m_activeSuggestionDownloads.clear();

    // Without a page address there is no web view, and text changes affect only the table.
    if (m_webpageURL) {
        m_webView = platform::WebView::create(belowBar);
        m_webView->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
        platform::URLRequest request;
        request.url = *m_webpageURL;
        m_webView->loadRequest(request);
        view().addSubview(*m_webView);
    }

    // The keyboard comes up when the page is up; its notifications must
    // find the page listening.
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(*this, platform::keyboardDidShowNotification, &ZapriSearchViewController::keyboardDidShow);
    center.addObserver(*this, platform::keyboardWillHideNotification, &ZapriSearchViewController::keyboardWillHide);
}

void ZapriSearchViewController::landingPageDidAppear()
{
    if (m_searchBar)
        m_searchBar->becomeFirstResponder();
}

void ZapriSearchViewController::landingPageDidDisappear()
{
    auto& center = platform::NotificationCenter::defaultCenter();
    center.removeObserver(*this, platform::keyboardDidShowNotification);
    center.removeObserver(*this, platform::keyboardWillHideNotification);
    // The banner holds its controller, which keeps this page: holding the
    // banner and its ad past the page's life would keep all of them for
    // good.
    m_originalAdView = nullptr;
    m_originalAd = nullptr;
}

void ZapriSearchViewController::didReceiveMemoryWarning()
{
    if (m_webView) {
        m_webView->removeFromSuperview();
        m_webView = nullptr;
    }
    ZapriModalViewController::didReceiveMemoryWarning();
}

std::optional<std::string> ZapriSearchViewController::suggestionRequestURL(ZapriAd& ad, const std::string& text)
{
    // With no suggestion address there is no request, and the caller hides and empties the table.
    if (!ad.suggestionUrl())
        return std::nullopt;
    // Each piece is escaped as a query component: a typed '&' or '=' stays
    // part of the query instead of starting a parameter of its own.
    std::string url = *ad.suggestionUrl() + "&query=" + platform::addingPercentEscapesForQueryComponent(text);
    for (const auto& [key, value] : ad.userDemographicInfo())
        url += "&" + platform::addingPercentEscapesForQueryComponent(key) + "=" + platform::addingPercentEscapesForQueryComponent(value);
    return url;
}

void ZapriSearchViewController::searchBarTextDidChange(platform::SearchBar&, const std::string& text)
{
    // Empty text brings the web view to the front; any other text sends it behind the table so the
    // suggestions show.
    if (m_webView) {
        if (text.empty())
            view().bringSubviewToFront(*m_webView);
        else
            view().sendSubviewToBack(*m_webView);
    }
    std::optional<std::string> url;
    if (m_originalAd && !text.empty())
        url = suggestionRequestURL(*m_originalAd, text);
    if (url) {
        // Earlier requests go on; only the reply for the current text is used.
        auto download = ZapriURLDownload::create(downloadLimit::suggestionList);
        download->setDelegate(*this, &ZapriSearchViewController::suggestionDownloadDidSucceed, &ZapriSearchViewController::suggestionDownloadDidFail);
        // The text serves as the download's identifier and is compared with the bar's text when
        // the reply comes.
        download->setIdentifier(text);
        // The list keeps the download alive until its reply, and removeDownload takes it out.
        m_activeSuggestionDownloads.push_back(download);
        download->loadContentsOfURLAtString(*url);
        return;
    }
    if (m_suggestionTable)
        m_suggestionTable->setHidden(true);
    m_suggestionList.reset();
    if (m_suggestionTable)
        m_suggestionTable->reloadData();
}

void ZapriSearchViewController::suggestionDownloadDidSucceed(ZapriURLDownload& download)
{
    // Held here because removeDownload drops the list's reference before this method returns.
    Ref<ZapriURLDownload> protectedDownload { download };
    // A reply for text no longer in the bar is ignored, but its download is still removed.
    if (m_searchBar && download.identifier() == m_searchBar->text()) {
        m_suggestionList.reset();
        RefPtr<platform::Value> reply;
        if (download.data())
            reply = json::CJSONDeserializer::deserializer().deserialize(platform::Data::create(*download.data()));
        // The expected reply is a JSON object whose "data" member is an array. Any other shape
        // leaves the list empty, and the table only reloads without changing its hidden state.
        auto* dictionary = reply ? platform::dynamicDowncast<platform::Dictionary>(reply.get()) : nullptr;
        auto* list = dictionary ? dictionary->objectForKey<platform::Array>("data") : nullptr;
        if (list && list->count()) {
            std::vector<std::string> suggestions;
            // Non-string items are skipped, so a list holding only non-strings still shows the
            // table, with no rows.
            for (auto* item : *list) {
                if (auto* string = platform::dynamicDowncast<platform::String>(item))
                    suggestions.emplace_back(string->utf8());
            }
            m_suggestionList = std::move(suggestions);
            m_suggestionTable->setHidden(false);
        }
        m_suggestionTable->reloadData();
    }
    removeDownload(download);
}

void ZapriSearchViewController::suggestionDownloadDidFail(ZapriURLDownload& download)
{
    Ref<ZapriURLDownload> protectedDownload { download };
    // A failed download re-enables the bar whatever the current text is.
    if (m_searchBar)
        m_searchBar->setUserInteractionEnabled(true);
    removeDownload(download);
}

void ZapriSearchViewController::removeDownload(ZapriURLDownload& download)
{
    download.cancel();
    // Every entry that refers to this download is dropped, after the download is cancelled.
    std::erase_if(m_activeSuggestionDownloads, [&](const Ref<ZapriURLDownload>& item) { return item.ptr() == &download; });
}

void ZapriSearchViewController::searchBarSearchButtonClicked(platform::SearchBar& bar)
{
    performSearch(bar.text());
}

void ZapriSearchViewController::searchBarCancelButtonClicked(platform::SearchBar&)
{
    if (m_searchBar)
        m_searchBar->resignFirstResponder();
    relinquishScreen();
}

size_t ZapriSearchViewController::numberOfRowsInSection(platform::TableView&, size_t)
{
    return m_suggestionList ? m_suggestionList->size() : 0;
}

Ref<platform::TableViewCell> ZapriSearchViewController::cellForRowAtIndexPath(platform::TableView& table, platform::IndexPath indexPath)
{
    // A row past the end of the list gets empty text. The suggestion itself is the reuse
    // identifier, so a cell is reused only for the same text.
    std::string suggestion = m_suggestionList && indexPath.row < m_suggestionList->size() ? (*m_suggestionList)[indexPath.row] : std::string();
    RefPtr<platform::TableViewCell> cell = table.dequeueReusableCellWithIdentifier(suggestion);
    if (!cell)
        cell = platform::TableViewCell::create(platform::TableViewCellStyle::Default, suggestion);
    cell->textLabel().setText(suggestion);
    // Falls back to the system font at the same size when the named font is not available.
    cell->textLabel().setFont(platform::Font::fontWithName("Helvetica", suggestionFontSize).value_or(platform::Font::systemFontOfSize(suggestionFontSize)));
    return cell.releaseNonNull();
}

void ZapriSearchViewController::didSelectRowAtIndexPath(platform::TableView&, platform::IndexPath indexPath)
{
    // A selection with no list, or past the end of the list, is ignored.
    if (!m_suggestionList || indexPath.row >= m_suggestionList->size())
        return;
    // A copy: the search may drop the list.
    std::string suggestion = (*m_suggestionList)[indexPath.row];
    performSearch(suggestion);
}

void ZapriSearchViewController::performSearch(const std::string& query)
{
    // Empty queries do nothing. The bar stays disabled after a search; in this file, only a failed
    // suggestion download enables it again.
    if (query.empty() || !m_searchBar)
        return;
    // Held so that the page outlives anything the click report sets off.
    Ref<ZapriSearchViewController> protectedThis { *this };
    m_searchBar->setUserInteractionEnabled(false);
    m_searchBar->setShowsCancelButton(false);

    if (m_originalAd) {
        auto data = platform::MutableDictionary::create();
        // The click data is the demographic pairs plus "query". A demographic key named "query" is
        // overwritten by the search text.
        for (const auto& [key, value] : m_originalAd->userDemographicInfo())
            data->setObject(platform::String::create(value), key);
        data->setObject(platform::String::create(query), "query");
        m_originalAd->clickWithData(data.ptr());
    }

    // The centre is read before the table is removed. The spinner goes where the table was, or at
    // the centre of the page's view when there is no table.
    platform::Point tableCenter = m_suggestionTable ? m_suggestionTable->center() : view().center();
    if (m_suggestionTable)
        m_suggestionTable->removeFromSuperview();
    if (m_webView)
        m_webView->removeFromSuperview();
    m_searchBar->setText(query);

    m_spinner = platform::ActivityIndicatorView::create(platform::ActivityIndicatorView::Style::White);
    // Example: with the table centred at (160, 250) and a spinnerSize of 20, the spinner's frame
    // is (150, 240, 20, 20).
    m_spinner->setFrame({ tableCenter.x - spinnerSize / 2, tableCenter.y - spinnerSize / 2, spinnerSize, spinnerSize });
    m_spinner->startAnimating();
    view().addSubview(*m_spinner);
}

void ZapriSearchViewController::keyboardDidShow(const platform::Notification& notification)
{
    if (!m_suggestionTable || !m_searchBar)
        return;
    double barHeight = m_searchBar->bounds().height();
    // Example: a 460-point view, a 44-point bar and a 216-point keyboard leave the table 200
    // points tall.
    m_suggestionTable->setFrame({ 0, barHeight, view().bounds().width(), view().bounds().height() - barHeight - keyboardHeightIn(notification) });
}

void ZapriSearchViewController::keyboardWillHide(const platform::Notification&)
{
    if (!m_suggestionTable || !m_searchBar)
        return;
    double barHeight = m_searchBar->bounds().height();
    // Once the keyboard goes, the table returns to the full height below the bar.
    m_suggestionTable->setFrame({ 0, barHeight, view().bounds().width(), view().bounds().height() - barHeight });
}

} // namespace zapri
