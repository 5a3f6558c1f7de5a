/*
 * Registers three classes under their own names, each with a factory that makes a new instance on
 * every call, so that interface files can name them by string.
 */
#include "app/JestboxClasses.h"

#include "app/AdViewController.h"
#include "app/JestboxAppDelegate.h"
#include "app/JestboxViewController.h"
#include "platform/system/ClassRegistry.h"

namespace jestbox {

void registerJestboxClasses()
{
    platform::registerClass("JestboxAppDelegate", [] { return JestboxAppDelegate::create(); });
    platform::registerClass("JestboxViewController", [] { return JestboxViewController::create(); });
    platform::registerClass("AdViewController", [] { return AdViewController::create(); });
}

} // namespace jestbox
