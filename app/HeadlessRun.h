// Running the demo without a display: the window on the headless screen in
// real time, optionally saving a tour of screenshots.
#pragma once

#include "platform/Window.h"

#include <optional>
#include <string>

namespace jestbox {

struct HeadlessRunOptions {
    // Seconds of real time to run.
    double duration { 10.0 };
    // When set, the folder that receives the screenshots: the splash, the
    // fade, the sound screen with its first ad, and the banner's click
    // animation after a tap on it.
    std::optional<std::string> screenshotsDirectory;
    // Draw the first frame and stop (for measuring start-up).
    bool quitAfterFirstFrame { false };
};

// Runs the main run loop for the duration; false when a screenshot could
// not be saved.
bool runHeadless(platform::Window&, const HeadlessRunOptions&);

} // namespace jestbox
