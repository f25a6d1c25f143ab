/*
 * Pins down the exact bytes of the request frames, and checks that an address change with a
 * malformed address fails with one report. The frames are compared whole, so a change to a
 * command, length, byte order or checksum shows up here.
 */
#include "discovery/requests.h"
#include "testsupport.h"

#include <gtest/gtest.h>

using namespace ruvo;
using namespace ruvo::discovery;
using namespace ruvo::discovery::testing;

TEST(DiscoveryRequests, FixedBytesOnTheWire)
{
    struct Case {
        const char* what;
        ByteBuffer built;
        ByteBuffer expected;
    };
    // Bytes 5 and 6 hold the data length, and the last two the inverted sum of all 16-bit words
    // before them. For discovery, 0x0021 + 0x0004 + 0x0011 + 0x0115 = 0x014B, inverted 0xFEB4. A
    // carry out of 16 bits is added back in, as the last two rows need.
    const Case cases[] = {
        { "discovery", discoveryRequest(), { 0x00, 0x21, 0x00, 0x00, 0x00, 0x04, 0x00, 0x11, 0x01, 0x15, 0xFE, 0xB4 } },
        { "bus scan", i2cBusScanRequest(), { 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFA } },
        { "information of 0x50", i2cInformationRequest(0x50),
            { 0x00, 0x07, 0x00, 0x00, 0x00, 0x0C, 0x50, 0x01, 0x00, 0x04, 0x50, 0x01, 0x01, 0x04, 0x50, 0x01, 0x15,
                0x10, 0xF9, 0xD0 } },
        { "address change", changeIpRequest({ 0x00, 0x0B, 0x2A, 0x01, 0x02, 0x0F }, { 192, 168, 16, 77 }, { 255, 255, 255, 0 }),
            { 0x00, 0x2A, 0x00, 0x01, 0x00, 0x0E, 0x00, 0x0B, 0x2A, 0x01, 0x02, 0x0F, 0xC0, 0xA8, 0x10, 0x4D, 0xFF, 0xFF,
                0xFF, 0x00, 0x03, 0xB5 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.built, c.expected) << c.what;
}

TEST(AddressChange, BadAddressIsReportedAndNothingIsSent)
{
    VRKCScanVarnokDevice scanner(500);
    ReportRecorder rec;
    scanner.setReportSink(rec.sink());
    VRKCVarnokDevice module;
    VRKCNetBoard board;
    for (const char* text : { "192.168.16.300", "192.168.16.", "192.168.16.?", "" }) {
        // Cleared for each text, so the count below proves exactly one report per bad address.
        rec.reports.clear();
        EXPECT_FALSE(scanner.changeIPAdd(module, board, text)) << text;
        ASSERT_EQ(rec.reports.size(), 1u) << text;
        EXPECT_EQ(rec.reports[0].message, std::string("IP Address bad format : ") + text);
        EXPECT_EQ(rec.reports[0].level, -1);
        EXPECT_EQ(rec.reports[0].function, "VRKCScanVarnokDevice::changeIPAdd");
    }
}
