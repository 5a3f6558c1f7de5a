// Runs one banner: starts its first ad, decides when a fresh ad may be
// requested (at most one per 30 seconds, none while a banner image ad is
// shown), builds the view of each loaded ad and puts it in the banner,
// replacing the shown ad with a flip, tells the host about the first ad
// only, and carries out what a click's reply asks.
#pragma once

#include "adcore/ZapriAd.h"
#include "adviews/ZapriAdViewHost.h"
#include "landing/ZapriITunesURLCleaner.h"
#include "platform/base/RefCounted.h"
#include "platform/ui/View.h"

#include <any>
#include <optional>

namespace platform {
class URL;
}

namespace zapri {

class ZapriBrowserController;
class ZapriCanvasController;
class ZapriSearchViewController;
class ZapriSingleAdView;
class ZapriView;

class ZapriController : public platform::RefCounted<ZapriController>, public ZapriAdDelegate, public ZapriAdViewHost, public ZapriITunesURLCleanerDelegate {
public:
    static constexpr double freshAdInterval = 30.0;

    static platform::Ref<ZapriController> create() { return platform::adoptRef(*new ZapriController); }
    ~ZapriController() override;

    ZapriView* view() const;
    void setView(ZapriView*);
    ZapriDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(ZapriDelegate* delegate) { m_delegate = delegate; }

    ZapriAd* currentlyDisplayedAd() const { return m_currentlyDisplayedAd.get(); }
    ZapriAd* loadingAd() const { return m_loadingAd.get(); }
    // Seconds since 1970 on the platform clock.
    std::optional<double> lastRequestForFreshAd() const { return m_lastRequestForFreshAd; }

    void startFirstAdRequest();
    void requestFreshAd();
    platform::Ref<platform::View> createSingleAdViewWithAd(ZapriAd&);

    // ZapriAdDelegate
    ZapriSize adSize() override;
    void adDidLoad(ZapriAd&) override;
    void adDidFailToLoad(ZapriAd&) override;
    void clickDidSucceed(ZapriAd&, platform::Dictionary* response) override;
    void clickDidFail(ZapriAd&) override;
    // A search ad was tapped: its search page over the banner, with the
    // banner's height for its bar and the ad's tile image. No click report
    // is sent now; the page sends one when the user searches.
    void displaySearchWithAd(ZapriAd&, const std::string& placeholderText, const std::optional<std::string>& webpageURL) override;

    // ZapriAdViewHost: taps on the ad views.
    void click(ZapriSingleAdView&) override;
    void clickWithData(ZapriSingleAdView&, platform::Dictionary*) override;

    void restoreAdAfterClickAnimationIfPossibleForAd(ZapriAd&);
    // ZapriITunesURLCleanerDelegate: a resolved store link goes to the
    // system.
    void cleanerDidGenerateURL(ZapriITunesURLCleaner&, const platform::URL&) override;
    // A web click: the in-app browser over the banner, showing the URL.
    void launchWebClick(const platform::URL*);
    void displayEmbeddedBrowserWithURL(const platform::URL*);
    // A canvas click: the canvas panel for the link, titled with the ad's
    // user string.
    void displayCanvasWithURL(const platform::URL*, ZapriAd&);
    // The last landing page of each kind that a click opened.
    ZapriBrowserController* browserController() const { return m_browserController.get(); }
    ZapriCanvasController* canvasController() const { return m_canvasController.get(); }
    ZapriSearchViewController* searchController() const { return m_searchController.get(); }
    void newAdAnimationDidStop(const std::string& identifier, bool finished, const std::any& context);

private:
    ZapriController();
    static void detach(ZapriAd&);
    static void detachHost(ZapriAd&);
    // Makes an ad for the banner, stores it in the slot and starts its
    // request (in that order: the ad may report before the request returns).
    void createAdWithInitiatedAdRequest(platform::RefPtr<ZapriAd>& slot);

    platform::WeakPtr<ZapriView> m_view;
    platform::WeakPtr<ZapriDelegate> m_delegate;
    platform::RefPtr<ZapriAd> m_currentlyDisplayedAd;
    platform::RefPtr<ZapriAd> m_loadingAd;
    std::optional<double> m_lastRequestForFreshAd;
    platform::RefPtr<ZapriBrowserController> m_browserController;
    platform::RefPtr<ZapriCanvasController> m_canvasController;
    platform::RefPtr<ZapriSearchViewController> m_searchController;
};

} // namespace zapri
