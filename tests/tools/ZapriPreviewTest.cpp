// zapri preview, run as the real executable on the catalogue's flex ads
// (tools/samples) and on broken markup.
#include "tests/tools/ToolRunner.h"

namespace fs = std::filesystem;

namespace {

// Adds shell-quoted argument builders: sample names a file in the samples directory, and out names
// a frames directory inside the test's temporary directory, which TearDown removes.
class ZapriPreview : public zapri::testing::ZapriToolTest {
protected:
    std::string sample(const char* name) { return "'" + std::string(ZAPRI_SAMPLES) + "/" + name + "'"; }
    std::string out() { return "--out '" + (m_directory / "frames").string() + "'"; }
};

} // namespace

TEST_F(ZapriPreview, RendersTheCataloguesFlexAds)
{
    struct Case {
        const char* markup;
        const char* arguments;
        std::vector<const char*> frames;
        uint32_t width;
        uint32_t height;
    };
    // With no flags the defaults apply: 320x50, with frames at 0, 0.5, 1 and 2 seconds. An --at
    // with several times gives one frame for each time.
    const Case cases[] = {
        { "flex-label.json", "", { "0", "0.5", "1", "2" }, 320, 50 },
        { "flex-gradient.json", "--size 300x48 --at 0.25", { "0.25" }, 300, 48 },
        { "flex-carousel.json", "--at 0,1", { "0", "1" }, 320, 50 },
        // 1 s: the picture is edge-on; it turns out of sight, not out of the frame
        { "flex-flip.json", "--size 320x48 --at 0.5,1,1.5", { "0.5", "1", "1.5" }, 320, 48 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.markup);
        // Cleared for each case, so that frames left by an earlier case cannot satisfy this case's
        // checks.
        fs::remove_all(m_directory / "frames");
        auto result = run("preview " + sample(c.markup) + " " + c.arguments + " " + out());
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, "");
        // Each frame is named after its time, for example frame-0.25.png for --at 0.25.
        for (const char* time : c.frames)
            EXPECT_EQ(pngSize(m_directory / "frames" / ("frame-" + std::string(time) + ".png")), std::pair(c.width, c.height)) << time;
        // Frames side by side, 8 points apart and from the edges, their times under them.
        uint32_t count = uint32_t(c.frames.size());
        // The width is 8 + count × (width + 8) and the height is height + 34, made of two 8-point
        // margins and an 18-point caption. Four 320x50 frames give 1320x84.
        EXPECT_EQ(pngSize(m_directory / "frames" / "contact-sheet.png"), std::pair(8 + count * (c.width + 8), c.height + 34));
    }
}

TEST_F(ZapriPreview, TapsPrintTheClickData)
{
    // The tap lands on the container and on the title label; the first one
    // comes before the ad has been shown for any time and is ignored.
    auto result = run("preview " + sample("flex-label.json") + " --at 1 --tap 5,5@0 --tap 100,20@0.5 --tap 20,20@2 " + out());
    // Steps run in time order: the taps at 0 and 0.5 s, the frame at 1 s, then the tap at 2 s.
    // Each click prints one line, and the second line's container touches include those of the
    // first click.
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out,
        "{\"interactions\":{\"container\":{\"touches\":[\"0,100,20,0.500000\",\"1,100,20,0.500000\"]},"
        "\"title\":{\"touches\":[\"0,46,16,0.500000\",\"1,46,16,0.500000\"]}}}\n"
        "{\"interactions\":{\"container\":{\"touches\":[\"0,100,20,0.500000\",\"1,100,20,0.500000\",\"0,20,20,2.000000\",\"1,20,20,2.000000\"]},"
        "\"logo\":{\"touches\":[\"0,14,16,2.000000\",\"1,14,16,2.000000\"]},"
        "\"title\":{\"touches\":[\"0,46,16,0.500000\",\"1,46,16,0.500000\"]}}}\n");
    // Only the tap at 0 s made no click, so exactly one line reaches standard error.
    EXPECT_EQ(result.err, "zapri preview: the tap at 5,5 at 0 s made no click\n");
}

