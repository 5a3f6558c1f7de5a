/*
 * Tests the platform file helpers against a real temporary directory: joining paths, deriving user
 * directories from environment variables and the application name, whole-file reads and writes,
 * atomic replacement, recursive directory creation, and existence and date queries that see a
 * symbolic link itself rather than its target. Most tests are tables of cases checked in a loop,
 * with the input echoed in the failure message. Environment changes go through ScopedEnvironment
 * and files through TemporaryDirectory, so each case starts from the state the test set up.
 */
#include "platform/system/FileSystem.h"
#include "platform/base/Dictionary.h"
#include "platform/base/String.h"
#include "platform/system/Bundle.h"
#include "tests/support/PlatformTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <glib.h>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
using namespace platform::test;

namespace {

// Lists the names directly inside path and sorts them, so comparisons do not depend on the order
// the directory iterator yields; the atomic-write test uses it to show no stray temporary file
// remains.
std::vector<std::string> directoryEntries(const std::string& path)
{
    std::vector<std::string> names;
    for (auto& entry : std::filesystem::directory_iterator(path))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(FileSystem, AppendingPathComponentPutsOneSlashBetween)
{
    // Each case shows the slashes at the join collapsing to one: "a/" and "//b/c" give "a/b/c",
    // while an empty directory leaves the name unchanged.
    struct Case {
        std::string_view directory, name, expected;
    } cases[] = {
        { "a", "b", "a/b" },
        { "a/", "b", "a/b" },
        { "a", "/b", "a/b" },
        { "a/", "//b/c", "a/b/c" },
        { "/", "b", "/b" },
        { "", "b", "b" },
    };
    for (auto& test : cases)
        EXPECT_EQ(appendingPathComponent(test.directory, test.name), test.expected) << test.directory << " + " << test.name;
}

TEST(FileSystem, UserDirectoriesFollowTheEnvironmentOnEveryCall)
{
    // HOME points at a fresh directory so the fallback paths are predictable and the last check
    // can see whether anything was created there.
    TemporaryDirectory home;
    ScopedEnvironment homeVariable("HOME", home.path());
    setApplicationName("FileSystemTest");
    struct Case {
        std::optional<std::string> dataHome, configHome;
        std::string expectedData, expectedConfig;
    } cases[] = {
        { home.path("data"), home.path("config"), home.path("data"), home.path("config") },
        { std::nullopt, std::nullopt, home.path(".local/share"), home.path(".config") },
        // Relative values are ignored, as the XDG rules require.
        { "relative/data", "", home.path(".local/share"), home.path(".config") },
    };
    // The ScopedEnvironment objects live inside the loop, so each case's variables are restored
    // before the next case sets its own; one process getting three different answers shows the
    // directories are not cached.
    for (auto& test : cases) {
        ScopedEnvironment data("XDG_DATA_HOME", test.dataHome);
        ScopedEnvironment config("XDG_CONFIG_HOME", test.configHome);
        EXPECT_EQ(userDataDirectory(), test.expectedData);
        EXPECT_EQ(userConfigDirectory(), test.expectedConfig);
        // Documents lies under the data directory, below the application name set above.
        EXPECT_EQ(documentsDirectory(), test.expectedData + "/FileSystemTest/Documents");
    }
    // Computing the fallback paths must not create them: ~/.local was returned twice, yet nothing
    // exists there.
    EXPECT_FALSE(fileExists(home.path(".local")));
}

// Runs in a process of its own (one test per process), where GLib has no
// program name unless something set one.
TEST(FileSystem, WithoutAProgramNameTheBundleIdentifierNamesTheDirectories)
{
    // Guards the premise: if a GLib program name were set, it would name the directories and the
    // cases below would not exercise the bundle identifier.
    ASSERT_EQ(g_get_prgname(), nullptr);
    ScopedEnvironment data("XDG_DATA_HOME", "/data");
    struct Case {
        const char* identifier;
        const char* name;
    } cases[] = {
        { "org.example.host", "org.example.host" },
        { nullptr, "zapri" },
        { "", "zapri" },
        { "../elsewhere", "zapri" },
        { "..", "zapri" },
    };
    // Each case installs a new main bundle whose info dictionary has or lacks the identifier; a
    // missing, empty or path-like identifier falls back to the same default name.
    for (auto& c : cases) {
        auto info = MutableDictionary::create();
        if (c.identifier)
            info->setObject(String::create(c.identifier), "CFBundleIdentifier");
        Bundle::setMainBundle(Bundle::create("/nowhere", info));
        EXPECT_EQ(applicationName(), c.name) << (c.identifier ? c.identifier : "(none)");
        EXPECT_EQ(documentsDirectory(), std::string("/data/") + c.name + "/Documents");
    }
}

TEST(FileSystem, ReadsAndWritesWholeFiles)
{
    TemporaryDirectory directory;
    std::string path = directory.path("file");
    // The explicit length of 10 keeps the embedded NUL byte, so the round trip proves content is
    // not cut at the first zero.
    std::string binary("zero\0one\xFF\n", 10);

    EXPECT_EQ(readFile(path), std::nullopt);
    ASSERT_TRUE(writeFile(path, "a longer first content"));
    // The read on the next line proves no tail of the longer first content is left behind.
    ASSERT_TRUE(writeFile(path, binary)); // truncates
    EXPECT_EQ(readFile(path), binary);
    ASSERT_TRUE(writeFile(path, ""));
    EXPECT_EQ(readFile(path), "");

    // Reading a directory yields no value rather than an empty string, and writing under a missing
    // parent fails without creating that parent.
    EXPECT_EQ(readFile(directory.path()), std::nullopt);
    EXPECT_FALSE(writeFile(directory.path("missing/file"), "x"));
    EXPECT_FALSE(fileExists(directory.path("missing")));
}

TEST(FileSystem, AtomicWritesReplaceTheFileAndLeaveNothingElse)
{
    TemporaryDirectory directory;
    std::string path = directory.path("defaults.plist");

    ASSERT_TRUE(writeFileAtomically(path, "first"));
    EXPECT_EQ(readFile(path), "first");
    struct stat status;
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // A newly created file gets owner read and write only, mode 0600.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // Replacing keeps the permissions of the old file.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    // The mode set just before, 0640, must carry over to the replacement file rather than being
    // reset to 0600.
    ASSERT_TRUE(writeFileAtomically(path, std::string(100000, 'x')));
    EXPECT_EQ(readFile(path), std::string(100000, 'x'));
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
    // Only the target remains, so the temporary file was renamed into place and not left beside
    // it.
    EXPECT_EQ(directoryEntries(directory.path()), std::vector<std::string> { "defaults.plist" });

    // A failed rename (over a non-empty directory) removes the temporary file.
    ASSERT_TRUE(createDirectories(directory.path("taken/inside")));
    // Renaming onto a non-empty directory fails, and so does writing into a missing directory; the
    // listing afterwards shows neither attempt left a temporary file.
    EXPECT_FALSE(writeFileAtomically(directory.path("taken"), "lost"));
    EXPECT_FALSE(writeFileAtomically(directory.path("missing/file"), "lost"));
    EXPECT_EQ(directoryEntries(directory.path()), (std::vector<std::string> { "defaults.plist", "taken" }));
}

TEST(FileSystem, CreatesDirectoriesWithTheirParents)
{
    TemporaryDirectory directory;
    ASSERT_TRUE(writeFile(directory.path("file"), "x"));
    struct Case {
        std::string path;
        bool created;
    } cases[] = {
        { directory.path("a/b/c"), true },
        { directory.path("a/b"), true }, // already there
        { directory.path("a/b/c/"), true },
        { directory.path("file"), false },
        { directory.path("file/below"), false },
        { "", false },
    };
    // Each case checks both the return value and the directory on disk: a path onto or through a
    // regular file fails, a trailing slash is accepted, and an empty path is refused.
    for (auto& test : cases) {
        EXPECT_EQ(createDirectories(test.path), test.created) << test.path;
        EXPECT_EQ(std::filesystem::is_directory(test.path), test.created) << test.path;
    }
}

TEST(FileSystem, ExistenceAndDatesDoNotFollowSymbolicLinks)
{
    TemporaryDirectory directory;
    std::string file = directory.path("file");
    std::string link = directory.path("dangling");
    ASSERT_TRUE(writeFile(file, "x"));
    // The link points at a name that does not exist, so a query that followed it would find
    // nothing.
    ASSERT_EQ(::symlink("nowhere", link.c_str()), 0);

    EXPECT_TRUE(fileExists(file));
    // A dangling link still counts as existing, because the link itself is examined.
    EXPECT_TRUE(fileExists(link));
    EXPECT_FALSE(fileExists(directory.path("nowhere")));
    EXPECT_EQ(modificationDate(directory.path("nowhere")), std::nullopt);
    EXPECT_FALSE(setModificationDate(directory.path("nowhere"), 1000));

    // Setting the link's date succeeds although its target is missing, and the 60-second offset
    // keeps the file and link dates apart; the fractions check precision down to a microsecond.
    for (double date : { 1234567890.25, 86400.0, 1700000000.000001 }) {
        ASSERT_TRUE(setModificationDate(file, date));
        ASSERT_TRUE(setModificationDate(link, date + 60));
        ASSERT_TRUE(modificationDate(file));
        EXPECT_NEAR(*modificationDate(file), date, 1e-6);
        EXPECT_NEAR(*modificationDate(link), date + 60, 1e-6);
    }
}
