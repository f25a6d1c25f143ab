// Decoding of discovery answers into module records.
#include "testsupport.h"

#include <gtest/gtest.h>

using namespace ruvo;
using namespace ruvo::discovery;
using namespace ruvo::discovery::testing;

namespace {

// Two big-endian 16-bit halves: 0x0001 and 0x0000 give type 1 and subtype 0, shown as "1.0".
const ByteBuffer kType10 { 0x00, 0x01, 0x00, 0x00 };
// Both MACs share their first three bytes, so only the last three tell the two modules apart.
const ByteBuffer kMacA { 0x00, 0x0B, 0x2A, 0x01, 0x02, 0x0F };
const ByteBuffer kMacB { 0x00, 0x0B, 0x2A, 0x00, 0x00, 0x09 };
// One byte per number, the hardware pair first: 1.0, then firmware 2.10, because 0x0A is decimal
// 10.
const ByteBuffer kVersionsHw { 0x01, 0x00, 0x02, 0x0A };

// Feeds item bytes straight into the decoder, with no socket. Each test gets a fresh scanner with
// an empty device list, and a recorder that catches the scanner's reports, so a test can tell an
// answer dropped silently from one that was reported.
class IpData : public ::testing::Test {
protected:
    void SetUp() override { scanner.setReportSink(recorder.sink()); }

    VRKCScanVarnokDevice scanner { 500 };
    ReportRecorder recorder;
};

} // namespace

TEST_F(IpData, FullAnswerGivesOneCompleteRecord)
{
    scanner.receiveUDP_IPData(moduleItems(kType10, kMacA, kVersionsHw, "Ruvo DB"), "192.168.1.20");
    // ASSERT rather than EXPECT: the test has to stop here when the list is empty, since the next
    // line indexes it.
    ASSERT_EQ(scanner.deviceList().size(), 1u);
    const VRKCVarnokDevice& d = *scanner.deviceList()[0];
    EXPECT_EQ(d.ipAddress, "192.168.1.20");
    EXPECT_EQ(d.ip, (std::array<std::uint8_t, 4> { 192, 168, 1, 20 }));
    EXPECT_EQ(d.typeText, "1.0");
    EXPECT_EQ(d.type, 1);
    EXPECT_EQ(d.subType, 0);
    // MAC bytes are printed as two upper-case hex digits each, so 0x0F becomes "0F", while the IP,
    // type and version texts are decimal.
    EXPECT_EQ(d.macAddress, "00-0B-2A-01-02-0F");
    EXPECT_EQ(d.mac, (std::array<std::uint8_t, 6> { 0x00, 0x0B, 0x2A, 0x01, 0x02, 0x0F }));
    EXPECT_EQ(d.hwVersionText, "1.0");
    EXPECT_EQ(d.fwVersionText, "2.10");
    EXPECT_EQ(d.hwVersion, (std::array<std::uint8_t, 2> { 1, 0 }));
    EXPECT_EQ(d.fwVersion, (std::array<std::uint8_t, 2> { 2, 10 }));
    // The name keeps its pad bytes: always 16 characters.
    EXPECT_EQ(d.name, std::string("Ruvo DB\0\0\0\0\0\0\0\0\0", 16));
    // The answer carries no I2C address, so the record still holds its placeholder text.
    EXPECT_EQ(d.i2cAddressText, "Not defined");
    EXPECT_TRUE(recorder.reports.empty());
}

// The same four-byte item has two readings. In the first two rows both give firmware 2.10: once
// from the bytes 0x02 and 0x0A, once from the words 0x0002 and 0x000A. Only the first row also
// yields a hardware version; the older form shows "-.-" and leaves the hardware bytes at zero.
TEST_F(IpData, VersionForms)
{
    struct Case {
        ByteBuffer value;
        std::string fw, hw;
        std::array<std::uint8_t, 2> fwBytes, hwBytes;
    };
    const Case cases[] = {
        { { 0x01, 0x00, 0x02, 0x0A }, "2.10", "1.0", { 2, 10 }, { 1, 0 } },
        // The older form: 16-bit major and minor firmware numbers, no hardware.
        { { 0x00, 0x02, 0x00, 0x0A }, "2.10", "-.-", { 2, 10 }, { 0, 0 } },
        { { 0x00, 0x01, 0x00, 0x03 }, "1.3", "-.-", { 1, 3 }, { 0, 0 } },
        { { 0xFF, 0xFF, 0xFF, 0xFF }, "255.255", "255.255", { 255, 255 }, { 255, 255 } },
    };
    for (const auto& c : cases) {
        // A new scanner for each row, because every row uses MAC A and a shared list would keep
        // only the first row's record.
        VRKCScanVarnokDevice s(500);
        s.receiveUDP_IPData(moduleItems(kType10, kMacA, c.value, "x"), "10.0.0.1");
        ASSERT_EQ(s.deviceList().size(), 1u);
        const auto& d = *s.deviceList()[0];
        EXPECT_EQ(d.fwVersionText, c.fw);
        EXPECT_EQ(d.hwVersionText, c.hw);
        EXPECT_EQ(d.fwVersion, c.fwBytes);
        EXPECT_EQ(d.hwVersion, c.hwBytes);
    }
}

