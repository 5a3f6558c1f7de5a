// The reference network's flex ads as they appear on screen, compared with
// golden pictures: the label beside its bevelled picture, the gradient in
// the ad's own colour, the carousel on its first page and swiped to its
// second, and the picture turning in 3D half-way through its first quarter.
#include "flex/ZapriFlexAd.h"
#include "tests/support/AdClientTestSupport.h"
#include "tests/support/Pixels.h"

#include "adviews/ZapriPagingScrollView.h"
#include "platform/screens/HeadlessScreen.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/ScrollView.h"
#include "server/AdCatalogue.h"

using namespace zapri;
using namespace zapri::testing;

namespace {

class Owner : public ZapriFlexAdDelegate {
public:
    int outcomes { 0 };
    bool loaded { false };
    void flexAdDidLoad(ZapriFlexAdBase&) override
    {
        ++outcomes;
        loaded = true;
    }
    void flexAdDidFailLoadWithError(ZapriFlexAdBase&, platform::Error&) override { ++outcomes; }
};

platform::ScrollView* scrollViewIn(platform::View& view)
{
    if (auto* scrollView = dynamic_cast<platform::ScrollView*>(&view))
        return scrollView;
    for (auto& subview : view.subviews()) {
        if (auto* found = scrollViewIn(subview))
            return found;
    }
    return nullptr;
}

} // namespace

class ZapriFlexAdPicturesTest : public AdClientTest {
protected:
    void SetUp() override
    {
        AdClientTest::SetUp();
        ZapriFlexAd::resetColorsForTesting();
    }

    // The catalogue ad's flex ad, loaded and on a 320×48 screen.
    void show(const char* name)
    {
        server::AdCatalogue catalogue;
        auto ad = catalogue.ad(name);
        ASSERT_TRUE(ad);
        auto served = server::replacingBase(*ad, m_server.baseURL());
        auto* markup = platform::downcast<platform::Dictionary>(served.get()).objectForKey<platform::Dictionary>("markup");
        ASSERT_TRUE(markup);
        m_flexAd = ZapriFlexAd::initWithDictionary(*markup, m_owner, nullptr, { 0, 0, 320, 48 });
        ASSERT_TRUE(runUntil([&] { return m_owner.outcomes > 0; }));
        ASSERT_TRUE(m_owner.loaded);
        m_window = platform::Window::create({ 0, 0, 320, 48 });
        m_window->addSubview(m_flexAd->containerView());
        m_screen = std::make_unique<platform::HeadlessScreen>(*m_window);
    }

    platform::RefPtr<ZapriFlexAd> m_flexAd;
    platform::RefPtr<platform::Window> m_window;
    std::unique_ptr<platform::HeadlessScreen> m_screen;
    Owner m_owner;
};

TEST_F(ZapriFlexAdPicturesTest, StillAds)
{
    for (const char* name : { "flex-label", "flex-gradient", "flex-carousel" }) {
        SCOPED_TRACE(name);
        show(name);
        EXPECT_TRUE(platform::test::matchesGolden(m_screen->snapshot(), name));
    }
}

TEST_F(ZapriFlexAdPicturesTest, TheCarouselSwipedToItsSecondPage)
{
    show("flex-carousel");
    m_screen->snapshot(); // the first draw shows the first page
    m_screen->touchDown({ 240, 24 });
    for (double x = 220; x >= 80; x -= 20) {
        m_clock.advance(0.016);
        m_screen->touchMove({ x, 24 });
    }
    m_screen->touchUp({ 80, 24 });
    for (int frame = 0; frame < 60; ++frame) {
        m_clock.advance(1.0 / 60);
        platform::RunLoop::main().runPending();
    }
    auto* scrollView = scrollViewIn(m_flexAd->containerView());
    ASSERT_TRUE(scrollView);
    EXPECT_EQ(scrollView->contentOffset().x, 320);
    EXPECT_TRUE(platform::test::matchesGolden(m_screen->snapshot(), "flex-carousel-page-two"));
}

TEST_F(ZapriFlexAdPicturesTest, TheFlipTurnsInPerspective)
{
    show("flex-flip");
    m_screen->snapshot(); // the first draw starts the animation
    m_clock.advance(0.25);
    EXPECT_TRUE(platform::test::matchesGolden(m_screen->snapshot(), "flex-flip-turning"));
}
