/*
 * Compares the ready-made variable requests with the data bytes they must carry, then tests the
 * generic builders beneath the same format. A read request lists bare ids, while a write request
 * puts each id directly before its value. Most rows go through parseFrame, so the expected bytes
 * leave out header and checksum; a few whole frames are spelled out so that builder and parser
 * cannot be wrong together unnoticed. The last test covers the conversion that supplies the BOX
 * threshold.
 */
#include "protocol/checksum.h"
#include "protocol/frame.h"
#include "protocol/requests.h"

#include <gtest/gtest.h>

using namespace ruvo;
using namespace ruvo::protocol;

namespace {

// One row: a finished frame, and the function code and data that parsing it must give.
struct RequestCase {
    const char* name;
    ByteBuffer frame;
    std::uint16_t function;
    ByteBuffer data;
};

ByteBuffer spaces(std::size_t n)
{
    // Names are padded with 0x20, not with zero bytes.
    return ByteBuffer(n, 0x20);
}

// The first buffer is taken by value, so the caller's copy stays as it was.
ByteBuffer concat(ByteBuffer a, const ByteBuffer& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(VariableRequests, FixedSetsCarryTheirIdsInOrder)
{
    // The order of the ids matters, since the comparison is byte for byte. Two rows hold derived
    // values: a name always fills 16 bytes, so "ABC" gets 13 spaces, and outputs 1 and 16 are bits
    // 0 and 15, which makes 0x8001.
    const RequestCase cases[] = {
        { "actual settings", readActualSettingsRequest(), fn::ReadVariables, { 0x01, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x00 } },
        { "DB read", dbReadRequest(), fn::ReadVariables, { 0x22, 0x23, 0x24, 0x25, 0x26, 0x20, 0x21, 0x27, 0x28, 0x29, 0x2A } },
        { "BOX read", boxReadRequest(), fn::ReadVariables,
            { 0x20, 0x21, 0x23, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E,
                0x3F, 0x07, 0x08 } },
        { "A/D get values", adGetValuesRequest(), fn::ReadVariables, { 0x22, 0x23, 0x24, 0x25, 0x26 } },
        { "I/O read", ioReadRequest(), fn::ReadVariables, { 0x20, 0x21, 0x27, 0x28, 0x29, 0x2A } },
        { "BOX read button", boxReadButtonRequest(), fn::ReadVariables,
            { 0x20, 0x21, 0x23, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E,
                0x3F } },
        { "supply read", supplyReadRequest(), fn::ReadVariables, { 0x08, 0x07 } },
        { "type probe", typeProbeRequest(), fn::ReadVariables, { 0x00 } },
        { "discovery", discoveryRequest(), fn::ReadVariables, { 0x00, 0x11, 0x01, 0x15 } },
        { "version check", versionCheckRequest(), fn::ReadVariables, { 0x00, 0x01 } },
        { "processor reset", processorResetRequest(), fn::ReadVariables, { 0x02 } },
        { "UART 115200 with flow", uartWriteRequest(0x85), fn::WriteVariables, { 0x16, 0x85 } },
        { "TCP time-out 30 s", tcpTimeoutWriteRequest(30), fn::WriteVariables, { 0x14, 0x1E } },
        { "TCP time-out off", tcpTimeoutWriteRequest(0), fn::WriteVariables, { 0x14, 0x00 } },
        { "IP", ipWriteRequest({ 192, 168, 16, 100 }), fn::WriteVariables, { 0x12, 0xC0, 0xA8, 0x10, 0x64 } },
        { "mask", maskWriteRequest({ 255, 255, 255, 0 }), fn::WriteVariables, { 0x13, 0xFF, 0xFF, 0xFF, 0x00 } },
        { "short name padded", nameWriteRequest("ABC"), fn::WriteVariables,
            concat({ 0x15, 0x41, 0x42, 0x43 }, spaces(13)) },
        { "empty name", nameWriteRequest(""), fn::WriteVariables, concat({ 0x15 }, spaces(16)) },
        { "long name cut to 16", nameWriteRequest("ABCDEFGHIJKLMNOPQRST"), fn::WriteVariables,
            { 0x15, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P' } },
        { "save user", saveUserSettingsRequest(), fn::WriteVariables, { 0x03 } },
        { "restore user", restoreUserSettingsRequest(), fn::WriteVariables, { 0x04 } },
        { "restore factory", restoreFactorySettingsRequest(), fn::WriteVariables, { 0x05 } },
        { "DB I/O write", dbIoWriteRequest({ 0x85, 0x0A, 0x11, 0x22, 0x05, 0x02 }), fn::WriteVariables,
            { 0x20, 0x85, 0x21, 0x0A, 0x27, 0x11, 0x28, 0x22, 0x29, 0x05, 0x2A, 0x02 } },
        { "BOX write 2.5 V, outputs 1 and 16", boxWriteRequest(thresholdFromPosition(25), 0x8001), fn::WriteVariables,
            { 0x20, 0x00, 0x02, 0x80, 0x00, 0x21, 0x80, 0x01 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frame = parseFrame(c.frame); // also proves the checksum
        // A failed ASSERT ends the whole test, so the rows after it are not run.
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->function, c.function);
        // The ready-made requests leave the transaction id at 0.
        EXPECT_EQ(frame->transaction, 0);
        EXPECT_EQ(frame->data, c.data);
    }
}

TEST(VariableRequests, WholeFramesMatchKnownBytes)
{
    EXPECT_EQ(discoveryRequest(), (ByteBuffer { 0x00, 0x21, 0x00, 0x00, 0x00, 0x04, 0x00, 0x11, 0x01, 0x15, 0xFE, 0xB4 }));
    EXPECT_EQ(typeProbeRequest(), (ByteBuffer { 0x00, 0x21, 0x00, 0x00, 0x00, 0x01, 0x00, 0xFF, 0xDD }));
    const ByteBuffer uart = uartWriteRequest(0x85);
    // The two checksum bytes are cut off, leaving header and data to compare.
    EXPECT_EQ(ByteBuffer(uart.begin(), uart.end() - 2), (ByteBuffer { 0x00, 0x22, 0x00, 0x00, 0x00, 0x02, 0x16, 0x85 }));
    const ByteBuffer name = nameWriteRequest("ABC");
    // 8 bytes of header and checksum, then 17 of data.
    ASSERT_EQ(name.size(), 8u + 17u);
    EXPECT_EQ(name[5], 0x11); // data length 17: the id and 16 name bytes
}

TEST(VariableRequests, GenericBuildersFollowTheItemList)
{
    const ByteBuffer ids { 0x12, 0x00 };
    // The generic builders return an optional because a caller's list can be too long.
    const auto read = buildReadRequest(ids);
    ASSERT_TRUE(read);
    EXPECT_EQ(parseFrame(*read)->data, ids);

    // The middle item has an empty value: commands such as 0x03 are sent as an id alone, and the
    // next id follows at once.
    const std::vector<WriteItem> items { { 0x14, { 0x3C } }, { 0x03, {} }, { 0x12, { 10, 0, 0, 1 } } };
    EXPECT_EQ(encodeWriteItems(items), (ByteBuffer { 0x14, 0x3C, 0x03, 0x12, 10, 0, 0, 1 }));
    const auto write = buildWriteRequest(items);
    ASSERT_TRUE(write);
    EXPECT_EQ(parseFrame(*write)->function, fn::WriteVariables);

    // a list longer than a frame can carry is refused instead of cut
    const ByteBuffer tooMany(0x10000, 0x00);
    // The length field has 16 bits, so 0x10000 ids are one too many and 0xFFFF just fit. In the
    // write request below, the id counts too: 1 + 0xFFFF bytes is again one over.
    EXPECT_FALSE(buildReadRequest(tooMany));
    EXPECT_TRUE(buildReadRequest(ByteView(tooMany).first(0xFFFF)));
    EXPECT_FALSE(buildWriteRequest({ { 0x15, ByteBuffer(0xFFFF, 0x41) } }));
}

TEST(VariableRequests, ThresholdPositionToVolts16TruncatesTowardZero)
{
    // A position is a tenth of a volt, and the result has 16 fraction bits: 25 * 65536 / 10 =
    // 163840 = 0x00028000. For -1 the exact value is -6553.6, where rounding down would give
    // -6554.
    const struct {
        int position;
        std::int32_t volts16;
    } cases[] = {
        { 0, 0 },
        { 1, 0x00001999 },  // 6553.6 truncated
        { 25, 0x00028000 }, // 2.5 V
        { 40, 0x00040000 },
        { 120, 0x000C0000 },
        { -1, -6553 },      // toward zero, not down
    };
    for (const auto& c : cases)
        EXPECT_EQ(thresholdFromPosition(c.position), c.volts16) << c.position;
}
