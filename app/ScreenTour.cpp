#include "app/ScreenTour.h"

#include "adclient/ZapriView.h"
#include "app/SplashViewController.h"
#include "platform/system/Clock.h"
#include "platform/system/FileSystem.h"
#include "platform/system/RunLoop.h"

#include <cstdio>

namespace jestbox {

using namespace platform;

namespace {

// The banner when it is on screen: a ZapriView in a shown branch of the tree.
zapri::ZapriView* visibleBanner(View& view)
{
    if (view.isHidden() || view.alpha() <= 0)
        return nullptr;
    if (auto* banner = dynamic_cast<zapri::ZapriView*>(&view))
        return banner;
    for (auto& subview : view.subviews()) {
        if (auto* banner = visibleBanner(subview))
            return banner;
    }
    return nullptr;
}

class Tour {
public:
    Tour(ScreenBackend& screen, const TourOptions& options)
        : m_screen(screen)
        , m_options(options)
        , m_start(Clock::current().monotonicTime())
    {
    }

    double elapsed() const { return Clock::current().monotonicTime() - m_start; }
    double remaining() const { return std::max(0.0, m_options.duration - elapsed()); }

    // Runs the loop until `seconds` after launch (or the end of the run).
    void runUntilTime(double seconds)
    {
        RunLoop::main().runUntil([&] { return elapsed() >= seconds || m_screen.isClosed(); }, std::max(0.0, std::min(seconds, m_options.duration) - elapsed()));
    }

    bool save(const char* name)
    {
        if (!m_options.screenshotsDirectory)
            return true;
        std::string path = appendingPathComponent(*m_options.screenshotsDirectory, name);
        if (!m_screen.saveSnapshot(path)) {
            std::fprintf(stderr, "jestbox: cannot save %s\n", path.c_str());
            return false;
        }
        std::printf("jestbox: %5.2f s  %s\n", elapsed(), path.c_str());
        std::fflush(stdout);
        return true;
    }

    bool run()
    {
        constexpr double fadeStart = SplashViewController::splashDuration;
        constexpr double fade = SplashViewController::fadeDuration;
        bool saved = true;
        runUntilTime(fadeStart / 2);
        saved &= save("1-splash.png");
        runUntilTime(fadeStart + fade / 2);
        saved &= save("2-fading.png");
        runUntilTime(fadeStart + 2 * fade + 0.1);

        // The sound screen once the first ad shows (or as it is when none
        // has come before the end of the run).
        zapri::ZapriView* banner = nullptr;
        RunLoop::main().runUntil([&] { return (banner = visibleBanner(m_screen.window())) || m_screen.isClosed(); }, remaining());
        if (banner)
            runUntilTime(elapsed() + 0.3); // the banner's images settle
        saved &= save("3-sound-screen.png");

        if (banner && m_options.screenshotsDirectory && remaining() > 0.5) {
            Rect frame = banner->convertRectTo(banner->bounds(), nullptr);
            m_screen.tap({ frame.midX(), frame.midY() });
            // Mid-pulse, with the spinner that comes after 0.3 s.
            runUntilTime(elapsed() + 0.35);
            saved &= save("4-click.png");
        }
        runUntilTime(m_options.duration);
        return saved;
    }

private:
    ScreenBackend& m_screen;
    const TourOptions& m_options;
    double m_start;
};

} // namespace

bool runTour(ScreenBackend& screen, const TourOptions& options)
{
    if (options.screenshotsDirectory && !createDirectories(*options.screenshotsDirectory)) {
        std::fprintf(stderr, "jestbox: cannot create %s\n", options.screenshotsDirectory->c_str());
        return false;
    }
    return Tour(screen, options).run();
}

} // namespace jestbox
