/*
 * Checks both directions of the I2C messages: scan and transaction requests are built and compared
 * byte by byte, and answers are split back into their parts. An answer carries no counts of its
 * own, so splitting it needs the list of sub-transactions that was sent. Encoding and parsing are
 * tested as a pair, with the encoder's output fed to the parser. Input that breaks a limit must
 * come back as an empty optional, not as a shortened message.
 */
#include "protocol/frame.h"
#include "protocol/i2c.h"

#include <gtest/gtest.h>

using namespace ruvo;
using namespace ruvo::protocol;

namespace {

I2CSubTransaction sub(std::uint8_t address, ByteBuffer write, std::uint8_t readCount)
{
    return I2CSubTransaction { address, std::move(write), readCount };
}

} // namespace

TEST(I2CScan, RequestIsTheFixedEightByteFrame)
{
    // With no data the sum is just the function code: 0x0005 inverted is 0xFFFA.
    EXPECT_EQ(buildI2CScanRequest(), (ByteBuffer { 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFA }));
    // the transaction id is covered by the checksum
    const ByteBuffer withId = buildI2CScanRequest(1);
    // Here 0x0005 + 0x0001 = 0x0006, which inverts to 0xFFF9.
    EXPECT_EQ(withId, (ByteBuffer { 0x00, 0x05, 0x00, 0x01, 0x00, 0x00, 0xFF, 0xF9 }));
}

TEST(I2CScan, AnswerListsAddressesInOrder)
{
    const struct {
        ByteBuffer data;
        std::vector<std::uint8_t> addresses;
    } cases[] = {
        { {}, {} },
        { { 0x50 }, { 0x50 } },
        { { 0x08, 0x50, 0x7F }, { 0x08, 0x50, 0x7F } },
        { { 0xD0 }, { 0x50 } }, // only the low seven bits carry the address
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeI2CScanAnswer(c.data), c.addresses);
}

struct EncodeCase {
    // Shown through SCOPED_TRACE, so a failure names its row.
    const char* name;
    std::vector<I2CSubTransaction> subs;
    ByteBuffer data;
};