// The second half is 0x0102, that is 1 * 256 + 2 = 258. A value above 255 shows that the subtype
// is read as a whole word, high byte first, and not as its last byte.
TEST_F(IpData, TypeTextIsDecimalHalves)
{
    scanner.receiveUDP_IPData(moduleItems({ 0x00, 0x08, 0x01, 0x02 }, kMacA, kVersionsHw, "BOX"), "10.0.0.1");
    ASSERT_EQ(scanner.deviceList().size(), 1u);
    EXPECT_EQ(scanner.deviceList()[0]->typeText, "8.258");
    EXPECT_EQ(scanner.deviceList()[0]->type, 8);
    EXPECT_EQ(scanner.deviceList()[0]->subType, 258);
}

TEST_F(IpData, FirstAnswerFromAMacWins)
{
    // The MAC alone identifies a module. The second answer differs in type, name and source
    // address and is still dropped, while MAC B adds a second record after the first, in order of
    // arrival.
    scanner.receiveUDP_IPData(moduleItems(kType10, kMacA, kVersionsHw, "first"), "192.168.16.100");
    // The same module seen through another interface, or from another address.
    scanner.receiveUDP_IPData(moduleItems({ 0x00, 0x08, 0x00, 0x00 }, kMacA, kVersionsHw, "second"), "10.16.0.100");
    scanner.receiveUDP_IPData(moduleItems(kType10, kMacB, kVersionsHw, "other"), "192.168.16.101");
    ASSERT_EQ(scanner.deviceList().size(), 2u);
    EXPECT_EQ(scanner.deviceList()[0]->ipAddress, "192.168.16.100");
    EXPECT_EQ(scanner.deviceList()[0]->name.substr(0, 5), "first");
    EXPECT_EQ(scanner.deviceList()[1]->macAddress, "00-0B-2A-00-00-09");
    EXPECT_TRUE(recorder.reports.empty()) << "a duplicate is no failure";
}

TEST_F(IpData, OneAnswerCanCarrySeveralModules)
{
    // The first module's name item completes its record and the next type item opens another, so
    // two modules laid end to end give two entries, both from the same source address.
    scanner.receiveUDP_IPData(concat({ moduleItems(kType10, kMacA, kVersionsHw, "a"),
                                  moduleItems(kType10, kMacB, kVersionsHw, "b") }),
        "10.0.0.1");
    ASSERT_EQ(scanner.deviceList().size(), 2u);
    EXPECT_EQ(scanner.deviceList()[0]->macAddress, "00-0B-2A-01-02-0F");
    EXPECT_EQ(scanner.deviceList()[1]->macAddress, "00-0B-2A-00-00-09");
}

TEST_F(IpData, UnknownVariableIsShownAndDropsTheAnswer)
{
    // Type 1.0 opens a record, then id 0x12 is one the decoder does not know. Decoding gives up on
    // the answer there, so the name behind it completes nothing.
    const ByteBuffer answer = concat({ { 0x00 }, kType10, { 0x12, 192, 168, 1, 2 }, { 0x15 }, nameBytes("n") });
    scanner.receiveUDP_IPData(answer, "192.168.1.20");
    EXPECT_TRUE(scanner.deviceList().empty());
    ASSERT_EQ(recorder.reports.size(), 1u);
    const Report& r = recorder.reports[0];
    EXPECT_EQ(r.message, "Unknown variable in IP Packet.");
    EXPECT_EQ(r.level, -1);
    EXPECT_EQ(r.outputs, 4) << "message box only, not logged";
    EXPECT_EQ(r.function, "VRKCScanVarnokDevice::receiveUDP_IPData");

    // Later answers decode normally.
    scanner.receiveUDP_IPData(moduleItems(kType10, kMacA, kVersionsHw, "a"), "192.168.1.21");
    EXPECT_EQ(scanner.deviceList().size(), 1u);
}

