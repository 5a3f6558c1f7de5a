/*
 * Holds the reference network's ads by name, plus a rotation of names that next() walks turn by
 * turn. Ads come from built-in dictionaries or from a directory of JSON files, and each is copied
 * through setAd. m_order keeps the order in which names were first added; test-mode requests
 * search it after the rotation. replacingBase rebuilds a value's arrays and dictionaries and
 * substitutes "{base}" inside its strings. actionOf reads an ad's action from key "6", which is
 * what test mode matches on.
 */
#include "server/AdCatalogue.h"

#include "platform/base/Array.h"
#include "platform/base/Data.h"
#include "platform/base/Log.h"
#include "platform/base/Number.h"
#include "server/Drawings.h"
#include "server/QueryText.h"
#include "json/CJSONDeserializer.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <system_error>

namespace zapri::server {

using platform::Dictionary;
using platform::MutableDictionary;
using platform::Ref;
using platform::RefPtr;
using platform::String;
using platform::Value;

namespace {

using Member = std::pair<std::string_view, Ref<Value>>;

// Whether `path` is `directory` or lies under it; both absolute and without
// "." or ".." parts.
bool isWithin(const std::filesystem::path& path, const std::filesystem::path& directory)
{
    // Compares whole path components, not characters. "/ads/a.json" is within "/ads", but
    // "/adsx/a.json" is not, because "ads" and "adsx" differ.
    return std::mismatch(directory.begin(), directory.end(), path.begin(), path.end()).first == directory.end();
}

Ref<MutableDictionary> object(std::initializer_list<Member> members)
{
    auto dictionary = MutableDictionary::create();
    for (const auto& [key, value] : members)
        dictionary->setObject(value, key);
    return dictionary;
}

Ref<Value> text(std::string_view value)
{
    return String::create(value);
}

// The keys every ad of the catalogue shares, for the ad named `name`.
void addCommonKeys(MutableDictionary& ad, std::string_view name)
{
    // The escaped name goes into the query of all three URLs, which keep "{base}" for serving
    // time.
    std::string id = escapeComponent(name);
    ad.setObject(text("{base}/jsonp/click?ad=" + id), "jsonp_url");
    ad.setObject(text("{base}/pixel/cpm?ad=" + id), "cpm_url");
    ad.setObject(text("{base}/pixel/track.gif?ad=" + id), "tracking_pixel");
}

Ref<MutableDictionary> textAd(std::string_view name, std::string_view action, std::string_view words, std::string_view title)
{
    // "6" holds the action that actionOf and test mode match on; these ads give "18" the same
    // value. The icon path here is relative and has no "{base}".
    auto ad = object({
        { "text", text(words) },
        { "6", text(action) },
        { "18", text(action) },
        { "8", text(title) },
        { "204", text("/static/iphone/ads/" + escapeComponent(name) + "/icon.png") },
    });
    addCommonKeys(ad, name);
    return ad;
}

Ref<MutableDictionary> bannerAd()
{
    auto ad = object({
        { "6", text("url") },
        { "18", text("url") },
        { "8", text("Zapri banner") },
        { "banner", text("{base}/static/iphone/ads/banner/banner.png") },
    });
    addCommonKeys(ad, "banner");
    return ad;
}

Ref<MutableDictionary> searchAd()
{
    auto ad = object({
        { "text", text("Search with Zapri") },
        { "6", text("url") },
        { "18", text("search") },
        { "8", text("Zapri search") },
        { "204", text("/static/iphone/ads/search/icon.png") },
        { "20", text("search") },
        { "21", text("Search the web") },
        { "22", text("{base}/landing/search.html") },
        { "suggestion_url", text("{base}/suggest?ad=search") },
    });
    addCommonKeys(ad, "search");
    return ad;
}

// A flex ad: its markup as JSON text, with "{base}" in the asset URLs.
Ref<MutableDictionary> flexAd(std::string_view name, std::string_view words, std::string_view markupJSON, std::string_view action = "url")
{
    // When the markup text does not parse, the result is null.
    auto markup = json::CJSONDeserializer::deserializer().deserializeAsDictionary(platform::Data::create(std::string(markupJSON)));
    // A failed parse stores an empty dictionary under "markup", so the ad still has the key.
    auto ad = object({
        { "text", text(words) },
        { "6", text(action) },
        { "18", text(action) },
        { "8", text("Zapri flex ad") },
        { "markup", markup ? Ref<Value>(*markup) : Ref<Value>(MutableDictionary::create()) },
    });
    addCommonKeys(ad, name);
    return ad;
}

// A label beside a bevelled image, on the ad's gradient.
constexpr std::string_view flexLabelMarkup = R"({
  "$": { "logo": { "u": "{base}/static/iphone/ads/flex-label/icon.png" } },
  "v": [
    { "t": "bg", "f": [0, 0, 320, 48] },
    { "t": "i", "f": [6, 4, 40, 40], "$": "logo", "b": true, "bw": 1, "br": 6.5, "ut": "logo", "cav": true },
    { "t": "l", "f": [54, 4, 260, 22], "x": "Zapri flex: a label beside a bevelled image", "fs": 14, "fn": "Helvetica-Bold", "ut": "title" },
    { "t": "l", "f": [54, 26, 260, 18], "x": "Tap to open the landing page", "fs": 12, "fc": 1, "ut": "subtitle" }
  ]
})";

