/*
 * Packs data into a frame and unpacks it again, with the checksum covering the header and data on
 * both sides.
 */
#include "frame.h"

#include "checksum.h"

namespace ruvo::protocol {

ByteBuffer buildFrame(std::uint16_t function, std::uint16_t transaction, ByteView data)
{
    ByteBuffer out;
    out.reserve(kFrameOverhead + data.size());
    appendBe16(out, function);
    appendBe16(out, transaction);
    appendBe16(out, static_cast<std::uint16_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    // storeChecksum writes into existing bytes, so the buffer has to grow first.
    out.resize(out.size() + kChecksumSize);
    storeChecksum(out.data(), kHeaderSize + data.size());
    return out;
}

bool verifyChecksum(ByteView covered, std::uint8_t high, std::uint8_t low)
{
    return checksum(covered) == static_cast<std::uint16_t>((high << 8) | low);
}

std::optional<Frame> parseFrame(ByteView bytes)
{
    if (bytes.size() < kFrameOverhead)
        return std::nullopt;
    // Bytes 4 and 5 hold the data length, and the size check above guarantees that they exist. A
    // frame with 3 data bytes must be exactly 11 bytes long.
    const std::size_t length = readBe16(bytes, 4);
    if (bytes.size() != kFrameOverhead + length)
        return std::nullopt;
    const std::size_t covered = kHeaderSize + length;
    if (!verifyChecksum(bytes.first(covered), bytes[covered], bytes[covered + 1]))
        return std::nullopt;
    Frame f;
    f.function = readBe16(bytes, 0);
    f.transaction = readBe16(bytes, 2);
    f.data.assign(bytes.begin() + kHeaderSize, bytes.begin() + static_cast<std::ptrdiff_t>(covered));
    return f;
}

} // namespace ruvo::protocol
