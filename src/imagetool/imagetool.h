#pragma once
// ruvo-image's commands: pack, unpack, inc and info, run on a parsed command
// line. Results go to `out`, errors and notes to `err`.
#include "commandline.h"

#include <ostream>

namespace ruvo::imagetool {

enum ExitCode : int {
    kExitDone = 0,
    kExitFailed = 1,  // a file could not be read or written
    kExitRefused = 2, // the command line or an input was refused
};

int runCommand(const Command& command, std::ostream& out, std::ostream& err);

// The whole program: parses `args` (without the program name) and runs the command.
int runImageTool(std::span<const std::string> args, std::ostream& out, std::ostream& err);

} // namespace ruvo::imagetool
