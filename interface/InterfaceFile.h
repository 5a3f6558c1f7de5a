// Interface files: a small JSON format of our own that describes objects
// (views with their subviews, view controllers, plain objects) by class
// name, and connects their outlets and actions. docs/interface-files.md
// describes the format.
//
// Loading makes every object, sets the properties the file gives, connects
// the outlets, then the actions, and finally sends awakeFromNib() to each
// object made, in the file's order. The object that loads the file is its
// owner, named "owner" in connections.
//
// This is the one part of the platform that reads JSON, so it sits above
// the JSON codec in a library of its own.
#pragma once

#include "platform/base/Object.h"
#include "platform/system/Bundle.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform {

class ViewController;

struct InterfaceFileResult {
    // The objects listed at the top of the file (not the subviews), in
    // order; empty when loading failed.
    std::vector<Ref<Object>> topLevelObjects;
    // Why loading failed; empty on success.
    std::string error;
    bool succeeded() const { return error.empty(); }
};

// The file type of interface files in a bundle: "Name.interface".
inline constexpr std::string_view interfaceFileType = "interface";

// Loads the bundle's interface file `name` with `owner` as its owner. A
// failure (no such file, bytes that do not decode, an unknown class or
// property, a connection that does not fit) is logged with the file's
// name; the objects made are dropped without awakeFromNib() (outlets of
// the owner connected before the failing entry stay connected).
InterfaceFileResult loadInterfaceFile(std::string_view name, const Bundle&, Object& owner);
// The same from the file's bytes; `name` is used in messages only.
InterfaceFileResult loadInterfaceFileFromData(std::string_view data, std::string_view name, const Bundle&, Object& owner);

// Makes the controller load its view from the bundle's interface file
// `name`, with itself as owner, the first time its view is asked for
// (a file that fails leaves the controller's plain default view).
void setInterfaceFileForViewController(ViewController&, std::string name, const Bundle&);

} // namespace platform
