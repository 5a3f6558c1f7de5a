/*
 * Exercises the shared UserDefaults store. It covers values derived from locale environment
 * variables, program-set values taking precedence over them, copying and refusal of
 * non-property-list values, and writing to and reading back from a property-list file under
 * XDG_CONFIG_HOME. The fixture names the application, points the config home at a temporary
 * directory and resets the store before and after each test. Tests that change environment
 * variables reset again, because the store takes those values when reset.
 */
#include "platform/system/UserDefaults.h"
#include "tests/support/PlatformTestSupport.h"

#include "platform/base/Log.h"
#include "platform/base/Null.h"
#include "platform/base/Number.h"
#include "platform/system/FileSystem.h"
#include "platform/system/PropertyList.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

using namespace platform;
using namespace platform::test;

namespace {

class UserDefaultsTest : public testing::Test {
protected:
    void SetUp() override
    {
        setApplicationName("UserDefaultsTest");
        // A plain reset drops set values without reading the file; only ReadFile::Yes loads it, as
        // the synchronize test shows.
        defaults().resetForTesting();
    }
    void TearDown() override { defaults().resetForTesting(); }

    static UserDefaults& defaults() { return UserDefaults::standard(); }
    // Turns a value into its description, or "absent" when missing, so table rows compare arrays
    // and missing keys as plain strings.
    std::string describe(std::string_view key) { return defaults().objectForKey(key) ? defaults().objectForKey(key)->description() : "absent"; }

    TemporaryDirectory m_directory;
    // Declared after m_directory because members are built in declaration order and this one needs
    // the directory's path.
    ScopedEnvironment m_configHome { "XDG_CONFIG_HOME", m_directory.path("config") };
};

} // namespace

TEST_F(UserDefaultsTest, TakesLanguagesAndLocaleFromTheEnvironment)
{
    using Variable = std::optional<std::string>;
    // Each optional is one variable: nullopt leaves it unset, "" sets it empty. LANGUAGE, when
    // non-empty, gives the languages list with ':' entries turned into tags ("pt_BR" to "pt-BR"),
    // encodings dropped and empty or "C" entries adding nothing. The locale comes from the first
    // non-empty of LC_ALL, LC_MESSAGES, LANG, minus encoding and "@" modifier. Otherwise languages
    // hold only the locale's language, and C, POSIX and C.UTF-8 map to en and en_US.
    struct Case {
        Variable language, all, messages, lang;
        std::string_view languages, locale;
    } cases[] = {
        { "pt_BR:de", {}, {}, "fr_FR.UTF-8", "(pt-BR, de)", "fr_FR" },
        { "en_GB.UTF-8::C:en", {}, {}, {}, "(en-GB, en)", "absent" },
        { {}, "", "fr_FR.UTF-8@euro", "de_DE.UTF-8", "(fr)", "fr_FR" },
        { ":", "de_AT", "fr_FR", "es", "(de)", "de_AT" },
        { {}, {}, {}, "es", "(es)", "es" },
        { "", {}, {}, "C", "(en)", "en_US" },
        { {}, "POSIX", {}, {}, "(en)", "en_US" },
        { {}, {}, {}, "C.UTF-8", "(en)", "en_US" },
        { {}, {}, {}, {}, "absent", "absent" },
        { {}, "", "", "", "absent", "absent" },
    };
    for (auto& test : cases) {
        ScopedEnvironment language("LANGUAGE", test.language);
        ScopedEnvironment all("LC_ALL", test.all);
        ScopedEnvironment messages("LC_MESSAGES", test.messages);
        ScopedEnvironment lang("LANG", test.lang);
        // The variables are in place only now, so the store must be reset here to read them.
        defaults().resetForTesting();
        EXPECT_EQ(describe("AppleLanguages"), test.languages) << test.language.value_or("-") << " " << test.lang.value_or("-");
        EXPECT_EQ(describe("AppleLocale"), test.locale) << test.language.value_or("-") << " " << test.lang.value_or("-");
    }
}