TEST_F(ZapriPreview, BrokenMarkupIsExplainedWithPaths)
{
    struct Case {
        const char* name;
        const char* markup;
        int status;
        std::vector<std::string> errors;
    };
    // Cases with status 0 build and print warnings, and cases with status 1 fail and print why. An
    // empty errors list means the JSON itself was rejected.
    const Case cases[] = {
        { "entries left out and values that fell back", R"({"ta": [0, 0, 320, 20], "v": [
              {"t": "l", "x": "Hello", "fs": "big", "fco": [1, 0, 0]},
              {"t": "q"},
              {"t": "i", "$": "logo", "a": [{"t": "K", "kp": "opacity", "vt": "F", "vs": [0, 1], "kt": [0.5, 1]}]},
              {"t": "P", "a": [{"t": "B", "kp": "opacity", "vt": "F", "fm": "x"}]}]})",
            0,
            { "ta: narrower or lower than 44 points: the whole ad takes taps", "v[0].fs: \"big\" has no leading number, read as 0",
                "v[0].fco: an array of 3, not four numbers [red, green, blue, alpha]; using the default",
                "v[1].t: unknown view type \"q\" (l, i, bg, p or P): left out", "v[2].$: no asset \"logo\" was downloaded: left out",
                "v[3].a[0].fm: unknown fill mode \"x\" (r, f, b or fb); using the default" } },
        { "a key-frame animation refused", R"({"v": [{"t": "P", "a": [{"t": "K", "kp": "opacity", "vt": "F", "vs": [0, 1], "kt": [0.5, 1]}]}]})", 0,
            { "v[0].a[0].kt: first key time is not 0: left out", "v[0].a: no usable animation: the view has none" } },
        { "an asset table that is not a dictionary", R"({"$": "logo", "v": []})", 1,
            { "$: a string, not a dictionary of assets: the ad fails", "zapri preview: the ad did not build: the markup's \"$\" is not a dictionary" } },
        { "a missing asset file", R"({"$": {"logo": {"u": "no-such-file.png"}}, "v": []})", 1,
            { "zapri preview: asset \"logo\": cannot read '" + (m_directory / "no-such-file.png").string() + "': no such file" } },
        { "an asset outside the assets directory", R"({"$": {"logo": {"u": "../logo.png"}}, "v": []})", 1,
            { "zapri preview: asset \"logo\": a relative path may not leave the assets directory" } },
        { "an asset that is not an image", R"({"$": {"logo": {"u": "markup.json"}}, "v": [{"t": "i", "$": "logo"}]})", 0,
            { "v[0].$: asset \"logo\" is not an image: left out" } },
        { "not JSON", R"({"v": [)", 1, {} },
        { "JSON, but not an object", R"([1, 2])", 1, {} },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The markup is written into the temporary directory, which makes it the default assets
        // directory. So "no-such-file.png" is looked up there, and "markup.json" names this very
        // file, which is not an image.
        auto markup = write("markup.json", c.markup);
        auto result = run("preview '" + markup.string() + "' " + out());
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, "");
        if (c.errors.empty()) // the decoder's own reason follows
            EXPECT_TRUE(result.err.starts_with("zapri preview: '" + markup.string() + "' is not a JSON object: ")) << result.err;
        else
            EXPECT_EQ(result.errorLines(), c.errors);
        // A contact sheet appears only when the ad built, because the default times always give at
        // least one frame.
        EXPECT_EQ(fs::exists(m_directory / "frames" / "contact-sheet.png"), c.status == 0);
        // Removed so that the next case starts without frames.
        fs::remove_all(m_directory / "frames");
    }
}

TEST_F(ZapriPreview, AssetsAreFoundByNamePathOrFileURL)
{
    std::string logo = std::string(ZAPRI_SAMPLES) + "/flex-label.png";
    fs::create_directories(m_directory / "assets");
    fs::copy_file(logo, m_directory / "assets" / "logo.png");
    const std::string markups[] = {
        R"({"$": {"logo": {"u": "logo.png"}}, "v": [{"t": "i", "$": "logo", "f": [0, 0, 40, 40]}]})",
        R"({"$": {"logo": {"u": ")" + logo + R"("}}, "v": [{"t": "i", "$": "logo", "f": [0, 0, 40, 40]}]})",
        R"({"$": {"logo": {"u": "file://)" + logo + R"("}}, "v": [{"t": "i", "$": "logo", "f": [0, 0, 40, 40]}]})",
    };
    for (auto& text : markups) {
        SCOPED_TRACE(text);
        auto markup = write("markup.json", text);
        auto result = run("preview '" + markup.string() + "' --assets '" + (m_directory / "assets").string() + "' --at 0 " + out());
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, ""); // the image view was built
    }
}

TEST_F(ZapriPreview, BadUsage)
{
    auto markup = write("markup.json", "{}");
    // Each of these must fail argument parsing with status 2 and the usage text. They cover no
    // markup, no --out, a size without x, a non-number time, a negative time, a tap without @ and
    // an unknown flag.
    const std::string cases[] = {
        "preview",
        "preview '" + markup.string() + "'", // no --out
        "preview '" + markup.string() + "' --size 320 " + out(),
        "preview '" + markup.string() + "' --at 1,x " + out(),
        "preview '" + markup.string() + "' --at -1 " + out(),
        "preview '" + markup.string() + "' --tap 1,2 " + out(),
        "preview '" + markup.string() + "' --bogus " + out(),
    };
    for (auto& arguments : cases) {
        SCOPED_TRACE(arguments);
        auto result = run(arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find("usage: zapri preview"), std::string::npos);
    }
    // A markup file that does not exist passes parsing and fails only when read, which gives
    // status 1 rather than 2.
    EXPECT_EQ(run("preview '" + (m_directory / "missing.json").string() + "' " + out()).status, 1);
}
