#pragma once
// The module's ports, named here once for the tools and the virtual module.
// Loopback tries shift them all by one offset.
#include <cstdint>

namespace ruvo {

// UDP: discovery, variables, address change, I2C scan.
constexpr std::uint16_t kDiscoveryPort = 7010;
// TCP: the module's serial line (UART).
constexpr std::uint16_t kUartPort = 8000;
// TCP: firmware and web image uploads.
constexpr std::uint16_t kFlashPort = 8004;
// TCP: variables, restart, the I2C pass-through; the presence check without echo.
constexpr std::uint16_t kControlPort = 8010;

} // namespace ruvo
