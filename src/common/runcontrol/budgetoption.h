#pragma once
// The error budget as an option of a tool that changes many modules
// (--max-failed N|P%), declared alike for ruvo-fleet and ruvo-config apply.
#include "common/runcontrol/runstop.h"

#include <string>

namespace ruvo {

namespace start {
class CommandLine;
}

// --max-failed for `command` ("" is the program itself): the budget into
// `into`, or the refusal that says what it takes.
void declareMaxFailed(start::CommandLine& cl, const std::string& command, FailureBudget& into);

} // namespace ruvo
