#pragma once
// Turns the data of a variable answer (0x0023, 0x0024) into typed items, in the
// order the module sent them. The value of an item has no length field: its
// width follows from the id and, for 0x20, 0x21 and 0x23, from the model.
#include "common/core/version.h"
#include "variables.h"

#include <array>
#include <string>
#include <variant>
#include <vector>

namespace ruvo::protocol {

// 0x00: high 16 bits device type, low 16 bits subtype.
struct TypeValue {
    std::uint32_t value = 0;
    bool operator==(const TypeValue&) const = default;
};

// 0x01: the version word, first byte most significant.
struct VersionValueWord {
    std::uint32_t value = 0;
    VersionWord decoded() const
    {
        return decodeVersionWord(static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value));
    }
    bool operator==(const VersionValueWord&) const = default;
};

// 0x07, 0x20 (BOX) and 0x30..0x3F: signed volts16.16.
struct Volts {
    std::int32_t raw = 0;
    double volts() const { return raw / 65536.0; }
    bool operator==(const Volts&) const = default;
};

// 0x08: warning flags (bit 0 temperature, 2 output current, 4 low voltage, 6 high voltage).
struct WarningFlags {
    std::uint32_t value = 0;
    bool operator==(const WarningFlags&) const = default;
};

// 0x22..0x26 and 0x23 on the DB model: 0..65535 stands for 0..5 V.
struct AdCount {
    std::uint16_t value = 0;
    double volts() const { return value * 5.0 / 65535.0; }
    bool operator==(const AdCount&) const = default;
};

// DB I/O lines (0x20, 0x21, 0x27..0x2A): bit 0 is the first line of the group.
struct LineMask {
    std::uint8_t value = 0;
    bool operator==(const LineMask&) const = default;
};

// BOX outputs (0x21) and input states (0x23): bit i is channel i+1.
struct ChannelMask {
    std::uint16_t value = 0;
    bool operator==(const ChannelMask&) const = default;
};

// 0x11: in wire order.
struct MacAddress {
    std::array<std::uint8_t, 6> bytes {};
    bool operator==(const MacAddress&) const = default;
};

// 0x12 and 0x13: first dotted number first.
struct Ipv4Bytes {
    std::array<std::uint8_t, 4> bytes {};
    bool operator==(const Ipv4Bytes&) const = default;
};

// 0x14: seconds, 0 = off.
struct TcpTimeout {
    std::uint8_t seconds = 0;
    bool operator==(const TcpTimeout&) const = default;
};

// 0x15: 16 single-byte characters.
struct DeviceName {
    std::array<std::uint8_t, 16> bytes {};
    // The characters before the first zero byte.
    std::string text() const;
    bool operator==(const DeviceName&) const = default;
};

// 0x16: bits 0-6 the baud-rate index, bit 7 flow control.
struct UartSettingsByte {
    std::uint8_t value = 0;
    bool operator==(const UartSettingsByte&) const = default;
};

using VariableValue = std::variant<TypeValue, VersionValueWord, Volts, WarningFlags, AdCount, LineMask, ChannelMask,
    MacAddress, Ipv4Bytes, TcpTimeout, DeviceName, UartSettingsByte>;

struct VariableItem {
    std::uint8_t id = 0;
    VariableValue value;
    bool operator==(const VariableItem&) const = default;
};

enum class DecodeEnd {
    Complete,  // every byte of the data belongs to an item
    UnknownId, // stopped at an id the window does not show; earlier items stand
    CutShort,  // the last item's value runs past the data; earlier items stand
};

struct VariableDecode {
    std::vector<VariableItem> items;
    DecodeEnd end = DecodeEnd::Complete;
    std::size_t consumed = 0; // bytes taken by `items`; the id that stopped decoding starts here
    std::uint8_t stopId = 0;  // the unknown or cut id when decoding stopped early
    Model model = Model::DB;  // the model in force after the last item
};

// True for the ids an answer on the main port may carry; the command ids 0x02..0x05 are not among them.
bool isDisplayedVariable(std::uint8_t id);

// Decodes items while the data lasts. A type item whose value selects a model
// switches the width of 0x20, 0x21 and 0x23 for the items after it, as the
// window's groups switch when the type arrives.
VariableDecode decodeVariables(ByteView data, Model model);

} // namespace ruvo::protocol
