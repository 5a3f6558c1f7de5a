/*
 * Launches the application from a bundle. It reads the main interface file's name from the info
 * dictionary and loads that file into the shared application. It calls
 * applicationDidFinishLaunching only when the load succeeded and connected a delegate; any failure
 * returns false.
 */
#include "interface/ApplicationMain.h"

#include "interface/InterfaceFile.h"
#include "platform/base/Log.h"
#include "platform/base/String.h"

namespace platform {

bool launchApplication(const Bundle& bundle)
{
    auto* name = dynamicDowncast<String>(bundle.objectForInfoDictionaryKey(mainInterfaceFileKey));
    if (!name) {
        log(std::string("The bundle names no main interface file (") + mainInterfaceFileKey + ")");
        return false;
    }
    Application& application = Application::shared();
    auto loaded = loadInterfaceFile(name->utf8(), bundle, application);
    if (!loaded.succeeded())
        return false;
    // The delegate is looked up only after loading, since the interface file is what connects it.
    ApplicationDelegate* delegate = application.delegate();
    if (!delegate) {
        log("The main interface file connects no application delegate");
        return false;
    }
    delegate->applicationDidFinishLaunching(application);
    return true;
}

} // namespace platform
