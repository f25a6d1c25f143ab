#pragma once
// What a run that is stopped from outside (Ctrl-C, SIGTERM) leaves behind, by the
// step it was in, so that the line a script reads says what to do next.
#include <string>

namespace ruvo::reflasher {

// "interrupted while flashing: the module may need this upgrade again", by state.
std::string interruptedStepText(int state);

} // namespace ruvo::reflasher
