// Short sounds from files (the system sounds of the platform), played
// through libcanberra. Without a sound device playing does nothing and
// never fails or blocks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform::SystemSound {

using SoundID = uint32_t;

// Registers the sound file; 0 when the file does not exist.
SoundID create(const std::string& path);
// Starts the sound again each time (a sound already playing is not stopped).
void play(SoundID);
void dispose(SoundID);

// Tests observe plays instead of hearing them.
void setPlayObserverForTesting(std::function<void(const std::string& path)>);

} // namespace platform::SystemSound
