// Makes the demo's classes known to interface files.
#pragma once

namespace jestbox {

void registerJestboxClasses();

} // namespace jestbox
