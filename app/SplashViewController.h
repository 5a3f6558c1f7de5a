// The launch screen: the splash image for two seconds, then a fade out of
// everything and a fade in of the sound screen (without the splash).
#pragma once

#include "app/JestboxViewController.h"
#include "platform/system/RunLoop.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/controls/ImageView.h"

namespace jestbox {

class SplashViewController final : public platform::ViewController {
public:
    static platform::Ref<SplashViewController> create() { return platform::adoptRef(*new SplashViewController); }

    // Seconds the splash stays before fading, and the length of each fade.
    static constexpr double splashDuration = 2.0;
    static constexpr double fadeDuration = 0.75;

    platform::Timer* timer() const { return m_timer.get(); }
    platform::ImageView* splashImageView() const { return m_splashImageView.get(); }
    JestboxViewController* viewController() const { return m_viewController.get(); }

    void loadView() override;
    void fadeScreen();
    void finishedFading();

private:
    SplashViewController() = default;

    // The one-shot timer; invalidated if the controller goes first.
    platform::TimerHandle m_timer;
    platform::RefPtr<platform::ImageView> m_splashImageView;
    platform::RefPtr<JestboxViewController> m_viewController;
};

} // namespace jestbox
