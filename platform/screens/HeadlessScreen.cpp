#include "platform/screens/HeadlessScreen.h"

#include "platform/system/RunLoop.h"

namespace platform {

void HeadlessScreen::run(double seconds)
{
    if (seconds > 0)
        RunLoop::main().runUntil([] { return false; }, seconds);
    else
        RunLoop::main().run();
}

} // namespace platform
