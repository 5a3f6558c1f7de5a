#include "flex/ZapriFlexAd.h"

#include "adcore/ZapriDownloadLimits.h"
#include "adviews/ZapriFlexLeafViews.h"
#include "adviews/ZapriPagingScrollView.h"
#include "platform/base/Error.h"
#include "platform/base/String.h"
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

Color cachedColor(std::optional<Color>& slot, ZapriDelegate* host, std::optional<Color> (ZapriDelegate::*ask)(), Color fallback)
{
    if (!slot)
        slot = (host ? (host->*ask)() : std::nullopt).value_or(fallback);
    return *slot;
}

const String* stringValue(const Dictionary& dictionary, std::string_view key)
{
    return dictionary.objectForKey<String>(key);
}

} // namespace

Ref<ZapriFlexAd> ZapriFlexAd::initWithDictionary(const Dictionary& markup, ZapriFlexAdDelegate& delegate, ZapriDelegate* zapriDelegate, Rect frame)
{
    auto flexAd = platform::adoptRef(*new ZapriFlexAd(markup, delegate, zapriDelegate, frame));
    flexAd->buildFlexAd();
    return flexAd;
}

ZapriFlexAd::ZapriFlexAd(const Dictionary& markup, ZapriFlexAdDelegate& delegate, ZapriDelegate* zapriDelegate, Rect frame)
    : m_delegate(delegate)
    , m_zapriDelegate(zapriDelegate)
    , m_containerView(ZapriFlexAdContainerView::create(frame))
    , m_decodedMarkup(&const_cast<Dictionary&>(markup))
{
}

ZapriFlexAd::~ZapriFlexAd()
{
    cancelDownloads();
}

void ZapriFlexAd::registerWithAdCore()
{
    registerFlexAdMaker([](const Dictionary& markup, ZapriFlexAdDelegate& delegate, ZapriDelegate* host, Rect frame) -> Ref<ZapriFlexAdBase> {
        return initWithDictionary(markup, delegate, host, frame);
    });
}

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
    if (assetEntries && !assets) {
        auto error = platform::Error::create(kZapriFlexAdErrorDomain, -1);
        didFailWithError(error);
        return;
    }
    if (assets) {
        for (const auto& entry : *assets) {
            auto* asset = platform::dynamicDowncast<Dictionary>(entry.value);
            auto* url = asset ? stringValue(*asset, "u") : nullptr;
            if (!url)
                continue;
            auto download = ZapriURLDownload::create(downloadLimit::image);
            download->setIdentifier(std::string(entry.key->utf8()));
            download->setDelegate(*this, &ZapriFlexAd::downloadDidSucceed, &ZapriFlexAd::downloadDidFail);
            m_downloads.push_back(download);
            download->loadContentsOfURLAtString(url->utf8());
            if (!m_decodedMarkup)
                return; // it failed while starting: the failure has been reported
        }
    }
    Rect touchableArea = rectWithValue(m_decodedMarkup->objectForKey("ta"), {});
    if (touchableArea.width() < 44.0 || touchableArea.height() < 44.0)
        touchableArea = { 0, 0, m_containerView->bounds().width(), m_containerView->bounds().height() };
    m_containerView->setTouchableArea(touchableArea);
    m_containerView->setInitialTouchIgnoreDuration(floatWithValue(m_decodedMarkup->objectForKey("itid"), 0));
    m_containerView->setUseCATransaction(boolWithValue(m_decodedMarkup->objectForKey("ucat"), true));
    if (m_downloads.empty())
        assetsDidFinishLoading();
}

void ZapriFlexAd::downloadDidSucceed(ZapriURLDownload& download)
{
    Ref<ZapriURLDownload> protectedDownload { download };
    std::erase_if(m_downloads, [&](auto& pending) { return pending.ptr() == &download; });
    if (download.identifier() && download.data())
        m_assets[*download.identifier()] = *download.data();
    if (m_downloads.empty() && m_decodedMarkup)
        assetsDidFinishLoading();
}

void ZapriFlexAd::downloadDidFail(ZapriURLDownload& download)
{
    Ref<ZapriURLDownload> protectedDownload { download };
    std::erase_if(m_downloads, [&](auto& pending) { return pending.ptr() == &download; });
    cancelDownloads();
    m_decodedMarkup = nullptr; // no view is built, and no other report follows
    auto error = download.error() ? Ref<platform::Error>(*download.error()) : platform::Error::create("kZapriURLDownloadErrorDomain", 0);
    didFailWithError(error);
}

