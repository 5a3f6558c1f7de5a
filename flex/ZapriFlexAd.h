// One flex ad: built from the markup of an ad reply. The initializer starts
// the downloads of the images the markup names ("$"); once all have arrived
// it builds the markup's views ("v") into its container view and tells its
// delegate that it loaded, or, when the markup's "$" is not a dictionary or
// a download fails, that it failed. The answer may come before the
// initializer has returned.
//
// Limits far above any real ad keep hostile markup from making the builder
// recurse or grow without bound: views on pages nested more than
// maximumPageNesting levels deep, and the views beyond the first
// maximumViewCount of one ad, are left out (with a warning when the ad has
// diagnostics).
#pragma once

#include "adcore/ZapriDelegate.h"
#include "adcore/ZapriFlexAdSeam.h"
#include "adcore/ZapriURLDownload.h"
#include "adviews/ZapriFlexAdContainerView.h"
#include "flex/ZapriFlexAdDictionaryParsing.h"
#include "flex/ZapriFlexMarkupDiagnostics.h"
#include "platform/base/Array.h"
#include "platform/base/Dictionary.h"

#include <map>
#include <string>
#include <vector>

namespace zapri {

class ZapriPagingScrollView;

inline constexpr const char* kZapriFlexAdErrorDomain = "kZapriFlexAdErrorDomain";

class ZapriFlexAd final : public ZapriFlexAdBase, public ZapriFlexAdDictionaryParsing {
public:
    // Pages inside pages: the views of a pages view at this level (the
    // views of the markup's "v" are level 0) are left out.
    static constexpr unsigned maximumPageNesting = 16;
    // Views one ad builds at most; later entries are left out.
    static constexpr size_t maximumViewCount = 2000;

    // With diagnostics (not owned), the building also tells them every value
    // that fell back to its default and every entry that was left out; the
    // views are the same with or without.
    static platform::Ref<ZapriFlexAd> initWithDictionary(const platform::Dictionary& markup, ZapriFlexAdDelegate&, ZapriDelegate* zapriDelegate, platform::Rect frame,
        ZapriFlexMarkupDiagnostics* = nullptr);
    ~ZapriFlexAd() override;

    // The maker the ad core calls for ads with markup.
    static void registerWithAdCore();

    ZapriFlexAdContainerView& containerView() const { return m_containerView; }

    // Process-wide, each asked of the host once it answers: the gradient's
    // default base colour and the labels' default text colours.
    platform::Color adBackgroundColor() const;
    platform::Color primaryTextColor() const;
    platform::Color secondaryTextColor() const;
    static void resetColorsForTesting();

    // The building steps, public for tests.
    std::vector<platform::Ref<platform::View>> viewsFromArray(const platform::Array&);
    platform::RefPtr<platform::View> labelFromDictionary(const platform::Dictionary&, platform::Rect frame);
    platform::RefPtr<platform::View> imageViewFromDictionary(const platform::Dictionary&, platform::Rect frame);
    platform::RefPtr<platform::View> gradientViewFromDictionary(const platform::Dictionary&, platform::Rect frame);
    platform::RefPtr<platform::View> pagesViewFromDictionary(const platform::Dictionary&, platform::Rect frame);
    platform::RefPtr<platform::View> plainViewFromDictionary(const platform::Dictionary&, platform::Rect frame);
    // The animations of a view entry ("a", with "ag" as the group's
    // properties): null when no entry gave an animation. Unless "ag" gives a
    // duration, the group lasts until its last child ends.
    // The location, when given, is the view entry's; warnings name "a[i]"
    // and "ag" below it.
    static platform::RefPtr<platform::AnimationGroup> animationGroupFromArray(const platform::Array&, const platform::Dictionary* properties, ZapriFlexMarkupLocation* = nullptr);
    // The location, when given, is the animation entry's.
    static platform::RefPtr<platform::BasicAnimation> basicAnimationFromDictionary(const platform::Dictionary&, ZapriFlexMarkupLocation* = nullptr);
    // Null when "kt" or "tfs" does not fit the values.
    static platform::RefPtr<platform::KeyframeAnimation> keyframeAnimationFromDictionary(const platform::Dictionary&, ZapriFlexMarkupLocation* = nullptr);

private:
    ZapriFlexAd(const platform::Dictionary& markup, ZapriFlexAdDelegate&, ZapriDelegate*, platform::Rect frame, ZapriFlexMarkupDiagnostics*);
    void buildPages(ZapriPagingScrollView&, const platform::Array& pageEntries);

    void buildFlexAd();
    void downloadDidSucceed(ZapriURLDownload&);
    void downloadDidFail(ZapriURLDownload&);
    void assetsDidFinishLoading();
    void didFailWithError(platform::Error&);
    void cancelDownloads();
    // Keeps the flex ad alive until the current pass of the run loop ends,
    // so that a delegate may let go of it while it reports.
    void keepAliveWhileReporting();

    std::map<std::string, std::string, std::less<>> m_assets;
    platform::WeakPtr<ZapriFlexAdDelegate> m_delegate;
    platform::WeakPtr<ZapriDelegate> m_zapriDelegate;
    platform::Ref<ZapriFlexAdContainerView> m_containerView;
    platform::RefPtr<platform::Dictionary> m_decodedMarkup;
    std::vector<platform::Ref<ZapriURLDownload>> m_downloads;
    // Where the builder is in the markup; it reports to the diagnostics.
    ZapriFlexMarkupLocation m_location;
    unsigned m_pageNesting { 0 };
    size_t m_viewCount { 0 };
};

} // namespace zapri
