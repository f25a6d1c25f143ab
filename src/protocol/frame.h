#pragma once
// The binary frame of the discovery, flash and control ports: function code,
// transaction id, data length (all big-endian 16-bit), data, checksum over
// header and data.
#include "common/core/bytes.h"

#include <optional>

namespace ruvo::protocol {

constexpr std::size_t kHeaderSize = 6;
constexpr std::size_t kChecksumSize = 2;
constexpr std::size_t kFrameOverhead = kHeaderSize + kChecksumSize;

namespace fn {
constexpr std::uint16_t I2CScan = 0x0005;
constexpr std::uint16_t I2CScanAnswer = 0x0006;
constexpr std::uint16_t I2CTransaction = 0x0007;
constexpr std::uint16_t I2CAnswer = 0x0008;
constexpr std::uint16_t I2CAnswerAlt3 = 0x0003;
constexpr std::uint16_t I2CAnswerAlt4 = 0x0004;
constexpr std::uint16_t I2CError = 0x0009;
constexpr std::uint16_t ReadVariables = 0x0021;
constexpr std::uint16_t WriteVariables = 0x0022;
constexpr std::uint16_t ReadAnswer = 0x0023;
constexpr std::uint16_t WriteAnswer = 0x0024;
constexpr std::uint16_t ChangeIp = 0x002A;
constexpr std::uint16_t FlashErase = 0x0031;
constexpr std::uint16_t FlashBlock = 0x0032;
constexpr std::uint16_t FlashStatus = 0x0033;
constexpr std::uint16_t FlashActivate = 0x003A;
} // namespace fn

struct Frame {
    std::uint16_t function = 0;
    std::uint16_t transaction = 0;
    ByteBuffer data;

    bool operator==(const Frame&) const = default;
};

// Data longer than 65,535 bytes cannot be framed; the caller keeps to that.
ByteBuffer buildFrame(std::uint16_t function, std::uint16_t transaction, ByteView data);
inline ByteBuffer buildFrame(const Frame& f) { return buildFrame(f.function, f.transaction, f.data); }

// True when the two checksum bytes match the covered header and data.
bool verifyChecksum(ByteView covered, std::uint8_t high, std::uint8_t low);

// Parses exactly one whole frame (as a datagram or a single read carries it).
// Returns nothing when the bytes are too short, the length field disagrees with
// the byte count, or the checksum is wrong.
std::optional<Frame> parseFrame(ByteView bytes);

} // namespace ruvo::protocol
