#pragma once
// How the values a module or I2C device reports become the fields and texts of
// a device record. Shared by the discovery answer and the I2C information answer.
#include "common/core/bytes.h"
#include "records.h"

#include <array>
#include <string>

namespace ruvo::discovery {

constexpr std::size_t kTypeValueSize = 4;
constexpr std::size_t kVersionsValueSize = 4;
constexpr std::size_t kMacValueSize = 6;
constexpr std::size_t kNameValueSize = 16;

// "00-0B-2A-01-02-0F"
std::string macText(const std::array<std::uint8_t, 6>& mac);
// "192.168.16.5"
std::string ipText(const std::array<std::uint8_t, 4>& ip);

// Each takes exactly the value's bytes (the caller has checked the size).
void applyTypeValue(VRKCVarnokDevice& device, ByteView value);
void applyVersionsValue(VRKCVarnokDevice& device, ByteView value);
void applyMacValue(VRKCVarnokDevice& device, ByteView value);
void applyNameValue(VRKCVarnokDevice& device, ByteView value);

// The class mask of an address: 255.0.0.0 below 128, 255.255.0.0 below 192,
// 255.255.255.0 above. The prefix the system knows is deliberately not used:
// the module takes the mask the dialog sends.
std::array<std::uint8_t, 4> classMask(const std::array<std::uint8_t, 4>& ip);

enum class I2CAddressStyle {
    HexAndDecimal, // "0x50 (80)"
    Decimal,       // "80"
};
std::string i2cAddressText(std::uint8_t address, I2CAddressStyle style);

} // namespace ruvo::discovery