// A gradient background in a colour of its own.
constexpr std::string_view flexGradientMarkup = R"({
  "v": [
    { "t": "bg", "f": [0, 0, 320, 48], "ia": 0.7, "bc": [0.55, 0.1, 0.3, 1] },
    { "t": "l", "f": [12, 0, 296, 48], "x": "A gradient background in the ad's own colour", "fs": 15, "fco": [1, 1, 1, 1], "ut": "label" }
  ]
})";

// Three pages to swipe through, each with its own picture and colour.
constexpr std::string_view flexCarouselMarkup = R"({
  "$": {
    "one": { "u": "{base}/static/iphone/ads/flex-carousel-1/icon.png" },
    "two": { "u": "{base}/static/iphone/ads/flex-carousel-2/icon.png" },
    "three": { "u": "{base}/static/iphone/ads/flex-carousel-3/icon.png" }
  },
  "v": [
    { "t": "p", "f": [0, 0, 320, 48], "ip": 0, "ut": "pages", "p": [
      { "v": [ { "t": "bg", "f": [0, 0, 320, 48], "bc": [0.1, 0.4, 0.25, 1] },
               { "t": "i", "f": [6, 4, 40, 40], "$": "one", "b": true },
               { "t": "l", "f": [54, 0, 260, 48], "x": "Page one of three: swipe for more", "fco": [1, 1, 1, 1] } ] },
      { "v": [ { "t": "bg", "f": [0, 0, 320, 48], "bc": [0.15, 0.25, 0.55, 1] },
               { "t": "i", "f": [6, 4, 40, 40], "$": "two", "b": true },
               { "t": "l", "f": [54, 0, 260, 48], "x": "Page two: the middle of the carousel", "fco": [1, 1, 1, 1] } ] },
      { "v": [ { "t": "bg", "f": [0, 0, 320, 48], "bc": [0.5, 0.2, 0.1, 1] },
               { "t": "i", "f": [6, 4, 40, 40], "$": "three", "b": true },
               { "t": "l", "f": [54, 0, 260, 48], "x": "Page three: tap to open the landing page", "fco": [1, 1, 1, 1] } ] }
    ] }
  ]
})";

// An image that turns about its vertical axis, in perspective (m14 and m34
// of 1/500), back and forth; key frames every 45 degrees.
constexpr std::string_view flexFlipMarkup = R"({
  "$": { "logo": { "u": "{base}/static/iphone/ads/flex-flip/icon.png" } },
  "v": [
    { "t": "bg", "f": [0, 0, 320, 48] },
    { "t": "i", "f": [10, 4, 40, 40], "$": "logo", "ut": "logo", "cav": true,
      "a": [ { "t": "K", "kp": "transform", "vt": "T3", "d": 2, "rc": 1000000, "ar": true,
               "kt": [0, 0.25, 0.5, 0.75, 1], "tfs": ["io", "io", "io", "io"],
               "vs": [ [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -0.002, 0, 0, 0, 1],
                       [0.7071, 0, -0.7071, 0.001414, 0, 1, 0, 0, 0.7071, 0, 0.7071, -0.001414, 0, 0, 0, 1],
                       [0, 0, -1, 0.002, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1],
                       [-0.7071, 0, -0.7071, 0.001414, 0, 1, 0, 0, 0.7071, 0, -0.7071, 0.001414, 0, 0, 0, 1],
                       [-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0.002, 0, 0, 0, 1] ] } ] },
    { "t": "l", "f": [60, 0, 254, 48], "x": "A picture that flips in 3D", "fs": 15, "ut": "label" }
  ]
})";

// Empty when the key is missing or its value is not a String.
std::string stringMember(const Dictionary& dictionary, std::string_view key)
{
    auto* value = dictionary.objectForKey<String>(key);
    return value ? std::string(value->utf8()) : std::string();
}

} // namespace

