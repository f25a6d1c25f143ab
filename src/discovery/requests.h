#pragma once
// The datagrams the scanner sends to the module's discovery port.
#include "common/core/bytes.h"
#include "protocol/ports.h"

#include <array>

namespace ruvo::discovery {

// Reads type, MAC, versions and name: 00 21 00 00 00 04 00 11 01 15 FE B4.
ByteBuffer discoveryRequest();

// Tells the module with this MAC address to take a new address and mask
// (function 0x002A, transaction id 1). No answer is expected.
ByteBuffer changeIpRequest(const std::array<std::uint8_t, 6>& mac, const std::array<std::uint8_t, 4>& newIp,
    const std::array<std::uint8_t, 4>& mask);

// The bus scan: 00 05 00 00 00 00 FF FA.
ByteBuffer i2cBusScanRequest();

// Type (register 0x00, 4 bytes), versions (0x01, 4 bytes) and name (0x15, 16
// bytes) of the I2C device at `address`, as three sub-transactions.
ByteBuffer i2cInformationRequest(std::uint8_t address);

// The information answer is accepted only with this many data bytes.
constexpr std::size_t kI2CInformationAnswerSize = 4 + 1 + 4 + 1 + 16 + 1;

} // namespace ruvo::discovery
