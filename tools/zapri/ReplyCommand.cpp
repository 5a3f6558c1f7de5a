// zapri inspect: what the ad client makes of an ad reply. The reply is
// decoded by the client's reply decoder and read by the ad's own reading
// (ZapriAd::readReply), and a flex ad's markup is built by ZapriFlexAd as
// the client builds it, so the answer is the client's, not a second
// opinion. Nothing is downloaded: each asset of a flex ad is stood in for by
// a transparent image served from a loopback server of this process, so
// the tree shows every image view that a real image would give.
//
// Standard output: the medium, the action, the URLs, the flex tree (type,
// frame, tag, animations with their key paths and timing) and the verdict,
// "result: loads" or "result: fails: <why>". Standard error: the builder's
// warnings, "path: message". Exit status: 0 the ad would load (as far as can
// be told without downloading), 1 it would fail, 2 bad usage or an
// unreadable file.
#include "tools/zapri/Commands.h"
#include "tools/zapri/LocalAssetServer.h"

#include "adcore/ZapriAd.h"
#include "adcore/ZapriDownloadLimits.h"
#include "adcore/ZapriReplyDecoder.h"
#include "adviews/ZapriFlexLeafViews.h"
#include "adviews/ZapriPagingScrollView.h"
#include "flex/ZapriFlexAd.h"
#include "platform/base/Log.h"
#include "platform/base/String.h"
#include "platform/base/StringUtilities.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/system/FileSystem.h"
#include "platform/system/RunLoop.h"
#include "json/CJSONDeserializer.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <glib.h>