// Unlike an unknown id, a truncated or misordered answer is dropped without a report. A record
// needs its type item first and is listed only once the whole name has arrived.
TEST_F(IpData, IncompleteOrMisorderedAnswersAddNothing)
{
    const ByteBuffer full = moduleItems(kType10, kMacA, kVersionsHw, "Ruvo DB");
    struct Case {
        const char* what;
        ByteBuffer data;
    };
    const Case cases[] = {
        { "stops after the MAC", concat({ { 0x00 }, kType10, { 0x11 }, kMacA }) },
        { "no type first", concat({ { 0x11 }, kMacA, { 0x01 }, kVersionsHw, { 0x15 }, nameBytes("n") }) },
        { "name cut short", ByteBuffer(full.begin(), full.end() - 1) },
        { "type value cut short", { 0x00, 0x00, 0x01 } },
        { "MAC value cut short", concat({ { 0x00 }, kType10, { 0x11, 0x00, 0x0B } }) },
        { "id alone", { 0x00 } },
    };
    for (const auto& c : cases) {
        // Each case has its own scanner and recorder, so a leftover record or report is blamed on
        // the case that caused it.
        VRKCScanVarnokDevice s(500);
        ReportRecorder rec;
        s.setReportSink(rec.sink());
        s.receiveUDP_IPData(c.data, "10.0.0.1");
        EXPECT_TRUE(s.deviceList().empty()) << c.what;
        EXPECT_TRUE(rec.reports.empty()) << c.what;
    }
}

TEST_F(IpData, ItemsAfterACompletedRecordFillNothing)
{
    // MAC B after the first record's name, then a name without a new type: the
    // listed record is not changed and nothing is added.
    const ByteBuffer answer = concat({ moduleItems(kType10, kMacA, kVersionsHw, "a"), { 0x11 }, kMacB, { 0x01 },
        { 0x00, 0x09, 0x00, 0x09 }, { 0x15 }, nameBytes("late") });
    scanner.receiveUDP_IPData(answer, "10.0.0.1");
    ASSERT_EQ(scanner.deviceList().size(), 1u);
    EXPECT_EQ(scanner.deviceList()[0]->macAddress, "00-0B-2A-01-02-0F");
    // The late version item would read as 9.9 in the older form, so 2.10 shows that it did not
    // reach the listed record.
    EXPECT_EQ(scanner.deviceList()[0]->fwVersionText, "2.10");
}

TEST_F(IpData, SecondTypeRestartsTheRecord)
{
    // A type without a name, then a whole module: only the whole one is listed,
    // and it does not inherit the first one's MAC.
    const ByteBuffer answer
        = concat({ { 0x00 }, { 0x00, 0x05, 0x00, 0x00 }, { 0x11 }, kMacB, moduleItems(kType10, kMacA, kVersionsHw, "a") });
    // The abandoned start has type 5.0 and MAC B, both different from the whole module's, so
    // anything carried over would show in the checks below.
    scanner.receiveUDP_IPData(answer, "10.0.0.1");
    ASSERT_EQ(scanner.deviceList().size(), 1u);
    EXPECT_EQ(scanner.deviceList()[0]->macAddress, "00-0B-2A-01-02-0F");
    EXPECT_EQ(scanner.deviceList()[0]->typeText, "1.0");
}

TEST(TestIPAddress, AcceptsOnlyFourNumbersUpTo255)
{
    struct Case {
        const char* text;
        bool ok;
        std::array<std::uint8_t, 4> bytes;
    };
    const Case cases[] = {
        { "10.0.0.1", true, { 10, 0, 0, 1 } },
        { "255.255.255.255", true, { 255, 255, 255, 255 } },
        { "0.0.0.0", true, { 0, 0, 0, 0 } },
        { "10.0.0", false, {} },
        { "10.0.0.256", false, {} },
        { "10..0.1", false, {} },
        { "10.0.0.1.5", false, {} },
        { "abc", false, {} },
        { "", false, {} },
        { "10.0.0.1 ", false, {} },
        { "-1.0.0.1", false, {} },
    };
    for (const auto& c : cases) {
        std::array<std::uint8_t, 4> out { 9, 9, 9, 9 };
        EXPECT_EQ(VRKCScanVarnokDevice::testIPAddress(c.text, out), c.ok) << c.text;
        if (c.ok)
            EXPECT_EQ(out, c.bytes) << c.text;
        else
            EXPECT_EQ(out, (std::array<std::uint8_t, 4> { 9, 9, 9, 9 })) << "untouched on failure: " << c.text;
    }
}
