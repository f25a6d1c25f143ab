// Port 7010: several frames per datagram, the IP change by MAC address, and
// requests that do not belong on this port.
#include "testsupport.h"

#include "protocol/i2c.h"
#include "protocol/requests.h"

#include <gtest/gtest.h>

using namespace ruvo;
using namespace ruvo::protocol;
using namespace ruvo::vmod;
using namespace ruvo::vmod::test;

namespace {

// The data is 6 bytes of MAC address, 4 of IP address and 4 of mask, with nothing between them.
// The caller picks the MAC, so a test can address this module or another one.
ByteBuffer changeIp(const Mac& mac, const Ip4& ip, const Ip4& mask)
{
    ByteBuffer data(mac.begin(), mac.end());
    data.insert(data.end(), ip.begin(), ip.end());
    data.insert(data.end(), mask.begin(), mask.end());
    return buildFrame(fn::ChangeIp, 1, data);
}

ByteBuffer concat(const ByteBuffer& a, const ByteBuffer& b)
{
    // The second frame starts right behind the first, so only the length field inside each frame
    // tells where it ends.
    ByteBuffer out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

} // namespace

TEST(VirtualModuleUdp, EachFrameOfADatagramGetsItsAnswer)
{
    FakeClock clock;
    ModuleConfig cfg = dbModule();
    cfg.i2cDevices.push_back({});
    VirtualModule m(cfg, clock.clock());
    const auto out = m.handleDatagram(concat(discoveryRequest(), buildI2CScanRequest()));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(parseFrame(out[0].bytes)->function, fn::ReadAnswer);
    EXPECT_EQ(parseFrame(out[1].bytes)->data, (ByteBuffer { 0x50 }));
}

TEST(VirtualModuleUdp, GarbageAndCutFramesGetNoAnswer)
{
    FakeClock clock;
    VirtualModule m(dbModule(), clock.clock());
    ByteBuffer bad = discoveryRequest();
    // Flipping one bit of the last byte spoils the checksum and leaves the length as it was.
    bad.back() ^= 1;
    const ByteBuffer whole = discoveryRequest();
    // Seven bytes hold the 6-byte header and one byte of data, so the frame stops before its
    // checksum.
    const ByteBuffer cut(whole.begin(), whole.begin() + 7);
    // The length field says 0xFFFF while a single byte follows.
    const ByteBuffer oversize = { 0x00, 0x21, 0x00, 0x00, 0xFF, 0xFF, 0x00 };
    for (const ByteBuffer& d : { bad, cut, oversize, ByteBuffer {} })
        EXPECT_TRUE(m.handleDatagram(d).empty());
}

TEST(VirtualModuleUdp, IpChangeByMacMovesTheModuleWithoutAnswer)
{
    struct Case {
        const char* what;
        Mac mac;
        Ip4 ip;
        Ip4 mask;
        int openConnections;
        bool moves;
    };
    const Mac own = { 0x00, 0x0B, 0x2A, 0x01, 0x02, 0x0F };
    // Each refused row differs from the first in one respect, so a failure points at one check.
    // The foreign MAC, for example, differs in its last byte alone, 0x10 for 0x0F.
    const Case cases[] = {
        { "own MAC", own, { 10, 16, 0, 77 }, { 255, 0, 0, 0 }, 0, true },
        { "another MAC", { 0x00, 0x0B, 0x2A, 0x01, 0x02, 0x10 }, { 10, 16, 0, 77 }, { 255, 0, 0, 0 }, 0, false },
        { "while a connection is open", own, { 10, 16, 0, 77 }, { 255, 0, 0, 0 }, 1, false },
        { "address 0.x", own, { 0, 1, 2, 3 }, { 255, 0, 0, 0 }, 0, false },
        { "broadcast address", own, { 255, 255, 255, 255 }, { 255, 0, 0, 0 }, 0, false },
        { "mask with a hole", own, { 10, 16, 0, 77 }, { 255, 0, 255, 0 }, 0, false },
    };
    for (const Case& c : cases) {
        // A new module for each row, or a move or an open connection would carry over into the
        // next one.
        FakeClock clock;
        VirtualModule m(dbModule(), clock.clock());
        for (int i = 0; i < c.openConnections; ++i)
            m.connectionOpened();
        EXPECT_TRUE(m.handleDatagram(changeIp(c.mac, c.ip, c.mask)).empty()) << c.what;
        const auto move = m.takeAddressMove();
        EXPECT_EQ(move.has_value(), c.moves) << c.what;
        EXPECT_EQ(m.address(), (c.moves ? c.ip : Ip4 { 192, 168, 16, 100 })) << c.what;
        if (c.moves) {
            EXPECT_EQ(move->mask, c.mask);
            // The new address is also what variable 0x12 reports.
            const auto a = ask(m, *buildReadRequest(ByteBuffer { 0x12, 0x13 }), Port::Udp);
            // These numbers are those of the first row, the only one that moves; a further moving
            // row with another address would fail here.
            EXPECT_EQ(a.at(0).data, (ByteBuffer { 0x12, 10, 16, 0, 77, 0x13, 255, 0, 0, 0 }));
        }
    }
}

TEST(VirtualModuleUdp, RequestsOfOtherPortsAreIgnored)
{
    FakeClock clock;
    VirtualModule m(dbModule(), clock.clock());
    const ByteBuffer erase = buildFrame(fn::FlashErase, 0, {});
    for (const ByteBuffer& r : { erase, tcpTimeoutWriteRequest(5) })
        EXPECT_TRUE(m.handleDatagram(r).empty());
    // and the IP change is not taken on the control port
    const auto request = parseFrame(changeIp(m.mac(), { 10, 0, 0, 9 }, { 255, 0, 0, 0 }));
    // The frame carries the module's own MAC with a usable address and mask, so the port is the
    // only ground for refusing it.
    EXPECT_TRUE(m.handleFrame(*request, Port::Control).frames.empty());
    EXPECT_EQ(m.address(), (Ip4 { 192, 168, 16, 100 }));
}
