// The main thread: the thread the program starts on, which runs the main
// run loop. The objects of the UI graph (views, layers, controllers),
// timers and weak references live there; only values (strings, numbers,
// dictionaries, data), errors and the JSON scanners may be used elsewhere.
//
// Debug builds check the rule where such objects are referenced, weakly
// dereferenced and scheduled: ASSERT_MAIN_THREAD() aborts with the place
// that broke it. Release builds (NDEBUG) compile the checks out.
#pragma once

#include <cassert>

namespace platform {

// True on the thread the program started on (recorded while the program
// starts, before main() runs).
bool isMainThread();

} // namespace platform

#define ASSERT_MAIN_THREAD() assert(::platform::isMainThread() && "a main-thread object is used on another thread")
