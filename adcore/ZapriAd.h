// One ad, from its request to its clicks.
//
// request() makes sure the browser icons are cached, builds the request
// parameters, asks the ad network for an ad (and, once per process, for the
// developer notice), decodes the reply on the reply decoder's worker thread,
// fetches the ad's image and action icon, and reports Ready or Failed to its
// ad delegate. click()/clickWithData() send the click report and report its
// reply.
#pragma once

#include "adcore/ZapriAdDelegate.h"
#include "adcore/ZapriDelegate.h"
#include "adcore/ZapriFlexAdSeam.h"
#include "adcore/ZapriRequestParameters.h"
#include "adcore/ZapriURLDownload.h"
#include "platform/base/Dictionary.h"
#include "platform/base/RefCounted.h"
#include "platform/base/WeakPtr.h"
#include "platform/graphics/Image.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zapri {

class ZapriAd : public platform::RefCounted<ZapriAd>, public ZapriFlexAdDelegate {
public:
    enum State : int32_t {
        New = 0,
        LoadingIcons = 1,
        IconsReady = 2,
        RequestSent = 3,
        LoadingImages = 4,
        LoadingFlexAd = 5,
        Ready = 6,
        Failed = 7,
        ClickSent = 8,
    };
    enum Medium : int32_t {
        TextAdWithIcon = 0,
        BannerImageAd = 1,
        SearchAd = 2,
    };

    static platform::Ref<ZapriAd> initWithAdFormat(int32_t format) { return platform::adoptRef(*new ZapriAd(format)); }
    ~ZapriAd();

    ZapriDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(ZapriDelegate* delegate) { m_delegate = delegate; }
    ZapriAdDelegate* adDelegate() const { return m_adDelegate.get(); }
    void setAdDelegate(ZapriAdDelegate* delegate) { m_adDelegate = delegate; }

    State state() const { return m_state; }
    bool readyForDisplay() const { return m_state == Ready || m_state == ClickSent; }
    int32_t format() const { return m_format; }
    Medium medium() const { return m_medium; }
    const std::optional<std::string>& text() const { return m_text; }
    const std::optional<std::string>& action() const { return m_action; }
    const std::optional<std::string>& actionImageName() const { return m_actionImageName; }
    const std::optional<std::string>& jsonpUrl() const { return m_jsonpUrl; }
    const std::optional<std::string>& suggestionUrl() const { return m_suggestionUrl; }
    const std::optional<std::string>& searchPlaceholder() const { return m_searchPlaceholder; }
    const std::optional<std::string>& searchHelpURL() const { return m_searchHelpURL; }
    const std::optional<std::string>& userString() const { return m_userString; }
    const std::optional<std::string>& accountingPixelUrl() const { return m_accountingPixelUrl; }
    const std::optional<std::string>& trackingPixelUrl() const { return m_trackingPixelUrl; }
    bool accountingPixelLoaded() const { return m_accountingPixelLoaded; }
    platform::Image* userImage() const { return m_userImage.get(); }
    platform::Image* actionImage() const { return m_actionImage.get(); }
    // The flex ad made from the reply's markup; null for other ads.
    ZapriFlexAdBase* flexAd() const { return m_flexAd.get(); }
    size_t activeDownloadCount() const { return m_activeDownloads.size(); }

    // 2 (gray) when the host asks for a gray spinner, else 1 (white).
    int32_t spinnerStyle() const;
    // The host's primary text colour, else white.
    platform::Color textColor() const;
    // The host's ad background colour, else a blue grey.
    platform::Color backgroundColor() const;
    std::string description() const;

    void request();
    void loadAccountingPixel();
    void click() { clickWithData(nullptr); }
    void clickWithData(platform::Dictionary* interactionData);

    // The steps of a request, public for the controller and for tests.
    void loadBrowserIcons();
    void browserIconsDidFinishLoading();
    void requestAdFromServer();
    // Throws std::invalid_argument when the host gives no publisher id.
    ZapriParameters buildParams();
    ZapriParameters userDemographicInfo();
    static std::string queryStringFromDictionary(const ZapriParameters&);