Ref<Value> replacingBase(const Value& value, std::string_view base)
{
    switch (value.kind()) {
    case Value::Kind::String: {
        std::string_view original = downcast<String>(value).utf8();
        // Strings without "{base}" are returned as the same object, not copied.
        if (original.find("{base}") == std::string_view::npos)
            return const_cast<Value&>(value);
        std::string replaced;
        for (size_t start = 0;;) {
            size_t found = original.find("{base}", start);
            replaced.append(original.substr(start, found - start));
            if (found == std::string_view::npos)
                break;
            replaced.append(base);
            // Six is the length of "{base}", so the search resumes just after the match.
            start = found + 6;
        }
        return String::create(replaced);
    }
    case Value::Kind::Array: {
        auto copy = platform::MutableArray::create();
        // Arrays and dictionaries are always rebuilt, recursing into each element, even when
        // nothing in them changes.
        for (Value* item : downcast<platform::Array>(value))
            copy->addObject(replacingBase(*item, base));
        return copy;
    }
    case Value::Kind::Dictionary: {
        auto copy = MutableDictionary::create();
        for (const auto& entry : downcast<Dictionary>(value))
            copy->setObject(replacingBase(*entry.value, base), *entry.key);
        return copy;
    }
    default:
        // Other kinds, such as numbers, are returned as they are.
        return const_cast<Value&>(value);
    }
}

// The order of these setAd calls becomes m_order, which is the order test mode falls back to when
// searching by action.
AdCatalogue::AdCatalogue()
{
    setAd("text", textAd("text", "url", "Zapri reference ad: tap to open the landing page", "Zapri landing page"));
    setAd("banner", bannerAd());
    setAd("search", searchAd());
    setAd("call", textAd("call", "call", "Call the Zapri demo line", "Zapri call"));
    setAd("contact", textAd("contact", "contact", "Add the Zapri Reference Bakery to your contacts", "Zapri contact"));
    setAd("canvas", textAd("canvas", "canvas", "Open the Zapri canvas", "Zapri canvas"));
    setAd("itunes", textAd("itunes", "itunes", "Get the Zapri demo in the store", "Zapri store link"));
    setAd("app", textAd("app", "app", "Download the Zapri demo application", "Zapri application"));
    // A store link whose redirects never end.
    setAd("itunes-loop", textAd("itunes-loop", "itunes", "A store link that redirects in a loop", "Zapri store loop"));
    setAd("flex-label", flexAd("flex-label", "Zapri flex: a label beside a bevelled image", flexLabelMarkup));
    setAd("flex-gradient", flexAd("flex-gradient", "A gradient background in the ad's own colour", flexGradientMarkup));
    // A tap on the carousel opens its canvas.
    setAd("flex-carousel", flexAd("flex-carousel", "Three pages to swipe through", flexCarouselMarkup, "canvas"));
    setAd("flex-flip", flexAd("flex-flip", "A picture that flips in 3D", flexFlipMarkup));
    // The demo opens on the animated flip and swipes through the carousel
    // next, so flex and classic ads take turns.
    m_sequence = { "flex-flip", "flex-carousel", "text", "banner", "flex-label", "search", "flex-gradient" };
}

bool AdCatalogue::loadDirectory(const std::string& directory, std::string* failure)
{
    namespace fs = std::filesystem;
    // Records the reason only when the caller passed somewhere to put it, and always yields false.
    auto fail = [&](std::string reason) {
        if (failure)
            *failure = std::move(reason);
        return false;
    };
    std::error_code error;
    // Canonical form resolves links and dots, so the isWithin check compares it against equally
    // canonical file paths. A missing directory fails here.
    fs::path root = fs::canonical(directory, error);
    if (error)
        return fail("cannot list the ads directory '" + directory + "': " + error.message());
    // Each ad file by its name in the directory, and the file it really is.
    std::vector<std::pair<fs::path, fs::path>> files;
    // The loop stops at the first listing error, which is reported after the loop.
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() != ".json")
            continue;
        std::error_code resolving;
        fs::path real = fs::canonical(it->path(), resolving);
        // Entries that cannot be resolved, or that are not regular files, are skipped without a
        // log line.
        if (resolving || !fs::is_regular_file(real, resolving))
            continue;
        if (!isWithin(real, root)) {
            platform::log("reference ad network: skipping '" + it->path().string() + "': its real path is outside the ads directory");
            continue;
        }
        files.emplace_back(it->path(), real);
    }
    if (error)
        return fail("cannot list the ads directory '" + directory + "': " + error.message());
    if (files.empty())
        return fail("no *.json ad in '" + directory + "'");
    // Sorting by the listed path makes the rotation alphabetical whatever order the directory
    // lists.
    std::sort(files.begin(), files.end());
    std::vector<std::string> names;
    // A later file that fails ends the load with false. Ads from earlier files have already been
    // added, but the rotation is left unchanged.
    for (const auto& [file, real] : files) {
        std::ifstream stream(real, std::ios::binary);
        std::ostringstream bytes;
        bytes << stream.rdbuf();
        // The stream's state after copying its buffer shows whether the file could be read.
        if (!stream)
            return fail("cannot read '" + file.string() + "'");
        RefPtr<platform::Error> decodeError;
        auto ad = json::CJSONDeserializer::deserializer().deserializeAsDictionary(platform::Data::create(bytes.str()), &decodeError);
        if (!ad)
            return fail("'" + file.string() + "' is not a JSON object" + (decodeError ? ": " + decodeError->localizedDescription() : std::string()));
        // For example, "promo.json" becomes the ad "promo". A name that is already in the
        // catalogue replaces that ad.
        std::string name = file.stem().string();
        setAd(name, *ad);
        names.push_back(std::move(name));
    }
    // The rotation restarts from its first name.
    setSequence(std::move(names));
    return true;
}

