// zapri preview: shows an ad maker what the ad client makes of a flex ad's
// markup. The markup is decoded with the client's JSON codec and built on
// the headless screen exactly as the client builds it (ZapriFlexAd, its
// asset downloads included), in a window of the ad's size; time runs on a
// manual clock from the ad's first draw (time 0). Frames are written as
// PNG at the times asked for, next to a contact sheet of all of them; taps
// go through the real touch path, and the data of every click they make is
// printed on standard output, one JSON line per click, exactly as the click
// report would carry it.
//
// Assets: a "u" of a "$" entry that is an http or https URL is downloaded
// as it is; any other "u" names a local file (a path relative to the assets
// directory, an absolute path, or a file:// URL), which is read and served
// to the client's downloads from a loopback server of this process.
//
// Standard error: every value of the markup that fell back to its default
// and every entry that was left out, one "path: message" line each. Exit
// status: 0 the ad built (warnings or not), 1 it did not (unreadable file,
// bad JSON, "$" not a dictionary, an asset missing or not downloaded),
// 2 bad usage or the frames could not be written.
#include "tools/zapri/Commands.h"
#include "tools/zapri/LocalAssetServer.h"

#include "adviews/ZapriAdViewHost.h"
#include "flex/ZapriFlexAd.h"
#include "platform/base/Exception.h"
#include "platform/base/Log.h"
#include "platform/base/String.h"
#include "platform/base/StringUtilities.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/screens/HeadlessScreen.h"
#include "platform/system/Clock.h"
#include "platform/system/FileSystem.h"
#include "platform/system/RunLoop.h"
#include "json/CJSONDeserializer.h"
#include "json/CJSONSerializer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <glib.h>
#include <optional>
#include <sys/stat.h>

