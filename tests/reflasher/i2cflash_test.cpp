// The I2C flashing requests byte for byte, the padded length, the answers the
// upgrade accepts, and where a read-back differs.
#include "reflasher/engine/i2cflash.h"

#include "protocol/frame.h"

#include <gtest/gtest.h>

namespace ruvo::reflasher::i2cflash {
namespace {

// Cuts off the 6 bytes of head and the 2 closing bytes; a frame shorter than 8 bytes would give an
// invalid range.
ByteBuffer dataOf(const ByteBuffer& frame) { return ByteBuffer(frame.begin() + 6, frame.end() - 2); }

TEST(I2CFlashTest, PaddedLengthIsAlwaysAWholeBlockMore)
{
    // The length is ((size + 2) / 64 + 1) * 64 with whole-number division, the 2 being the lead
    // bytes. Size 61 gives 63 / 64 = 0 and so 64; size 62 fills a block exactly and gets another
    // one, 128. At least one fill byte therefore always follows the image.
    const std::pair<std::size_t, std::size_t> cases[] = {{100, 128}, {62, 128}, {61, 64}, {190, 256}, {0, 64},
        {126, 192}};
    for (auto [size, length] : cases)
        EXPECT_EQ(paddedLength(size), length) << size;
}

TEST(I2CFlashTest, UploadBufferLeadsWith55AAThenTheImageThenFill)
{
    const ByteBuffer image(100, 0x33);
    const ByteBuffer buffer = uploadBuffer(image);
    // The image takes indexes 2 to 101 and the fill 102 to 127. Fatal, because the checks below
    // index up to 102.
    ASSERT_EQ(buffer.size(), 128u);
    EXPECT_EQ(buffer[0], 0x55);
    EXPECT_EQ(buffer[1], 0xAA);
    EXPECT_EQ(buffer[2], 0x33);
    EXPECT_EQ(buffer[101], 0x33);
    EXPECT_EQ(buffer[102], kFillByte);
}

TEST(I2CFlashTest, ReadTypeAndVersionRequest)
{
    const ByteBuffer frame = readTypeVersionRequest(0x50);
    // 6 bytes of head, 8 of data and 2 closing bytes. The data are two parts of four bytes:
    // address, count of bytes to write, register, count of bytes to read back.
    ASSERT_EQ(frame.size(), 16u);
    EXPECT_EQ(ByteBuffer(frame.begin(), frame.end() - 2),
        (ByteBuffer {0x00, 0x07, 0x00, 0x00, 0x00, 0x08, 0x50, 0x01, 0x00, 0x04, 0x50, 0x01, 0x01, 0x04}));
    // The closing bytes are not spelled out above; parsing the frame checks that they fit.
    EXPECT_TRUE(protocol::parseFrame(frame));
}

TEST(I2CFlashTest, WriteBlockCarriesCommandWord2PlusOffsetAndReversedPieces)
{
    ByteBuffer buffer(128);
    // Each byte holds its own index, so the reversed order can be read off the values.
    for (std::size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = static_cast<std::uint8_t>(i);
    // Byte 0 gets a value other than zero so that it can be told from the read count next to it.
    buffer[0] = 0x55;
    const ByteBuffer frame = writeBlockRequest(0x50, buffer, 0);
    // 94 bytes of data (0x5E): 10 for the command, four pieces of 20 and 4 for the execute
    // register, with 8 bytes of frame around them. A piece is address, count, register, 16 image
    // bytes and the read count.
    ASSERT_EQ(frame.size(), 102u);
    EXPECT_EQ(ByteBuffer(frame.begin(), frame.begin() + 6), (ByteBuffer {0x00, 0x07, 0x00, 0x00, 0x00, 0x5E}));
    const ByteBuffer d = dataOf(frame);
    EXPECT_EQ(ByteBuffer(d.begin(), d.begin() + 10),
        (ByteBuffer {0x50, 0x07, 0x1C, 0xAA, 0x55, 0x00, 0x00, 0x00, 0x02, 0x00}));
    // Piece 0: register 0x18, then bytes 15 down to 0, then the read count 0.
    EXPECT_EQ(d[10], 0x50);
    // 0x11 is 17: the register number and the 16 bytes after it.
    EXPECT_EQ(d[11], 0x11);
    EXPECT_EQ(d[12], 0x18);
    EXPECT_EQ(d[13], 15);
    // Byte 15 stands at index 13, so byte 0 ends up at 13 + 15 = 28.
    EXPECT_EQ(d[28], 0x55);
    EXPECT_EQ(d[29], 0x00);
    // The execute register closes the request.
    EXPECT_EQ(ByteBuffer(d.end() - 4, d.end()), (ByteBuffer {0x50, 0x01, 0x1D, 0x00}));
    // Block 1 starts at 64: command word 0x42.
    EXPECT_EQ(dataOf(writeBlockRequest(0x50, buffer, 64))[8], 0x42);
}

TEST(I2CFlashTest, ReadBlockAndStartFlashingRequests)
{
    const ByteBuffer read = readBlockRequest(0x50, 3 * 64);
    // 30 bytes of data: 10 for the command, 4 to execute it and four reads of 4 bytes, each asking
    // for 16 bytes. The command word is the offset plus 1, here 192 + 1 = 0xC1, where writing adds
    // 2.
    ASSERT_EQ(read.size(), 38u);
    EXPECT_EQ(ByteBuffer(read.begin(), read.end() - 2),
        (ByteBuffer {0x00, 0x07, 0x00, 0x00, 0x00, 0x1E, 0x50, 0x07, 0x1C, 0xAA, 0x55, 0x00, 0x00, 0x00, 0xC1, 0x00,
            0x50, 0x01, 0x1D, 0x00, 0x50, 0x01, 0x18, 0x10, 0x50, 0x01, 0x19, 0x10, 0x50, 0x01, 0x1A, 0x10, 0x50, 0x01,
            0x1B, 0x10}));
    // An image of 100 bytes: L = 128, command word 134.
    const ByteBuffer start = startFlashingRequest(0x50, paddedLength(100));
    // The command word is the padded length plus 6: 128 + 6 = 0x86. Starting the flashing reads
    // nothing back, so the execute register closes the request.
    ASSERT_EQ(start.size(), 22u);
    EXPECT_EQ(ByteBuffer(start.begin(), start.end() - 2),
        (ByteBuffer {0x00, 0x07, 0x00, 0x00, 0x00, 0x0E, 0x50, 0x07, 0x1C, 0xAA, 0x55, 0x00, 0x00, 0x00, 0x86, 0x00,
            0x50, 0x01, 0x1D, 0x00}));
}

TEST(I2CFlashTest, AnswersAreJudgedByLengthAndStatusBytes)
{
    const std::uint8_t ok = 0x87;
    struct Case {
        const char* name;
        ByteBuffer data;
        Answer::Kind kind;
    };
    ByteBuffer readBack(70, 0x00);
    // The command and the execute register each answer with one status byte. Each of the four
    // pieces then brings 16 bytes and a status, so the statuses stand 17 apart from index 18 and
    // the answer ends at 70 bytes.
    for (std::size_t at : {0, 1, 18, 35, 52, 69})
        readBack[at] = ok;
    ByteBuffer readBackBadStatus = readBack;
    readBackBadStatus[52] = 0x20;
    // The length alone picks the kind: 10, 6, 70 or 2 bytes. The status bytes then decide whether
    // the answer counts; any other length is Invalid, an empty answer included.
    const Case cases[] = {
        {"type and version", {0, 0x20, 0, 1, ok, 1, 0, 1, 0, ok}, Answer::Kind::TypeVersion},
        {"type with a bad status", {0, 0x20, 0, 1, 0x20, 1, 0, 1, 0, ok}, Answer::Kind::Invalid},
        {"block written", ByteBuffer(6, ok), Answer::Kind::BlockWritten},
        {"block written, one nack", {ok, ok, ok, 0x20, ok, ok}, Answer::Kind::Invalid},
        {"block read", readBack, Answer::Kind::BlockRead},
        {"block read, one nack", readBackBadStatus, Answer::Kind::Invalid},
        {"flashing started", {ok, ok}, Answer::Kind::FlashingStarted},
        {"other length", ByteBuffer(7, ok), Answer::Kind::Invalid},
        {"empty", {}, Answer::Kind::Invalid},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeAnswer(c.data).kind, c.kind) << c.name;
    // The type is four bytes, most significant first. The version word starts with zero, so it
    // holds firmware 2.14 and no hardware.
    const Answer typeVersion = decodeAnswer(ByteBuffer {0, 0x20, 0, 1, ok, 0, 2, 0, 14, ok});
    EXPECT_EQ(typeVersion.values.type, 0x00200001u);
    EXPECT_EQ(typeVersion.values.firmware, makeVersion(2, 14));
    EXPECT_EQ(typeVersion.values.hardware, kNoVersion);
}

TEST(I2CFlashTest, ANackAtAnyStatusIndexMakesTheAnswerInvalid)
{
    const std::uint8_t ok = 0x87;
    const struct {
        const char* name;
        std::size_t length;
        std::vector<std::size_t> statuses;
        Answer::Kind kind;
    } answers[] = {
        {"type and version", 10, {4, 9}, Answer::Kind::TypeVersion},
        {"block written", 6, {0, 1, 2, 3, 4, 5}, Answer::Kind::BlockWritten},
        {"block read", 70, {0, 1, 18, 35, 52, 69}, Answer::Kind::BlockRead},
        {"flashing started", 2, {0, 1}, Answer::Kind::FlashingStarted},
    };
    // Bytes that are not a status stay zero in the sound answer, which must still be accepted: the
    // decoder may not judge them. Then one status at a time is spoilt, so an index the decoder
    // forgets to check is named in the failure.
    for (const auto& a : answers) {
        ByteBuffer data(a.length, 0x00);
        for (std::size_t at : a.statuses)
            data[at] = ok;
        EXPECT_EQ(decodeAnswer(data).kind, a.kind) << a.name;
        for (std::size_t at : a.statuses) {
            ByteBuffer nack = data;
            nack[at] = 0x20;
            EXPECT_EQ(decodeAnswer(nack).kind, Answer::Kind::Invalid) << a.name << ", status at " << at;
        }
    }
}

TEST(I2CFlashTest, ABlockReadBackIsReversedPerPieceAndComparedAtItsOffset)
{
    ByteBuffer buffer(128);
    // Multiplying by 3 wraps around at 256 but still gives all 128 bytes different values, so a
    // byte in the wrong place can't pass unnoticed.
    for (std::size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = static_cast<std::uint8_t>(i * 3);
    // The device's answer for block 1: per piece its bytes 15..0, then the status.
    ByteBuffer d {0x87, 0x87};
    for (std::size_t piece = 0; piece < 4; ++piece) {
        for (int b = 15; b >= 0; --b)
            d.push_back(buffer[64 + piece * 16 + static_cast<std::size_t>(b)]);
        d.push_back(0x87);
    }
    const Answer answer = decodeAnswer(d);
    // Only a BlockRead answer has a block worth comparing; its bytes are back in image order,
    // without the statuses.
    ASSERT_EQ(answer.kind, Answer::Kind::BlockRead);
    EXPECT_EQ(answer.block, ByteBuffer(buffer.begin() + 64, buffer.end()));
    EXPECT_EQ(firstDifference(answer.block, buffer, 64), std::nullopt);
    // The third piece's byte 4 travels as that piece's 12th byte.
    d[2 + 17 * 2 + 11] ^= 0xFF;
    // The result is a position in the whole buffer, not in the block: 64 + 2 * 16 + 4 = 100.
    EXPECT_EQ(firstDifference(decodeAnswer(d).block, buffer, 64), 100u);
}

} // namespace
} // namespace ruvo::reflasher::i2cflash
