// The UART terminal page: the three send modes with end bytes and checksum,
// and what received blocks do to the two memos.
#include "setbench/uart/uartlogic.h"

#include <gtest/gtest.h>

#include <string>

using namespace ruvo;
using namespace ruvo::setbench;

namespace {

// The flags stand, in this order, for a zero byte, CR, LF and the checksum, and the bytes go out
// in the same order: kAll behind 01 gives 00 0D 0A and then two checksum bytes. The initializers
// are positional, so reordering the bool fields of the struct would change what these sets mean
// without a compile error.
constexpr UartEndBytes kNone {};
constexpr UartEndBytes kCrLf { false, true, true, false };
constexpr UartEndBytes kNull { true, false, false, false };
constexpr UartEndBytes kSum { false, false, false, true };
constexpr UartEndBytes kAll { true, true, true, true };

// The view is built from a C string and ends at its first zero byte, so a block that contains 0x00
// has to be written as a byte list instead.
ByteBuffer bytes(std::string_view s) { return ByteBuffer(s.begin(), s.end()); }

} // namespace

// Hex and decimal texts are split at single spaces and each token gives one byte, of which only
// the low eight bits are kept: A23 becomes 23, and 300, which is 0x12C, becomes 2C. In hex an
// empty token counts as zero, so two spaces between 1 and 2 put a 00 between them. The checksum is
// taken over the bytes and not over the typed text, which is why "abc" and "61 62 63" end in the
// same 3B 9D.
TEST(UartSend, ModesEndBytesAndChecksum)
{
    struct Case {
        UartSendMode mode;
        const char* text;
        UartEndBytes ends;
        ByteBuffer sent;
    };
    const Case cases[] = {
        { UartSendMode::Ascii, "varnok", kCrLf, { 0x76, 0x61, 0x72, 0x6E, 0x6F, 0x6B, 0x0D, 0x0A } },
        { UartSendMode::Hex, "76 61 72 6E 6F 6B", kCrLf, { 0x76, 0x61, 0x72, 0x6E, 0x6F, 0x6B, 0x0D, 0x0A } },
        { UartSendMode::Decimal, "118 97 114 110 111 107", kCrLf,
            { 0x76, 0x61, 0x72, 0x6E, 0x6F, 0x6B, 0x0D, 0x0A } },
        { UartSendMode::Ascii, "abc", kSum, { 0x61, 0x62, 0x63, 0x3B, 0x9D } },
        { UartSendMode::Hex, "61 62 63", kSum, { 0x61, 0x62, 0x63, 0x3B, 0x9D } },
        { UartSendMode::Ascii, "a", kNull, { 0x61, 0x00 } },
        { UartSendMode::Hex, "1", kNull, { 0x01, 0x00 } },
        { UartSendMode::Decimal, "1", kNull, { 0x01, 0x00 } },
        { UartSendMode::Hex, "1 2 3", kNone, { 0x01, 0x02, 0x03 } },
        { UartSendMode::Hex, "A23", kNone, { 0x23 } },
        { UartSendMode::Hex, "1  2", kNone, { 0x01, 0x00, 0x02 } },
        { UartSendMode::Decimal, "300", kNone, { 0x2C } },
        // The checksum covers the end bytes too: 01 00 0D 0A.
        { UartSendMode::Hex, "01", kAll, { 0x01, 0x00, 0x0D, 0x0A, 0xF1, 0xF5 } },
        // A text of spaces is not empty: its empty tokens are bytes.
        { UartSendMode::Hex, " ", kNone, { 0x00 } },
    };
    for (const auto& c : cases) {
        const auto r = uartSend(c.mode, c.text, c.ends);
        ASSERT_TRUE(r.send) << c.text << ": " << r.error;
        EXPECT_EQ(r.bytes, c.sent) << c.text;
    }
}

// Two outcomes send nothing: an empty text, which leaves the error empty too, and a bad token,
// which is quoted in the error. One bad token refuses the whole text, so the valid 76 before 6G is
// not sent either. An empty token is refused in decimal although hex takes it as zero.
TEST(UartSend, EmptyOrBadTextSendsNothing)
{
    struct Case {
        UartSendMode mode;
        const char* text;
        std::string error;
    };
    const Case cases[] = {
        { UartSendMode::Ascii, "", "" },
        { UartSendMode::Hex, "", "" },
        { UartSendMode::Decimal, "", "" },
        { UartSendMode::Hex, "76 6G", "'6G' is not a valid hexadecimal value" },
        { UartSendMode::Decimal, "118  97", "'' is not a valid integer value" },
        { UartSendMode::Decimal, "1 x", "'x' is not a valid integer value" },
    };
    for (const auto& c : cases) {
        // With all end bytes switched on, an empty result also proves that end bytes and checksum
        // are never sent on their own for these texts.
        const auto r = uartSend(c.mode, c.text, kAll);
        EXPECT_FALSE(r.send) << c.text;
        EXPECT_TRUE(r.bytes.empty()) << c.text;
        EXPECT_EQ(r.error, c.error) << c.text;
    }
}

TEST(UartReceive, TableLinesOfSingleBytes)
{
    const std::pair<std::uint8_t, const char*> cases[] = {
        { 0x4F, "01001111\t79\t0x4F\tO" },
        { 0x00, "00000000\t0\t0x00\tNUL" },
        { 0x0D, "00001101\t13\t0x0D\tCR" },
        { 0x0A, "00001010\t10\t0x0A\tLF" },
        { 0x1F, "00011111\t31\t0x1F\tUS" },
        { 0x7F, "01111111\t127\t0x7F\tDEL" },
        { 0xE9, "11101001\t233\t0xE9\t\u00E9" },
        { 0xFF, "11111111\t255\t0xFF\t\u00FF" },
    };
    for (const auto& [b, line] : cases)
        EXPECT_EQ(uartTableLine(b), line) << int(b);
}

