// The in-app browser that a web click opens: a navigation bar on top (Done
// and the page title, or a spinner while a page loads), the page, and a
// toolbar at the bottom (back, forward, reload or stop, and an action
// button that offers the system browser or a mail of the link). It decides
// which links stay in the browser and which leave the application, and
// turns failed loads into short alerts. The page stays on screen whatever
// its loads do; only Done takes it down.
#pragma once

#include "landing/ZapriITunesURLCleaner.h"
#include "landing/ZapriModalViewController.h"
#include "platform/ui/WebView.h"
#include "platform/ui/controls/ActionSheet.h"

#include <string>
#include <vector>

namespace platform {
class ActivityIndicatorView;
class BarButtonItem;
class NavigationBar;
class NavigationItem;
class Toolbar;
class URL;
} // namespace platform

namespace zapri {

class ZapriBrowserController final : public ZapriModalViewController, public platform::WebViewDelegate, public platform::ActionSheetDelegate, public ZapriITunesURLCleanerDelegate {
public:
    // How long a dismissed browser's web view lives on after Done.
    static constexpr double webViewLingerInterval = 10.0;

    static platform::Ref<ZapriBrowserController> create() { return platform::adoptRef(*new ZapriBrowserController); }
    ~ZapriBrowserController() override;

    // The image cache names of the back and forward buttons, in the order
    // back, back_disable, forward, forward_disable.
    static const std::vector<std::string>& browserIcons();

    // Starts loading the URL (nothing without one) in a new web view and
    // brings the browser up over the ad view with the backdrop transition.
    void presentBrowserFromView(platform::View& adView, const platform::URL*, ZapriDelegate*);

    void loadViewWithBounds(platform::Rect) override;
    void landingPageDidDisappear() override;

    void refreshTopToolbar();
    void refreshBottomToolbar();
    void systemAction();
    void launchSafari();
    void mail();
    void dismissModal();

    platform::WebView* webView() const { return m_webView.get(); }
    platform::Toolbar* bottomToolbar() const { return m_bottomToolbar.get(); }
    platform::NavigationBar* topToolbar() const { return m_topToolbar.get(); }
    platform::NavigationItem* topNavItem() const { return m_topNavItem.get(); }
    platform::ActivityIndicatorView* spinner() const { return m_spinner.get(); }
    // The store link being resolved, if any.
    ZapriITunesURLCleaner* cleaner() const { return m_cleaner.get(); }

    // WebViewDelegate
    bool webViewShouldStartLoadWithRequest(platform::WebView&, const platform::URLRequest&, platform::WebViewNavigationType) override;
    void webViewDidStartLoad(platform::WebView&) override;
    void webViewDidFinishLoad(platform::WebView&) override;
    void webViewDidFailLoadWithError(platform::WebView&, const platform::Error&) override;

    // ActionSheetDelegate
    void actionSheetClickedButtonAtIndex(platform::ActionSheet&, int index) override;

    // ZapriITunesURLCleanerDelegate: the resolved store link goes to the
    // system.
    void cleanerDidGenerateURL(ZapriITunesURLCleaner&, const platform::URL&) override;

    // The alert text for a failed load's URL-loading error code, in
    // English; empty when no alert is shown.
    static std::string errorMessageForCode(int code);
    // "mailto:?subject=<title>&body=<url>", each escaped as a query value.
    static std::string mailLinkWithTitle(const std::string& title, const std::string& url);

private:
    ZapriBrowserController();
    platform::Ref<platform::BarButtonItem> barButtonItemWithImageName(const std::string& imageName, const std::string& disabledImageName, bool isEnabled, std::function<void()> action);

    platform::RefPtr<platform::WebView> m_webView;
    platform::RefPtr<platform::Toolbar> m_bottomToolbar;
    platform::RefPtr<platform::NavigationBar> m_topToolbar;
    platform::RefPtr<platform::NavigationItem> m_topNavItem;
    platform::RefPtr<platform::ActivityIndicatorView> m_spinner;
    platform::RefPtr<ZapriITunesURLCleaner> m_cleaner;
};

} // namespace zapri
