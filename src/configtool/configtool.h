#pragma once
// ruvo-config's entry: the sub-commands list, get, set and apply.
#include <string>
#include <vector>

namespace ruvo::configtool {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitRefused = 2; // start::kExitRefused: a command line, an input file or an address refused

// The application name of the tool's error log (Error_<name>.log in the data folder).
inline constexpr const char* kConfigApplicationName = "Ruvo-TCP config tool";

// Needs a QCoreApplication. `args` without the program name.
int runConfigTool(const std::vector<std::string>& args);

} // namespace ruvo::configtool
