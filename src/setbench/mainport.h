#pragma once
// Where a complete frame of the main port goes.
#include <cstdint>

namespace ruvo::setbench {

enum class FrameRoute { I2CAnswer, I2CScanAnswer, I2CError, Variables, Drop };

// Variable answers are shown only while the port chooser shows the main port.
FrameRoute routeFrame(std::uint16_t function, bool mainPortChosen);

} // namespace ruvo::setbench
