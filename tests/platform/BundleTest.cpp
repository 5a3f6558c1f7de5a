/*
 * Checks Bundle against temporary directories. It covers reading Info.plist into the info
 * dictionary, looking up keys, and resolving a resource name and type to a path. It also covers
 * the fall-back to an empty dictionary when the plist is missing or unreadable, and replacing the
 * process-wide main bundle.
 */
#include "platform/system/Bundle.h"
#include "tests/support/PlatformTestSupport.h"

#include "platform/system/FileSystem.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace platform;
using namespace platform::test;

TEST(Bundle, ReadsItsInfoDictionaryAndFindsResources)
{
    TemporaryDirectory directory;
    ASSERT_TRUE(writeFile(directory.path("Info.plist"), "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                                        "<key>BundleVersion</key><string>1.2</string>"
                                                        "<key>Count</key><integer>4</integer></dict></plist>"));
    ASSERT_TRUE(writeFile(directory.path("Localizable.strings"), "\"a\" = \"b\";"));
    ASSERT_TRUE(writeFile(directory.path("README"), ""));

    auto bundle = Bundle::create(directory.path());
    EXPECT_EQ(bundle->resourcePath(), directory.path());
    // The description lists the keys in order and renders both the string and the integer as bare
    // text.
    EXPECT_EQ(bundle->infoDictionary().description(), "{BundleVersion = 1.2; Count = 4; }");
    ASSERT_TRUE(bundle->objectForInfoDictionaryKey("BundleVersion"));
    EXPECT_EQ(bundle->objectForInfoDictionaryKey("BundleVersion")->description(), "1.2");
    EXPECT_EQ(bundle->objectForInfoDictionaryKey("Missing"), nullptr);

    struct Case {
        std::string_view name, type;
        std::optional<std::string> expected;
    } cases[] = {
        { "Localizable", "strings", directory.path("Localizable.strings") },
        { "README", "", directory.path("README") },
        { "Localizable", "plist", std::nullopt },
        { "Missing", "strings", std::nullopt },
        { "", "", std::nullopt },
    };
    for (auto& test : cases)
        EXPECT_EQ(bundle->pathForResource(test.name, test.type), test.expected) << test.name << "." << test.type;
}

TEST(Bundle, HasAnEmptyDictionaryWithoutAReadableInfoPlist)
{
    TemporaryDirectory directory;
    EXPECT_TRUE(Bundle::create(directory.path())->infoDictionary().isEmpty());
    // Each write replaces the file, first with a property list that is not a dictionary, then with
    // truncated XML; both give an empty dictionary instead of an error.
    ASSERT_TRUE(writeFile(directory.path("Info.plist"), "( not, a, dictionary )"));
    EXPECT_TRUE(Bundle::create(directory.path())->infoDictionary().isEmpty());
    ASSERT_TRUE(writeFile(directory.path("Info.plist"), "<plist><dict>"));
    EXPECT_TRUE(Bundle::create(directory.path())->infoDictionary().isEmpty());

    // A given dictionary is used instead of the file.
    auto info = MutableDictionary::create();
    info->setObject(String::create("given"), "Name");
    // The given dictionary wins even though an Info.plist now exists in the folder.
    EXPECT_EQ(Bundle::create(directory.path(), info)->infoDictionary().description(), "{Name = given; }");
}

TEST(Bundle, MainBundleIsTheExecutablesFolderUntilReplaced)
{
    Bundle& original = Bundle::mainBundle();
    // The default main bundle is the executable's folder, so the test binary's own short name (a
    // glibc variable) is found as a resource with no type.
    EXPECT_TRUE(original.pathForResource(program_invocation_short_name, ""));

    TemporaryDirectory directory;
    Bundle::setMainBundle(Bundle::create(directory.path()));
    EXPECT_EQ(Bundle::mainBundle().resourcePath(), directory.path());
    // The replaced bundle is still alive.
    EXPECT_TRUE(original.pathForResource(program_invocation_short_name, ""));
    // Restores the original so that later tests see the default main bundle.
    Bundle::setMainBundle(original);
    EXPECT_EQ(&Bundle::mainBundle(), &original);
}