void AdCatalogue::setAd(std::string name, const Dictionary& ad)
{
    // Substituting "{base}" with itself leaves the text unchanged. The call is used for its
    // rebuilding of containers, so the stored ad does not share arrays or dictionaries with the
    // caller's.
    Ref<Value> copy = replacingBase(ad, "{base}");
    auto* dictionary = dynamicDowncast<Dictionary>(copy.ptr());
    if (!dictionary)
        return;
    auto found = m_ads.find(name);
    // Replacing an ad keeps its place in m_order; only new names are appended.
    if (found != m_ads.end()) {
        found->second = *dictionary;
        return;
    }
    m_order.push_back(name);
    m_ads.emplace(std::move(name), *dictionary);
}

void AdCatalogue::setSequence(std::vector<std::string> names)
{
    m_sequence = std::move(names);
    // Resetting the turn makes next() start from the first name of the new rotation.
    m_turn = 0;
}

AdCatalogue::Choice AdCatalogue::next(const std::vector<std::pair<std::string, std::string>>& parameters)
{
    // Returns the first parameter with the key; later duplicates are ignored.
    auto parameter = [&](std::string_view key) -> const std::string* {
        for (const auto& [name, value] : parameters) {
            if (name == key)
                return &value;
        }
        return nullptr;
    };
    const std::string* mode = parameter("m");
    const std::string* action = parameter("test_action");
    // Test mode needs "m" to equal "test" and a test_action to be present; otherwise the rotation
    // is used.
    if (mode && *mode == "test" && action) {
        // The rotation's ads first, then the ad named after the action
        // ("search" is the search ad), then the rest of the catalogue.
        auto withAction = [&](const std::vector<std::string>& names) -> std::optional<Choice> {
            for (const auto& name : names) {
                if (actionOf(name) == *action)
                    return Choice { name, ad(name) };
            }
            return std::nullopt;
        };
        if (auto choice = withAction(m_sequence))
            return *choice;
        if (auto named = ad(*action))
            return { *action, named };
        if (auto choice = withAction(m_order))
            return *choice;
        // No ad of the catalogue has this action: the text ad, with it.
        auto made = m_ads.at("text")->mutableCopy();
        made->setObject(String::create(*action), "6");
        // "18" takes the action's own name when isActionIconName accepts it; otherwise it is
        // "arrow".
        made->setObject(String::create(isActionIconName(*action) ? *action : "arrow"), "18");
        made->setObject(String::create("{base}/jsonp/click?ad=text&action=" + escapeComponent(*action)), "jsonp_url");
        return { "text", RefPtr<Dictionary>(made.ptr()) };
    }
    // An empty rotation yields a Choice with an empty name and no ad.
    if (m_sequence.empty())
        return {};
    // The turn counter grows without bound, and the modulus picks the slot. Example: with the
    // seven built-in names and turn 9, slot 2 gives "text", and the turn becomes 10.
    const std::string& name = m_sequence[m_turn++ % m_sequence.size()];
    auto found = ad(name);
    // A rotation name with no ad still uses up its turn.
    if (!found)
        return {};
    return { name, found };
}

RefPtr<Dictionary> AdCatalogue::ad(std::string_view name) const
{
    auto found = m_ads.find(name);
    if (found == m_ads.end())
        return nullptr;
    // Returns the stored dictionary itself, so callers share it with the catalogue.
    return found->second.ptr();
}

std::string AdCatalogue::actionOf(std::string_view name) const
{
    auto found = ad(name);
    // Empty for an unknown name, and also when "6" is missing or not a string.
    return found ? stringMember(*found, "6") : std::string();
}

} // namespace zapri::server
