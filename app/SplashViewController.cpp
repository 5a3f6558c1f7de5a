/*
 * Builds the launch screen and drives its two fades. loadView puts the splash image over a
 * transparent sound screen and schedules a one-shot timer. After splashDuration, fadeScreen fades
 * the whole root view out, and its delegate, finishedFading, fades the root and the sound screen
 * back in and drops the splash.
 */
#include "app/SplashViewController.h"

#include "platform/system/Bundle.h"
#include "platform/ui/Screen.h"

namespace jestbox {

using namespace platform;

void SplashViewController::loadView()
{
    Ref<View> root = View::create(Screen::applicationFrame());
    root->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    setView(root.ptr());

    // A missing picture leaves an empty image view; the timing is the same.
    auto path = Bundle::mainBundle().pathForResource("Splash", "png");
    m_splashImageView = ImageView::create(path ? Image::imageWithContentsOfFile(*path) : nullptr);
    m_splashImageView->setFrame({ 0, 0, 320, 480 });
    root->addSubview(*m_splashImageView);

    m_viewController = JestboxViewController::createFromInterfaceFile("JestboxViewController", Bundle::mainBundle());
    View& soundScreen = m_viewController->view();
    // Starts invisible so only the splash shows; finishedFading raises it to 1.
    soundScreen.setAlpha(0);
    root->addSubview(soundScreen);

    // The timer holds only a weak reference, so a controller destroyed before it fires gets no
    // fadeScreen call.
    WeakPtr<SplashViewController> weakThis = *this;
    m_timer = Timer::scheduledTimer(splashDuration, Repeats::No, [weakThis](Timer&) {
        if (auto* controller = weakThis.get())
            controller->fadeScreen();
    });
}

void SplashViewController::fadeScreen()
{
    View::beginAnimations();
    View::setAnimationDuration(fadeDuration);
    // finishedFading runs once this fade ends, which starts the second fade.
    View::setAnimationDelegate(this, &SplashViewController::finishedFading);
    view().setAlpha(0);
    View::commitAnimations();
}

void SplashViewController::finishedFading()
{
    View::beginAnimations();
    View::setAnimationDuration(fadeDuration);
    view().setAlpha(1.0);
    if (m_viewController)
        m_viewController->view().setAlpha(1.0);
    View::commitAnimations();
    // The root view is fully transparent now, so only the sound screen is
    // seen fading in.
    if (m_splashImageView)
        m_splashImageView->removeFromSuperview();
}

} // namespace jestbox
