// The stream decoder: frames cut out of datagrams and dispatched by function code.
#include "protocol/frame.h"
#include "testsupport.h"

#include <gtest/gtest.h>

using namespace ruvo;
using namespace ruvo::discovery;
using namespace ruvo::discovery::testing;
using ruvo::protocol::buildFrame;

namespace {

// The third argument is the only MAC byte that differs between answers, so a test names its
// modules by it: macLast 2 gives 00-0B-2A-00-00-02. The item bytes follow moduleItems, 34 in all:
// 5 for the type, 7 for the MAC, 5 for the versions and 17 for the name.
ByteBuffer moduleAnswer(std::uint8_t macLast, const std::string& name)
{
    return buildFrame(0x0023, 0,
        moduleItems({ 0x00, 0x01, 0x00, 0x02 }, { 0x00, 0x0B, 0x2A, 0x00, 0x00, macLast }, { 0x01, 0x00, 0x02, 0x0A }, name));
}

// Flipping one bit always changes the last byte, whatever the checksum was, where a fixed value
// could happen to match it. The frame is taken by value, so the caller's copy stays intact; it
// must not be empty, since back() needs a last byte.
ByteBuffer withBadChecksum(ByteBuffer frame)
{
    frame.back() ^= 0x01;
    return frame;
}

// Keeps the order of the device list, so comparing the result also checks which module was listed
// first and that none is listed twice.
std::vector<std::string> macsOf(const VRKCScanVarnokDevice& s)
{
    std::vector<std::string> out;
    for (const auto& d : s.deviceList())
        out.push_back(d->macAddress);
    return out;
}

// Read back in I2CAnswersReachTheirLists: 00 03 00 01 becomes type "3.1", 01 02 hardware "1.2" and
// 00 05 firmware "0.5". Changing a byte here means changing those texts.
const ByteBuffer kInfoAnswer = concat({ { 0x00, 0x03, 0x00, 0x01, 0x87 }, { 0x01, 0x02, 0x00, 0x05, 0x87 },
    nameBytes("sensor"), { 0x87 } });

} // namespace

TEST(StreamDecoder, TwoFramesInOneDatagramBothCount)
{
    VRKCScanVarnokDevice s(500);
    s.receiveUDPData(concat({ moduleAnswer(1, "a"), moduleAnswer(2, "b") }), "192.168.16.100", -1);
    EXPECT_EQ(macsOf(s), (std::vector<std::string> { "00-0B-2A-00-00-01", "00-0B-2A-00-00-02" }));
    EXPECT_EQ(s.deviceList()[1]->ipAddress, "192.168.16.100");
}

TEST(StreamDecoder, FrameSplitOverDatagramsIsCompleted)
{
    const ByteBuffer frame = moduleAnswer(1, "split");
    // Both parts hold at least one byte at each cut, so the break falls once at every place inside
    // the frame, header and last byte included. A new scanner for each cut keeps an earlier module
    // or leftover bytes from hiding a failure.
    for (std::size_t cut = 1; cut < frame.size(); ++cut) {
        VRKCScanVarnokDevice s(500);
        s.receiveUDPData(ByteView(frame).first(cut), "10.16.0.100", -1);
        EXPECT_TRUE(s.deviceList().empty()) << "cut at " << cut;
        // Nothing is consumed before the frame is whole, so the count equals the bytes handed over
        // so far.
        EXPECT_EQ(s.pendingFrameBytes(), cut);
        s.receiveUDPData(ByteView(frame).subspan(cut), "10.16.0.100", -1);
        ASSERT_EQ(s.deviceList().size(), 1u) << "cut at " << cut;
        EXPECT_EQ(s.deviceList()[0]->ipAddress, "10.16.0.100");
        EXPECT_EQ(s.pendingFrameBytes(), 0u);
    }
}

TEST(StreamDecoder, SendersDoNotSpoilEachOthersFrames)
{
    // Module A's answer in two halves with B's answer and a stray datagram from
    // C in between: A's frame is completed, B's and later answers are intact.
    const ByteBuffer a = moduleAnswer(1, "A");
    const std::size_t half = a.size() / 2;
    for (const auto& settings : { ScannerSettings::reflasher(), ScannerSettings::setbench() }) {
        VRKCScanVarnokDevice s(500, settings);
        s.receiveUDPData(ByteView(a).first(half), "192.168.16.100", -1);
        s.receiveUDPData(moduleAnswer(2, "B"), "192.168.16.101", -1);
        // These bytes begin like a 0x0023 answer but stop short of a whole frame. In a buffer
        // shared by all senders they would land in the middle of A's frame.
        s.receiveUDPData(ByteBuffer { 0x00, 0x23, 0x00 }, "192.168.16.50", -1);
        s.receiveUDPData(ByteView(a).subspan(half), "192.168.16.100", -1);
        s.receiveUDPData(moduleAnswer(3, "C"), "192.168.16.102", -1);
        // Modules are listed in the order their frames are completed: B's comes whole while A's
        // second half is still due, so 02 stands before 01.
        EXPECT_EQ(macsOf(s), (std::vector<std::string> { "00-0B-2A-00-00-02", "00-0B-2A-00-00-01", "00-0B-2A-00-00-03" }));
        EXPECT_EQ(s.deviceList()[1]->ipAddress, "192.168.16.100");
        EXPECT_EQ(s.pendingFrameBytes(), 3u) << "only the stray sender's bytes wait";
    }
}

