#include "app/JestboxClasses.h"

#include "app/AdViewController.h"
#include "app/JestboxAppDelegate.h"
#include "app/JestboxViewController.h"
#include "platform/ClassRegistry.h"

namespace jestbox {

void registerJestboxClasses()
{
    platform::registerClass("JestboxAppDelegate", [] { return platform::AnyObject(JestboxAppDelegate::create()); });
    platform::registerClass("JestboxViewController", [] { return platform::AnyObject(JestboxViewController::create()); });
    platform::registerClass("AdViewController", [] { return platform::AnyObject(AdViewController::create()); });
}

} // namespace jestbox
