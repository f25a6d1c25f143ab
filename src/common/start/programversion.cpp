/*
 * Both functions read the one kToolsVersion, so the bare version and the --version line agree.
 */
#include "common/start/programversion.h"

#include "common/start/toolsversion.h"

namespace ruvo {

const char* toolsVersion()
{
    return kToolsVersion;
}

std::string programVersionText(std::string_view program)
{
    return std::string(program) + " (Ruvo-TCP tools) " + kToolsVersion + "\n";
}

} // namespace ruvo