TEST_F(UserDefaultsTest, SetValuesComeBeforeTheEnvironmentDefaults)
{
    ScopedEnvironment language("LANGUAGE", std::nullopt);
    ScopedEnvironment all("LC_ALL", "de_DE.UTF-8");
    defaults().resetForTesting();

    defaults().setObject(String::create("en_CA"), "AppleLocale");
    defaults().setObject(Number::create(2.5), "ratio");
    EXPECT_EQ(defaults().stringForKey("AppleLocale")->utf8(), "en_CA");
    EXPECT_EQ(defaults().doubleForKey("ratio"), 2.5);
    // Typed getters give null or nullopt when the stored kind differs instead of converting.
    EXPECT_EQ(defaults().stringForKey("ratio"), nullptr);
    EXPECT_EQ(defaults().doubleForKey("AppleLocale"), std::nullopt);
    EXPECT_EQ(defaults().arrayForKey("AppleLanguages")->description(), "(de)");

    // Removing the set locale uncovers the environment one, de_DE from LC_ALL with its encoding
    // stripped.
    defaults().removeObjectForKey("AppleLocale");
    EXPECT_EQ(defaults().stringForKey("AppleLocale")->utf8(), "de_DE");
    EXPECT_EQ(defaults().objectForKey("missing"), nullptr);
}

TEST_F(UserDefaultsTest, KeepsACopyAndRefusesValuesThatAreNotPropertyLists)
{
    auto list = MutableArray::create();
    list->addObject(String::create("one"));
    defaults().setObject(list, "list");
    // The store kept a copy, so this later addition does not reach the stored "(one)".
    list->addObject(String::create("two"));
    EXPECT_EQ(describe("list"), "(one)");

    LogCapture capture;
    list->addObject(Null::null());
    // A list holding Null is not a property list, so the old value stays; this refusal and the
    // Null one below make the two captured log lines.
    defaults().setObject(list, "list");
    defaults().setObject(Null::null(), "null");
    EXPECT_EQ(describe("list"), "(one)");
    EXPECT_EQ(describe("null"), "absent");
    EXPECT_EQ(capture.lines().size(), 2u);
}

TEST_F(UserDefaultsTest, SynchronizeWritesTheSetValuesAndTheyAreReadBack)
{
    ScopedEnvironment lang("LANG", "it_IT.UTF-8");
    defaults().resetForTesting();
    defaults().setObject(String::create("value"), "key");
    defaults().setObject(Number::create(3), "count");
    ASSERT_TRUE(defaults().synchronize());

    std::string path = m_directory.path("config/UserDefaultsTest/defaults.plist");
    EXPECT_EQ(UserDefaults::filePath(), path);
    auto bytes = readFile(path);
    ASSERT_TRUE(bytes);
    auto stored = propertyListFromData(*bytes);
    ASSERT_TRUE(stored);
    // Only set values are written; the environment-derived locale and languages stay out of the
    // file but reappear on reading because they come from LANG again.
    EXPECT_EQ(stored->description(), "{key = value; count = 3; }"); // not the environment's

    defaults().resetForTesting();
    EXPECT_EQ(describe("key"), "absent");
    defaults().resetForTesting(UserDefaults::ReadFile::Yes);
    EXPECT_EQ(describe("key"), "value");
    EXPECT_EQ(defaults().doubleForKey("count"), 3);
    EXPECT_EQ(describe("AppleLocale"), "it_IT");

    // A damaged file is ignored.
    ASSERT_TRUE(writeFile(path, "<plist><dict>"));
    LogCapture capture;
    // An unparsable file is skipped with exactly one log line, leaving only environment values.
    defaults().resetForTesting(UserDefaults::ReadFile::Yes);
    EXPECT_EQ(describe("key"), "absent");
    EXPECT_EQ(capture.lines().size(), 1u);
}
