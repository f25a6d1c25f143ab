/*
 * Judges from the environment and Qt's options alone whether a window could open, without
 * connecting to a display.
 */
#include "common/start/displaycheck.h"

#include "common/start/qtoptions.h"

#include <cstdlib>

namespace ruvo {

namespace {

bool named(const char* variable)
{
    const char* value = std::getenv(variable);
    return value && *value;
}

} // namespace

bool windowPlatformAvailable(const std::vector<std::string>& qtOptions)
{
    // The display variables must not be empty, whereas QT_QPA_PLATFORM counts as soon as it is
    // set.
    return named("DISPLAY") || named("WAYLAND_DISPLAY") || std::getenv("QT_QPA_PLATFORM") != nullptr
        || choosesPlatform(qtOptions);
}

} // namespace ruvo
