#pragma once
// The host's side of an I2C device's boot registers, as the tests drive them:
// a command word to 0x1C (after AA 55), 64-byte blocks as four 16-byte pieces in
// 0x18..0x1B travelling last byte first, and 0x1D to carry a command out.
#include "protocol/i2c.h"

#include <vector>

namespace ruvo::vmod::test {

inline protocol::I2CSubTransaction bootCommand(std::uint8_t address, std::uint32_t word)
{
    ByteBuffer w = { 0x1C, 0xAA, 0x55 };
    appendBe32(w, word);
    return { address, w, 0 };
}

// Command 2: write the 64 bytes of `image` at `offset`.
inline std::vector<protocol::I2CSubTransaction> writeBlock(std::uint8_t address, const ByteBuffer& image,
    std::size_t offset)
{
    std::vector<protocol::I2CSubTransaction> subs = { bootCommand(address, std::uint32_t(offset) + 2) };
    for (std::uint8_t k = 0; k < 4; ++k) {
        ByteBuffer w = { static_cast<std::uint8_t>(0x18 + k) };
        for (std::size_t i = 0; i < 16; ++i)
            w.push_back(image[offset + 16 * k + 15 - i]);
        subs.push_back({ address, w, 0 });
    }
    subs.push_back({ address, { 0x1D }, 0 });
    return subs;
}

// Command 1: read the 64 bytes at `offset` back through the four piece registers.
inline std::vector<protocol::I2CSubTransaction> readBlock(std::uint8_t address, std::size_t offset)
{
    return { bootCommand(address, std::uint32_t(offset) + 1), { address, { 0x1D }, 0 }, { address, { 0x18 }, 16 },
        { address, { 0x19 }, 16 }, { address, { 0x1A }, 16 }, { address, { 0x1B }, 16 } };
}

// The 64 bytes of a read-back answer (two status bytes, then four pieces of 16
// bytes each followed by its status), in block order.
inline ByteBuffer blockFromReadBack(const ByteBuffer& d)
{
    ByteBuffer block(64);
    for (std::size_t k = 0; k < 4; ++k)
        for (std::size_t i = 0; i < 16; ++i)
            block[16 * k + 15 - i] = d[2 + 17 * k + i];
    return block;
}

} // namespace ruvo::vmod::test