TEST(StreamDecoder, UnfinishedFrameWaitsForTheNextScan)
{
    // Without a scan in between nothing resets a sender's unfinished frame.
    const ByteBuffer frame = moduleAnswer(4, "slow");
    VRKCScanVarnokDevice s(500);
    s.receiveUDPData(ByteView(frame).first(10), "10.16.0.100", -1);
    s.receiveUDPData(ByteView(frame).subspan(10), "10.16.0.100", -1);
    EXPECT_EQ(macsOf(s), (std::vector<std::string> { "00-0B-2A-00-00-04" }));
}

TEST(StreamDecoder, BadChecksumDropsTheRestOfTheDatagramOnlyWhenSetSo)
{
    // The bad frame comes first, so the good one behind it shows whether decoding goes on after a
    // checksum error.
    const ByteBuffer datagram = concat({ withBadChecksum(moduleAnswer(1, "bad")), moduleAnswer(2, "good") });
    struct Case {
        const char* flavour;
        ScannerSettings settings;
        std::vector<std::string> listed;
    };
    const Case cases[] = {
        { "reflasher", ScannerSettings::reflasher(), {} },
        { "setbench", ScannerSettings::setbench(), { "00-0B-2A-00-00-02" } },
    };
    for (const auto& c : cases) {
        VRKCScanVarnokDevice s(500, c.settings);
        s.receiveUDPData(datagram, "10.0.0.1", -1);
        EXPECT_EQ(macsOf(s), c.listed) << c.flavour;
        // Neither the bad frame nor the dropped rest may stay buffered, or the next datagram would
        // be appended to it.
        EXPECT_EQ(s.pendingFrameBytes(), 0u) << c.flavour;
        // Either way the next datagram starts on a frame boundary.
        s.receiveUDPData(moduleAnswer(3, "next"), "10.0.0.1", -1);
        EXPECT_EQ(s.deviceList().back()->macAddress, "00-0B-2A-00-00-03") << c.flavour;
    }
}

TEST(StreamDecoder, FramesThatCarryNothingForTheScannerAreIgnored)
{
    VRKCScanVarnokDevice s(500);
    ReportRecorder rec;
    s.setReportSink(rec.sink());
    s.receiveUDP_I2CList(ByteBuffer { 0x50 }, "10.0.0.1");
    // A copy, not a reference: the checks below would otherwise compare the record with itself and
    // miss a change.
    const auto before = *s.i2cDeviceList()[0];
    const ByteBuffer datagram = concat({
        buildFrame(0x0023, 0, {}),                     // empty answer
        buildFrame(0x0024, 0, ByteBuffer { 0x14, 0x0A }),          // write answer
        buildFrame(0x0009, 0, ByteBuffer { 0x02 }),               // I2C error
        buildFrame(0x0006, 0, {}),                     // no device on the bus: nothing dispatched
        buildFrame(0x0008, 0, kInfoAnswer),            // information answer with no record to fill
        moduleAnswer(7, "after"),
    });
    // The -1 names no I2C record, so the information answer among these frames has nowhere to go.
    // The module answer comes last to prove that decoding got past the five frames before it.
    s.receiveUDPData(datagram, "10.0.0.1", -1);
    EXPECT_EQ(macsOf(s), (std::vector<std::string> { "00-0B-2A-00-00-07" }));
    ASSERT_EQ(s.i2cDeviceList().size(), 1u);
    EXPECT_EQ(s.i2cDeviceList()[0]->typeText, before.typeText);
    EXPECT_EQ(s.i2cDeviceList()[0]->name, before.name);
    EXPECT_TRUE(rec.reports.empty());
}

TEST(StreamDecoder, I2CAnswersReachTheirLists)
{
    VRKCScanVarnokDevice s(500);
    s.receiveUDPData(buildFrame(0x0006, 0, ByteBuffer { 0x50, 0x52 }), "192.168.16.100", -1);
    ASSERT_EQ(s.i2cDeviceList().size(), 2u);
    // The last argument is the index of the I2C record that the information answer fills. With 1
    // the second record changes and the first keeps its "Not defined".
    s.receiveUDPData(buildFrame(0x0008, 0, kInfoAnswer), "192.168.16.100", 1);
    EXPECT_EQ(s.i2cDeviceList()[0]->typeText, "Not defined");
    EXPECT_EQ(s.i2cDeviceList()[1]->typeText, "3.1");
    EXPECT_EQ(s.i2cDeviceList()[1]->fwVersionText, "0.5");
    EXPECT_EQ(s.i2cDeviceList()[1]->hwVersionText, "1.2");
}

TEST(StreamDecoder, LongestFrameIsReassembled)
{
    // A 0x0023 answer of 65,535 data bytes: 3,855 modules of 17 bytes would not
    // fit, so it carries unknown filler after one module; the module still counts.
    ByteBuffer data = moduleItems({ 0x00, 0x01, 0x00, 0x00 }, { 0, 1, 2, 3, 4, 5 }, { 1, 0, 1, 0 }, "big");
    // 65,535 is the largest number 16 bits can hold. The module takes the first 34 bytes, which
    // leaves 65,501 of filler.
    data.resize(65535, 0x77);
    VRKCScanVarnokDevice s(500);
    ReportRecorder rec;
    s.setReportSink(rec.sink());
    s.receiveUDPData(buildFrame(0x0023, 0, data), "10.0.0.1", -1);
    ASSERT_EQ(s.deviceList().size(), 1u);
    // One message for the whole filler: reading the items ends at the first unknown byte instead
    // of reporting each one.
    EXPECT_EQ(rec.messages(), (std::vector<std::string> { "Unknown variable in IP Packet." }));
}
