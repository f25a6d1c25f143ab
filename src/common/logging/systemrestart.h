#pragma once
// Restarting the computer, the reporter's action 1. The request itself goes
// through a replaceable function: a real program may install one; the default
// restarts nothing and answers false, and tests never restart the machine.
#include <functional>

namespace ruvo {

using SystemRestartFunction = std::function<bool()>;
void setSystemRestartFunction(SystemRestartFunction f); // empty: the default

// Notes "Restart windows" in the error file, asks for the restart and, when the
// request is refused, notes "Restart Windows failed". True when the restart started.
bool restartSystem();

} // namespace ruvo
