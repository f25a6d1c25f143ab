#pragma once
// Variable read (0x0021) and write (0x0022) requests, and the fixed request sets
// the programs send. Every request here carries transaction id 0.
#include "common/core/bytes.h"

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace ruvo::protocol {

// The id lists of the fixed read requests, in the order they are sent.
namespace readset {
// The type comes last so that the settings are shown before the model switches.
inline constexpr std::array<std::uint8_t, 8> ActualSettings { 0x01, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x00 };
// Each direction id stands before its state id: a decoded direction clears the state box.
inline constexpr std::array<std::uint8_t, 11> Db { 0x22, 0x23, 0x24, 0x25, 0x26, 0x20, 0x21, 0x27, 0x28, 0x29, 0x2A };
inline constexpr std::array<std::uint8_t, 21> Box { 0x20, 0x21, 0x23, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36,
    0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x07, 0x08 };
inline constexpr std::array<std::uint8_t, 5> AdValues { 0x22, 0x23, 0x24, 0x25, 0x26 };
inline constexpr std::array<std::uint8_t, 6> Io { 0x20, 0x21, 0x27, 0x28, 0x29, 0x2A };
inline constexpr std::array<std::uint8_t, 19> BoxButton { 0x20, 0x21, 0x23, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36,
    0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F };
inline constexpr std::array<std::uint8_t, 2> Supply { 0x08, 0x07 };
inline constexpr std::array<std::uint8_t, 1> TypeProbe { 0x00 };
// The module answers in this order; discovery relies on the name coming last.
inline constexpr std::array<std::uint8_t, 4> Discovery { 0x00, 0x11, 0x01, 0x15 };
inline constexpr std::array<std::uint8_t, 2> VersionCheck { 0x00, 0x01 };
// The module restarts and does not answer.
inline constexpr std::array<std::uint8_t, 1> ProcessorReset { 0x02 };
} // namespace readset

// One item of a write request; a command variable (0x03, 0x04, 0x05) has no value bytes.
struct WriteItem {
    std::uint8_t id = 0;
    ByteBuffer value;
    bool operator==(const WriteItem&) const = default;
};

// A 0x0021 frame asking for `ids`; nothing when the list does not fit one frame.
std::optional<ByteBuffer> buildReadRequest(ByteView ids);

// The data of a 0x0022 request: each id followed by its value bytes.
ByteBuffer encodeWriteItems(const std::vector<WriteItem>& items);
// A 0x0022 frame; nothing when the items do not fit one frame.
std::optional<ByteBuffer> buildWriteRequest(const std::vector<WriteItem>& items);

// The fixed read requests as whole frames.
ByteBuffer readActualSettingsRequest();
ByteBuffer dbReadRequest();
ByteBuffer boxReadRequest();
ByteBuffer adGetValuesRequest();
ByteBuffer ioReadRequest();
ByteBuffer boxReadButtonRequest();
ByteBuffer supplyReadRequest();
ByteBuffer typeProbeRequest();
ByteBuffer discoveryRequest();
ByteBuffer versionCheckRequest();
ByteBuffer processorResetRequest();

// Bits 0-6 the baud-rate index, bit 7 flow control.
ByteBuffer uartWriteRequest(std::uint8_t settings);
// Seconds; 0 switches the module's time-out off.
ByteBuffer tcpTimeoutWriteRequest(std::uint8_t seconds);
ByteBuffer ipWriteRequest(const std::array<std::uint8_t, 4>& address);
ByteBuffer maskWriteRequest(const std::array<std::uint8_t, 4>& mask);
// The first 16 single-byte characters of `name`, padded with spaces to 16.
ByteBuffer nameWriteRequest(std::string_view name);
std::array<std::uint8_t, 16> nameValue(std::string_view name);

ByteBuffer saveUserSettingsRequest();
ByteBuffer restoreUserSettingsRequest();
ByteBuffer restoreFactorySettingsRequest();

// DB model: direction and state masks of lines 1-8, 9-16 and 17-19 (bits 0-2).
struct DbIoMasks {
    std::uint8_t direction1 = 0;
    std::uint8_t state1 = 0;
    std::uint8_t direction2 = 0;
    std::uint8_t state2 = 0;
    std::uint8_t direction3 = 0;
    std::uint8_t state3 = 0;
};
ByteBuffer dbIoWriteRequest(const DbIoMasks& masks);
// The masks of the 19 lines from each line's direction (true: input) and state; line k is index k-1.
inline constexpr std::size_t kDbIoLines = 19;
DbIoMasks dbIoMasksOf(const std::array<bool, kDbIoLines>& input, const std::array<bool, kDbIoLines>& state);

// BOX model: the analog threshold as volts16.16 and the outputs 1-16 (bit i = output i+1).
ByteBuffer boxWriteRequest(std::int32_t threshold, std::uint16_t outputs);

// A threshold track-bar position (0.1 V steps) as volts16.16, rounded toward zero.
std::int32_t thresholdFromPosition(int position);

} // namespace ruvo::protocol
