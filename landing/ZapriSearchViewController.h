// The search page that a tapped search ad opens: a search bar at the top,
// as tall as the ad and carrying its tile image, with the keyboard up;
// below it the help page, or the suggestions fetched as the user types;
// and, once the user searches, a spinner while the search goes to the ad
// network as the ad's click. It comes up with the ad sliding to the top,
// where the search bar appears, and Cancel plays that backwards.
#pragma once

#include "adcore/ZapriURLDownload.h"
#include "adviews/ZapriSearchBar.h"
#include "landing/ZapriModalViewController.h"
#include "platform/system/NotificationCenter.h"
#include "platform/ui/WebView.h"
#include "platform/ui/controls/ActivityIndicatorView.h"
#include "platform/ui/controls/TableView.h"

#include <optional>
#include <string>
#include <vector>

namespace zapri {

class ZapriAd;

class ZapriSearchViewController final : public ZapriModalViewController, public platform::SearchBarDelegate, public platform::TableViewDataSource, public platform::TableViewDelegate {
public:
    static constexpr double spinnerSize = 25;
    static constexpr double suggestionFontSize = 15;

    static platform::Ref<ZapriSearchViewController> create() { return platform::adoptRef(*new ZapriSearchViewController); }
    ~ZapriSearchViewController() override;

    // Set before the page is presented.
    double searchBarHeight() const { return m_searchBarHeight; }
    void setSearchBarHeight(double height) { m_searchBarHeight = height; }
    platform::Image* tileImage() const { return m_tileImage.get(); }
    void setTileImage(platform::RefPtr<platform::Image> image) { m_tileImage = std::move(image); }
    const std::string& placeholderText() const { return m_placeholderText; }
    void setPlaceholderText(std::string text) { m_placeholderText = std::move(text); }
    const std::optional<std::string>& webpageURL() const { return m_webpageURL; }
    void setWebpageURL(std::optional<std::string> url) { m_webpageURL = std::move(url); }

    // Keeps the ad and its view and brings the page up with the ad moving
    // to the top.
    void presentFromView(platform::View& adView, ZapriAd&, ZapriDelegate*);

    void loadViewWithBounds(platform::Rect) override;
    // The search bar becomes the first responder: the keyboard comes up.
    void landingPageDidAppear() override;
    void landingPageDidDisappear() override;
    // Lets go of the help page.
    void didReceiveMemoryWarning() override;

    // Sends the query as the ad's click, with the demographic parameters,
    // freezes the bar and shows the spinner. An empty query does nothing.
    void performSearch(const std::string& query);

    // SearchBarDelegate
    void searchBarTextDidChange(platform::SearchBar&, const std::string&) override;
    void searchBarSearchButtonClicked(platform::SearchBar&) override;
    void searchBarCancelButtonClicked(platform::SearchBar&) override;

    // TableViewDataSource and TableViewDelegate
    size_t numberOfSectionsInTableView(platform::TableView&) override { return 1; }
    size_t numberOfRowsInSection(platform::TableView&, size_t section) override;
    platform::Ref<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView&, platform::IndexPath) override;
    void didSelectRowAtIndexPath(platform::TableView&, platform::IndexPath) override;

    // The suggestion requests' reports.
    void suggestionDownloadDidSucceed(ZapriURLDownload&);
    void suggestionDownloadDidFail(ZapriURLDownload&);

    void keyboardDidShow(const platform::Notification&);
    void keyboardWillHide(const platform::Notification&);

    // The suggestion request's link for the text: the ad's suggestion link,
    // "&query=" and the text, then "&key=value" for each demographic
    // parameter, all escaped; none without a suggestion link.
    static std::optional<std::string> suggestionRequestURL(ZapriAd&, const std::string& text);

    ZapriSearchBar* searchBar() const { return m_searchBar.get(); }
    platform::TableView* suggestionTable() const { return m_suggestionTable.get(); }
    const std::optional<std::vector<std::string>>& suggestionList() const { return m_suggestionList; }
    size_t activeSuggestionDownloadCount() const { return m_activeSuggestionDownloads.size(); }
    platform::WebView* webView() const { return m_webView.get(); }
    ZapriAd* originalAd() const { return m_originalAd.get(); }
    platform::ActivityIndicatorView* spinner() const { return m_spinner.get(); }

private:
    ZapriSearchViewController();
    void removeDownload(ZapriURLDownload&);

    platform::RefPtr<ZapriSearchBar> m_searchBar;
    double m_searchBarHeight { 0 };
    platform::RefPtr<platform::Image> m_tileImage;
    std::string m_placeholderText;
    platform::RefPtr<platform::TableView> m_suggestionTable;
    std::optional<std::vector<std::string>> m_suggestionList;
    std::vector<platform::Ref<ZapriURLDownload>> m_activeSuggestionDownloads;
    platform::RefPtr<platform::WebView> m_webView;
    std::optional<std::string> m_webpageURL;
    platform::RefPtr<ZapriAd> m_originalAd;
    platform::RefPtr<platform::View> m_originalAdView;
    platform::RefPtr<platform::ActivityIndicatorView> m_spinner;
};

} // namespace zapri
