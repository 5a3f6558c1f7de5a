// Downloaded images kept as PNG files under the application's documents
// directory, one file per image named by the image's name. The client's own
// images (the browser's icons) are in "zapri/image_cache"; the action icons
// that ad replies name are in "zapri/action_icon_cache", so a reply cannot
// replace one of the client's own images by naming it. A file is fresh for 3141592 seconds (about 36 days) after it was
// written; stale files are still readable and are overwritten when the
// image is fetched again.
//
// Names come from the network (an ad's action icon), so a name that could
// reach outside the directory (empty, ".", "..", or holding '/' or NUL) is
// never looked up or stored: it reads as not cached.
#pragma once

#include "platform/graphics/Image.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zapri {

class ZapriImageCache {
public:
    static constexpr double freshnessInterval = 3141592.0;

    static ZapriImageCache& sharedCache();
    static ZapriImageCache& actionIconCache();
    // The shared cache's directory, made on first use of the class.
    static const std::string& imageCacheDirectory() { return sharedCache().directory(); }
    // This cache's directory, made on first use.
    const std::string& directory() const;

    bool imageIsInCache(std::string_view name) const;
    platform::RefPtr<platform::Image> fetchImageNamed(std::string_view name) const;
    void storeImage(const platform::Image&, std::string_view name);

    static bool isSafeName(std::string_view name);

    // Recomputes the directories from the environment (tests use a fresh
    // documents directory for each case).
    static void resetForTesting();

private:
    explicit ZapriImageCache(std::string subpath)
        : m_subpath(std::move(subpath))
    {
    }
    ZapriImageCache(const ZapriImageCache&) = delete;
    void reset();

    std::string m_subpath;
    mutable std::optional<std::string> m_directory;

    // Images already decoded, by name, each with the modification date of
    // the file it came from: a file that changed is read again. Every ad
    // fetches its action icon, so this saves a PNG decode per ad. The
    // decoded pixels are kept up to decodedByteLimit in all; an image larger
    // than that is not kept.
    struct Decoded {
        double modificationDate;
        platform::Ref<platform::Image> image;
    };
    void forget(std::string_view name) const;
    mutable std::map<std::string, Decoded, std::less<>> m_decoded;
    mutable size_t m_decodedBytes { 0 };

public:
    static constexpr size_t decodedByteLimit = size_t(8) << 20;
    size_t decodedByteCountForTesting() const { return m_decodedBytes; }
};

} // namespace zapri
