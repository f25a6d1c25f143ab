#pragma once
// What every program prints for --version: its name and the tools' version,
// which the build sets once (the project's version in the top CMakeLists.txt).
// Whether --version was asked is the pre-scan's (common/start/commandline.h).
#include <string>
#include <string_view>

namespace ruvo {

// The tools' version, "1.0.0".
const char* toolsVersion();

// "reflasher (Ruvo-TCP tools) 1.0.0" and a line break.
std::string programVersionText(std::string_view program);

} // namespace ruvo
