// Running the demo for a while on either screen, optionally saving a tour
// of screenshots on the way.
#pragma once

#include "platform/screens/ScreenBackend.h"

#include <optional>
#include <string>

namespace jestbox {

struct TourOptions {
    // Seconds of real time to run.
    double duration { 10.0 };
    // When set, the folder that receives the screenshots: the splash, the
    // fade, the sound screen with its first ad, the banner's click
    // animation after a tap on it (made by the tour), the in-app browser
    // that the click opened (closed with Done afterwards), the next ad
    // swiped to its second page (the carousel, in the network's rotation),
    // and the canvas panel that a tap on the ad after it opens.
    std::optional<std::string> screenshotsDirectory;
};

// Runs the main run loop for the duration (less if the screen is closed);
// false when a screenshot could not be saved.
bool runTour(platform::ScreenBackend&, const TourOptions&);

} // namespace jestbox
