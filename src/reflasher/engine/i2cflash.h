#pragma once
// Flashing an I2C device through the module's pass-through on the control port. The
// device's boot firmware takes a 64-byte block in four 16-byte registers
// (0x18 to 0x1B, each piece sent and read back in reverse byte order), and a
// command (0xAA 0x55 + a 32-bit word) written to 0x1C and run by 0x1D.
#include "common/core/bytes.h"
#include "compatibility.h"

#include <cstdint>
#include <optional>

namespace ruvo::reflasher::i2cflash {

constexpr std::size_t kBlockSize = 64;
constexpr std::size_t kPieceSize = 16;
constexpr std::uint8_t kFillByte = 0xFF;

namespace command {
constexpr std::uint32_t ReadBlock = 1;
constexpr std::uint32_t WriteBlock = 2;
constexpr std::uint32_t StartFlashing = 6;
} // namespace command

// 64 x floor((imageSize + 2) / 64) + 64: always a whole block more than the lead
// bytes and the image need.
std::size_t paddedLength(std::size_t imageSize);

// 0x55 0xAA, the whole image, then fill bytes up to paddedLength.
ByteBuffer uploadBuffer(ByteView image);

// Whole request frames (function 0x0007, transaction id 0).
ByteBuffer readTypeVersionRequest(std::uint8_t address);
ByteBuffer writeBlockRequest(std::uint8_t address, ByteView buffer, std::size_t offset);
ByteBuffer readBlockRequest(std::uint8_t address, std::size_t offset);
ByteBuffer startFlashingRequest(std::uint8_t address, std::size_t paddedLength);

// The device's answers (data of a 0x0008 frame), as the upgrade reads them.
struct Answer {
    enum class Kind { TypeVersion, BlockWritten, BlockRead, FlashingStarted, Invalid };
    Kind kind = Kind::Invalid;
    DeviceValues values; // TypeVersion
    ByteBuffer block;    // BlockRead: the 64 bytes in block order
};
Answer decodeAnswer(ByteView data);

// Offset in `buffer` of the first byte of the block at `offset` that `block`
// does not repeat; nothing when all 64 match.
std::optional<std::size_t> firstDifference(ByteView block, ByteView buffer, std::size_t offset);

} // namespace ruvo::reflasher::i2cflash
