/*
 * Builds the request frames for flashing an I2C device and decodes what comes back. The image is
 * first laid out by uploadBuffer; its blocks are then written and read back by offset, and
 * firstDifference compares a block read with that buffer. The start command carries the padded
 * length. Nothing is kept between calls, so the order of the steps is up to the caller.
 */
#include "i2cflash.h"

#include "protocol/i2c.h"

#include <algorithm>

namespace ruvo::reflasher::i2cflash {

namespace {

constexpr std::uint8_t kTypeRegister = 0x00;
constexpr std::uint8_t kVersionRegister = 0x01;
constexpr std::uint8_t kFirstPieceRegister = 0x18;
constexpr std::uint8_t kCommandRegister = 0x1C;
constexpr std::uint8_t kExecuteRegister = 0x1D;
constexpr std::size_t kPieces = kBlockSize / kPieceSize;
constexpr std::uint8_t kOk = protocol::kI2CStatusOk;

using Sub = protocol::I2CSubTransaction;

// The command is added to an offset or length that has to be a multiple of 64, which leaves the
// low six bits free for it: offset 128 with WriteBlock gives 130 (0x82).
Sub commandSub(std::uint8_t address, std::uint32_t word)
{
    ByteBuffer write {kCommandRegister, 0xAA, 0x55};
    appendBe32(write, word);
    return {address, std::move(write), 0};
}

Sub executeSub(std::uint8_t address) { return {address, {kExecuteRegister}, 0}; }

ByteBuffer frameOf(const std::vector<Sub>& subs)
{
    // Every request here is a handful of short sub-transactions: it always encodes.
    return *protocol::buildI2CRequest(subs, 0);
}

} // namespace

// At least one fill byte always follows the image: 61 bytes give 64, but 62 bytes, which with the
// two lead bytes fill a block exactly, give 128.
std::size_t paddedLength(std::size_t imageSize) { return kBlockSize * ((imageSize + 2) / kBlockSize) + kBlockSize; }

ByteBuffer uploadBuffer(ByteView image)
{
    ByteBuffer buffer(paddedLength(image.size()), kFillByte);
    buffer[0] = 0x55;
    buffer[1] = 0xAA;
    std::copy(image.begin(), image.end(), buffer.begin() + 2);
    return buffer;
}

ByteBuffer readTypeVersionRequest(std::uint8_t address)
{
    return frameOf({{address, {kTypeRegister}, 4}, {address, {kVersionRegister}, 4}});
}

// The buffer must hold 64 bytes from the offset on; this is not checked here. The execute comes
// last, after all four pieces are in their registers.
ByteBuffer writeBlockRequest(std::uint8_t address, ByteView buffer, std::size_t offset)
{
    std::vector<Sub> subs {commandSub(address, static_cast<std::uint32_t>(offset) + command::WriteBlock)};
    for (std::size_t piece = 0; piece < kPieces; ++piece) {
        ByteBuffer write {static_cast<std::uint8_t>(kFirstPieceRegister + piece)};
        const auto from = buffer.begin() + static_cast<std::ptrdiff_t>(offset + piece * kPieceSize);
        std::reverse_copy(from, from + kPieceSize, std::back_inserter(write));
        subs.push_back({address, std::move(write), 0});
    }
    subs.push_back(executeSub(address));
    return frameOf(subs);
}

ByteBuffer readBlockRequest(std::uint8_t address, std::size_t offset)
{
    std::vector<Sub> subs {commandSub(address, static_cast<std::uint32_t>(offset) + command::ReadBlock),
        executeSub(address)};
    // The pieces are read after the execute, as that is what runs the read command.
    for (std::size_t piece = 0; piece < kPieces; ++piece)
        subs.push_back({address, {static_cast<std::uint8_t>(kFirstPieceRegister + piece)}, kPieceSize});
    return frameOf(subs);
}

ByteBuffer startFlashingRequest(std::uint8_t address, std::size_t length)
{
    return frameOf({commandSub(address, static_cast<std::uint32_t>(length) + command::StartFlashing),
        executeSub(address)});
}

// Each sub-transaction answers with the bytes it read and then one status byte, so the size alone
// tells the kinds apart: 4+1+4+1 = 10 for type and version, 6 statuses for a write, 2 + 4 x 17 =
// 70 for a read, 2 for the start. One status other than OK leaves the answer Invalid.
Answer decodeAnswer(ByteView d)
{
    Answer answer;
    const auto allOk = [&d](std::initializer_list<std::size_t> at) {
        return std::all_of(at.begin(), at.end(), [&d](std::size_t i) { return d[i] == kOk; });
    };
    if (d.size() == 10 && allOk({4, 9})) {
        answer.kind = Answer::Kind::TypeVersion;
        answer.values.type = readBe32(d, 0);
        const VersionWord word = decodeVersionWord(d[5], d[6], d[7], d[8]);
        answer.values.firmware = word.firmware;
        answer.values.hardware = word.hardware;
    } else if (d.size() == 6 && allOk({0, 1, 2, 3, 4, 5})) {
        answer.kind = Answer::Kind::BlockWritten;
    } else if (d.size() == 70 && allOk({0, 1, 18, 35, 52, 69})) {
        answer.kind = Answer::Kind::BlockRead;
        for (std::size_t piece = 0; piece < kPieces; ++piece) {
            // Skips the statuses of command and execute, then steps over 16 bytes and a status:
            // pieces start at 2, 19, 36 and 53.
            const auto from = d.begin() + static_cast<std::ptrdiff_t>(2 + 17 * piece);
            std::reverse_copy(from, from + kPieceSize, std::back_inserter(answer.block));
        }
    } else if (d.size() == 2 && allOk({0, 1})) {
        answer.kind = Answer::Kind::FlashingStarted;
    }
    return answer;
}

std::optional<std::size_t> firstDifference(ByteView block, ByteView buffer, std::size_t offset)
{
    for (std::size_t i = 0; i < kBlockSize; ++i) {
        const std::uint8_t expected = offset + i < buffer.size() ? buffer[offset + i] : kFillByte;
        // A block that is too short differs at its first missing byte.
        if (i >= block.size() || block[i] != expected)
            return offset + i;
    }
    return std::nullopt;
}

} // namespace ruvo::reflasher::i2cflash