    // What an ad takes from a decoded ad reply before it loads anything.
    struct ReplyFields {
        std::optional<std::string> text;
        std::optional<std::string> action;
        std::optional<std::string> actionImageName; // the action when the reply names none
        std::optional<std::string> userString;
        std::optional<std::string> jsonpUrl;
        std::optional<std::string> suggestionUrl;
        std::optional<std::string> searchPlaceholder;
        std::optional<std::string> searchHelpURL;
        std::optional<std::string> accountingPixelUrl; // none when empty
        std::optional<std::string> trackingPixelUrl; // none when empty
        Medium medium { TextAdWithIcon };
        // The banner, or the text ad's icon on the static host.
        std::optional<std::string> imageURL;
        // A flex ad's markup: the ad then loads its flex ad instead of images.
        platform::RefPtr<platform::Dictionary> markup;
    };
    // Null (a reply that did not decode) reads nothing.
    static ReplyFields readReply(const platform::Dictionary*);
    // Why an ad with these fields fails before it loads anything, in a few
    // words, or none when it goes on to load its flex ad or its images.
    static std::optional<std::string> failureBeforeLoading(const ReplyFields&);

    // The names of the embedded browser's button icons.
    static const std::vector<std::string>& browserIcons();
    static void resetCheckedForMessagesForTesting();

private:
    explicit ZapriAd(int32_t format);

    void addDownload(const std::string& url, std::optional<std::string> identifier, std::optional<std::string> body, size_t maximumBodySize);
    void downloadDidSucceed(ZapriURLDownload&);
    void downloadDidFail(ZapriURLDownload&);
    bool removeDownload(ZapriURLDownload&);
    void loadAdWithData(const std::string& data);
    void didFinishParsingAdData(platform::Dictionary* reply);
    void loadFlexAd(const platform::Dictionary& markup);
    void flexAdDidLoad(ZapriFlexAdBase&) override;
    void flexAdDidFailLoadWithError(ZapriFlexAdBase&, platform::Error&) override;
    void requestDidSucceed();
    void requestDidFail();
    void performClickWithData(const std::string& data);
    void clickDidSucceedWithResponse(platform::Dictionary* response);
    void clickDidFail();
    void sendDeveloperNotice();
    void developerMessageDownloadDidSucceed(ZapriURLDownload&);
    void developerMessageDownloadDidFail(ZapriURLDownload&);
    void accountingPixelDownloadDidSucceed(ZapriURLDownload&);
    void accountingPixelDownloadDidFail(ZapriURLDownload&);
    void endSideDownload(ZapriURLDownload&);

    platform::WeakPtr<ZapriDelegate> m_delegate;
    platform::WeakPtr<ZapriAdDelegate> m_adDelegate;
    State m_state { New };
    std::vector<platform::Ref<ZapriURLDownload>> m_activeDownloads;
    int32_t m_format;
    Medium m_medium { TextAdWithIcon };
    std::optional<std::string> m_text;
    std::optional<std::string> m_action;
    std::optional<std::string> m_actionImageName;
    std::optional<std::string> m_jsonpUrl;
    std::optional<std::string> m_suggestionUrl;
    std::optional<std::string> m_searchPlaceholder;
    std::optional<std::string> m_searchHelpURL;
    bool m_accountingPixelLoaded { false };
    std::optional<std::string> m_accountingPixelUrl;
    std::optional<std::string> m_trackingPixelUrl;
    std::optional<std::string> m_userString;
    platform::RefPtr<platform::Image> m_userImage;
    platform::RefPtr<platform::Image> m_actionImage;
    platform::RefPtr<ZapriFlexAdBase> m_flexAd;

    // Downloads outside the state machine (developer notice, pixels): the ad
    // keeps itself alive, through them, until each has ended.
    std::vector<std::pair<platform::Ref<ZapriURLDownload>, platform::Ref<ZapriAd>>> m_sideDownloads;
    // A click report keeps the ad alive until it answers, so that a reply
    // that comes after the banner replaced the ad still reaches its
    // controller.
    platform::RefPtr<ZapriAd> m_keepAliveWhileClicking;
};

} // namespace zapri
