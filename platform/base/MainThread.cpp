#include "platform/base/MainThread.h"

#include <thread>

namespace platform {

namespace {

// Made on first use, which is at the latest the start-up below: a static
// initializer of another file that asks earlier also runs on the main
// thread.
const std::thread::id& mainThreadID()
{
    static const std::thread::id id = std::this_thread::get_id();
    return id;
}

[[maybe_unused]] const bool recordedAtStartUp = (mainThreadID(), true);

} // namespace

bool isMainThread()
{
    return std::this_thread::get_id() == mainThreadID();
}

} // namespace platform
