/*
 * Drives the shared screen code without a display: an optional repeating timer renders frames into
 * throwaway image contexts, and run() turns the main run loop.
 */
#include "platform/screens/HeadlessScreen.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/system/Clock.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/ViewRenderer.h"

#include <cmath>

namespace platform {

HeadlessScreen::HeadlessScreen(Window& window, double scale)
    : ScreenBackend(window, scale)
{
}

HeadlessScreen::~HeadlessScreen()
{
    // The display callback is cleared only when drawFramesLikeADisplay installed it, which is also
    // when the timer handle is set.
    if (m_frameTimer.get())
        View::setDisplayNeedsUpdateCallback(nullptr);
    platform::setKeyboardHeight(0);
}

void HeadlessScreen::setKeyboardHeight(double height)
{
    platform::setKeyboardHeight(height);
}

void HeadlessScreen::drawFramesLikeADisplay(double framesPerSecond)
{
    View::setDisplayNeedsUpdateCallback([this] { m_needsDraw = true; });
    m_frameTimer = Timer::scheduledTimer(1.0 / framesPerSecond, Repeats::Yes, [this](Timer&) {
        // m_needsDraw starts true, so the first tick always draws; after that a tick draws only if
        // the display callback flagged a change or an animation runs.
        if (!m_needsDraw && !windowsAnimate())
            return;
        m_needsDraw = false;
        Rect frame = window().frame();
        auto context = GraphicsContext::createImageContext({ std::ceil(frame.width()), std::ceil(frame.height()) });
        context->translateCTM(-frame.x(), -frame.y());
        drawWindows(*context, Clock::current().monotonicTime());
        ++m_framesDrawn;
    });
}

void HeadlessScreen::run(double seconds)
{
    // The predicate never holds, so only the time limit ends this run.
    if (seconds > 0)
        RunLoop::main().runUntil([] { return false; }, seconds);
    else
        RunLoop::main().run();
}

} // namespace platform
