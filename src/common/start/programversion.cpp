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

bool asksForVersion(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--")
            return false;
        if (arg == "--version")
            return true;
    }
    return false;
}

} // namespace ruvo
