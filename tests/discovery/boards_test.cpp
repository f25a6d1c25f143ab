// Local adapters into board records, and which interfaces get a discovery datagram.
#include "discovery/devicefields.h"
#include "discovery/icmpecho.h"
#include "testsupport.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

using namespace ruvo;
using namespace ruvo::discovery;
using namespace ruvo::discovery::testing;

namespace {

// Feeds hand-made interface entries to the scanner and checks the board records that come out:
// which entries are kept, in what order, and with which mask and MAC text. The entries come from
// entry(), go in through fillBoardList() and are read back through boardList(), so no real adapter
// is needed. The remaining tests call free functions directly, for the choice of broadcast
// interfaces, the text forms of device fields and the status of echo replies.
InterfaceAddress entry(const std::string& name, const char* ip, bool up = true, bool running = true,
    bool loopback = false)
{
    InterfaceAddress e;
    e.name = name;
    e.description = loopback ? "loopback" : "veth";
    e.up = up;
    e.running = running;
    e.loopback = loopback;
    e.broadcast = !loopback;
    e.address.sin_family = AF_INET;
    inet_pton(AF_INET, ip, &e.address.sin_addr);
    // The last byte is the length of the name: pc0 gives 03, and two entries with the same name
    // get the same MAC address, as two addresses of one adapter should.
    e.mac = { 0x02, 0x00, 0x5E, 0x10, 0x00, static_cast<std::uint8_t>(name.size()) };
    return e;
}

std::vector<std::string> addressesOf(const VRKCScanVarnokDevice& s)
{
    std::vector<std::string> out;
    for (const auto& b : s.boardList())
        out.push_back(b->ipAddress);
    return out;
}

} // namespace

TEST(Boards, ClassMaskFromTheFirstByte)
{
    struct Case {
        const char* ip;
        const char* mask;
    };
    const Case cases[] = {
        { "192.168.16.5", "255.255.255.0" },
        { "10.1.2.3", "255.0.0.0" },
        { "127.0.0.2", "255.0.0.0" },
        { "128.0.0.1", "255.255.0.0" },
        { "172.16.0.9", "255.255.0.0" },
        { "191.255.0.1", "255.255.0.0" },
        { "223.1.1.1", "255.255.255.0" },
        { "0.0.0.1", "255.0.0.0" },
    };
    for (const auto& c : cases) {
        VRKCScanVarnokDevice s(500);
        ASSERT_TRUE(s.fillBoardList({ entry("eth0", c.ip) })) << c.ip;
        ASSERT_EQ(s.boardList().size(), 1u) << c.ip;
        EXPECT_EQ(s.boardList()[0]->subnetMask, c.mask) << c.ip;
        // A record holds its mask as text and as bytes; parsing the expected text checks that the
        // two agree.
        std::array<std::uint8_t, 4> mask {};
        ASSERT_TRUE(VRKCScanVarnokDevice::testIPAddress(c.mask, mask));
        EXPECT_EQ(s.boardList()[0]->mask, mask) << c.ip;
    }
}

