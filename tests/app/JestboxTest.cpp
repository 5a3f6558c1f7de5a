// The demo application launched from its real bundle (the built one, with
// its generated picture and sound) against the reference ad network on
// 127.0.0.1, on the headless screen with the manual clock.
#include "app/AdViewController.h"
#include "app/JestboxAppDelegate.h"
#include "app/JestboxClasses.h"
#include "app/SplashViewController.h"
#include "interface/ApplicationMain.h"
#include "platform/base/Log.h"
#include "platform/screens/HeadlessScreen.h"
#include "platform/system/SystemSound.h"
#include "tests/support/AdClientTestSupport.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace jestbox;

namespace {

// The base fixture supplies the ad server, the manual clock, a scratch directory and runUntil.
class JestboxTest : public zapri::testing::AdClientTest {
protected:
    void SetUp() override
    {
        AdClientTest::SetUp();
        registerJestboxClasses();
        // Each played sound's path is recorded instead of being played, so tests can count
        // presses.
        SystemSound::setPlayObserverForTesting([this](const std::string& path) { m_plays.push_back(path); });
    }

    void TearDown() override
    {
        SystemSound::setPlayObserverForTesting(nullptr);
        // The ad hosts are released before the delegate is cleared and the base tear-down runs.
        AdViewController::releaseAllForTesting();
        Application::shared().setDelegate({});
        AdClientTest::TearDown();
    }

    // The built bundle (or another resource folder), pointed at the test's
    // ad server.
    void launch(std::string resourcePath = JESTBOX_BUNDLE_DIR)
    {
        // The info dictionary always comes from the built bundle, even when resources come from
        // another folder, so a bare folder still gets the test server hosts.
        Ref<MutableDictionary> info = Bundle::create(JESTBOX_BUNDLE_DIR)->infoDictionary().mutableCopy();
        for (const char* key : { "ZapriRequestHost", "ZapriNoticeHost", "ZapriStaticHost" })
            info->setObject(String::create(m_server.baseURL()), key);
        Bundle::setMainBundle(Bundle::create(std::move(resourcePath), info.ptr()));
        zapri::ZapriAppData::sharedAppData().resetForTesting();
        ASSERT_TRUE(launchApplication(Bundle::mainBundle()));
        // Launch must leave a JestboxAppDelegate whose root controller is the splash; the helpers
        // below use m_splash without checking it.
        m_delegate = dynamic_cast<JestboxAppDelegate*>(Application::shared().delegate());
        ASSERT_TRUE(m_delegate);
        m_splash = dynamic_cast<SplashViewController*>(m_delegate->viewController());
        ASSERT_TRUE(m_splash);
    }

    JestboxViewController& soundScreen() { return *m_splash->viewController(); }

    AdViewController* adHost()
    {
        // Only direct subviews of the sound screen are searched. Null means no ad host has been
        // added.
        for (auto& subview : soundScreen().view().subviews()) {
            if (auto* host = dynamic_cast<AdViewController*>(subview->viewController()))
                return host;
        }
        return nullptr;
    }

    // Reads the presented opacity at the clock's current time, so an animation in flight counts,
    // not just the model value.
    double opacity(View& view) { return view.layer().presentationValues(m_clock.monotonicTime()).opacity; }

    // Turns absolute times into advances: from 1.99, advanceTo(2.375) advances 0.385.
    void advanceTo(double seconds) { m_clock.advance(seconds - m_clock.monotonicTime()); }

