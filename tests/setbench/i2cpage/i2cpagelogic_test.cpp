// The I2C page's requests, address field and answer texts.
#include "setbench/i2cpage/i2cpagelogic.h"

#include "protocol/frame.h"

#include <gtest/gtest.h>

#include <optional>

using namespace ruvo;
using namespace ruvo::setbench;

// Checks the I2C page's logic without a window: request ids are counted, typed hex text, an
// address and a read count become a frame, and answer bytes become display text. Frames are
// compared byte for byte or taken apart again by protocol::parseFrame, so builder and parser have
// to agree. The hex address field and the spin box hold one value from 0 to 127; their two
// functions are tested apart, then fed into each other to show that the exchange comes to rest.
TEST(I2CRequestCounter, EachRequestTakesTheLow16BitsOfTheIncrementedCount)
{
    I2CRequestCounter counter;
    EXPECT_EQ(counter.next(), 1);
    EXPECT_EQ(counter.next(), 2);
    // Two ids are already taken, so 0xFFFD more calls bring the count to 0xFFFF, the last value
    // before the 16-bit id wraps to 0.
    for (int i = 2; i < 0xFFFF; ++i)
        counter.next();
    EXPECT_EQ(counter.count(), 0xFFFFu);
    EXPECT_EQ(counter.next(), 0x0000) << "count 0x10000";
    EXPECT_EQ(counter.next(), 0x0001);
}

TEST(I2CSendRequest, FramesOfTheSendButton)
{
    struct Case {
        const char* name;
        std::uint16_t id;
        int address;
        const char* hex;
        int readCount;
        ByteBuffer frame;
    };
    // After function, transaction and length come the address, write count, written bytes and read
    // count. The checksum is the complement of the 16-bit word sum, an odd last byte padded with
    // zero: 0x0007 + 0x0001 + 0x0005 + 0x5002 + 0xA23F + 0x0200 = 0xF44E, giving 0x0BB1.
    const Case cases[] = {
        { "first request since start", 1, 0x50, "A2 3F", 2,
            { 0x00, 0x07, 0x00, 0x01, 0x00, 0x05, 0x50, 0x02, 0xA2, 0x3F, 0x02, 0x0B, 0xB1 } },
        // Nothing to write: a read-only sub-transaction of data length 3.
        { "read only", 1, 0x50, "", 4,
            { 0x00, 0x07, 0x00, 0x01, 0x00, 0x03, 0x50, 0x00, 0x04, 0xAB, 0xF4 } },
        { "write only, later id", 0x1234, 0x7F, "01", 0, {} },
    };
    for (const auto& c : cases) {
        const auto r = i2cSendRequest(c.id, c.address, c.hex, c.readCount);
        ASSERT_TRUE(r.ok) << c.name << ": " << r.error;
        const auto parsed = protocol::parseFrame(r.frame);
        // Must stop the test here, because the lines below dereference the parsed frame.
        ASSERT_TRUE(parsed) << c.name << ": the checksum must be right";
        EXPECT_EQ(parsed->function, 0x0007) << c.name;
        EXPECT_EQ(parsed->transaction, c.id) << c.name;
        if (!c.frame.empty()) {
            EXPECT_EQ(r.frame, c.frame) << c.name;
        } else {
            // A case without a full frame is checked by its data alone: address, one byte to
            // write, that byte, nothing to read.
            EXPECT_EQ(parsed->data, (ByteBuffer { 0x7F, 0x01, 0x01, 0x00 })) << c.name;
        }
    }
}

TEST(I2CSendRequest, RefusedTextsSendNothing)
{
    // One bad value refuses the whole text, although A2 before it is valid; the error quotes the
    // value that failed.
    EXPECT_FALSE(i2cSendRequest(1, 0x50, "A2 3G", 0).ok);
    EXPECT_EQ(i2cSendRequest(1, 0x50, "A2 3G", 0).error, "'3G' is not a valid hexadecimal value");
    EXPECT_TRUE(i2cSendRequest(1, 0x50, "A2 3F", 0).ok);

    // The write count is one byte: 255 bytes go, 256 do not.
    std::string text;
    for (int i = 0; i < 255; ++i)
        text += "AB ";
    EXPECT_TRUE(i2cSendRequest(1, 0x50, text, 0).ok);
    // The text already ends in a space, so CD counts as a value of its own, the 256th.
    text += "CD";
    const auto r = i2cSendRequest(1, 0x50, text, 0);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.frame.empty());
    EXPECT_FALSE(r.error.empty());
}

TEST(I2CScanRequest, IsTheFixedFrame)
{
    // Takes no request id: the transaction and length stay 0, so the checksum is the complement of
    // 0x0005 alone.
    EXPECT_EQ(i2cScanRequest(), (ByteBuffer { 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFA }));
}

