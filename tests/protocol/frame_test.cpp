/*
 * Pins the checksum and the frame layout to fixed bytes, then parses a built frame back. The sums
 * 0xFFDD, 0xFEB4 and 0xFFCE are checked twice, as bare checksum results and as the last two bytes
 * of built frames. Damaged copies of one good frame must give no frame at all.
 */
#include "protocol/checksum.h"
#include "protocol/frame.h"

#include <gtest/gtest.h>

using namespace ruvo;
using namespace ruvo::protocol;

struct ChecksumCase {
    ByteBuffer covered;
    std::uint16_t sum;
};

TEST(Checksum, KnownVectors)
{
    // Big-endian 16-bit words are added and the sum is inverted: 0x0021 + 0x0000 + 0x0001 = 0x0022
    // gives 0xFFDD, the odd last 0x00 adding nothing.
    const ChecksumCase cases[] = {
        { { 0x00, 0x21, 0x00, 0x00, 0x00, 0x01, 0x00 }, 0xFFDD },             // odd count
        { { 0x00, 0x21, 0x00, 0x00, 0x00, 0x04, 0x00, 0x11, 0x01, 0x15 }, 0xFEB4 },
        { { 0x00, 0x31, 0x00, 0x00, 0x00, 0x00 }, 0xFFCE },
        { { 0x00, 0x05, 0x00, 0x00, 0x00, 0x00 }, 0xFFFA },
        { { 0x00, 0x01, 0xFF, 0xFE }, 0xFFFF },                                // RFC 1071 would give 0
        { { 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0xFF, 0xFA }, 0x0002 },        // the first fold carries again
        { {}, 0x0000 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(checksum(c.covered), c.sum);
}

TEST(Frame, BuildsHeaderDataAndChecksum)
{
    EXPECT_EQ(buildFrame(fn::FlashErase, 0, {}), (ByteBuffer { 0x00, 0x31, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xCE }));
    const ByteBuffer ids { 0x00, 0x11, 0x01, 0x15 };
    EXPECT_EQ(buildFrame(fn::ReadVariables, 0, ids),
        (ByteBuffer { 0x00, 0x21, 0x00, 0x00, 0x00, 0x04, 0x00, 0x11, 0x01, 0x15, 0xFE, 0xB4 }));
    // Odd data gets no padding byte, so the checksum starts at offset 7.
    const ByteBuffer one { 0x00 };
    EXPECT_EQ(buildFrame(fn::ReadVariables, 0, one), (ByteBuffer { 0x00, 0x21, 0, 0, 0, 1, 0x00, 0xFF, 0xDD }));
}

TEST(Frame, ParseRoundTripsAndRefusesDamage)
{
    const ByteBuffer data { 0x50, 0x02, 0xA2, 0x3F, 0x03 };
    const ByteBuffer bytes = buildFrame(fn::I2CTransaction, 0x1234, data);
    const auto f = parseFrame(bytes);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->function, fn::I2CTransaction);
    EXPECT_EQ(f->transaction, 0x1234);
    EXPECT_EQ(f->data, data);

    ByteBuffer badSum = bytes;
    badSum.back() ^= 1;
    EXPECT_FALSE(parseFrame(badSum));
    // The length field still says 5, so a frame of 12 or 14 bytes contradicts the 8 + 5 it
    // announces.
    ByteBuffer cut(bytes.begin(), bytes.end() - 1);
    EXPECT_FALSE(parseFrame(cut));
    ByteBuffer extra = bytes;
    extra.push_back(0);
    EXPECT_FALSE(parseFrame(extra));
    EXPECT_FALSE(parseFrame(ByteBuffer { 0, 0, 0 }));
}