namespace zapri::tools {

using platform::Dictionary;
using platform::Point;
using platform::Ref;
using platform::RefPtr;
using platform::String;

namespace {

constexpr const char* usage = "usage: zapri preview MARKUP.json [--assets DIR] [--size WxH] [--at SECONDS,...] [--tap X,Y@T]... --out DIR\n"
                              "  --assets DIR      where asset names and relative paths in \"u\" are found\n"
                              "                    (default: the markup file's directory)\n"
                              "  --size WxH        the ad's size in points (default 320x50)\n"
                              "  --at SECONDS,...  when to take the frames, from the first draw (default 0,0.5,1,2)\n"
                              "  --tap X,Y@T       tap at X,Y (in the ad) T seconds after the first draw; repeatable\n"
                              "  --out DIR         where frame-<T>.png and contact-sheet.png are written\n"
                              "exit status: 0 built, 1 the ad did not build, 2 bad usage or cannot write the frames\n";

// How long the assets may take to arrive, in real seconds.
constexpr double assetTimeout = 30;
// No more frames than this, none larger than this.
constexpr size_t maximumFrames = 100;
constexpr double maximumSide = 4096;

struct Tap {
    Point point;
    double time;
};

struct Options {
    std::string markupPath;
    std::optional<std::string> assetsDirectory;
    platform::Size size { 320, 50 };
    std::vector<double> times { 0, 0.5, 1, 2 };
    std::vector<Tap> taps;
    std::string outputDirectory;
};

std::optional<double> number(std::string_view text)
{
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// "a<separator>b" as two numbers.
std::optional<std::pair<double, double>> pair(std::string_view text, char separator)
{
    size_t at = text.find(separator);
    if (at == std::string_view::npos)
        return std::nullopt;
    auto first = number(text.substr(0, at));
    auto second = number(text.substr(at + 1));
    if (!first || !second)
        return std::nullopt;
    return std::pair { *first, *second };
}

std::optional<std::vector<double>> times(std::string_view text)
{
    std::vector<double> result;
    for (;;) {
        size_t comma = text.find(',');
        auto time = number(text.substr(0, comma));
        if (!time || *time < 0)
            return std::nullopt;
        result.push_back(*time);
        if (comma == std::string_view::npos)
            return result;
        text.remove_prefix(comma + 1);
    }
}

std::optional<Tap> tap(std::string_view text)
{
    size_t at = text.find('@');
    if (at == std::string_view::npos)
        return std::nullopt;
    auto point = pair(text.substr(0, at), ',');
    auto time = number(text.substr(at + 1));
    if (!point || !time || *time < 0)
        return std::nullopt;
    return Tap { { point->first, point->second }, *time };
}

// The options, or a message for the usage error.
std::optional<Options> parse(const std::vector<std::string>& arguments, std::string& failure)
{
    Options options;
    bool haveMarkup = false, haveOutput = false;
    for (size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        if (argument.empty() || argument[0] != '-') {
            if (haveMarkup) {
                failure = "one markup file only";
                return std::nullopt;
            }
            options.markupPath = argument;
            haveMarkup = true;
            continue;
        }
        if (argument != "--assets" && argument != "--size" && argument != "--at" && argument != "--tap" && argument != "--out") {
            failure = "unknown argument '" + argument + "'";
            return std::nullopt;
        }
        if (index + 1 >= arguments.size()) {
            failure = argument + " needs a value";
            return std::nullopt;
        }
        const std::string& value = arguments[++index];
        if (argument == "--assets") {
            options.assetsDirectory = value;
        } else if (argument == "--out") {
            options.outputDirectory = value;
            haveOutput = !value.empty();
        } else if (argument == "--size") {
            auto size = pair(value, 'x');
            if (!size || size->first < 1 || size->second < 1 || size->first > maximumSide || size->second > maximumSide) {
                failure = "invalid size '" + value + "' (WxH, each 1 to 4096)";
                return std::nullopt;
            }
            options.size = { size->first, size->second };
        } else if (argument == "--at") {
            auto list = times(value);
            if (!list || list->size() > maximumFrames) {
                failure = "invalid times '" + value + "' (seconds from the first draw, comma separated, at most 100)";
                return std::nullopt;
            }
            options.times = std::move(*list);
        } else {
            auto parsed = tap(value);
            if (!parsed) {
                failure = "invalid tap '" + value + "' (X,Y@SECONDS)";
                return std::nullopt;
            }
            options.taps.push_back(*parsed);
        }
    }
    if (!haveMarkup || !haveOutput) {
        failure = haveMarkup ? "--out DIR is required" : "no markup file";
        return std::nullopt;
    }
    return options;
}

// Seconds as the shortest text that reads back the same: 0, 0.5, 12.25.
std::string formatTime(double seconds)
{
    char buffer[32];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    return error == std::errc() ? std::string(buffer, end) : std::to_string(seconds);
}

bool isWebURL(const std::string& url)
{
    const char* scheme = g_uri_peek_scheme(url.c_str()); // lower case, interned
    return scheme && (!std::strcmp(scheme, "http") || !std::strcmp(scheme, "https"));
}

// The file that a local "u" names, or a message why it names none.
std::optional<std::string> localAssetPath(const std::string& url, const std::string& directory, std::string& failure)
{
    if (!g_ascii_strncasecmp(url.c_str(), "file:", 5)) {
        platform::GUniquePtr<GError> error;
        platform::GUniquePtr<char> path { g_filename_from_uri(url.c_str(), nullptr, platform::out(error)) };
        if (!path) {
            failure = "not a usable file URL";
            return std::nullopt;
        }
        return std::string(path.get());
    }
    if (g_path_is_absolute(url.c_str()))
        return url;
    for (std::string_view rest = url; !rest.empty();) {
        size_t slash = rest.find('/');
        if (rest.substr(0, slash) == "..") {
            failure = "a relative path may not leave the assets directory";
            return std::nullopt;
        }
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    return platform::appendingPathComponent(directory, url);
}

// The markup with every local asset served by the loopback server; a
// message naming the asset when one cannot be read.
RefPtr<Dictionary> withLocalAssets(const Dictionary& markup, const std::string& directory, LocalAssetServer& server, std::string& failure)
{
    auto* assets = markup.objectForKey<Dictionary>("$");
    if (!assets)
        return const_cast<Dictionary*>(&markup);
    auto servedAssets = assets->mutableCopy();
    bool serverStarted = false;
    for (const auto& entry : *assets) {
        auto* asset = platform::dynamicDowncast<Dictionary>(entry.value);
        auto* url = asset ? asset->objectForKey<String>("u") : nullptr;
        if (!url || isWebURL(std::string(url->utf8())))
            continue;
        std::string name = platform::quoted(entry.key->utf8());
        std::string reason;
        auto path = localAssetPath(std::string(url->utf8()), directory, reason);
        if (!path) {
            failure = "asset " + name + ": " + reason;
            return nullptr;
        }
        auto bytes = platform::fileExists(*path) ? platform::readFile(*path) : std::nullopt;
        if (!bytes) {
            failure = "asset " + name + ": cannot read '" + *path + "'" + (platform::fileExists(*path) ? "" : ": no such file");
            return nullptr;
        }
        if (!serverStarted && !server.start(failure))
            return nullptr;
        serverStarted = true;
        auto served = asset->mutableCopy();
        served->setObject(String::create(server.serve(std::move(*bytes))), "u");
        servedAssets->setObject(served, Ref<String>(*entry.key));
    }
    auto result = markup.mutableCopy();
    result->setObject(servedAssets, "$");
    return result;
}

// The flex ad's owner and the container's controller: it hears whether the
// ad loaded, and takes the clicks as the banner's controller would, with a
// click report that answers at once.
class PreviewHost final : public ZapriFlexAdDelegate, public ZapriAdViewHost {
public:
    bool answered { false };
    RefPtr<platform::Error> error;
    std::vector<std::string> clicks;

    void flexAdDidLoad(ZapriFlexAdBase&) override { answered = true; }
    void flexAdDidFailLoadWithError(ZapriFlexAdBase&, platform::Error& failure) override
    {
        answered = true;
        error = &failure;
    }
    void click(ZapriSingleAdView& adView) override { clickWithData(adView, nullptr); }
    void clickWithData(ZapriSingleAdView& adView, Dictionary* data) override
    {
        Ref<platform::View> protectedView { adView };
        std::string text = "null";
        if (data) {
            try {
                text = std::string(json::CJSONSerializer::serializer().serializeDictionary(*data)->utf8());
            } catch (const platform::Exception&) {
                text = "null"; // the client sends the click without the data then
            }
        }
        clicks.push_back(text);
        adView.animateForClick();
        adView.restoreAdAfterClickAnimation();
    }
};

// The frames side by side on a grey sheet, each with its time under it.
Ref<platform::Image> contactSheet(const std::vector<std::pair<double, Ref<platform::Image>>>& frames, platform::Size size)
{
    constexpr double margin = 8, caption = 18;
    double count = double(frames.size());
    auto context = platform::GraphicsContext::createImageContext({ margin + count * (size.width + margin), size.height + 2 * margin + caption });
    context->setFillColor(platform::Color::white(0.85, 1));
    context->fillRect({ 0, 0, margin + count * (size.width + margin), size.height + 2 * margin + caption });
    auto font = platform::Font::systemFontOfSize(12);
    double x = margin;
    for (auto& [time, image] : frames) {
        context->drawImage(image, { x, margin, size.width, size.height });
        context->setFillColor(platform::Color::white(0.2, 1));
        platform::drawText(*context, formatTime(time) + " s", font, { x, margin + size.height + 3, size.width, caption }, platform::LineBreak::WordWrap,
            platform::TextAlignment::Center);
        x += size.width + margin;
    }
    return context->makeImage();
}

bool writePNG(const platform::Image& image, const std::string& path)
{
    auto png = image.pngRepresentation();
    if (png && platform::writeFileAtomically(path, *png)) {
        // Readable as any new file of the user's: the atomic write makes
        // its temporary file private.
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::chmod(path.c_str(), 0666 & ~mask);
        return true;
    }
    std::fprintf(stderr, "zapri preview: cannot write '%s'\n", path.c_str());
    return false;
}

int preview(const Options& options, platform::ManualClock& clock)
{
    std::string failure;
    auto bytes = platform::fileExists(options.markupPath) ? platform::readFile(options.markupPath) : std::nullopt;
    if (!bytes) {
        std::fprintf(stderr, "zapri preview: cannot read '%s'\n", options.markupPath.c_str());
        return 1;
    }
    RefPtr<platform::Error> error;
    auto decoded = json::CJSONDeserializer::deserializer().deserializeAsDictionary(platform::Data::create(*bytes), &error);
    if (!decoded) {
        std::string reason = error ? error->localizedDescription() : "no JSON object";
        std::fprintf(stderr, "zapri preview: '%s' is not a JSON object: %s\n", options.markupPath.c_str(), platform::escapeForLog(reason).c_str());
        return 1;
    }
    if (!platform::createDirectories(options.outputDirectory)) {
        std::fprintf(stderr, "zapri preview: cannot make the directory '%s'\n", options.outputDirectory.c_str());
        return 2;
    }

    platform::GUniquePtr<char> markupDirectory { g_path_get_dirname(options.markupPath.c_str()) };
    std::string assetsDirectory = options.assetsDirectory.value_or(markupDirectory.get());
    LocalAssetServer server;
    auto markup = withLocalAssets(*decoded, assetsDirectory, server, failure);
    if (!markup) {
        std::fprintf(stderr, "zapri preview: %s\n", platform::escapeForLog(failure).c_str());
        return 1;
    }

    PreviewHost host;
    ZapriFlexMarkupDiagnostics diagnostics;
    platform::Rect frame { 0, 0, options.size.width, options.size.height };
    auto flexAd = ZapriFlexAd::initWithDictionary(*markup, host, nullptr, frame, &diagnostics);
    bool arrived = platform::RunLoop::main().runUntil([&] { return host.answered; }, assetTimeout);
    for (auto& warning : diagnostics.warnings())
        std::fprintf(stderr, "%s\n", platform::escapeForLog(warning.line()).c_str());
    if (!arrived) {
        std::fprintf(stderr, "zapri preview: the assets did not arrive within %g seconds\n", assetTimeout);
        return 1;
    }
    if (host.error) {
        std::string reason = host.error->domain().utf8() == kZapriFlexAdErrorDomain ? "the markup's \"$\" is not a dictionary"
                                                                                    : "an asset did not download: " + host.error->localizedDescription();
        std::fprintf(stderr, "zapri preview: the ad did not build: %s\n", platform::escapeForLog(reason).c_str());
        return 1;
    }

    auto window = platform::Window::create(frame);
    platform::HeadlessScreen screen(window);
    auto& container = flexAd->containerView();
    container.setController(&host);
    window->addSubview(container);
    screen.snapshot(); // the first draw starts the animations: time 0

    // Frames and taps in time order; at the same time the frame comes first.
    struct Step {
        double time;
        std::optional<Tap> tap;
    };
    std::vector<Step> steps;
    for (double time : options.times)
        steps.push_back({ time, std::nullopt });
    for (auto& tap : options.taps)
        steps.push_back({ tap.time, tap });
    std::stable_sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) { return a.time < b.time || (a.time == b.time && !a.tap && b.tap); });

    std::vector<std::pair<double, Ref<platform::Image>>> frames;
    double elapsed = 0;
    bool written = true;
    for (auto& step : steps) {
        if (step.time > elapsed) {
            clock.advance(step.time - elapsed);
            elapsed = step.time;
        }
        platform::RunLoop::main().runPending();
        if (step.tap) {
            size_t clicksBefore = host.clicks.size();
            screen.tap(step.tap->point);
            for (size_t index = clicksBefore; index < host.clicks.size(); ++index)
                std::printf("%s\n", host.clicks[index].c_str());
            if (host.clicks.size() == clicksBefore)
                std::fprintf(stderr, "zapri preview: the tap at %s,%s at %s s made no click\n", formatTime(step.tap->point.x).c_str(),
                    formatTime(step.tap->point.y).c_str(), formatTime(step.time).c_str());
            continue;
        }
        auto image = screen.snapshot();
        written = writePNG(image, platform::appendingPathComponent(options.outputDirectory, "frame-" + formatTime(step.time) + ".png")) && written;
        frames.emplace_back(step.time, image);
    }
    if (!frames.empty())
        written = writePNG(contactSheet(frames, options.size), platform::appendingPathComponent(options.outputDirectory, "contact-sheet.png")) && written;
    std::fflush(stdout);
    container.removeFromSuperview();
    return written ? 0 : 2;
}

} // namespace

int runPreviewCommand(const std::vector<std::string>& arguments)
{
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        std::fputs(usage, stdout);
        return 0;
    }
    std::string failure;
    auto options = parse(arguments, failure);
    if (!options) {
        std::fprintf(stderr, "zapri preview: %s\n%s", failure.c_str(), usage);
        return 2;
    }
    // Time moves only from frame to frame; the clock is installed before any
    // timer is scheduled and left once everything that used it is gone.
    platform::ManualClock clock;
    platform::Clock::setCurrent(&clock);
    int status = preview(*options, clock);
    platform::RunLoop::main().runPending();
    platform::Clock::setCurrent(nullptr);
    return status;
}

} // namespace zapri::tools
