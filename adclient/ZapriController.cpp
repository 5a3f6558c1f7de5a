/*
 * Runs one banner's ads through two slots, the shown ad and at most one loading ad. Each ad gets
 * the host delegate and this controller as its ad delegate, is stored in its slot, then started.
 * Load and failure callbacks are matched by pointer against both slots, so a result from an ad no
 * longer held is ignored. A loaded fresh ad's view replaces the tag-1 subview with a flip, and the
 * loading ad becomes the shown one. Click replies come back through the same delegate and are
 * routed by the ad's action.
 */
#include "adclient/ZapriController.h"

#include "adclient/ZapriView.h"
#include "adcore/ZapriReplyKeys.h"
#include "adviews/ZapriOldSchoolSingleAdView.h"
#include "adviews/ZapriSearchAdView.h"
#include "flex/ZapriFlexAd.h"
#include "landing/ZapriBrowserController.h"
#include "landing/ZapriCanvasController.h"
#include "landing/ZapriClickToCallAlert.h"
#include "landing/ZapriClickToContactsAlert.h"
#include "landing/ZapriSearchViewController.h"
#include "platform/net/URL.h"
#include "platform/system/Clock.h"
#include "platform/ui/Application.h"

using platform::Ref;
using platform::RefPtr;

namespace zapri {

using platform::Clock;
using platform::View;

ZapriController::ZapriController() = default;

ZapriController::~ZapriController()
{
    // No result may reach the controller once it is gone.
    if (m_currentlyDisplayedAd)
        detach(*m_currentlyDisplayedAd);
    if (m_loadingAd)
        detach(*m_loadingAd);
}

// Clears both the host link and the ad-delegate link, so the ad can reach neither the host nor
// this controller afterwards; in this file only the destructor uses it.
void ZapriController::detach(ZapriAd& ad)
{
    ad.setDelegate(nullptr);
    ad.setAdDelegate(nullptr);
}

void ZapriController::detachHost(ZapriAd& ad)
{
    // The controller stays the ad's delegate: a click reply that arrives
    // after the ad was replaced still decides what the click does.
    ad.setDelegate(nullptr);
}

ZapriView* ZapriController::view() const
{
    return m_view.get();
}

void ZapriController::setView(ZapriView* view)
{
    m_view = view;
}

void ZapriController::createAdWithInitiatedAdRequest(RefPtr<ZapriAd>& slot)
{
    // The ad is stored before it starts, so that a result it delivers while
    // starting (a download that fails at once) is matched to it.
    auto ad = ZapriAd::initWithAdFormat(0);
    // The ad reads its colours, endpoint and request parameters through the host delegate, and
    // reports load and click results to this controller.
    ad->setDelegate(m_delegate.get());
    ad->setAdDelegate(this);
    slot = ad;
    ad->request();
}

void ZapriController::startFirstAdRequest()
{
    // The first ad goes straight into the shown slot, so its load takes the branch of adDidLoad
    // that tells the host and adds its view without animation.
    createAdWithInitiatedAdRequest(m_currentlyDisplayedAd);
}

namespace {
// The banner's own subview with the tag (not a deeper one: an ad's views
// may use tags of their own).
View* subviewWithTag(View& banner, int tag)
{
    for (auto& subview : banner.subviews()) {
        if (subview->tag() == tag)
            return subview.ptr();
    }
    return nullptr;
}
} // namespace

void ZapriController::requestFreshAd()
{
    double now = Clock::current().now();
    // The stamp moves only when the interval check passes: with freshAdInterval 30, calls at 100
    // and 120 seconds leave the stamp at 100, and a call at 131 restamps. A call blocked only
    // because a banner image ad is shown still restamps.
    bool tooSoon = m_lastRequestForFreshAd && now - *m_lastRequestForFreshAd < freshAdInterval;
    if (!tooSoon)
        m_lastRequestForFreshAd = now;
    bool bannerImageShown = m_currentlyDisplayedAd && m_currentlyDisplayedAd->medium() == ZapriAd::BannerImageAd;
    if (tooSoon || bannerImageShown)
        return;
    // An ad still loading is dropped for a new one; it keeps this controller as ad delegate, but
    // its later result matches neither slot and is ignored.
    if (m_loadingAd) {
        detachHost(*m_loadingAd);
        m_loadingAd = nullptr;
    }
    createAdWithInitiatedAdRequest(m_loadingAd);
}

Ref<View> ZapriController::createSingleAdViewWithAd(ZapriAd& ad)
{
    // A flex ad is shown through its own container view.
    if (auto* flexAd = dynamic_cast<ZapriFlexAd*>(ad.flexAd())) {
        Ref<ZapriFlexAdContainerView> container = flexAd->containerView();
        container->setAd(&ad);
        container->setController(this);
        return container;
    }
    // Without a banner the view is built at a 320 by 48 frame.
    platform::Rect frame = m_view ? m_view->bounds() : platform::Rect(0, 0, 320, 48);
    // Search ads get the search view, every other non-flex ad the old-school view; both are wired
    // the same way.
    Ref<ZapriOldSchoolSingleAdView> adView = ad.medium() == ZapriAd::SearchAd ? Ref<ZapriOldSchoolSingleAdView>(ZapriSearchAdView::create(frame)) : ZapriOldSchoolSingleAdView::create(frame);
    adView->setAd(&ad);
    adView->setController(this);
    return adView;
}

ZapriSize ZapriController::adSize()
{
    // The flex maker sizes its content from this; with no banner it reports 320 by 48.
    platform::Rect bounds = m_view ? m_view->bounds() : platform::Rect(0, 0, 320, 48);
    return { bounds.width(), bounds.height() };
}

void ZapriController::adDidLoad(ZapriAd& ad)
{
    // Only the first ad tells the host through didReceiveAd; fresh ads replace the view silently.
    if (&ad == m_currentlyDisplayedAd.get()) {
        Ref<ZapriController> protectedThis { *this }; // the host may release the banner in its callback
        if (auto* delegate = m_delegate.get(); delegate && view())
            delegate->didReceiveAd(*view());
        // Read after the host's callback, since the weak banner reference may be gone by then.
        if (View* banner = m_view.get()) {
            auto adView = createSingleAdViewWithAd(ad);
            // Tag 1 marks the current ad view; subviewWithTag finds it for the next replacement
            // and for restoring after a click.
            adView->setTag(1);
            banner->addSubview(adView);
        }
        return;
    }
    if (&ad != m_loadingAd.get())
        return;
    Ref<ZapriController> protectedThis { *this };
    View* banner = m_view.get();
    if (banner) {
        // Held strongly so the old view outlives its removal until the animation has stopped.
        RefPtr<View> outgoing = subviewWithTag(*banner, 1);
        auto adView = createSingleAdViewWithAd(ad);
        adView->setTag(1);
        // Retagged so that, during the flip, only the new view answers to tag 1.
        if (outgoing)
            outgoing->setTag(0);
        // The old view is the animation's context; newAdAnimationDidStop removes it from its
        // superview again when the animation stops.
        View::beginAnimations("newZapriAd", outgoing);
        View::setAnimationDuration(0.7);
        View::setAnimationTransition(platform::ViewAnimationTransition::FlipFromRight, *banner, platform::TransitionCache::Yes);
        View::setAnimationDelegate(this, &ZapriController::newAdAnimationDidStop);
        // Adding the new view and removing the old one inside the animation block makes the flip
        // run between them.
        banner->addSubview(adView);
        if (outgoing)
            outgoing->removeFromSuperview();
        View::commitAnimations();
    }
    // The replaced ad keeps this controller as ad delegate, so its pending click reply is still
    // handled.
    if (m_currentlyDisplayedAd)
        detachHost(*m_currentlyDisplayedAd);
    m_currentlyDisplayedAd = std::move(m_loadingAd);
    m_loadingAd = nullptr;
}

void ZapriController::newAdAnimationDidStop(const std::string&, bool, const std::any& context)
{
    // The pointer form of any_cast yields null when the context holds another type, and then
    // nothing is removed.
    if (auto* outgoing = std::any_cast<RefPtr<View>>(&context); outgoing && *outgoing)
        (*outgoing)->removeFromSuperview();
}

void ZapriController::adDidFailToLoad(ZapriAd& ad)
{
    if (&ad == m_currentlyDisplayedAd.get()) {
        Ref<ZapriController> protectedThis { *this }; // the host may release the banner in its callback
        if (auto* delegate = m_delegate.get(); delegate && view())
            delegate->didFailToReceiveAd(*view());
        // Checked again because the host's callback ran in between; emptying the slot stops a
        // failed banner image ad from blocking requestFreshAd.
        if (m_currentlyDisplayedAd) {
            detachHost(*m_currentlyDisplayedAd);
            m_currentlyDisplayedAd = nullptr;
        }
        return;
    }
    // A failed fresh ad is dropped quietly and the shown ad stays.
    if (&ad == m_loadingAd.get()) {
        detachHost(*m_loadingAd);
        m_loadingAd = nullptr;
    }
}

// MARK: Clicks

void ZapriController::click(ZapriSingleAdView& adView)
{
    clickWithData(adView, nullptr);
}

void ZapriController::clickWithData(ZapriSingleAdView& adView, platform::Dictionary* data)
{
    // A click download that fails at once reports through clickDidFail before animateForClick is
    // reached, so the view is held for the whole call.
    Ref<View> protectedView { adView };
    if (auto* ad = adView.ad())
        ad->clickWithData(data);
    adView.animateForClick();
}

void ZapriController::restoreAdAfterClickAnimationIfPossibleForAd(ZapriAd& ad)
{
    View* banner = m_view.get();
    if (!banner)
        return;
    // Restores only if the tag-1 view still shows this ad; a reply for a replaced ad leaves the
    // new view alone.
    if (auto* adView = dynamic_cast<ZapriSingleAdView*>(subviewWithTag(*banner, 1)); adView && adView->ad() == &ad)
        adView->restoreAdAfterClickAnimation();
}

void ZapriController::clickDidSucceed(ZapriAd& ad, platform::Dictionary* response)
{
    Ref<ZapriController> protectedThis { *this };
    restoreAdAfterClickAnimationIfPossibleForAd(ad);
    RefPtr<platform::URL> url;
    // A redirect that is present but does not parse fails the click; with no redirect the url
    // stays null and routing goes on.
    if (auto* redirect = response ? response->objectForKey<platform::String>(ZapriReplyKey::RedirectURL) : nullptr) {
        url = platform::URL::create(redirect->utf8());
        if (!url) {
            clickDidFail(ad);
            return;
        }
    }
    std::optional<std::string> acquisitionURL;
    if (auto* acquisition = response ? response->objectForKey<platform::String>(ZapriReplyKey::AcquisitionURL) : nullptr)
        acquisitionURL = std::string(acquisition->utf8());
    // An ad with no action matches no branch, so only a redirect, if any, is opened by the system.
    const std::string action = ad.action().value_or("");
    // Store links are taken by action or by URL shape; without a URL nothing is opened.
    if (action == "app" || action == "itunes" || (url && ZapriITunesURLCleaner::isITunesURL(*url))) {
        // The cleaner keeps itself alive until it reports.
        if (url)
            ZapriITunesURLCleaner::create(*url, this);
    } else if (action == "url")
        launchWebClick(url.get());
    else if (action == "canvas")
        displayCanvasWithURL(url.get(), ad);
    else if (action == "call") {
        // The alert keeps itself alive until it is done.
        if (auto alert = ZapriClickToCallAlert::create(url, acquisitionURL))
            alert->showOrCall();
    } else if (action == "contact") {
        // The contact dictionary may be null; the alert's factory decides whether anything is
        // shown.
        auto* contact = response ? response->objectForKey<platform::Dictionary>(ZapriReplyKey::Contact) : nullptr;
        if (auto alert = ZapriClickToContactsAlert::create(contact, acquisitionURL))
            alert->show();
    } else if (url)
        platform::Application::shared().openURL(url->string());
}

void ZapriController::cleanerDidGenerateURL(ZapriITunesURLCleaner&, const platform::URL& url)
{
    platform::Application::shared().openURL(url.string());
}

void ZapriController::launchWebClick(const platform::URL* url)
{
    displayEmbeddedBrowserWithURL(url);
}

void ZapriController::displayCanvasWithURL(const platform::URL* url, ZapriAd& ad)
{
    // The canvas controller is replaced even when nothing gets presented.
    m_canvasController = ZapriCanvasController::create();
    auto* banner = m_view.get();
    // A canvas needs its link: without one there is nothing to show.
    if (!banner || !url)
        return;
    // An ad without a user string presents with an empty one.
    m_canvasController->presentCanvasFromView(*banner, *url, ad.userString().value_or(""), m_delegate.get());
}

void ZapriController::displayEmbeddedBrowserWithURL(const platform::URL* url)
{
    // The previous browser, if it is still on screen, keeps itself alive
    // until it has gone.
    m_browserController = ZapriBrowserController::create();
    // A new browser controller is made even without a banner; a null URL is passed through as it
    // is.
    if (auto* banner = m_view.get())
        m_browserController->presentBrowserFromView(*banner, url, m_delegate.get());
}

void ZapriController::clickDidFail(ZapriAd& ad)
{
    Ref<ZapriController> protectedThis { *this };
    restoreAdAfterClickAnimationIfPossibleForAd(ad);
    // A search that could not be reported closes its page.
    if (m_searchController)
        m_searchController->relinquishScreen();
}

void ZapriController::displaySearchWithAd(ZapriAd& ad, const std::string& placeholderText, const std::optional<std::string>& webpageURL)
{
    // The previous page, if it is still on screen, keeps itself alive until
    // it has gone.
    m_searchController = ZapriSearchViewController::create();
    // The search controller is replaced before the banner check, so a later clickDidFail acts on
    // the new one.
    auto* banner = m_view.get();
    if (!banner)
        return;
    m_searchController->setSearchBarHeight(banner->bounds().height());
    m_searchController->setTileImage(ad.userImage());
    m_searchController->setPlaceholderText(placeholderText);
    m_searchController->setWebpageURL(webpageURL);
    m_searchController->presentFromView(*banner, ad, m_delegate.get());
}

} // namespace zapri