TEST(I2CAddressField, EachChangeOfTheHexField)
{
    struct Case {
        const char* typed;
        const char* shown;
        bool selectAll;
        // Set only once both digits are there; with nullopt the spin box keeps its value.
        std::optional<int> spin;
    };
    const Case cases[] = {
        { "0x", "0x", false, std::nullopt },
        { "0x5", "0x5", false, std::nullopt },
        { "0x5A", "0x5A", false, 90 },
        { "0x50", "0x50", false, 0x50 },
        { "0x7F", "0x7F", false, 127 },
        { "0x00", "0x00", false, 0 },
        { "0x5a", "0x5a", false, 90 },
        // 9 is no high digit: removed.
        { "0x9", "0x", true, std::nullopt },
        { "0x5G", "0x5", true, std::nullopt },
        // The high digit goes, the low one is checked in its own right.
        { "0x95", "0x5", true, std::nullopt },
        { "0x9G", "0x", true, std::nullopt },
        // Longer texts are cut to four characters first.
        { "0x5A7", "0x5A", false, 90 },
        { "0x5G7", "0x5", true, std::nullopt },
        // Without the prefix the field starts again.
        { "x5A", "0x", false, std::nullopt },
        { "", "0x", false, std::nullopt },
        { "0X5A", "0x", false, std::nullopt },
    };
    for (const auto& c : cases) {
        const auto r = addressFieldChanged(c.typed);
        EXPECT_EQ(r.text, c.shown) << c.typed;
        EXPECT_EQ(r.selectAll, c.selectAll) << c.typed;
        EXPECT_EQ(r.spinValue, c.spin) << c.typed;
    }
}

TEST(I2CAddressField, TheSpinBoxWritesTheHexField)
{
    struct Case {
        const char* spin;
        std::optional<std::string> hex;
    };
    // Numbers are held within 0 to 127, even one too large for an int, and text that is no number
    // counts as 0. Only an empty text leaves the hex field alone.
    const Case cases[] = {
        { "90", "0x5A" },
        { "0", "0x00" },
        { "127", "0x7F" },
        { "200", "0x7F" },
        { "99999999999999999999", "0x7F" },
        { "-3", "0x00" },
        { "abc", "0x00" },
        { "80\r\n", "0x50" },
        { "", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(addressSpinChanged(c.spin), c.hex) << c.spin;
}

TEST(I2CAddressField, ThePairSettlesAfterOneExchange)
{
    // What a field and its spin box do to each other: each changes the other
    // only when the text really changes.
    struct Case {
        const char* typed;
        const char* field;
        int spin;
    };
    const Case cases[] = {
        { "0x5A", "0x5A", 90 },
        { "0x5a", "0x5A", 90 },
        { "0x9", "0x", 0 },
        { "0x5G", "0x5", 0 },
        { "0x95", "0x5", 0 },
    };
    for (const auto& c : cases) {
        std::string field = c.typed;
        int spin = 0;
        int changes = 0;
        // The limit of 10 passes ends an exchange that would go back and forth forever. The count
        // includes the last, quiet pass: 0x5a sets the spin box to 90, which writes 0x5A back, and
        // the second pass changes nothing, so it ends at 2.
        for (bool settled = false; !settled && changes < 10; ++changes) {
            settled = true;
            const auto r = addressFieldChanged(field);
            if (r.text != field) {
                field = r.text;
                settled = false;
                continue;
            }
            if (r.spinValue && *r.spinValue != spin) {
                spin = *r.spinValue;
                const auto hex = addressSpinChanged(std::to_string(spin));
                if (hex && *hex != field) {
                    field = *hex;
                    settled = false;
                }
            }
        }
        EXPECT_LT(changes, 4) << c.typed;
        EXPECT_EQ(field, c.field) << c.typed;
        EXPECT_EQ(spin, c.spin) << c.typed;
    }
}

TEST(I2CAnswers, KindsOfMainPortFrames)
{
    // 0x0005 and 0x0007 are the codes of the page's own requests, so they are no answers.
    const std::pair<std::uint16_t, I2CAnswerKind> cases[] = {
        { 0x0003, I2CAnswerKind::Transaction },
        { 0x0004, I2CAnswerKind::Transaction },
        { 0x0008, I2CAnswerKind::Transaction },
        { 0x0006, I2CAnswerKind::Scan },
        { 0x0009, I2CAnswerKind::Error },
        { 0x0023, I2CAnswerKind::None },
        { 0x0005, I2CAnswerKind::None },
        { 0x0007, I2CAnswerKind::None },
    };
    for (const auto& [function, kind] : cases)
        EXPECT_EQ(i2cAnswerKind(function), kind) << function;
}

TEST(I2CAnswers, TextsOnThePage)
{
    // The space follows the last byte too.
    EXPECT_EQ(i2cAnswerLine(ByteBuffer { 0x12, 0x34, 0x56, 0x87 }), "12 34 56 87 ");
    EXPECT_EQ(i2cAnswerLine(ByteBuffer { 0x87 }), "87 ");
    EXPECT_EQ(i2cAnswerLine(ByteBuffer { 0x0a, 0xff }), "0A FF ");

    const auto scan = i2cScanResult(ByteBuffer { 0x50, 0x08, 0x7F });
    // Addresses keep the order in which they arrived; they are not sorted.
    EXPECT_EQ(scan.entries, (std::vector<std::string> { "0x50", "0x08", "0x7F" }));
    EXPECT_EQ(scan.count, "3");

    // The first data byte is the error code, shown in decimal; empty data reads as code 0 and gets
    // the unknown text.
    const std::pair<ByteBuffer, const char*> errors[] = {
        { { 1 }, "I2C bus not ready (error = 1)." },
        { { 2 }, "I2C bus timeout (error = 2)." },
        { { 3 }, "I2C message too long (error = 3)." },
        { { 200 }, "I2C unknown error (error = 200)." },
        { {}, "I2C unknown error (error = 0)." },
    };
    for (const auto& [data, text] : errors)
        EXPECT_EQ(i2cErrorAnswerText(data), text);
}
