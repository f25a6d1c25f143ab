#pragma once
#include "common/core/bytes.h"

namespace ruvo::protocol {

// Sum of the one's complements of the big-endian 16-bit words, folded twice; an
// odd last byte is the high half of a word whose low half is 0. Where the
// Internet checksum would give 0x0000 this gives 0xFFFF, and modules compare
// the two bytes as a plain number, so it must be computed exactly this way.
std::uint16_t checksum(ByteView covered);

// Writes the checksum of the first `count` bytes of `buffer` into the two bytes behind them.
void storeChecksum(std::uint8_t* buffer, std::size_t count);

} // namespace ruvo::protocol
