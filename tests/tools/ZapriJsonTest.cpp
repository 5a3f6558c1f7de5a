// The json command, run as the real executable.
#include "tests/tools/ToolRunner.h"

namespace {

using ZapriJson = zapri::testing::ZapriToolTest;

} // namespace

TEST_F(ZapriJson, PrintsTheReencodedValueOnOneLine)
{
    auto file = write("reply.json", "{ \"text\" : \"Line\\none\",\n \"6\": \"url\", \"n\": 10, \"dup\": 1, \"dup\": [true,], }");
    auto result = run("json '" + file.string() + "'");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "{\"text\":\"Line\\none\",\"6\":\"url\",\"n\":10,\"dup\":[true]}\n");
    EXPECT_EQ(result.err, "");
}

TEST_F(ZapriJson, ReadsStandardInputAndTheAnyMode)
{
    EXPECT_EQ(run("json -", "{\"a\":\"\\u00e9\"}").out, "{\"a\":\"\xc3\xa9\"}\n");
    auto array = run("json --any -", "  [1, 2.5, null]");
    EXPECT_EQ(array.status, 0);
    EXPECT_EQ(array.out, "[1,2.5,null]\n");
    // Blank input under --any decodes to no value, so the status is 0 and nothing is printed, not
    // even a newline.
    auto nothing = run("json --any -", "   ");
    EXPECT_EQ(nothing.status, 0);
    EXPECT_EQ(nothing.out, "");
}

TEST_F(ZapriJson, DecodingFailuresAreOneLineOnStandardError)
{
    // Each case expects status 1, an empty standard output and one line "domain code description".
    // Without --any, a non-object fails, and so does empty input, which fails in the
    // deserializer's domain rather than the scanner's.
    struct Case {
        const char* arguments;
        const char* input;
        const char* line;
    } cases[] = {
        { "json -", "[1]", "CJSONScannerErrorDomain -1 Could not scan dictionary. Dictionary that does not start with '{' character.\n" },
        { "json -", "{\"a\":\"\\q\"}", "CJSONScannerErrorDomain -4 Could not scan dictionary. Failed to scan a value.\n" },
        { "json --any -", "[1 2]", "CJSONScannerErrorDomain -9 Could not scan array. Array not terminated by a ']' character.\n" },
        { "json -", "", "CJSONDeserializerErrorDomain -1 The operation couldn't be completed. (CJSONDeserializerErrorDomain error -1.)\n" },
    };
    for (auto& c : cases) {
        auto result = run(c.arguments, c.input);
        EXPECT_EQ(result.status, 1) << c.input;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.line);
    }
}

TEST_F(ZapriJson, ValuesWithoutJSONTextHaveTheirOwnStatus)
{
    // 1e400 decodes to infinity, which has no JSON text.
    struct Case {
        const char* arguments;
        const char* input;
        const char* line;
    } cases[] = {
        { "json --any -", "[1e400]", "zapri json: decoded, but cannot be written back: Could not serialize object 'inf'\n" },
        { "json -", "{\"a\":{\"b\":-1e400}}", "zapri json: decoded, but cannot be written back: Could not serialize object '-inf'\n" },
    };
    // Infinity of either sign, at the top level or nested, gives status 3 and leaves standard
    // output empty.
    for (auto& c : cases) {
        auto result = run(c.arguments, c.input);
        EXPECT_EQ(result.status, 3) << c.input;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.line);
    }
    // With no file, the usage text on standard error must mention status 3.
    auto usage = run("json");
    EXPECT_NE(usage.err.find("3 decodes but cannot be written back"), std::string::npos) << usage.err;
}

TEST_F(ZapriJson, SignsAndLoneSurrogatesSurvive)
{
    // -0 keeps its sign, and unpaired surrogate escapes survive, written back with upper-case hex
    // digits.
    auto result = run("json --any -", "[-0,\"\\ud800 \\uDFFF\"]");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "[-0,\"\\uD800 \\uDFFF\"]\n");
}

TEST_F(ZapriJson, UnreadableFilesAndBadUsage)
{
    auto missing = run("json '" + (m_directory / "missing.json").string() + "'");
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("cannot open"), std::string::npos);
    // On POSIX systems a directory opens read-only, so here status 2 comes from the read failing.
    EXPECT_EQ(run("json '" + m_directory.string() + "'").status, 2); // a directory
    EXPECT_EQ(run("json").status, 2);
    EXPECT_EQ(run("json --bogus -").status, 2);
    EXPECT_EQ(run("frobnicate").status, 2);
}
