// Bytes typed as hexadecimal or decimal text.
#include "setbench/bytetext/bytetext.h"

#include <gtest/gtest.h>

using namespace ruvo;
using namespace ruvo::setbench;

namespace {

struct Case {
    const char* text;
    ByteBuffer bytes;
};

struct Refused {
    const char* text;
    const char* error;
};

} // namespace

TEST(HexBytes, TokensOfBothPages)
{
    // Each text carries two results because the pages cut the last token differently; where both
    // lists agree, the choice of LastHexToken must make no difference.
    struct HexCase {
        const char* text;
        ByteBuffer uart;
        ByteBuffer i2c;
    };
    // An empty token before a space counts as 0x00, while nothing after a final space counts: two
    // spaces between A2 and 3F give A2 00 3F, a lone space gives one 00, and "A2 " gives just A2.
    const HexCase cases[] = {
        { "", {}, {} },
        { "A2 3F", { 0xA2, 0x3F }, { 0xA2, 0x3F } },
        { "76 61 72 6E 6F 6B", { 0x76, 0x61, 0x72, 0x6E, 0x6F, 0x6B }, { 0x76, 0x61, 0x72, 0x6E, 0x6F, 0x6B } },
        { "1 2 3", { 0x01, 0x02, 0x03 }, { 0x01, 0x02, 0x03 } },
        // The last token: the UART page reads its last two characters, the I2C page its first two.
        { "A23", { 0x23 }, { 0xA2 } },
        // A middle token: both pages read its last two characters.
        { "A23 01", { 0x23, 0x01 }, { 0x23, 0x01 } },
        { "A2  3F", { 0xA2, 0x00, 0x3F }, { 0xA2, 0x00, 0x3F } },
        { " 3F", { 0x00, 0x3F }, { 0x00, 0x3F } },
        { "A2 ", { 0xA2 }, { 0xA2 } },
        { " ", { 0x00 }, { 0x00 } },
        { "ff a0", { 0xFF, 0xA0 }, { 0xFF, 0xA0 } },
        { "f", { 0x0F }, { 0x0F } },
        // Characters before the last two of a middle token are not looked at.
        { "xyz12 1", { 0x12, 0x01 }, { 0x12, 0x01 } },
    };
    for (const auto& c : cases) {
        const auto uart = parseHexBytes(c.text, LastHexToken::WholeToken);
        const auto i2c = parseHexBytes(c.text, LastHexToken::FirstTwoCharacters);
        ASSERT_TRUE(uart.ok) << c.text << ": " << uart.error;
        EXPECT_EQ(uart.bytes, c.uart) << c.text;
        ASSERT_TRUE(i2c.ok) << c.text << ": " << i2c.error;
        EXPECT_EQ(i2c.bytes, c.i2c) << c.text;
    }
}

TEST(HexBytes, OnlyTheI2CPageIgnoresTheEndOfTheLastToken)
{
    // The last token is 12xyz: its first two characters give 0x12, while its last two, yz, are no
    // hexadecimal digits and refuse the text.
    const auto i2c = parseHexBytes("1 12xyz", LastHexToken::FirstTwoCharacters);
    ASSERT_TRUE(i2c.ok);
    EXPECT_EQ(i2c.bytes, (ByteBuffer { 0x01, 0x12 }));
    EXPECT_FALSE(parseHexBytes("1 12xyz", LastHexToken::WholeToken).ok);
}

TEST(HexBytes, ABadDigitRefusesTheWholeText)
{
    // The message quotes the whole token, not just the two characters read: 0x5 fails on x5 in one
    // mode and on 0x in the other, with the same message. The last literal is split because the 1
    // would otherwise be taken as part of the \xC4 escape.
    const Refused cases[] = {
        { "A2 3G", "'3G' is not a valid hexadecimal value" },
        { "G2 3F", "'G2' is not a valid hexadecimal value" },
        { "0x5", "'0x5' is not a valid hexadecimal value" }, // the x is the high digit
        { "A2 -1", "'-1' is not a valid hexadecimal value" },
        { "\xC4" "1", "'\xC4" "1' is not a valid hexadecimal value" },
    };
    for (const auto& c : cases) {
        for (auto last : { LastHexToken::WholeToken, LastHexToken::FirstTwoCharacters }) {
            const auto r = parseHexBytes(c.text, last);
            EXPECT_FALSE(r.ok) << c.text;
            // The A2 of "A2 3G" is valid, yet it must not come back with the refusal.
            EXPECT_TRUE(r.bytes.empty()) << c.text;
            EXPECT_EQ(r.error, c.error);
        }
    }
}

TEST(DecimalBytes, LowEightBitsOfEachNumber)
{
    // 300 is 0x12C and keeps 0x2C, -1 ends in 0xFF, and 2147483647, the largest signed 32-bit
    // value, is 0x7FFFFFFF.
    const Case cases[] = {
        { "118 97 114 110 111 107", { 118, 97, 114, 110, 111, 107 } },
        { "300", { 0x2C } },
        { "256", { 0x00 } },
        { "-1", { 0xFF } },
        { "+5 0", { 0x05, 0x00 } },
        { "2147483647", { 0xFF } },
        { "", {} },
        { "7 ", { 0x07 } },
    };
    for (const auto& c : cases) {
        const auto r = parseDecimalBytes(c.text);
        ASSERT_TRUE(r.ok) << c.text << ": " << r.error;
        EXPECT_EQ(r.bytes, c.bytes) << c.text;
    }
}

TEST(DecimalBytes, EmptyOrNonNumericTokensAreRefused)
{
    // Unlike the hexadecimal parser, this one refuses an empty token instead of reading it as
    // zero. 2147483648 is one past the signed 32-bit range and is refused, not wrapped.
    const Refused cases[] = {
        { "1  2", "'' is not a valid integer value" },
        { " 1", "'' is not a valid integer value" },
        { "1 x", "'x' is not a valid integer value" },
        { "12a", "'12a' is not a valid integer value" },
        { "0x10", "'0x10' is not a valid integer value" },
        { "+-1", "'+-1' is not a valid integer value" },
        { "2147483648", "'2147483648' is not a valid integer value" },
        { "1.5", "'1.5' is not a valid integer value" },
    };
    for (const auto& c : cases) {
        const auto r = parseDecimalBytes(c.text);
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_EQ(r.error, c.error);
    }
}
