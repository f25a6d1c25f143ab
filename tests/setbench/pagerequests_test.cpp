// The frames the page's buttons send, built from field values, and the
// address checks before a change or a connection.
#include "framecheck.h"
#include "protocol/requests.h"
#include "setbench/pagerequests.h"
#include "../common/qtprint.h"

#include <gtest/gtest.h>

using namespace ruvo;
using namespace ruvo::setbench;
using namespace ruvo::setbench::testing;

namespace {

// Checks the functions that turn field values into frames or into a verdict on those values. The
// frame builders are compared with writeFrame around the expected payload, a run of variable
// numbers each followed by its value, so only the payload is spelled out here. The checking
// functions return an enum, a variant or a result struct, and the page is expected to act on that
// before anything is sent. There is no shared state: every test makes its own input.
TEST(PageRequests, UartSettingsByEntry)
{
    struct Case {
        const char* text;
        bool flow;
        std::uint8_t value;
    };
    // Bit 7 is flow control, the low bits the place in the list of rates: 115200 is entry 5, so
    // with flow control 0x80 + 5 = 0x85. Text that is not in the list counts as entry 0, which
    // leaves 0x80 for the empty text with flow control.
    for (const auto& c : { Case { "115200", true, 0x85 }, Case { "4800", false, 0x00 }, Case { "9600", false, 0x01 },
             Case { "57600", true, 0x84 }, Case { "12345", false, 0x00 }, Case { "", true, 0x80 } })
        EXPECT_EQ(baudRequest(QString::fromLatin1(c.text), c.flow), writeFrame({ 0x16, c.value })) << c.text;
}

TEST(PageRequests, TimeoutSteps)
{
    EXPECT_EQ(timeoutStep(0), TimeoutStep::AskDisable);
    EXPECT_EQ(timeoutStep(1), TimeoutStep::TooShort);
    EXPECT_EQ(timeoutStep(10), TimeoutStep::TooShort);
    // 29 and 30 are the two sides of the limit; 0 is a question to the user and not a short
    // timeout.
    EXPECT_EQ(timeoutStep(29), TimeoutStep::TooShort);
    EXPECT_EQ(timeoutStep(30), TimeoutStep::Send);
    EXPECT_EQ(timeoutStep(255), TimeoutStep::Send);
}

TEST(PageRequests, NameIsCutAndPaddedToSixteen)
{
    // Three letters and thirteen spaces make the sixteen bytes.
    EXPECT_EQ(nameRequest("ABC"),
        writeFrame({ 0x15, 0x41, 0x42, 0x43, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
            0x20 }));
    EXPECT_EQ(nameRequest("ABCDEFGHIJKLMNOPQRST"),
        writeFrame({ 0x15, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P' }));
    // A Latin-1 character goes out as its single byte.
    EXPECT_EQ(nameRequest(QString::fromUtf8("\xC3\xA9")).at(7), 0xE9);
}

TEST(PageRequests, AddressFields)
{
    using Bytes = std::array<std::uint8_t, 4>;
    // A leading zero does not mean octal: "016" is 16, not 14.
    const auto ok = addressBytes({ "10", "016", "0", "255" });
    ASSERT_TRUE(std::holds_alternative<Bytes>(ok));
    EXPECT_EQ(std::get<Bytes>(ok), (Bytes { 10, 16, 0, 255 }));

    struct Case {
        std::array<QString, 4> fields;
        FieldProblem::Kind kind;
        QString text;
    };
    // A number outside 0 to 255 is told apart from text that is no number. Blanks are not trimmed,
    // so " 4" is no number, and the field's text comes back unchanged for the message to quote.
    const Case cases[] = {
        { { "300", "1", "2", "3" }, FieldProblem::OutOfRange, "300" },
        { { "1", "-1", "2", "3" }, FieldProblem::OutOfRange, "-1" },
        { { "1", "2", "x3", "3" }, FieldProblem::NotANumber, "x3" },
        { { "1", "2", "3", "" }, FieldProblem::NotANumber, "" },
        { { "1", "2", "3", " 4" }, FieldProblem::NotANumber, " 4" },
    };
    for (const auto& c : cases) {
        const auto r = addressBytes(c.fields);
        ASSERT_TRUE(std::holds_alternative<FieldProblem>(r)) << c.text.toStdString();
        EXPECT_EQ(std::get<FieldProblem>(r).kind, c.kind);
        EXPECT_EQ(std::get<FieldProblem>(r).text, c.text);
        EXPECT_TRUE(fieldProblemText(std::get<FieldProblem>(r), "IP address").contains("'" + c.text + "'"));
    }
}

TEST(PageRequests, DbLinesAndBoxOutputs)
{
    DbFields db;
    for (int line : { 1, 3, 8 })
        setLineDirection(db, line - 1, true);
    for (int line : { 2, 4 })
        db.state[line - 1] = true;
    db.input[16] = true; // line 17
    db.state[18] = true; // line 19
    db.lineVisible[18] = false; // hidden boxes still count
    EXPECT_EQ(dbIoRequest(db), writeFrame({ 0x20, 0x85, 0x21, 0x0A, 0x27, 0x00, 0x28, 0x00, 0x29, 0x01, 0x2A, 0x04 }));

    struct Case {
        int position;
        std::uint32_t threshold;
    };
    // The position counts tenths, the frame carries 16.16 fixed point: 25 is 2.5 * 65536 =
    // 0x00028000. Position 1 would be 6553.6 and is cut to 6553 = 0x1999, not rounded.
    for (const auto& c : { Case { 25, 0x00028000 }, Case { 1, 0x00001999 }, Case { 0, 0 }, Case { 120, 0x000C0000 } }) {
        BoxFields box;
        box.threshold = c.position;
        box.output[0] = true;
        box.output[15] = true;
        EXPECT_EQ(boxWriteRequestOf(box), writeFrame({ 0x20, std::uint8_t(c.threshold >> 24),
                                               std::uint8_t(c.threshold >> 16), std::uint8_t(c.threshold >> 8),
                                               std::uint8_t(c.threshold), 0x21, 0x80, 0x01 }))
            << c.position;
    }
}

TEST(PageRequests, OpenAddressCheck)
{
    struct Case {
        const char* text;
        OpenAddress::Result result;
        std::array<std::uint8_t, 4> bytes;
        const char* bad;
    };
    // Too few parts, an empty part or a number over 255 is Invalid; text that does not convert is
    // a ConversionError. The fourth part is all that follows the third dot, hence "100.1" as the
    // bad text of a five-part address.
    const Case cases[] = {
        { "192.168.16.100", OpenAddress::Valid, { 192, 168, 16, 100 }, "" },
        { "192.168.016.100", OpenAddress::Valid, { 192, 168, 16, 100 }, "" },
        { "0.0.0.0", OpenAddress::Valid, { 0, 0, 0, 0 }, "" },
        { "192.168.16", OpenAddress::Invalid, {}, "" },
        { "192.168..100", OpenAddress::Invalid, {}, "" },
        { "192.168.16.", OpenAddress::Invalid, {}, "" },
        { "192.168.16.256", OpenAddress::Invalid, {}, "" },
        { "", OpenAddress::Invalid, {}, "" },
        { "192.168.16.100.1", OpenAddress::ConversionError, {}, "100.1" },
        { "192.abc.16.100", OpenAddress::ConversionError, {}, "abc" },
    };
    for (const auto& c : cases) {
        const OpenAddress r = checkOpenAddress(QString::fromLatin1(c.text));
        EXPECT_EQ(r.result, c.result) << c.text;
        if (c.result == OpenAddress::Valid) {
            EXPECT_EQ(r.bytes, c.bytes) << c.text;
        }
        if (c.result == OpenAddress::ConversionError) {
            EXPECT_EQ(r.badText, QString::fromLatin1(c.bad)) << c.text;
            EXPECT_TRUE(conversionErrorText(r.badText).contains(QString::fromLatin1(c.bad)));
        }
    }
}

} // namespace
