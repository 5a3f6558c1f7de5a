/*
 * Builds an ad's view tree from a decoded markup dictionary. initWithDictionary runs buildFlexAd,
 * which starts one download for each asset under "$" and sets up the container. When the last
 * download succeeds, or when none started, assetsDidFinishLoading builds the views under "v"
 * through viewsFromArray. viewsFromArray dispatches on each entry's type to the label, image,
 * gradient, pages or plain builder, and pages recurse back into it through buildPages. One failed
 * download cancels the rest, clears m_decodedMarkup and reports failure, so a null markup pointer
 * marks an ad that has finished or failed. m_location tracks the markup path for warnings.
 */
#include "flex/ZapriFlexAd.h"

#include "adcore/ZapriDownloadLimits.h"
#include "adviews/ZapriFlexLeafViews.h"
#include "adviews/ZapriPagingScrollView.h"
#include "platform/base/Error.h"
#include "platform/base/String.h"
#include "platform/base/StringUtilities.h"
#include "platform/graphics/Font.h"
#include "platform/system/RunLoop.h"

#include <algorithm>
#include <optional>

namespace zapri {

using platform::Array;
using platform::Color;
using platform::Dictionary;
using platform::Rect;
using platform::Ref;
using platform::RefPtr;
using platform::String;
using platform::Value;
using platform::View;

namespace {

// The size of the system font when the markup names none.
constexpr float systemFontSize = 14;

// The colours of the process, each kept once the host has answered.
std::optional<Color> adBackgroundColorSlot;
std::optional<Color> primaryTextColorSlot;
std::optional<Color> secondaryTextColorSlot;

// Asks the host only while the slot is empty. A missing host or an empty answer stores the
// fallback, which is then kept as well, so the host is not asked again in this process.
Color cachedColor(std::optional<Color>& slot, ZapriDelegate* host, std::optional<Color> (ZapriDelegate::*ask)(), Color fallback)
{
    if (!slot)
        slot = (host ? (host->*ask)() : std::nullopt).value_or(fallback);
    return *slot;
}

// The keys the builder reads, for the warnings of keys it ignores.
constexpr std::string_view markupKeys[] = { "$", "ta", "itid", "ucat", "v" };
// Keys common to every view type; the per-type lists below are passed as the second set.
constexpr std::string_view viewKeys[] = { "t", "f", "bgc", "cav", "a", "ag", "ut" };
constexpr std::string_view labelKeys[] = { "x", "fs", "fn", "fco", "fc", "afstfw", "mfs", "nol" };
constexpr std::string_view imageKeys[] = { "$", "b", "bw", "br", "bcmp", "bdc", "blc" };
constexpr std::string_view gradientKeys[] = { "ia", "bc" };
constexpr std::string_view pagesKeys[] = { "ip", "pr", "p" };
constexpr std::string_view pageKeys[] = { "v" };

// Returns null both when the key is absent and when its value is not a String, which callers then
// warn about.
const String* stringValue(const Dictionary& dictionary, std::string_view key)
{
    return dictionary.objectForKey<String>(key);
}

} // namespace

// The ad may already have loaded (no assets) or reported failure before this returns.
Ref<ZapriFlexAd> ZapriFlexAd::initWithDictionary(const Dictionary& markup, ZapriFlexAdDelegate& delegate, ZapriDelegate* zapriDelegate, Rect frame,
    ZapriFlexMarkupDiagnostics* diagnostics)
{
    auto flexAd = platform::adoptRef(*new ZapriFlexAd(markup, delegate, zapriDelegate, frame, diagnostics));
    flexAd->buildFlexAd();
    return flexAd;
}

ZapriFlexAd::ZapriFlexAd(const Dictionary& markup, ZapriFlexAdDelegate& delegate, ZapriDelegate* zapriDelegate, Rect frame, ZapriFlexMarkupDiagnostics* diagnostics)
    : m_delegate(delegate)
    , m_zapriDelegate(zapriDelegate)
    , m_containerView(ZapriFlexAdContainerView::create(frame))
    , m_decodedMarkup(&const_cast<Dictionary&>(markup))
    , m_location(diagnostics)
{
}

ZapriFlexAd::~ZapriFlexAd()
{
    cancelDownloads();
}

// The maker the ad core calls passes no diagnostics argument.
void ZapriFlexAd::registerWithAdCore()
{
    registerFlexAdMaker([](const Dictionary& markup, ZapriFlexAdDelegate& delegate, ZapriDelegate* host, Rect frame) -> Ref<ZapriFlexAdBase> {
        return initWithDictionary(markup, delegate, host, frame);
    });
}

// The fallback is used only when no host is set or the host gives no colour, and is then cached
// like an answer.
Color ZapriFlexAd::adBackgroundColor() const
{
    return cachedColor(adBackgroundColorSlot, m_zapriDelegate.get(), &ZapriDelegate::adBackgroundColor, Color::fromRGBA(0.443, 0.514, 0.631, 1.0));
}

Color ZapriFlexAd::primaryTextColor() const
{
    return cachedColor(primaryTextColorSlot, m_zapriDelegate.get(), &ZapriDelegate::primaryTextColor, Color::whiteColor());
}

Color ZapriFlexAd::secondaryTextColor() const
{
    return cachedColor(secondaryTextColorSlot, m_zapriDelegate.get(), &ZapriDelegate::secondaryTextColor, Color::whiteColor());
}

// Empties the process-wide slots, so the next call asks the host again.
void ZapriFlexAd::resetColorsForTesting()
{
    adBackgroundColorSlot.reset();
    primaryTextColorSlot.reset();
    secondaryTextColorSlot.reset();
}

// MARK: Loading

void ZapriFlexAd::buildFlexAd()
{
    Ref<ZapriFlexAd> protectedThis { *this }; // a download may fail while it starts
    const Value* assetEntries = m_decodedMarkup->objectForKey("$");
    auto* assets = platform::dynamicDowncast<Dictionary>(const_cast<Value*>(assetEntries));
    // A "$" of the wrong kind fails the whole ad; an absent "$" only means there are no assets.
    if (assetEntries && !assets) {
        m_location.warn("$", describeKind(*assetEntries) + ", not a dictionary of assets: the ad fails");
        auto error = platform::Error::create(kZapriFlexAdErrorDomain, -1);
        didFailWithError(error);
        return;
    }
    if (assets) {
        auto assetsStep = m_location.enter("$");
        // Each key becomes its download's identifier; image entries later look up their "$" name
        // against these keys.
        for (const auto& entry : *assets) {
            auto step = m_location.enter(entry.key->utf8());
            auto* asset = platform::dynamicDowncast<Dictionary>(entry.value);
            auto* url = asset ? stringValue(*asset, "u") : nullptr;
            // A bad entry is skipped with a warning and does not fail the ad.
            if (!url) {
                if (!asset)
                    m_location.warn({}, describeKind(*entry.value) + ", not an asset entry {\"u\": URL}: skipped");
                else if (auto* value = asset->objectForKey("u"))
                    m_location.warn("u", describeKind(*value) + ", not a URL string: skipped");
                else
                    m_location.warn({}, "no \"u\": skipped");
                continue;
            }
            auto download = ZapriURLDownload::create(downloadLimit::image);
            download->setIdentifier(std::string(entry.key->utf8()));
            download->setDelegate(*this, &ZapriFlexAd::downloadDidSucceed, &ZapriFlexAd::downloadDidFail);
            // Pushed before loading starts, so a failure reported during loadContentsOfURLAtString
            // can find it and erase it.
            m_downloads.push_back(download);
            download->loadContentsOfURLAtString(url->utf8());
            // markup goes null when a download fails, or when the ad finishes building, during the
            // call; going on would dereference null.
            if (!m_decodedMarkup)
                return; // it failed while starting: the failure has been reported
        }
    }
    auto givenArea = m_location.read(m_decodedMarkup.get(), "ta", &readRect);
    Rect touchableArea = givenArea.value_or(Rect {});
    // Taps need an area of at least 44 by 44. A "ta" of 40×100 is warned about and widened to the
    // whole bounds; an absent "ta" reads as an empty Rect and gets the bounds without a warning.
    if (touchableArea.width() < 44.0 || touchableArea.height() < 44.0) {
        if (givenArea)
            m_location.warn("ta", "narrower or lower than 44 points: the whole ad takes taps");
        touchableArea = { 0, 0, m_containerView->bounds().width(), m_containerView->bounds().height() };
    }
    m_containerView->setTouchableArea(touchableArea);
    m_location.warnOfUnknownKeys(*m_decodedMarkup, markupKeys, {}, "the markup");
    // Defaults: no initial touch-ignore time, and CA transactions on.
    m_containerView->setInitialTouchIgnoreDuration(m_location.read(m_decodedMarkup.get(), "itid", &readFloat).value_or(0));
    m_containerView->setUseCATransaction(m_location.read(m_decodedMarkup.get(), "ucat", &readBool).value_or(true));
    // No download was started (no "$", or every entry skipped), so the views are built at once.
    if (m_downloads.empty())
        assetsDidFinishLoading();
}

void ZapriFlexAd::downloadDidSucceed(ZapriURLDownload& download)
{
    // Keeps the download alive after it is erased from m_downloads, which may hold its last
    // reference.
    Ref<ZapriURLDownload> protectedDownload { download };
    std::erase_if(m_downloads, [&](auto& pending) { return pending.ptr() == &download; });
    // Stores the data under the asset name taken from the "$" key.
    if (download.identifier() && download.data())
        m_assets[*download.identifier()] = *download.data();
    // After a failure markup is null, so a late success builds nothing.
    if (m_downloads.empty() && m_decodedMarkup)
        assetsDidFinishLoading();
}

void ZapriFlexAd::downloadDidFail(ZapriURLDownload& download)
{
    Ref<ZapriURLDownload> protectedDownload { download };
    std::erase_if(m_downloads, [&](auto& pending) { return pending.ptr() == &download; });
    // Cancels the rest, so none of them succeeds or fails later.
    cancelDownloads();
    m_decodedMarkup = nullptr; // no view is built, and no other report follows
    // Without an error from the download, a generic one with code 0 is reported.
    auto error = download.error() ? Ref<platform::Error>(*download.error()) : platform::Error::create("kZapriURLDownloadErrorDomain", 0);
    didFailWithError(error);
}

// Views get only assets already downloaded; afterwards downloads, asset data and markup are
// dropped, because the built views are all that is needed.
void ZapriFlexAd::assetsDidFinishLoading()
{
    if (auto* views = m_decodedMarkup->objectForKey<Array>("v")) {
        auto step = m_location.enter("v");
        for (auto& view : viewsFromArray(*views))
            m_containerView->addSubview(view);
    } else if (auto* value = m_decodedMarkup->objectForKey("v")) {
        m_location.warn("v", describeKind(*value) + ", not an array of views: no views");
    }
    cancelDownloads();
    m_assets.clear();
    m_decodedMarkup = nullptr;
    // Must come before the delegate call: it keeps the ad alive until the posted task runs, even
    // if the delegate drops its last reference during the callback.
    keepAliveWhileReporting();
    if (auto* delegate = m_delegate.get())
        delegate->flexAdDidLoad(*this);
}

void ZapriFlexAd::didFailWithError(platform::Error& error)
{
    keepAliveWhileReporting();
    if (auto* delegate = m_delegate.get())
        delegate->flexAdDidFailLoadWithError(*this, error);
}

// Moves the list out first, so m_downloads is already empty while each cancel runs.
void ZapriFlexAd::cancelDownloads()
{
    auto downloads = std::move(m_downloads);
    m_downloads.clear();
    for (auto& download : downloads)
        download->cancel();
}

void ZapriFlexAd::keepAliveWhileReporting()
{
    // The empty task only holds a reference, which is released when the main thread runs it.
    platform::callOnMainThread([protectedThis = Ref<ZapriFlexAd> { *this }] {});
}

// MARK: Building

std::vector<Ref<View>> ZapriFlexAd::viewsFromArray(const Array& entries)
{
    std::vector<Ref<View>> views;
    // Past the nesting limit the whole array is dropped, with a warning only if it has entries.
    if (m_pageNesting > maximumPageNesting) {
        if (entries.count())
            m_location.warn({}, "views on pages nested more than " + std::to_string(maximumPageNesting) + " levels deep: left out");
        return views;
    }
    views.reserve(entries.count());
    size_t index = 0;
    for (Value* item : entries) {
        auto step = m_location.enter(index++);
        // The count covers the whole ad, pages included. At the limit the warning fires and the
        // count moves past it, so later entries here and in outer arrays break without warning
        // again.
        if (m_viewCount >= maximumViewCount) {
            if (m_viewCount++ == maximumViewCount) // warned once, where the limit is reached
                m_location.warn({}, "more than " + std::to_string(maximumViewCount) + " views: this entry and all later ones left out");
            break;
        }
        auto* entry = platform::dynamicDowncast<Dictionary>(item);
        auto* type = entry ? stringValue(*entry, "t") : nullptr;
        if (!type) {
            if (!entry)
                m_location.warn({}, describeKind(*item) + ", not a view entry: left out");
            else if (auto* value = entry->objectForKey("t"))
                m_location.warn("t", describeKind(*value) + ", not a view type: left out");
            else
                m_location.warn({}, "no view type \"t\": left out");
            continue;
        }
        // A missing or unreadable "f" gives an empty frame.
        Rect frame = m_location.read(entry, "f", &readRect).value_or(Rect {});
        std::string_view code = type->utf8();
        RefPtr<View> view;
        // Counted before building, so views on this entry's pages see it; undone below when
        // nothing was built.
        ++m_viewCount; // counted before the views of its pages
        if (code == "l")
            view = labelFromDictionary(*entry, frame);
        else if (code == "i")
            view = imageViewFromDictionary(*entry, frame);
        else if (code == "bg")
            view = gradientViewFromDictionary(*entry, frame);
        else if (code == "p")
            view = pagesViewFromDictionary(*entry, frame);
        else if (code == "P")
            view = plainViewFromDictionary(*entry, frame);
        else
            m_location.warn("t", "unknown view type " + platform::quoted(code) + " (l, i, bg, p or P): left out");
        if (!view) {
            --m_viewCount;
            continue;
        }
        // Applied after the builder, so "bgc" (default clear) replaces any background the builder
        // set.
        view->setBackgroundColor(m_location.read(entry, "bgc", &readColor).value_or(Color::clear()));
        // Any value counts; when several entries carry "cav", the last one wins.
        if (entry->objectForKey("cav"))
            m_containerView->setClickAnimationView(view.get());
        // Only views with the flex protocol take animations, tags and the container.
        auto* flexView = dynamic_cast<ZapriFlexAdViewProtocol*>(view.get());
        if (flexView) {
            if (auto* animations = entry->objectForKey<Array>("a")) {
                auto* properties = entry->objectForKey<Dictionary>("ag");
                if (auto* value = entry->objectForKey("ag"); value && !properties)
                    m_location.warn("ag", describeKind(*value) + ", not a dictionary: the group's defaults are used");
                // properties may be null; the group then uses its defaults.
                flexView->setAnimation(animationGroupFromArray(*animations, properties, &m_location));
            } else if (auto* value = entry->objectForKey("a")) {
                m_location.warn("a", describeKind(*value) + ", not an array of animations: no animation");
            } else if (entry->objectForKey("ag")) {
                m_location.warn("ag", "no animations \"a\" to group: ignored");
            }
            if (auto* tag = stringValue(*entry, "ut"))
                flexView->setUiTag(std::string(tag->utf8()));
            else if (auto* value = entry->objectForKey("ut"))
                m_location.warn("ut", describeKind(*value) + ", not a tag: ignored");
            if (flexView->takesContainerView())
                flexView->setContainerView(m_containerView.ptr());
        }
        // An unknown type never gets here, so the last branch covers only "P".
        if (code == "l")
            m_location.warnOfUnknownKeys(*entry, viewKeys, labelKeys, "a label");
        else if (code == "i")
            m_location.warnOfUnknownKeys(*entry, viewKeys, imageKeys, "an image");
        else if (code == "bg")
            m_location.warnOfUnknownKeys(*entry, viewKeys, gradientKeys, "a gradient");
        else if (code == "p")
            m_location.warnOfUnknownKeys(*entry, viewKeys, pagesKeys, "a pages view");
        else
            m_location.warnOfUnknownKeys(*entry, viewKeys, {}, "a plain view");
        views.push_back(*view);
    }
    return views;
}

RefPtr<View> ZapriFlexAd::labelFromDictionary(const Dictionary& entry, Rect frame)
{
    auto label = ZapriLabelView::create(frame);
    label->setBackgroundColor(Color::clear());
    if (auto* text = stringValue(entry, "x"))
        label->setText(std::string(text->utf8()));
    else if (auto* value = entry.objectForKey("x"))
        m_location.warn("x", describeKind(*value) + ", not a text: the label is empty");
    // Size defaults to 14; an unknown font name falls back to the system font at the same size.
    float size = m_location.read(&entry, "fs", &readFloat).value_or(systemFontSize);
    std::optional<platform::Font> font;
    if (auto* name = stringValue(entry, "fn")) {
        font = platform::Font::fontWithName(name->utf8(), size);
        if (!font)
            m_location.warn("fn", "no font named " + platform::quoted(name->utf8()) + ": the system font is used");
    } else if (auto* value = entry.objectForKey("fn")) {
        m_location.warn("fn", describeKind(*value) + ", not a font name: the system font is used");
    }
    label->setFont(font.value_or(platform::Font::systemFontOfSize(size)));
    // An explicit "fco" colour wins; otherwise "fc" of 1 picks the secondary colour and any other
    // value the primary one.
    if (auto color = m_location.read(&entry, "fco", &readColor))
        label->setTextColor(*color);
    else
        label->setTextColor(m_location.read(&entry, "fc", &readInteger).value_or(0) == 1 ? secondaryTextColor() : primaryTextColor());
    // Defaults: shrink to fit, down to 8 points, on one line.
    label->setAdjustsFontSizeToFitWidth(m_location.read(&entry, "afstfw", &readBool).value_or(true));
    label->setMinimumFontSize(m_location.read(&entry, "mfs", &readFloat).value_or(8.0f));
    label->setNumberOfLines(m_location.read(&entry, "nol", &readInteger).value_or(1));
    return label;
}

RefPtr<View> ZapriFlexAd::imageViewFromDictionary(const Dictionary& entry, Rect frame)
{
    // The image needs a "$" naming an asset that downloaded and decodes as an image; otherwise it
    // is left out.
    auto* name = stringValue(entry, "$");
    if (!name) {
        if (auto* value = entry.objectForKey("$"))
            m_location.warn("$", describeKind(*value) + ", not an asset name: left out");
        else
            m_location.warn({}, "an image without an asset name \"$\": left out");
        return nullptr;
    }
    auto asset = m_assets.find(name->utf8());
    if (asset == m_assets.end()) {
        m_location.warn("$", "no asset " + platform::quoted(name->utf8()) + " was downloaded: left out");
        return nullptr;
    }
    auto image = platform::Image::imageWithData(asset->second);
    if (!image) {
        m_location.warn("$", "asset " + platform::quoted(name->utf8()) + " is not an image: left out");
        return nullptr;
    }
    auto view = ZapriImageView::create(frame);
    view->setImage(image);
    view->setBeveled(m_location.read(&entry, "b", &readBool).value_or(false));
    // Bevel settings are read only when "b" is true; otherwise they are only warned about, and
    // only while diagnostics are being reported.
    if (view->beveled()) {
        view->setBevelWidth(m_location.read(&entry, "bw", &readFloat).value_or(0.5f));
        view->setBevelRadius(m_location.read(&entry, "br", &readFloat).value_or(6.5f));
        view->setBevelCornerMeetingPoint(m_location.read(&entry, "bcmp", &readFloat).value_or(0.5f));
        view->setBevelDarkColor(m_location.read(&entry, "bdc", &readColor).value_or(Color::white(0.4, 1.0)));
        view->setBevelLightColor(m_location.read(&entry, "blc", &readColor).value_or(Color::white(0.937, 1.0)));
    } else if (m_location.isReporting()) {
        for (std::string_view key : { "bw", "br", "bcmp", "bdc", "blc" }) {
            if (entry.objectForKey(key))
                m_location.warn(key, "no effect without a bevel (\"b\")");
        }
    }
    return view;
}

RefPtr<View> ZapriFlexAd::gradientViewFromDictionary(const Dictionary& entry, Rect frame)
{
    // "ia" is read twice, with two defaults: the initial alpha and the end
    // point share the value when it is given.
    auto alpha = m_location.read(&entry, "ia", &readFloat);
    // With "ia" of 0.3 both values are 0.3; without it they are 0.5 and 0.4375.
    float initialAlpha = alpha.value_or(0.5f);
    float endPointY = alpha.value_or(0.4375f);
    // Defaults to the cached ad background colour.
    Color base = m_location.read(&entry, "bc", &readColor).value_or(adBackgroundColor());
    return ZapriGradientView::create(frame, base, initialAlpha, endPointY);
}

RefPtr<View> ZapriFlexAd::pagesViewFromDictionary(const Dictionary& entry, Rect frame)
{
    int initialPage = m_location.read(&entry, "ip", &readInteger).value_or(0);
    // Only one presentation, "s" (sideways); a "pr" that is not a string
    // counts as "s".
    if (auto* presentation = stringValue(entry, "pr"); presentation && presentation->utf8() != "s") {
        m_location.warn("pr", "unknown presentation " + platform::quoted(presentation->utf8()) + " (only \"s\"): left out");
        return nullptr;
    }
    if (auto* value = entry.objectForKey("pr"); value && !platform::is<String>(*value))
        m_location.warn("pr", describeKind(*value) + ", not a presentation: read as \"s\"");
    if (initialPage < 0)
        m_location.warn("ip", "a negative page: page 0 is shown first");
    // A negative start page is clamped, so -2 starts on page 0.
    auto pages = ZapriPagingScrollView::create(frame, unsigned(std::max(initialPage, 0)));
    // Pages that are not a list, or page entries that are not dictionaries,
    // are built empty.
    auto* pageEntries = entry.objectForKey<Array>("p");
    // The page count is set before building, so every index passed to addContentSubview exists; a
    // missing or non-array "p" gives 0 pages.
    pages->setNumberOfPages(pageEntries ? unsigned(pageEntries->count()) : 0, m_containerView.ptr());
    if (pageEntries)
        buildPages(pages, *pageEntries);
    else if (auto* value = entry.objectForKey("p"))
        m_location.warn("p", describeKind(*value) + ", not an array of pages: no pages");
    return pages;
}

void ZapriFlexAd::buildPages(ZapriPagingScrollView& pages, const Array& pageEntries)
{
    auto step = m_location.enter("p");
    // Raised around the recursion, so viewsFromArray on these pages sees one more level.
    ++m_pageNesting;
    unsigned index = 0;
    for (Value* item : pageEntries) {
        auto pageStep = m_location.enter(index);
        if (auto* page = platform::dynamicDowncast<Dictionary>(item)) {
            m_location.warnOfUnknownKeys(*page, pageKeys, {}, "a page");
            if (auto* views = page->objectForKey<Array>("v")) {
                auto viewsStep = m_location.enter("v");
                for (auto& view : viewsFromArray(*views))
                    pages.addContentSubview(view, index);
            } else if (auto* value = page->objectForKey("v")) {
                m_location.warn("v", describeKind(*value) + ", not an array of views: the page is empty");
            }
        } else {
            m_location.warn({}, describeKind(*item) + ", not a page {\"v\": [views]}: the page is empty");
        }
        // Advances for non-dictionary entries too, so page numbers match array positions.
        ++index;
    }
    --m_pageNesting;
}

// Only the shared keys apply; the entry itself is not read.
RefPtr<View> ZapriFlexAd::plainViewFromDictionary(const Dictionary&, Rect frame)
{
    return ZapriPlainView::create(frame);
}

} // namespace zapri
