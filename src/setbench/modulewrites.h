#pragma once
// What on Setbench's connection changes the module, and which module that is:
// from its first write on, the connection holds the module's lock so that no
// other run writes to it at the same time. Pure.
#include "common/core/bytes.h"
#include "protocol/ports.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace ruvo::setbench {

// A variable write on the main port, or anything sent to the flash-loading port.
bool changesTheModule(std::uint16_t port, ByteView bytes);

// The MAC address the six fields show, when they show one (two hex digits each).
std::optional<std::array<std::uint8_t, 6>> macOfFields(const std::array<QString, 6>& fields);

} // namespace ruvo::setbench
