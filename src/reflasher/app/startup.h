#pragma once
// Reflasher's entry: data folder, reporter, command line, then the windows and
// the event loop. Returns the exit code: 0 done, 1 upgrade failed, 2 refused.
namespace ruvo::reflasher {

int runReflasher(int argc, char** argv);

} // namespace ruvo::reflasher
