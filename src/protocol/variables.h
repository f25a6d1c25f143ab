#pragma once
// The module's numbered variables: ids, value widths and the fixed request sets.
#include "common/core/bytes.h"

#include <optional>
#include <utility>

namespace ruvo::protocol {

namespace var {
constexpr std::uint8_t Type = 0x00;
constexpr std::uint8_t Versions = 0x01;
constexpr std::uint8_t ProcessorReset = 0x02;
constexpr std::uint8_t SaveUser = 0x03;
constexpr std::uint8_t RestoreUser = 0x04;
constexpr std::uint8_t RestoreFactory = 0x05;
constexpr std::uint8_t Supply = 0x07;
constexpr std::uint8_t Warnings = 0x08;
constexpr std::uint8_t Mac = 0x11;
constexpr std::uint8_t Ip = 0x12;
constexpr std::uint8_t Mask = 0x13;
constexpr std::uint8_t TcpTimeout = 0x14;
constexpr std::uint8_t Name = 0x15;
constexpr std::uint8_t Uart = 0x16;
constexpr std::uint8_t Io1Dir = 0x20;     // DB; BOX: analog threshold (4 bytes)
constexpr std::uint8_t Io1State = 0x21;   // DB; BOX: outputs 1-16 (2 bytes)
constexpr std::uint8_t Ad0 = 0x22;
constexpr std::uint8_t Ad1 = 0x23;        // DB; BOX: input states (2 bytes)
constexpr std::uint8_t Ad2 = 0x24;
constexpr std::uint8_t Ad3 = 0x25;
constexpr std::uint8_t Ad4 = 0x26;
constexpr std::uint8_t Io2Dir = 0x27;
constexpr std::uint8_t Io2State = 0x28;
constexpr std::uint8_t Io3Dir = 0x29;
constexpr std::uint8_t Io3State = 0x2A;
constexpr std::uint8_t BoxInput1 = 0x30;  // .. 0x3F
constexpr std::uint8_t BoxInput16 = 0x3F;
constexpr std::size_t NameLength = 16;
} // namespace var

enum class Model { DB, BOX };

// Width of the value behind `id` as a module sends it, or nothing for an id the
// system does not know. The command ids 0x02..0x05 have width 0.
std::optional<std::size_t> variableWidth(std::uint8_t id, Model model);

// What a type value (variable 0x00) makes of the window: which group it shows.
enum class ModelRule { None, DbReduced, DbFull, Box };

// 1.0 and 1.1: reduced DB; 1.2 and 1.3: full DB; 8.0 and 8.2: BOX; anything else: none.
ModelRule modelRuleForType(std::uint32_t type);

// The model the decoder switches to, or nothing when the rule leaves it as it was.
std::optional<Model> modelOf(ModelRule rule);

// The web files page's "Fat 24" option: on for type 8.2 only, off for every other type.
constexpr bool fat24ForType(std::uint32_t type) { return type == 0x00080002; }

} // namespace ruvo::protocol