void ZapriFlexAd::assetsDidFinishLoading()
{
    if (auto* views = m_decodedMarkup->objectForKey<Array>("v")) {
        for (auto& view : viewsFromArray(*views))
            m_containerView->addSubview(view);
    }
    cancelDownloads();
    m_assets.clear();
    m_decodedMarkup = nullptr;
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

void ZapriFlexAd::cancelDownloads()
{
    auto downloads = std::move(m_downloads);
    m_downloads.clear();
    for (auto& download : downloads)
        download->cancel();
}

void ZapriFlexAd::keepAliveWhileReporting()
{
    platform::callOnMainThread([protectedThis = Ref<ZapriFlexAd> { *this }] {});
}

// MARK: Building

std::vector<Ref<View>> ZapriFlexAd::viewsFromArray(const Array& entries)
{
    std::vector<Ref<View>> views;
    views.reserve(entries.count());
    for (Value* item : entries) {
        auto* entry = platform::dynamicDowncast<Dictionary>(item);
        auto* type = entry ? stringValue(*entry, "t") : nullptr;
        if (!type)
            continue;
        Rect frame = rectWithValue(entry->objectForKey("f"), {});
        std::string_view code = type->utf8();
        RefPtr<View> view;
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
        if (!view)
            continue;
        view->setBackgroundColor(colorWithValue(entry->objectForKey("bgc"), Color::clear()));
        if (entry->objectForKey("cav"))
            m_containerView->setClickAnimationView(view.get());
        auto* flexView = dynamic_cast<ZapriFlexAdViewProtocol*>(view.get());
        if (flexView) {
            if (auto* animations = entry->objectForKey<Array>("a"))
                flexView->setAnimation(animationGroupFromArray(*animations, entry->objectForKey<Dictionary>("ag")));
            if (auto* tag = stringValue(*entry, "ut"))
                flexView->setUiTag(std::string(tag->utf8()));
            if (flexView->takesContainerView())
                flexView->setContainerView(m_containerView.ptr());
        }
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
    float size = floatWithValue(entry.objectForKey("fs"), systemFontSize);
    std::optional<platform::Font> font;
    if (auto* name = stringValue(entry, "fn"))
        font = platform::Font::fontWithName(name->utf8(), size);
    label->setFont(font.value_or(platform::Font::systemFontOfSize(size)));
    if (auto color = colorWithValue(entry.objectForKey("fco"), std::nullopt))
        label->setTextColor(*color);
    else
        label->setTextColor(integerWithValue(entry.objectForKey("fc"), 0) == 1 ? secondaryTextColor() : primaryTextColor());
    label->setAdjustsFontSizeToFitWidth(boolWithValue(entry.objectForKey("afstfw"), true));
    label->setMinimumFontSize(floatWithValue(entry.objectForKey("mfs"), 8.0f));
    label->setNumberOfLines(integerWithValue(entry.objectForKey("nol"), 1));
    return label;
}

RefPtr<View> ZapriFlexAd::imageViewFromDictionary(const Dictionary& entry, Rect frame)
{
    auto* name = stringValue(entry, "$");
    if (!name)
        return nullptr;
    auto asset = m_assets.find(name->utf8());
    if (asset == m_assets.end())
        return nullptr;
    auto image = platform::Image::imageWithData(asset->second);
    if (!image)
        return nullptr;
    auto view = ZapriImageView::create(frame);
    view->setImage(image);
    view->setBeveled(boolWithValue(entry.objectForKey("b"), false));
    if (view->beveled()) {
        view->setBevelWidth(floatWithValue(entry.objectForKey("bw"), 0.5f));
        view->setBevelRadius(floatWithValue(entry.objectForKey("br"), 6.5f));
        view->setBevelCornerMeetingPoint(floatWithValue(entry.objectForKey("bcmp"), 0.5f));
        view->setBevelDarkColor(colorWithValue(entry.objectForKey("bdc"), Color::white(0.4, 1.0)));
        view->setBevelLightColor(colorWithValue(entry.objectForKey("blc"), Color::white(0.937, 1.0)));
    }
    return view;
}

RefPtr<View> ZapriFlexAd::gradientViewFromDictionary(const Dictionary& entry, Rect frame)
{
    // "ia" is read twice, with two defaults: the initial alpha and the end
    // point share the value when it is given.
    float initialAlpha = floatWithValue(entry.objectForKey("ia"), 0.5f);
    float endPointY = floatWithValue(entry.objectForKey("ia"), 0.4375f);
    Color base = colorWithValue(entry.objectForKey("bc"), adBackgroundColor()).value_or(adBackgroundColor());
    return ZapriGradientView::create(frame, base, initialAlpha, endPointY);
}

RefPtr<View> ZapriFlexAd::pagesViewFromDictionary(const Dictionary& entry, Rect frame)
{
    int initialPage = integerWithValue(entry.objectForKey("ip"), 0);
    // Only one presentation, "s" (sideways); a "pr" that is not a string
    // counts as "s".
    if (auto* presentation = stringValue(entry, "pr"); presentation && presentation->utf8() != "s")
        return nullptr;
    auto pages = ZapriPagingScrollView::create(frame, unsigned(std::max(initialPage, 0)));
    // Pages that are not a list, or page entries that are not dictionaries,
    // are built empty.
    auto* pageEntries = entry.objectForKey<Array>("p");
    pages->setNumberOfPages(pageEntries ? unsigned(pageEntries->count()) : 0, m_containerView.ptr());
    if (pageEntries) {
        unsigned index = 0;
        for (Value* item : *pageEntries) {
            if (auto* page = platform::dynamicDowncast<Dictionary>(item)) {
                if (auto* views = page->objectForKey<Array>("v")) {
                    for (auto& view : viewsFromArray(*views))
                        pages->addContentSubview(view, index);
                }
            }
            ++index;
        }
    }
    return pages;
}

RefPtr<View> ZapriFlexAd::plainViewFromDictionary(const Dictionary&, Rect frame)
{
    return ZapriPlainView::create(frame);
}

} // namespace zapri
