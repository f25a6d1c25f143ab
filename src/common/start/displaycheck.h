#pragma once
// Whether a window program can show its window at all.
#include <string>
#include <vector>

namespace ruvo {

// True when a display is named (DISPLAY, WAYLAND_DISPLAY), or a window platform is
// chosen (QT_QPA_PLATFORM, or -platform among Qt's options).
bool windowPlatformAvailable(const std::vector<std::string>& qtOptions);

} // namespace ruvo