TEST(I2CRequest, EncodesSubTransactionsBackToBack)
{
    // Each sub-transaction is laid out as address, write count, write bytes, read count. The
    // counts are the only separators, so both stay in place when they are 0: reading two bytes
    // from 0x7F without a write is 7F 00 02.
    const EncodeCase cases[] = {
        { "write two, read three", { sub(0x50, { 0xA2, 0x3F }, 3) }, { 0x50, 0x02, 0xA2, 0x3F, 0x03 } },
        { "version check", { sub(0x40, { 0x00 }, 4), sub(0x40, { 0x01 }, 4) },
            { 0x40, 0x01, 0x00, 0x04, 0x40, 0x01, 0x01, 0x04 } },
        { "information read", { sub(0x21, { 0x00 }, 4), sub(0x21, { 0x01 }, 4), sub(0x21, { 0x15 }, 0x10) },
            { 0x21, 0x01, 0x00, 0x04, 0x21, 0x01, 0x01, 0x04, 0x21, 0x01, 0x15, 0x10 } },
        { "read without write", { sub(0x7F, {}, 2) }, { 0x7F, 0x00, 0x02 } },
        { "two write-only", { sub(0x10, { 0xAA }, 0), sub(0x11, { 0xBB, 0xCC }, 0) },
            { 0x10, 0x01, 0xAA, 0x00, 0x11, 0x02, 0xBB, 0xCC, 0x00 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto data = encodeI2CRequest(c.subs);
        // ASSERT leaves the test here, so an empty optional is not dereferenced below.
        ASSERT_TRUE(data);
        EXPECT_EQ(*data, c.data);
        // the module side reads back what was encoded
        const auto parsed = parseI2CRequest(*data);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(*parsed, c.subs);
    }
}

TEST(I2CRequest, FrameCarriesDataLengthAndTransactionId)
{
    const auto frame = buildI2CRequest({ sub(0x50, { 0xA2, 0x3F }, 3) }, 0x0102);
    ASSERT_TRUE(frame);
    // Six header bytes and two checksum bytes surround the five data bytes.
    ASSERT_EQ(frame->size(), 8u + 5u);
    const auto parsed = parseFrame(*frame);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->function, fn::I2CTransaction);
    EXPECT_EQ(parsed->transaction, 0x0102);
    EXPECT_EQ(parsed->data, (ByteBuffer { 0x50, 0x02, 0xA2, 0x3F, 0x03 }));
}

TEST(I2CRequest, RefusesWhatCannotBeEncoded)
{
    // The write count is one byte, so 255 is the longest write that fits and 256 the first that
    // does not.
    const ByteBuffer longest(255, 0x11);
    const ByteBuffer tooLong(256, 0x11);
    EXPECT_TRUE(encodeI2CRequest({ sub(0x50, longest, 0) }));
    const std::vector<std::vector<I2CSubTransaction>> refused = {
        {},                                            // no sub-transaction at all
        { sub(0x50, tooLong, 0) },                     // write count would wrap to 0
        { sub(0x50, { 0x01 }, 1), sub(0x80, {}, 1) },  // not a 7-bit address
    };
    for (const auto& subs : refused) {
        // Both entry points must refuse: the frame builder may not wrap data that the encoder
        // rejected. In the last row one bad address spoils the whole list, although the first
        // entry is valid.
        EXPECT_FALSE(encodeI2CRequest(subs));
        EXPECT_FALSE(buildI2CRequest(subs));
    }
    // 258 sub-transactions of 258 bytes each overflow the 16-bit data length
    const std::vector<I2CSubTransaction> huge(258, sub(0x50, longest, 0));
    // Each one takes 1 + 1 + 255 + 1 = 258 bytes, and 258 * 258 = 66564 is more than 65535. Every
    // entry is valid alone, so only the total can cause the refusal.
    EXPECT_FALSE(encodeI2CRequest(huge));
}

TEST(I2CRequest, ParserRefusesCutOrMalformedData)
{
    const std::vector<ByteBuffer> refused = {
        {},                         // no sub-transaction
        { 0x50 },                   // address only
        { 0x50, 0x02, 0xA2, 0x3F }, // read count missing
        { 0x50, 0x03, 0xA2, 0x3F }, // write runs past the data
        { 0x50, 0xFF },             // write count far past the data
        { 0x50, 0x00, 0x01, 0x51 }, // second sub-transaction cut after its address
        { 0x80, 0x00, 0x01 },       // not a 7-bit address
    };
    for (const auto& data : refused)
        EXPECT_FALSE(parseI2CRequest(data)) << ::testing::PrintToString(data);
}

TEST(I2CAnswer, SplitsReadBytesAndStatusPerSubTransaction)
{
    // The three entries differ in what they read: three bytes, none, and one byte without any
    // write before it.
    const std::vector<I2CSubTransaction> request = { sub(0x50, { 0xA2, 0x3F }, 3), sub(0x51, { 0x01 }, 0),
        sub(0x52, {}, 1) };
    // Each sub-transaction answers with its read bytes plus one status byte, so the written bytes
    // do not count: 3 + 1, 0 + 1 and 1 + 1.
    EXPECT_EQ(i2cAnswerLength(request), 4u + 1u + 2u);
    const ByteBuffer data { 0x01, 0x02, 0x03, 0x87, 0x87, 0x99, 0x05 };
    const auto answers = splitI2CAnswer(data, request);
    // A bad status does not make the split fail. The data is still returned, and the status check
    // is a separate call.
    ASSERT_TRUE(answers);
    const std::vector<I2CSubAnswer> expected = { { { 0x01, 0x02, 0x03 }, 0x87 }, { {}, 0x87 }, { { 0x99 }, 0x05 } };
    EXPECT_EQ(*answers, expected);
    // the caller decides: the third status is not "completed"
    EXPECT_FALSE(allI2CStatusesOk(*answers));
    EXPECT_TRUE(allI2CStatusesOk({ expected[0], expected[1] }));
}

TEST(I2CAnswer, TwoWriteOnlyRequestsGiveTwoStatusBytes)
{
    // Nothing is read, so the answer consists of status bytes alone, 0x87 being the value that
    // counts as completed.
    const std::vector<I2CSubTransaction> request = { sub(0x10, { 0xAA }, 0), sub(0x11, { 0xBB }, 0) };
    const auto answers = splitI2CAnswer(ByteBuffer { 0x87, 0x87 }, request);
    ASSERT_TRUE(answers);
    ASSERT_EQ(answers->size(), 2u);
    EXPECT_TRUE(allI2CStatusesOk(*answers));
}

TEST(I2CAnswer, LengthMustMatchTheRequest)
{
    const std::vector<I2CSubTransaction> request = { sub(0x50, { 0x00 }, 4), sub(0x50, { 0x01 }, 4) };
    // Two reads of four bytes with a status each make 2 * (4 + 1) = 10.
    const ByteBuffer exact(10, 0x87);
    EXPECT_TRUE(splitI2CAnswer(exact, request));
    // The lengths include both neighbours of 10, one complete sub-answer (5) and the whole answer
    // twice (20), so neither a partial nor a repeated answer passes.
    for (std::size_t length : { 0u, 1u, 5u, 9u, 11u, 20u }) {
        const ByteBuffer data(length, 0x87);
        EXPECT_FALSE(splitI2CAnswer(data, request)) << length;
    }
    // no request, so only an empty answer matches
    EXPECT_TRUE(splitI2CAnswer(ByteBuffer {}, {}));
    EXPECT_FALSE(splitI2CAnswer(ByteBuffer { 0x87 }, {}));
}

TEST(I2CError, TextNamesTheCodeInDecimal)
{
    // Only 1 to 3 have their own text. 0 and 4 lie just outside that range, and 255 is the largest
    // code a byte can hold.
    const struct {
        std::uint8_t code;
        const char* text;
    } cases[] = {
        { 1, "I2C bus not ready (error = 1)." },
        { 2, "I2C bus timeout (error = 2)." },
        { 3, "I2C message too long (error = 3)." },
        { 0, "I2C unknown error (error = 0)." },
        { 4, "I2C unknown error (error = 4)." },
        { 255, "I2C unknown error (error = 255)." },
    };
    for (const auto& c : cases)
        EXPECT_EQ(i2cErrorText(c.code), c.text);
}