    JestboxAppDelegate* m_delegate { nullptr };
    SplashViewController* m_splash { nullptr };
    std::vector<std::string> m_plays;
};

TEST_F(JestboxTest, TheSplashShowsForTwoSecondsThenTheSoundScreenFadesIn)
{
    launch();
    Window* window = Application::shared().keyWindow();
    ASSERT_EQ(window, m_delegate->window());
    View& root = m_splash->view();
    ASSERT_EQ(root.superview(), window);
    // Root sits below the 20-point status bar: 480 - 20 = 460 high.
    EXPECT_EQ(root.frame(), Rect(0, 20, 320, 460));
    EXPECT_EQ(root.autoresizingMask(), 18u);
    ImageView* splash = m_splash->splashImageView();
    ASSERT_TRUE(splash && splash->image());
    // The picture's frame is the whole screen even under the status bar.
    EXPECT_EQ(splash->frame(), Rect(0, 0, 320, 480));
    EXPECT_EQ(soundScreen().view().superview(), &root);
    EXPECT_EQ(root.subviews().back().ptr(), &soundScreen().view()); // above the picture
    // The sound screen starts fully transparent.
    EXPECT_EQ(opacity(soundScreen().view()), 0);

    // The timeline is: splash until 2.0 s, root fades out from 2.0 to 2.75 s (2.375 s is partway),
    // picture removed at 2.75 s, root fades back in until 3.5 s (3.1 s is partway).
    advanceTo(1.99);
    EXPECT_EQ(opacity(root), 1);
    EXPECT_TRUE(m_splash->timer()->isValid());
    advanceTo(2.0 + 0.375);
    EXPECT_GT(opacity(root), 0.05);
    EXPECT_LT(opacity(root), 0.95);
    EXPECT_EQ(splash->superview(), &root);

    // The fade-out ends: the window shows through, and the picture is gone
    // before anything fades in.
    advanceTo(2.75);
    EXPECT_NEAR(opacity(root), 0, 1e-9);
    EXPECT_EQ(splash->superview(), nullptr);
    advanceTo(3.1);
    EXPECT_GT(opacity(root), 0.05);
    EXPECT_LT(opacity(root), 0.95);

    advanceTo(3.5);
    EXPECT_EQ(opacity(root), 1);
    EXPECT_EQ(opacity(soundScreen().view()), 1);
    EXPECT_EQ(root.superview(), window); // stays for the life of the process
    EXPECT_EQ(soundScreen().view().superview(), &root);
}

TEST_F(JestboxTest, TheButtonPlaysTheSoundOnEachPress)
{
    launch();
    advanceTo(3.5);
    // The sound file reference and its system sound id are set up by 3.5 s.
    ASSERT_TRUE(soundScreen().bNoteFileURLRef());
    EXPECT_EQ(soundScreen().bNoteFileURLRef()->fileSystemPath(), std::string(JESTBOX_BUNDLE_DIR) + "/dee.wav");
    EXPECT_NE(soundScreen().bNoteFileObject(), 0u);

    HeadlessScreen screen(*Application::shared().keyWindow());
    for (int press = 0; press < 3; ++press)
        screen.tap({ 160, 20 + 222 });
    ASSERT_EQ(m_plays.size(), 3u);
    EXPECT_EQ(m_plays[0], std::string(JESTBOX_BUNDLE_DIR) + "/dee.wav");
}

TEST_F(JestboxTest, MissingPictureAndSoundChangeNothingButWhatIsShownAndHeard)
{
    // Only the interface files are copied into the scratch folder, so it has neither the splash
    // picture nor dee.wav.
    for (const char* name : { "MainWindow.interface", "JestboxViewController.interface" })
        std::filesystem::copy_file(std::filesystem::path(JESTBOX_BUNDLE_DIR) / name, m_directory / name);
    LogCapture log;
    launch(m_directory.string());
    EXPECT_FALSE(m_splash->splashImageView()->image());
    EXPECT_EQ(m_splash->splashImageView()->frame(), Rect(0, 0, 320, 480));
    EXPECT_FALSE(soundScreen().bNoteFileURLRef());
    EXPECT_EQ(soundScreen().bNoteFileObject(), 0u);

    advanceTo(2.75);
    EXPECT_EQ(m_splash->splashImageView()->superview(), nullptr);
    advanceTo(3.5);
    HeadlessScreen(*Application::shared().keyWindow()).tap({ 160, 242 });
    EXPECT_TRUE(m_plays.empty());
    // No log line may mention the missing sound.
    for (auto& line : log.lines())
        EXPECT_EQ(line.find("dee"), std::string::npos) << line;
}

TEST_F(JestboxTest, TheAdHostShowsTheFirstAdAndRefreshesEveryMinute)
{
    m_server.setAdSequence({ "text", "text", "banner" });
    LogCapture log;
    launch();
    AdViewController* host = adHost();
    ASSERT_TRUE(host);
    View& area = host->view();
    // Until the first ad arrives, the host is hidden, its banner is not attached and no refresh
    // timer exists.
    EXPECT_TRUE(area.isHidden());
    ASSERT_TRUE(host->zapriAd());
    EXPECT_EQ(host->zapriAd()->superview(), nullptr);
    EXPECT_FALSE(host->refreshTimer());

    ASSERT_TRUE(runUntil([&] { return !area.isHidden(); }));
    // The host area is at the root's bottom: 412 + 48 = 460.
    EXPECT_EQ(area.frame(), Rect(0, 412, 320, 48));
    EXPECT_EQ(host->zapriAd()->superview(), &area);
    EXPECT_EQ(host->zapriAd()->frame(), area.bounds());
    ASSERT_TRUE(host->refreshTimer());
    EXPECT_TRUE(host->refreshTimer()->isValid());
    EXPECT_EQ(host->refreshTimer()->interval(), 60.0);
    auto lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Zapri: Did receive ad"), lines.end());
    EXPECT_EQ(m_server.requestCount("/ad_source.php"), 1u);

    // The banner is placed once: moving the host's superview later does
    // not move it.
    area.superview()->setFrame({ 0, 0, 300, 400 });
    EXPECT_EQ(host->zapriAd()->frame(), Rect(0, 0, 320, 48));

    // Each minute the host asks; the client goes to the network only when
    // its last fresh request is 30 seconds old, and not at all while a
    // banner picture is shown.
    advanceTo(60.5);
    // At 60 s the timer fires while the last fresh request is 60 s old, so request 2 goes out. The
    // refresh right after it, and the one at 75 s (14.5 s later), are both too soon, so the count
    // stays at 2.
    ASSERT_TRUE(runUntil([&] { return m_server.requestCount("/ad_source.php") == 2; }));
    host->refreshAd();
    advanceTo(75);
    host->refreshAd();
    runUntil([] { return false; }, 0.3);
    EXPECT_EQ(m_server.requestCount("/ad_source.php"), 2u);
    advanceTo(120.5);
    // The 120 s tick sends request 3, which serves the banner. After that, the ticks at 180 s and
    // 240 s send nothing.
    ASSERT_TRUE(runUntil([&] { return m_server.requestCount("/ad_source.php") == 3; }));
    runUntil([] { return false; }, 0.5); // the banner picture arrives and replaces the text ad
    advanceTo(240.5);
    runUntil([] { return false; }, 0.3);
    EXPECT_EQ(m_server.requestCount("/ad_source.php"), 3u);
}

TEST_F(JestboxTest, ATestAdReplacesTheBannerWithAnAdOfTheAction)
{
    launch();
    AdViewController* host = adHost();
    ASSERT_TRUE(host);
    ASSERT_TRUE(runUntil([&] { return !host->view().isHidden(); }));
    platform::RefPtr<zapri::ZapriView> first = host->zapriAd();

    // The test ad at once detaches the old banner and stops the refresh timer; a new timer exists
    // once the new banner is placed.
    host->requestTestAd("call");
    EXPECT_FALSE(first->superview());
    EXPECT_FALSE(host->refreshTimer());
    auto* banner = host->zapriAd();
    ASSERT_TRUE(banner && banner != first.get());
    ASSERT_TRUE(runUntil([&] { return banner->superview() == &host->view(); }));
    EXPECT_EQ(banner->frame(), host->view().bounds());
    ASSERT_TRUE(host->refreshTimer());
    auto* controller = static_cast<zapri::ZapriViewInternal*>(banner)->controller();
    ASSERT_TRUE(controller && controller->currentlyDisplayedAd());
    EXPECT_EQ(controller->currentlyDisplayedAd()->action(), "call");
    auto requests = m_server.receivedRequests();
    auto last = std::find_if(requests.rbegin(), requests.rend(), [](auto& request) { return request.path == "/ad_source.php"; });
    ASSERT_NE(last, requests.rend());
    // The last ad request carries m=test and the chosen action.
    EXPECT_EQ(last->parameter("m"), "test");
    EXPECT_EQ(last->parameter("test_action"), "call");
}

TEST_F(JestboxTest, TheAdHostGivesUpWhenTheFirstAdFails)
{
    // Every ad request answers 404 until the faults are cleared.
    m_server.setFault("/ad_source.php", zapri::server::Fault::status(404));
    LogCapture log;
    launch();
    AdViewController* host = adHost();
    ASSERT_TRUE(host);
    ASSERT_TRUE(runUntil([&] { return !host->zapriAd(); }));
    auto lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Zapri: Did fail to receive ad"), lines.end());
    EXPECT_TRUE(host->view().isHidden());
    EXPECT_FALSE(host->refreshTimer());

    // Nothing is asked again for the rest of the process.
    m_server.clearFaults();
    // Even with the fault gone, neither refreshAd nor 600 seconds of clock time sends a second
    // request.
    host->refreshAd();
    advanceTo(600);
    runUntil([] { return false; }, 0.2);
    EXPECT_EQ(m_server.requestCount("/ad_source.php"), 1u);
    EXPECT_TRUE(host->view().isHidden());
}

TEST_F(JestboxTest, TheHostAnswersAsTheDemoApplication)
{
    // Created directly, without launching the application.
    auto host = AdViewController::create();
    EXPECT_EQ(host->publisherId(), "b7e0c41d93f2a6e");
    EXPECT_EQ(host->mayAskForLocation(), true);
    EXPECT_EQ(host->primaryTextColor(), Color::fromRGBA(1, 1, 1, 1));
    EXPECT_EQ(host->secondaryTextColor(), Color::fromRGBA(1, 1, 1, 1));
    EXPECT_EQ(host->adBackgroundColor(), Color::fromRGBA(0, 0, 0, 1));
    // Everything else is left to the client's defaults.
    EXPECT_FALSE(host->useTestAd());
    EXPECT_FALSE(host->useGraySpinner());
    EXPECT_FALSE(host->keywords());
    EXPECT_FALSE(host->respondsToAdTextColor());
}

} // namespace