TEST(UartReceive, BlockTexts)
{
    // CR, LF and the pair CR LF each become one line break, so the two pairs before d leave one
    // empty line. Tab is kept, while other control bytes turn into a middle dot and so still take
    // up one character. High bytes are converted one by one and not as UTF-8: C4 E9 gives two
    // letters.
    const std::pair<ByteBuffer, const char*> cases[] = {
        { bytes("OK\r\n"), "OK\n" },
        { bytes("a\rb\nc\r\n\r\nd"), "a\nb\nc\n\nd" },
        { bytes("x\ty"), "x\ty" },
        { { 'A', 0x00, 'B' }, "A\u00B7B" },
        { { 0x1B, '[', 'm', 0x7F }, "\u00B7[m\u00B7" },
        { { 0xC4, 0xE9 }, "\u00C4\u00E9" },
    };
    for (const auto& [block, text] : cases)
        EXPECT_EQ(uartBlockText(block), text);
}

TEST(UartReceive, OkWithoutAddCrRunsOnAndFillsTheTableNewestFirst)
{
    // A block is handled in two steps: uartReceive works out the change from the bytes and the
    // current line counts, and applyUartReceive carries it out on the memos. The counts must
    // therefore be read afresh for each block.
    MemoText text, table;
    applyUartReceive(uartReceive(bytes("OK\r\n"), text.lineCount(), table.lineCount(), false), text, table);
    EXPECT_EQ(text.text, "OK\n");
    EXPECT_EQ(table.text,
        "00001010\t10\t0x0A\tLF\n"
        "00001101\t13\t0x0D\tCR\n"
        "01001011\t75\t0x4B\tK\n"
        "01001111\t79\t0x4F\tO\n");

    // Consecutive blocks run on at the caret; the newest byte is the first line.
    applyUartReceive(uartReceive(bytes("ab"), text.lineCount(), table.lineCount(), false), text, table);
    applyUartReceive(uartReceive(bytes("c"), text.lineCount(), table.lineCount(), false), text, table);
    EXPECT_EQ(text.text, "OK\nabc");
    EXPECT_EQ(table.text.substr(0, table.text.find('\n')), "01100011\t99\t0x63\tc");
    // Four rows from the first block, two from "ab" and one from "c"; the line break behind the
    // last row does not count as another line.
    EXPECT_EQ(table.lineCount(), 7);
}

TEST(UartReceive, AddCrPutsEachBlockOnItsOwnLine)
{
    MemoText text, table;
    for (const char* block : { "ab", "cd", "e" })
        applyUartReceive(uartReceive(bytes(block), text.lineCount(), table.lineCount(), true), text, table);
    EXPECT_EQ(text.text, "ab\ncd\ne\n");
}

TEST(UartReceive, InsertionFollowsACaretTheUserMoved)
{
    MemoText text { "first\nsecond", 0 };
    MemoText table;
    // The caret is an index into the text. It moves on by the two inserted characters, from 5 to
    // 7, so a following block would continue behind them.
    text.caret = 5; // behind "first"
    applyUartReceive(uartReceive(bytes("++"), text.lineCount(), table.lineCount(), false), text, table);
    EXPECT_EQ(text.text, "first++\nsecond");
    EXPECT_EQ(text.caret, 7u);
}

// The limit is compared with the count before the block is added, and strictly: 200 lines stay and
// grow, 201 are dropped.
TEST(UartReceive, AMemoOfMoreThan200LinesIsEmptiedBeforeTheNextBlock)
{
    struct Case {
        int lines;
        bool emptied;
    };
    const Case cases[] = { { 199, false }, { 200, false }, { 201, true }, { 500, true } };
    for (const auto& c : cases) {
        MemoText text, table;
        for (int i = 0; i < c.lines; ++i) {
            text.addLine("line");
            table.addLine("row");
        }
        ASSERT_EQ(text.lineCount(), c.lines);
        const auto r = uartReceive(bytes("xy"), text.lineCount(), table.lineCount(), false);
        EXPECT_EQ(r.clearText, c.emptied) << c.lines;
        EXPECT_EQ(r.clearTable, c.emptied) << c.lines;
        applyUartReceive(r, text, table);
        // "xy" has no line break and adds one line to the text, but its two bytes add two rows to
        // the table. After an emptying only the block itself is left, hence 1 and 2.
        EXPECT_EQ(text.lineCount(), c.emptied ? 1 : c.lines + 1) << c.lines;
        EXPECT_EQ(table.lineCount(), c.emptied ? 2 : c.lines + 2) << c.lines;
    }
    // Each memo is judged on its own.
    MemoText text, table;
    // Only the table is above the limit here, so the text keeps its line while the table ends up
    // with the single row for z.
    for (int i = 0; i < 201; ++i)
        table.addLine("row");
    text.addLine("kept");
    applyUartReceive(uartReceive(bytes("z"), text.lineCount(), table.lineCount(), false), text, table);
    EXPECT_EQ(text.text, "kept\nz");
    EXPECT_EQ(table.lineCount(), 1);

    // A large block is added whole after the emptying: the limit is looked at per block.
    MemoText bigText, bigTable;
    applyUartReceive(uartReceive(ByteBuffer(300, 'a'), 0, 0, false), bigText, bigTable);
    EXPECT_EQ(bigTable.lineCount(), 300);
}
