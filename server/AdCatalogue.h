// The ads of the reference network and the rotation of /ad_source.php.
//
// Ads are JSON objects with the reply keys the client reads. Strings in
// them may hold "{base}", which is replaced by the server's base URL of the
// request when the ad is served. Not thread-safe: the server guards it.
#pragma once

#include "platform/base/Dictionary.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zapri::server {

class AdCatalogue {
public:
    // The built-in ads: "text" (a text ad with icon), "banner" (a banner
    // image ad), "search" (a search ad), one text ad for each of the actions
    // "call", "contact", "canvas", "itunes" and "app", and four flex ads:
    // "flex-label" (a label beside a bevelled image), "flex-gradient" (a
    // gradient background), "flex-carousel" (three pages) and "flex-flip"
    // (an image turning in 3D). The rotation is flex-flip, flex-carousel,
    // text, banner, flex-label, search, flex-gradient.
    AdCatalogue();

    // Adds every *.json file of the directory as an ad named after the file
    // (without ".json"); the rotation becomes those ads, by name. A symbolic
    // link is followed only when it leads to a file within the directory;
    // an entry whose real path is outside it is skipped with a log line.
    // False, with a reason, when the directory cannot be listed, holds no
    // such file, or a file is not a JSON object.
    bool loadDirectory(const std::string& directory, std::string* failure);

    void setAd(std::string name, const platform::Dictionary&);
    void setSequence(std::vector<std::string> names);

    struct Choice {
        std::string name; // empty: no ad (the rotation names an unknown ad)
        platform::RefPtr<platform::Dictionary> ad; // still with "{base}"
    };
    // The ad for a request's parameters: with "m=test" and "test_action=A",
    // the first ad of the rotation whose action ("6") is A, else the ad
    // named A, else the first ad of the catalogue whose action is A (an ad made from "text" when there is none); otherwise the
    // next of the rotation.
    Choice next(const std::vector<std::pair<std::string, std::string>>& parameters);

    platform::RefPtr<platform::Dictionary> ad(std::string_view name) const;
    // The ad's action ("6"), empty when unknown.
    std::string actionOf(std::string_view name) const;

private:
    std::vector<std::string> m_order;
    std::map<std::string, platform::Ref<platform::Dictionary>, std::less<>> m_ads;
    std::vector<std::string> m_sequence;
    size_t m_turn { 0 };
};

// A deep copy of the value with every "{base}" in its strings replaced.
platform::Ref<platform::Value> replacingBase(const platform::Value&, std::string_view base);

} // namespace zapri::server
