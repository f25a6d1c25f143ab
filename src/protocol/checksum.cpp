/*
 * Computes the checksum that frame.cpp appends and verifies.
 */
#include "checksum.h"

namespace ruvo::protocol {

std::uint16_t checksum(ByteView covered)
{
    std::uint32_t acc = 0;
    std::size_t i = 0;
    for (; i + 1 < covered.size(); i += 2)
        acc += std::uint32_t(((covered[i] << 8) | covered[i + 1]) ^ 0xFFFF);
    if (i < covered.size())
        acc += (std::uint32_t(covered[i] ^ 0xFF) << 8) | 0xFF;
    acc = (acc >> 16) + (acc & 0xFFFF);
    // The first fold can carry again: 0x1FFFF becomes 0x10000, which this one turns into 0x0001.
    acc = (acc >> 16) + (acc & 0xFFFF);
    return static_cast<std::uint16_t>(acc);
}

void storeChecksum(std::uint8_t* buffer, std::size_t count)
{
    // The buffer must have room for count + 2 bytes.
    const std::uint16_t sum = checksum(ByteView(buffer, count));
    buffer[count] = static_cast<std::uint8_t>(sum >> 8);
    buffer[count + 1] = static_cast<std::uint8_t>(sum);
}

} // namespace ruvo::protocol
