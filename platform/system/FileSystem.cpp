/*
 * Finds the per-user directories from the XDG environment variables and HOME, names the
 * application's own directory, and reads and writes files with POSIX calls that retry on EINTR and
 * report failure through their results. applicationName and setApplicationName share an override
 * guarded by a mutex. writeFileAtomically writes a temporary sibling, flushes it, renames it over
 * the target and then flushes the directory.
 */
#include "platform/system/FileSystem.h"

#include "platform/base/String.h"
#include "platform/system/Bundle.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <glib.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Guards applicationNameOverride, which setApplicationName sets and applicationName reads on every
// call.
std::mutex applicationNameLock;
std::optional<std::string> applicationNameOverride;

std::string homeDirectory()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    // g_get_home_dir() falls back to the password database.
    return g_get_home_dir();
}

// A value that is not absolute is ignored: XDG_DATA_HOME="data" gives $HOME/.local/share.
std::string xdgDirectory(const char* variable, std::string_view fallbackUnderHome)
{
    if (const char* value = std::getenv(variable); value && value[0] == '/')
        return value;
    return appendingPathComponent(homeDirectory(), fallbackUnderHome);
}

// Loops because write() may write fewer bytes than asked. EINTR retries; any other error returns
// false, possibly after part of the bytes were written.
bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(size_t(written));
    }
    return true;
}

// The parent used for the directory fsync: "a.txt" gives ".", "/a" gives "/", and "/x/y" gives
// "/x".
std::string directoryOf(const std::string& path)
{
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (!slash)
        return "/";
    return path.substr(0, slash);
}

} // namespace

std::string applicationName()
{
    std::lock_guard lock(applicationNameLock);
    if (applicationNameOverride)
        return *applicationNameOverride;
    if (const char* name = g_get_prgname(); name && *name)
        return name;
    // Hosts that set no program name still get directories of their own.
    if (auto* identifier = dynamicDowncast<String>(Bundle::mainBundle().objectForInfoDictionaryKey("CFBundleIdentifier"))) {
        std::string_view name = identifier->utf8();
        if (!name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos)
            return std::string(name);
    }
    return "zapri";
}

void setApplicationName(std::string name)
{
    std::lock_guard lock(applicationNameLock);
    applicationNameOverride = std::move(name);
}

std::string userDataDirectory()
{
    return xdgDirectory("XDG_DATA_HOME", ".local/share");
}

std::string userConfigDirectory()
{
    return xdgDirectory("XDG_CONFIG_HOME", ".config");
}

std::string documentsDirectory()
{
    return appendingPathComponent(appendingPathComponent(userDataDirectory(), applicationName()), "Documents");
}

std::string appendingPathComponent(std::string_view directory, std::string_view name)
{
    // Leading slashes of the name are dropped so it cannot replace the directory: ("/home/u/",
    // "/docs") gives "/home/u/docs", and an empty directory gives just the name.
    while (!name.empty() && name.front() == '/')
        name.remove_prefix(1);
    std::string path(directory);
    if (path.empty())
        return std::string(name);
    if (path.back() != '/')
        path += '/';
    path += name;
    return path;
}

bool createDirectories(const std::string& path)
{
    if (path.empty())
        return false;
    // An existing path is not a failure here; the stat that follows confirms it is a directory, so
    // a regular file at the path gives false.
    if (g_mkdir_with_parents(path.c_str(), 0755) && errno != EEXIST)
        return false;
    struct stat status;
    return !::stat(path.c_str(), &status) && S_ISDIR(status.st_mode);
}

bool fileExists(const std::string& path)
{
    struct stat status;
    return !::lstat(path.c_str(), &status);
}

std::optional<double> modificationDate(const std::string& path)
{
    struct stat status;
    if (::lstat(path.c_str(), &status))
        return std::nullopt;
    return double(status.st_mtim.tv_sec) + double(status.st_mtim.tv_nsec) / 1e9;
}

bool setModificationDate(const std::string& path, double secondsSince1970)
{
    if (!std::isfinite(secondsSince1970))
        return false;
    // The fraction is taken after flooring, so negative times keep a positive nanosecond part:
    // -0.5 gives -1 s plus 500000000 ns.
    double seconds = std::floor(secondsSince1970);
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT; // the access time is left alone
    times[1].tv_sec = time_t(seconds);
    // Rounding can reach a full second: 1.9999999999 gives 1 s and 1000000000 ns, so the
    // nanoseconds are capped at 999999999.
    times[1].tv_nsec = std::min(long(std::lround((secondsSince1970 - seconds) * 1e9)), 999999999L);
    // AT_SYMLINK_NOFOLLOW sets a link's own time, matching the lstat in modificationDate.
    return !::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

std::optional<std::string> readFile(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat status;
    // A directory can be opened read-only, so it is turned away here instead of failing later on
    // read.
    if (::fstat(fd, &status) || S_ISDIR(status.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    // The size is only a hint: files under /proc report 0.
    std::string content;
    content.reserve(S_ISREG(status.st_mode) ? size_t(status.st_size) : 0);
    char buffer[65536];
    for (;;) {
        ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return std::nullopt;
        }
        if (!count)
            break;
        // Reads until end of file rather than up to st_size, so files that grow or report no size
        // are read whole.
        content.append(buffer, size_t(count));
    }
    ::close(fd);
    return content;
}

bool writeFile(const std::string& path, std::string_view bytes)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool written = writeAll(fd, bytes);
    // close() is checked because a write error can surface only there; the descriptor is closed
    // even when writing failed.
    return !::close(fd) && written;
}

bool writeFileAtomically(const std::string& path, std::string_view bytes)
{
    if (path.empty() || path.back() == '/')
        return false;
    // mkostemp replaces the six X's. The temporary sits next to the target, so the rename stays
    // within one file system.
    std::string temporaryPath = path + ".tmp-XXXXXX";
    int fd = ::mkostemp(temporaryPath.data(), O_CLOEXEC);
    if (fd < 0)
        return false;

    bool succeeded = true;
    struct stat existing;
    // mkostemp creates the file for its owner only; copying the permission bits of an existing
    // regular file keeps them across the replacement.
    if (!::stat(path.c_str(), &existing) && S_ISREG(existing.st_mode))
        succeeded = !::fchmod(fd, existing.st_mode & 07777);
    succeeded = succeeded && writeAll(fd, bytes) && !::fsync(fd);
    // The descriptor is closed on every path, and a failed close also fails the write.
    succeeded = !::close(fd) && succeeded;
    succeeded = succeeded && !::rename(temporaryPath.c_str(), path.c_str());
    // On any failure the temporary is removed and the target keeps its old content.
    if (!succeeded) {
        ::unlink(temporaryPath.c_str());
        return false;
    }

    // Makes the rename itself durable.
    int directory = ::open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failing to open or flush the directory does not change the result, because the new content
    // is already in place.
    if (directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
    return true;
}

} // namespace platform
