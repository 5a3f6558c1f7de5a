// Running the demo for a while on either screen, optionally saving a tour
// of screenshots on the way.
#pragma once

#include "platform/screens/ScreenBackend.h"

#include <optional>
#include <string>

namespace jestbox {

// Whether the run reports the demo's resident memory around a landing page
// instead of touring the screens.
enum class MemoryReport {
    No,
    Yes,
};

struct TourOptions {
    // Seconds of real time to run.
    double duration { 10.0 };
    // When set, the folder that receives the screenshots: the splash, the
    // fade, the sound screen with its first ad, the banner's click
    // animation after a tap on it (made by the tour), the in-app browser
    // that the click opened (closed with Done afterwards), the next ad
    // swiped to its second page (the carousel, in the network's rotation),
    // the canvas panel that a tap on the ad after it opens; then, with ads
    // of the network's test mode, a search ad and its search page with
    // suggestions for typed text, the call and the contact confirmations
    // (each cancelled), and a store ad whose tap hands the cleaned store
    // link to the system.
    std::optional<std::string> screenshotsDirectory;
    // With MemoryReport::Yes the run prints the resident memory of the demo
    // and of its WebKit processes before a tap on the first ad, with the
    // in-app browser that the tap opened up and its page loaded, and 15 s
    // after Done took it away; then once more the same way, and ends (the
    // duration only bounds it).
    MemoryReport memoryReport { MemoryReport::No };
};

// Runs the main run loop for the duration (less if the screen is closed);
// false when a screenshot could not be saved, or when the memory report
// found no ad or no landing page to report on.
bool runTour(platform::ScreenBackend&, const TourOptions&);

} // namespace jestbox
