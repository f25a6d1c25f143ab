// Decoding of the I2C bus scan and information answers into I2C device records.
#include "testsupport.h"

#include <gtest/gtest.h>

using namespace ruvo;
using namespace ruvo::discovery;
using namespace ruvo::discovery::testing;

namespace {

// Builds 27 bytes: type at 0 to 3, versions at 5 to 8 and a 16-byte name at 10 to 25, with a 0x87
// status after each, at 4, 9 and 26. RefusedAnswersTouchNothing alters those offsets by number, so
// the two must change together.
ByteBuffer infoAnswer(ByteBuffer type, ByteBuffer versions, const std::string& name)
{
    return concat({ type, { 0x87 }, versions, { 0x87 }, nameBytes(name), { 0x87 } });
}

} // namespace

TEST(I2CList, OneRecordPerAddressWithTheProgramsText)
{
    struct Case {
        ScannerSettings settings;
        std::vector<std::string> texts;
    };
    // The settings alone choose the address text: byte 0x52 reads "0x52 (82)" under one and "82"
    // under the other. 0x07 shows that the hex part keeps two digits while the decimal part is not
    // padded.
    const Case cases[] = {
        { ScannerSettings::reflasher(), { "0x50 (80)", "0x52 (82)", "0x07 (7)" } },
        { ScannerSettings::setbench(), { "80", "82", "7" } },
    };
    for (const auto& c : cases) {
        VRKCScanVarnokDevice s(500, c.settings);
        s.receiveUDP_I2CList(ByteBuffer { 0x50, 0x52, 0x07 }, "192.168.16.100");
        ASSERT_EQ(s.i2cDeviceList().size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            const auto& d = *s.i2cDeviceList()[i];
            EXPECT_EQ(d.i2cAddressText, c.texts[i]);
            EXPECT_EQ(d.ipAddress, "192.168.16.100");
            EXPECT_EQ(d.ip, (std::array<std::uint8_t, 4> { 192, 168, 16, 100 }));
            EXPECT_EQ(d.macAddress, "00.00.00.00.00.00");
            // The type keeps this placeholder until an information answer arrives for the record.
            EXPECT_EQ(d.typeText, "Not defined");
        }
        EXPECT_EQ(s.i2cDeviceList()[0]->i2cAddress, 80);
        EXPECT_EQ(s.i2cDeviceList()[1]->i2cAddress, 82);
    }
}

TEST(I2CList, ANewScanAnswerReplacesTheList)
{
    VRKCScanVarnokDevice s(500);
    s.receiveUDP_I2CList(ByteBuffer { 0x50, 0x52 }, "192.168.16.100");
    s.receiveUDP_I2CList(ByteBuffer { 0x10 }, "192.168.16.100");
    // Appending would leave three records here.
    ASSERT_EQ(s.i2cDeviceList().size(), 1u);
    EXPECT_EQ(s.i2cDeviceList()[0]->i2cAddress, 0x10);
}

TEST(I2CData, CompleteAnswerFillsTheRecordInPlace)
{
    VRKCScanVarnokDevice s(500);
    s.receiveUDP_I2CList(ByteBuffer { 0x50, 0x52 }, "192.168.16.100");
    // The last argument picks the record by list position, not by bus address. Versions 0, 1, 0, 3
    // start with zero, so the hardware text stays "-.-" and the firmware text comes from the
    // second and fourth bytes, "1.3".
    s.receiveUDP_I2CData(infoAnswer({ 0x00, 0x03, 0x00, 0x01 }, { 0x00, 0x01, 0x00, 0x03 }, "Temp sensor"),
        "192.168.16.100", 0);
    ASSERT_EQ(s.i2cDeviceList().size(), 2u);
    // This reference is read again after the second answer, which must therefore update the same
    // record object.
    const auto& d = *s.i2cDeviceList()[0];
    EXPECT_EQ(d.i2cAddress, 0x50);
    EXPECT_EQ(d.typeText, "3.1");
    EXPECT_EQ(d.fwVersionText, "1.3");
    EXPECT_EQ(d.hwVersionText, "-.-");
    EXPECT_EQ(d.hwVersion[0], 0);
    // The explicit length keeps the zero padding in the comparison; without it the string would
    // end after 11 characters.
    EXPECT_EQ(d.name, std::string("Temp sensor\0\0\0\0\0", 16));
    EXPECT_EQ(s.i2cDeviceList()[1]->typeText, "Not defined");

    // A second answer replaces the values.
    s.receiveUDP_I2CData(infoAnswer({ 0x00, 0x04, 0x00, 0x00 }, { 0x02, 0x01, 0x03, 0x04 }, "B"), "192.168.16.100", 0);
    EXPECT_EQ(d.typeText, "4.0");
    // With a nonzero first byte, versions 2, 1, 3, 4 split into hardware 2.1 and firmware 3.4.
    EXPECT_EQ(d.hwVersionText, "2.1");
    EXPECT_EQ(d.fwVersionText, "3.4");
}

TEST(I2CData, RefusedAnswersTouchNothing)
{
    const ByteBuffer good = infoAnswer({ 0x00, 0x03, 0x00, 0x01 }, { 0x01, 0x00, 0x01, 0x00 }, "x");
    // Changes one byte in a copy, so each case built with it has a single defect.
    auto withByte = [&](std::size_t at, std::uint8_t value) {
        ByteBuffer b = good;
        b[at] = value;
        return b;
    };
    struct Case {
        const char* what;
        ByteBuffer data;
        int index;
    };
    const Case cases[] = {
        { "type status not 0x87", withByte(4, 0x00), 0 },
        { "versions status not 0x87", withByte(9, 0x86), 0 },
        { "name status not 0x87", withByte(26, 0x01), 0 },
        { "one byte short", ByteBuffer(good.begin(), good.end() - 1), 0 },
        { "one byte long", concat({ good, { 0x87 } }), 0 },
        { "empty", {}, 0 },
        { "no record: discovery passes -1", good, -1 },
        { "index past the list", good, 1 },
        { "index far past the list", good, 1000000 },
    };
    for (const auto& c : cases) {
        // A new scanner for each case keeps one case's effects out of the next.
        VRKCScanVarnokDevice s(500);
        s.receiveUDP_I2CList(ByteBuffer { 0x50 }, "192.168.16.100");
        s.receiveUDP_I2CData(c.data, "192.168.16.100", c.index);
        ASSERT_EQ(s.i2cDeviceList().size(), 1u) << c.what;
        const auto& d = *s.i2cDeviceList()[0];
        EXPECT_EQ(d.typeText, "Not defined") << c.what;
        EXPECT_EQ(d.fwVersionText, "Not defined") << c.what;
        EXPECT_EQ(d.name, "Not defined") << c.what;
    }
}