TEST(Boards, OneRecordPerAddressOfAnAdapterThatIsUp)
{
    VRKCScanVarnokDevice s(500);
    ReportRecorder rec;
    // Set before the list is filled, so that a report about a skipped adapter would be caught;
    // none is expected.
    s.setReportSink(rec.sink());
    // Only pc0 and the two multi entries qualify: lo is loopback, down0 is not up, and nocarrier
    // is up but not running.
    const std::vector<InterfaceAddress> list {
        entry("lo", "127.0.0.1", true, true, true),
        entry("pc0", "192.168.16.5"),
        entry("down0", "192.168.30.5", false, false),
        entry("nocarrier", "192.168.31.5", true, false),
        entry("multi", "192.168.1.2"),
        entry("multi", "192.168.2.2"),
    };
    ASSERT_TRUE(s.fillBoardList(list));
    EXPECT_EQ(addressesOf(s), (std::vector<std::string> { "192.168.16.5", "192.168.1.2", "192.168.2.2" }));
    // Refers to a record of the present list, so it is read only before the second listing
    // replaces that list.
    const VRKCNetBoard& b = *s.boardList()[0];
    EXPECT_EQ(b.name, "pc0");
    EXPECT_EQ(b.description, "veth");
    EXPECT_EQ(b.ip, (std::array<std::uint8_t, 4> { 192, 168, 16, 5 }));
    EXPECT_EQ(b.macAddress, "02-00-5E-10-00-03");
    EXPECT_EQ(s.boardList()[1]->name, s.boardList()[2]->name);
    EXPECT_EQ(s.boardList()[1]->macAddress, s.boardList()[2]->macAddress);
    EXPECT_TRUE(rec.reports.empty());

    // A new listing replaces the old one.
    ASSERT_TRUE(s.fillBoardList({ entry("pc1", "10.16.0.5") }));
    EXPECT_EQ(addressesOf(s), (std::vector<std::string> { "10.16.0.5" }));
}

TEST(Boards, OnlyLoopbackGivesAnEmptyList)
{
    VRKCScanVarnokDevice s(500);
    // Finding no usable adapter is a success with an empty list, not a failure.
    ASSERT_TRUE(s.fillBoardList({ entry("lo", "127.0.0.1", true, true, true) }));
    EXPECT_TRUE(s.boardList().empty());
}

TEST(Broadcast, QualifyingInterfaces)
{
    InterfaceAddress pointToPoint = entry("tun0", "10.8.0.2");
    // Up and running like pc0, so the missing broadcast flag alone rules this interface out.
    pointToPoint.broadcast = false;
    struct Case {
        InterfaceAddress e;
        bool qualifies;
    };
    const Case cases[] = {
        { entry("pc0", "192.168.16.5"), true },
        { entry("nocarrier", "192.168.31.5", true, false), false },
        { entry("down0", "192.168.30.5", false, false), false },
        { entry("lo", "127.0.0.1", true, true, true), false },
        { pointToPoint, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(qualifiesForBroadcast(c.e), c.qualifies) << c.e.name;
}

TEST(DeviceFields, Texts)
{
    EXPECT_EQ(macText({ 0x00, 0x0B, 0x2A, 0x01, 0x02, 0x0F }), "00-0B-2A-01-02-0F");
    EXPECT_EQ(macText({ 0xFF, 0xab, 0x00, 0x10, 0x9c, 0x01 }), "FF-AB-00-10-9C-01");
    EXPECT_EQ(ipText({ 0, 10, 255, 1 }), "0.10.255.1");
    EXPECT_EQ(i2cAddressText(0x00, I2CAddressStyle::HexAndDecimal), "0x00 (0)");
    EXPECT_EQ(i2cAddressText(0x7F, I2CAddressStyle::HexAndDecimal), "0x7F (127)");
    EXPECT_EQ(i2cAddressText(0x7F, I2CAddressStyle::Decimal), "127");
}

TEST(EchoStatus, ErrorRepliesCarryTheirOwnStatus)
{
    struct Case {
        std::uint8_t type, code;
        int status;
    };
    // Type 3 is told apart by its code, and a type without a status of its own, such as 42,
    // becomes GeneralFailure.
    const Case cases[] = {
        { 0, 0, echostatus::Success },
        { 3, 0, echostatus::DestNetUnreachable },
        { 3, 1, echostatus::DestHostUnreachable },
        { 3, 3, echostatus::DestPortUnreachable },
        { 11, 0, echostatus::TtlExpiredTransit },
        { 42, 0, echostatus::GeneralFailure },
    };
    // The casts are needed because a uint8_t would be printed as a character.
    for (const auto& c : cases)
        EXPECT_EQ(echoStatusOf(c.type, c.code), c.status) << int(c.type) << "/" << int(c.code);
}
