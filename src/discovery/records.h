#pragma once
// The result records of the scanner: a discovered module or I2C device, and one
// IPv4 address of a local adapter. Plain records; the scanner's lists own them.
#include <array>
#include <cstdint>
#include <string>

namespace ruvo::discovery {

// One module found by discovery, or one I2C device found behind a module.
// `name` holds the 16 name bytes exactly as the device sent them (one character
// per byte, pad bytes included); a window converts them with fromLatin1.
struct VRKCVarnokDevice {
    std::string ipAddress = "0.0.0.0";
    std::array<std::uint8_t, 4> ip {};
    std::string macAddress = "00.00.00.00.00.00";
    std::array<std::uint8_t, 6> mac {};
    std::string typeText = "Not defined";
    std::uint16_t type = 0;
    std::uint16_t subType = 0;
    std::string name = "Not defined";
    std::string hwVersionText = "Not defined";
    std::array<std::uint8_t, 2> hwVersion {};
    std::string fwVersionText = "Not defined";
    std::array<std::uint8_t, 2> fwVersion {};
    std::string i2cAddressText = "Not defined";
    std::uint8_t i2cAddress = 0;
};

// One IPv4 address of one local adapter.
struct VRKCNetBoard {
    std::string name = "Not defined";
    std::string description = "Not defined";
    std::string ipAddress = "0.0.0.0";
    std::array<std::uint8_t, 4> ip {};
    std::string subnetMask = "0.0.0.0";
    std::array<std::uint8_t, 4> mask {};
    std::string macAddress = "00.00.00.00.00.00";
    std::array<std::uint8_t, 6> mac {};
};

} // namespace ruvo::discovery