namespace zapri::tools {

using platform::Dictionary;
using platform::Ref;
using platform::RefPtr;
using platform::String;

namespace {

constexpr const char* usage = "usage: zapri inspect REPLY.json [--size WxH]\n"
                              "  --size WxH   the banner's size in points, for a flex ad (default 320x50)\n"
                              "exit status: 0 the ad would load, 1 it would fail, 2 bad usage or unreadable file\n";

// Seconds the main run loop is run while waiting, both for the decoder's callback and for the flex
// ad's delegate to answer, after which the wait gives up.
constexpr double answerTimeout = 30;

std::string number(double value)
{
    char buffer[32];
    // Without a precision, fixed to_chars writes the shortest digits that read back as the same
    // double, so 0.5 prints "0.5" and 320 prints "320". Only a value too long for the 32-byte
    // buffer falls back to to_string's six decimals.
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return error == std::errc() ? std::string(buffer, end) : std::to_string(value);
}

std::string rect(platform::Rect r)
{
    // Formats a frame as "[x, y, width, height]", e.g. "[0, 0, 320, 50]" for a default banner.
    return "[" + number(r.x()) + ", " + number(r.y()) + ", " + number(r.width()) + ", " + number(r.height()) + "]";
}

void line(int depth, const std::string& text)
{
    // "%*s" pads an empty string to two spaces per depth level, so depth 2 indents by four. The
    // text goes through escapeForLog because much of it comes from the reply.
    std::printf("%*s%s\n", depth * 2, "", platform::escapeForLog(text).c_str());
}

const char* mediumName(ZapriAd::Medium medium)
{
    switch (medium) {
    case ZapriAd::TextAdWithIcon:
        return "text ad with icon";
    case ZapriAd::BannerImageAd:
        return "banner image";
    case ZapriAd::SearchAd:
        return "search ad";
    }
    // Reached for any medium value outside the three listed cases.
    return "unknown";
}

const char* fillModeName(platform::FillMode mode)
{
    switch (mode) {
    case platform::FillMode::Removed:
        return "removed";
    case platform::FillMode::Forwards:
        return "forwards";
    case platform::FillMode::Backwards:
        return "backwards";
    case platform::FillMode::Both:
        return "both";
    }
    return "?";
}

std::string timing(const platform::Animation& animation)
{
    // Only departures from these defaults are appended: no begin time, no offset, one repeat, no
    // autoreverse, speed 1, fill removed and removal on completion. For example, a 0.3 s animation
    // repeating twice gives "duration 0.3 s, repeats 2".
    std::string text = "duration " + number(animation.duration()) + " s";
    if (animation.beginTime())
        text += ", begins at " + number(animation.beginTime()) + " s";
    if (animation.timeOffset())
        text += ", offset " + number(animation.timeOffset()) + " s";
    if (animation.repeatCount() != 1)
        text += ", repeats " + number(animation.repeatCount());
    if (animation.autoreverses())
        text += ", autoreverses";
    if (animation.speed() != 1)
        text += ", speed " + number(animation.speed());
    if (animation.fillMode() != platform::FillMode::Removed)
        text += ", fill " + std::string(fillModeName(animation.fillMode()));
    if (!animation.isRemovedOnCompletion())
        text += ", kept on completion";
    return text;
}

void printAnimation(const platform::Animation& animation, int depth)
{
    // Each nested group recurses one level deeper. An animation of any class other than these
    // three prints nothing.
    if (auto* group = dynamic_cast<const platform::AnimationGroup*>(&animation)) {
        line(depth, "animation group: " + timing(*group));
        for (auto& child : group->animations())
            printAnimation(child, depth + 1);
    } else if (auto* basic = dynamic_cast<const platform::BasicAnimation*>(&animation)) {
        // "no values" marks a basic animation that has no to-value.
        line(depth, "basic " + platform::quoted(basic->keyPath()) + ": " + timing(*basic) + (basic->toValue() ? "" : ", no values"));
    } else if (auto* keyframe = dynamic_cast<const platform::KeyframeAnimation*>(&animation)) {
        line(depth, "key-frame " + platform::quoted(keyframe->keyPath()) + ": " + std::to_string(keyframe->values().size()) + " values, " + timing(*keyframe));
    }
}

std::string describeView(platform::View& view)
{
    if (auto* label = dynamic_cast<ZapriLabelView*>(&view))
        return "label " + platform::quoted(label->text()) + " " + number(label->font().pointSize()) + " pt";
    if (auto* image = dynamic_cast<ZapriImageView*>(&view))
        return image->beveled() ? "image, bevelled" : "image";
    if (dynamic_cast<ZapriGradientView*>(&view))
        return "gradient";
    if (auto* pages = dynamic_cast<ZapriPagingScrollView*>(&view)) {
        double width = view.bounds().width();
        // The page count is the content width over the view's width, rounded. For example, 960
        // over 320 gives 3, and a zero-width view reports 0 pages instead of dividing by zero.
        unsigned count = width > 0 ? unsigned(std::lround(pages->scrollView().contentSize().width / width)) : 0;
        return "pages: " + std::to_string(count) + ", page " + std::to_string(pages->initialPage()) + " first";
    }
    if (dynamic_cast<ZapriPlainView*>(&view))
        return "plain";
    return view.className();
}

// printView and printViews call each other, so one of them must be declared first.
void printViews(platform::View& parent, int depth, ZapriFlexAdContainerView& container);

void printView(platform::View& view, int depth, ZapriFlexAdContainerView& container, const std::string& prefix = {})
{
    // A view that does not implement the flex protocol still prints, but without a tag or
    // animation.
    auto* flexView = dynamic_cast<ZapriFlexAdViewProtocol*>(&view);
    std::string text = prefix + describeView(view) + " " + rect(view.frame());
    if (flexView && flexView->uiTag())
        text += " tag " + platform::quoted(*flexView->uiTag());
    // Matched by address against the one view the container animates on a click.
    if (container.clickAnimationView() == &view)
        text += ", pulses on a click";
    line(depth, text);
    if (flexView && flexView->animation())
        printAnimation(*flexView->animation(), depth + 1);
    if (auto* pages = dynamic_cast<ZapriPagingScrollView*>(&view)) {
        // The views of the pages lie side by side, one page width apart.
        double width = view.bounds().width();
        if (auto* content = pages->touchForwardingView()) {
            for (auto& subview : content->subviews()) {
                // floor maps a subview at x 640 in a 320-wide pager to page 2, and x 319 to page
                // 0.
                long page = width > 0 ? long(std::floor(subview->frame().x() / width)) : 0;
                printView(subview, depth + 1, container, "page " + std::to_string(page) + ": ");
            }
        }
        // Returning here means a pager's pages are reached only through its touch-forwarding view,
        // each with its page prefix, and never through printViews.
        return;
    }
    printViews(view, depth + 1, container);
}

void printViews(platform::View& parent, int depth, ZapriFlexAdContainerView& container)
{
    for (auto& subview : parent.subviews())
        printView(subview, depth, container);
}

// Hears whether the flex ad loaded.
class InspectOwner final : public ZapriFlexAdDelegate {
public:
    // Set by either callback. inspectFlexAd's run-loop wait stops as soon as it is true.
    bool answered { false };
    // Stays null when the ad loads.
    RefPtr<platform::Error> error;
    void flexAdDidLoad(ZapriFlexAdBase&) override { answered = true; }
    void flexAdDidFailLoadWithError(ZapriFlexAdBase&, platform::Error& failure) override
    {
        answered = true;
        error = &failure;
    }
};

std::string transparentPNG()
{
    // A 1×1 image context that is never drawn into, encoded as PNG. If encoding yields nothing, an
    // empty body is served.
    auto context = platform::GraphicsContext::createImageContext({ 1, 1 });
    return context->makeImage()->pngRepresentation().value_or(std::string());
}

// The markup with the URL of every asset the client would download
// replaced by a stand-in image; a message when an asset could not even be
// asked for.
RefPtr<Dictionary> withStandInAssets(const Dictionary& markup, LocalAssetServer& server, std::string& failure)
{
    auto* assets = markup.objectForKey<Dictionary>("$");
    // Markup without a "$" dictionary is used as is, with no assets listed and no server started.
    if (!assets)
        return const_cast<Dictionary*>(&markup);
    auto standIns = assets->mutableCopy();
    bool started = false;
    line(1, "assets:");
    for (const auto& entry : *assets) {
        auto* asset = platform::dynamicDowncast<Dictionary>(entry.value);
        auto* url = asset ? asset->objectForKey<String>("u") : nullptr;
        // Entries that are not dictionaries, or have no string "u", stay unchanged in the copy.
        if (!url)
            continue;
        line(2, std::string(entry.key->utf8()) + ": " + std::string(url->utf8()));
        const char* scheme = g_uri_peek_scheme(std::string(url->utf8()).c_str()); // lower case, interned
        if (!scheme || (std::strcmp(scheme, "http") && std::strcmp(scheme, "https"))) {
            failure = "asset " + platform::quoted(entry.key->utf8()) + ": the client downloads http and https URLs only";
            return nullptr;
        }
        // The loopback server starts only at the first http or https asset, so markup without one
        // never opens a socket. A failed start leaves its message in failure.
        if (!started && !server.start(failure))
            return nullptr;
        started = true;
        auto standIn = asset->mutableCopy();
        // Each asset gets its own served URL, all carrying the same PNG.
        standIn->setObject(String::create(server.serve(transparentPNG())), "u");
        // Overwrites the entry under the same key, keeping the asset's other fields.
        standIns->setObject(standIn, Ref<String>(*entry.key));
    }
    auto result = markup.mutableCopy();
    result->setObject(standIns, "$");
    return result;
}

// Builds and prints the flex ad; why it fails, or none.
std::optional<std::string> inspectFlexAd(const Dictionary& markup, platform::Size size)
{
    line(0, "flex ad:");
    LocalAssetServer server;
    std::string failure;
    // A "$" that is present but not a dictionary is rejected here, because withStandInAssets would
    // treat it as absent.
    if (auto* assets = markup.objectForKey("$"); assets && !platform::is<Dictionary>(*assets))
        return "the markup's \"$\" is not a dictionary";
    auto standIn = withStandInAssets(markup, server, failure);
    if (!standIn)
        return failure;
    InspectOwner owner;
    ZapriFlexMarkupDiagnostics diagnostics;
    auto flexAd = ZapriFlexAd::initWithDictionary(*standIn, owner, nullptr, { 0, 0, size.width, size.height }, &diagnostics);
    bool answered = platform::RunLoop::main().runUntil([&] { return owner.answered; }, answerTimeout);
    // Flushing before writing to stderr keeps the printed lines ahead of the warnings when both
    // streams go to one terminal or file.
    std::fflush(stdout);
    for (auto& warning : diagnostics.warnings())
        std::fprintf(stderr, "%s\n", platform::escapeForLog(warning.line()).c_str());
    // Warnings are printed above even when the ad times out or fails.
    if (!answered)
        return "the flex ad did not answer";
    if (owner.error)
        return "the flex ad failed: " + std::string(owner.error->domain().utf8()) + " " + std::to_string(owner.error->code());
    auto& container = flexAd->containerView();
    // Reports the container frame, the tappable area, the delay before taps count, and whether
    // animations start in one transaction.
    line(1, "container " + rect(container.frame()) + ": taps count in " + rect(container.touchableArea()) + " after " + number(container.initialTouchIgnoreDuration()) + " s" + (container.useCATransaction() ? ", animations start together" : ""));
    printViews(container, 2, container);
    return std::nullopt;
}

void field(const char* name, const std::optional<std::string>& value)
{
    // An absent field prints no line at all.
    if (value)
        line(0, std::string(name) + ": " + *value);
}

} // namespace

int runInspectCommand(const std::vector<std::string>& arguments)
{
    std::optional<std::string> path;
    platform::Size size { 320, 50 };
    // The first argument not starting with '-' is the path. A second one, or any other flag, is a
    // usage error.
    for (size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        if (argument == "--help" || argument == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        // A "--size" given as the last argument fails this test and is reported as unknown.
        if (argument == "--size" && index + 1 < arguments.size()) {
            const std::string& value = arguments[++index];
            int width = 0, height = 0;
            char x = 0;
            // "320x50" scans as 320, 'x', 50, i.e. three conversions. "320X50" fails the 'x'
            // check, while text after the height, as in "320x50px", is ignored. Each side must be
            // 1 to 4096.
            if (std::sscanf(value.c_str(), "%d%c%d", &width, &x, &height) != 3 || x != 'x' || width < 1 || height < 1 || width > 4096 || height > 4096) {
                std::fprintf(stderr, "zapri inspect: invalid size '%s'\n%s", value.c_str(), usage);
                return 2;
            }
            size = { double(width), double(height) };
        } else if (!path && !argument.empty() && argument[0] != '-') {
            path = argument;
        } else {
            std::fprintf(stderr, "zapri inspect: unknown argument '%s'\n%s", argument.c_str(), usage);
            return 2;
        }
    }
    if (!path) {
        std::fputs(usage, stderr);
        return 2;
    }
    // A missing file and a failed read both end with status 2.
    auto bytes = platform::fileExists(*path) ? platform::readFile(*path) : std::nullopt;
    if (!bytes) {
        std::fprintf(stderr, "zapri inspect: cannot read '%s'\n", path->c_str());
        return 2;
    }

    // Prints the verdict line, flushes, and maps a failure to status 1 and a load to 0.
    auto verdict = [](const std::optional<std::string>& failure) {
        line(0, failure ? "result: fails: " + *failure : std::string("result: loads"));
        std::fflush(stdout);
        return failure ? 1 : 0;
    };
    // The size cap is checked before anything is decoded.
    if (bytes->size() > downloadLimit::adReply)
        return verdict("the reply is larger than the client takes (" + std::to_string(downloadLimit::adReply) + " bytes)");
    if (bytes->empty())
        return verdict("the reply is empty");

    // The client's decoder, on its worker thread, as for a downloaded reply.
    std::optional<RefPtr<Dictionary>> decoded;
    // The callback also runs for a reply that is not a dictionary, setting decoded to null.
    ZapriReplyDecoder::sharedDecoder().decode(platform::Data::create(*bytes), [&](RefPtr<Dictionary> reply) { decoded = std::move(reply); });
    platform::RunLoop::main().runUntil([&] { return decoded.has_value(); }, answerTimeout);
    // If the wait timed out, decoded is still empty and reply is null, which is reported as
    // unreadable JSON.
    RefPtr<Dictionary> reply = decoded.value_or(nullptr);
    if (!reply) {
        RefPtr<platform::Error> error;
        // Parses again only for an error message, discarding the result.
        json::CJSONDeserializer::deserializer().deserializeAsDictionary(platform::Data::create(*bytes), &error);
        return verdict("the reply is not a JSON object" + (error ? ": " + error->localizedDescription() : std::string()));
    }

    auto fields = ZapriAd::readReply(reply.get());
    // Flex markup overrides whatever medium the reply names.
    line(0, std::string("medium: ") + (fields.markup ? "flex ad" : mediumName(fields.medium)));
    field("action (\"6\")", fields.action);
    field("action icon (\"18\")", fields.actionImageName);
    field("text", fields.text);
    field("user string (\"8\")", fields.userString);
    field("click URL (\"jsonp_url\")", fields.jsonpUrl);
    if (!fields.markup)
        field("image", fields.imageURL);
    field("suggestion URL", fields.suggestionUrl);
    field("search placeholder (\"21\")", fields.searchPlaceholder);
    field("search help URL (\"22\")", fields.searchHelpURL);
    field("accounting pixel (\"cpm_url\")", fields.accountingPixelUrl);
    field("tracking pixel", fields.trackingPixelUrl);
    // The client's own pre-loading checks decide first. A flex ad is built only if they pass.
    if (auto failure = ZapriAd::failureBeforeLoading(fields))
        return verdict(failure);
    if (fields.markup)
        return verdict(inspectFlexAd(*fields.markup, size));
    return verdict(std::nullopt);
}

} // namespace zapri::tools
