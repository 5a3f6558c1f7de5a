// A screen without a display: the window is drawn into an offscreen image
// when a snapshot is asked for. Tests and tools use it to take PNG
// snapshots and to tap views. A program that stands in for a display (the
// demo without one) also has it draw frames as a display would, so that
// what happens on a view's first draw happens at the same moment as on a
// real screen.
#pragma once

#include "platform/screens/ScreenBackend.h"
#include "platform/system/RunLoop.h"

namespace platform {

class HeadlessScreen final : public ScreenBackend {
public:
    explicit HeadlessScreen(Window& window, double scale = 1.0);
    ~HeadlessScreen() override;

    // From now on, draws a frame at each tick of the given rate when
    // something changed or while anything animates, and throws it away.
    void drawFramesLikeADisplay(double framesPerSecond = 60.0);
    unsigned framesDrawn() const { return m_framesDrawn; }

    void run(double seconds) override;

    // The height of the on-screen keyboard that text input brings up
    // (platform/ui/Keyboard.h); 0, like a desktop window's, until set.
    // Back to 0 when the screen goes away.
    void setKeyboardHeight(double);

private:
    TimerHandle m_frameTimer;
    bool m_needsDraw { true };
    unsigned m_framesDrawn { 0 };
};

} // namespace platform
