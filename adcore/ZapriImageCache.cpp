/*
 * Keeps images as PNG files in a directory per cache under the documents directory, plus an
 * in-memory map of decoded images by name. storeImage writes a file and dates it by the platform
 * clock, imageIsInCache judges freshness from that date, and fetchImageNamed decodes the file or
 * reuses the copy decoded from the same modification date. Each entry point first rejects unsafe
 * names, and the directory is resolved on first use under a lock that reset also takes.
 */
#include "adcore/ZapriImageCache.h"

#include "platform/system/Clock.h"
#include "platform/system/FileSystem.h"

#include <mutex>

namespace zapri {

namespace {
// Guards the directories: tests reset them while other threads may read.
std::mutex directoryLock;
} // namespace

ZapriImageCache& ZapriImageCache::sharedCache()
{
    static ZapriImageCache* const instance = [] {
        auto* cache = new ZapriImageCache("zapri/image_cache");
        cache->directory(); // the class setup comes before the instance is used
        return cache;
    }();
    return *instance;
}

ZapriImageCache& ZapriImageCache::actionIconCache()
{
    static ZapriImageCache* const instance = new ZapriImageCache("zapri/action_icon_cache");
    return *instance;
}

const std::string& ZapriImageCache::directory() const
{
    std::lock_guard lock(directoryLock);
    if (!m_directory) {
        m_directory = platform::appendingPathComponent(platform::documentsDirectory(), m_subpath);
        platform::createDirectories(*m_directory); // failures show later as a cache that holds nothing
    }
    return *m_directory;
}

void ZapriImageCache::resetForTesting()
{
    sharedCache().reset();
    actionIconCache().reset();
}

void ZapriImageCache::reset()
{
    {
        std::lock_guard lock(directoryLock);
        m_directory.reset();
    }
    // The lock is released first because directory() takes the same non-recursive mutex; calling
    // it while holding the lock would deadlock.
    directory();
    m_decoded.clear();
    m_decodedBytes = 0;
}

void ZapriImageCache::forget(std::string_view name) const
{
    if (auto found = m_decoded.find(name); found != m_decoded.end()) {
        m_decodedBytes -= found->second.image->byteCount();
        m_decoded.erase(found);
    }
}

bool ZapriImageCache::isSafeName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos
        && name.find('\0') == std::string_view::npos;
}

bool ZapriImageCache::imageIsInCache(std::string_view name) const
{
    if (!isSafeName(name))
        return false;
    auto modified = platform::modificationDate(platform::appendingPathComponent(directory(), name));
    // The difference is the negated age: a file written 10 seconds ago gives -10, which passes
    // while the age stays within freshnessInterval.
    if (!modified)
        return false;
    // Files dated in the future count as fresh.
    return *modified - platform::Clock::current().now() >= -freshnessInterval;
}

platform::RefPtr<platform::Image> ZapriImageCache::fetchImageNamed(std::string_view name) const
{
    if (!isSafeName(name))
        return nullptr;
    std::string path = platform::appendingPathComponent(directory(), name);
    auto modified = platform::modificationDate(path);
    if (!modified)
        return nullptr;
    // A decoded copy is reused only while its file keeps the recorded date; a rewritten file
    // misses and is decoded again.
    if (auto found = m_decoded.find(name); found != m_decoded.end() && found->second.modificationDate == *modified)
        return found->second.image.ptr();
    auto image = platform::Image::imageWithContentsOfFile(path);
    // Only images of at most decodedByteLimit are kept. The old entry goes first so its bytes are
    // not counted twice; if the newcomer still does not fit, the whole map is emptied: with 7 MiB
    // held and a 2 MiB image, only the 2 MiB image remains.
    if (image && image->byteCount() <= decodedByteLimit) {
        forget(name);
        if (m_decodedBytes + image->byteCount() > decodedByteLimit) {
            m_decoded.clear();
            m_decodedBytes = 0;
        }
        m_decoded.emplace(std::string(name), Decoded { *modified, *image });
        m_decodedBytes += image->byteCount();
    }
    return image;
}

void ZapriImageCache::storeImage(const platform::Image& image, std::string_view name)
{
    if (!isSafeName(name))
        return;
    auto png = image.pngRepresentation();
    // An image that cannot be encoded as PNG is not stored, and nothing reports it.
    if (!png)
        return;
    std::string path = platform::appendingPathComponent(directory(), name);
    // Dropping the decoded copy makes the next fetch read the file from disk rather than an older
    // decode.
    forget(name);
    if (platform::writeFileAtomically(path, *png))
        platform::setModificationDate(path, platform::Clock::current().now()); // the age runs on the platform clock
}

} // namespace zapri
