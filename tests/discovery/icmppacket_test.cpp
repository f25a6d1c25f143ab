// What a raw ICMP socket hands back, read into whose echo it answers.
#include "discovery/icmppacket.h"

#include <gtest/gtest.h>

#include <optional>

using namespace ruvo;
using namespace ruvo::discovery;

namespace {

// Three distinct addresses, so a reader that mixes up the sender, the echo's target and the
// receiver fails the comparisons.
const Ipv4Bytes kModule {192, 168, 16, 100};
const Ipv4Bytes kRouter {192, 168, 16, 1};
const Ipv4Bytes kComputer {192, 168, 16, 10};

// An IPv4 header of `headerWords` 32-bit words from `from` to `to`.
ByteBuffer ipHeader(const Ipv4Bytes& from, const Ipv4Bytes& to, int headerWords = 5)
{
    ByteBuffer h(static_cast<std::size_t>(headerWords) * 4, 0);
    // Version 4 in the high half, length in words in the low half: 5 words give 0x45 and 20 bytes,
    // 6 give 0x46 and 24. Total length and header checksum stay zero.
    h[0] = static_cast<std::uint8_t>(0x40 | headerWords);
    h[9] = 1; // ICMP
    std::copy(from.begin(), from.end(), h.begin() + 12);
    std::copy(to.begin(), to.end(), h.begin() + 16);
    return h;
}

ByteBuffer join(ByteBuffer a, const ByteBuffer& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

ByteBuffer reply(const Ipv4Bytes& from, std::uint16_t id, std::uint16_t sequence)
{
    ByteBuffer icmp = echoRequestPacket(id, sequence, presenceEchoPayload());
    // The checksum is still the request's, and error() leaves its own at zero. Cases built this
    // way are expected to be accepted, so the reader must not reject a packet over its checksum.
    icmp[0] = 0; // echo reply
    return join(ipHeader(from, kComputer), icmp);
}

// An error message from `from` that quotes our echo to `to`.
ByteBuffer error(std::uint8_t type, std::uint8_t code, const Ipv4Bytes& from, const Ipv4Bytes& to, std::uint16_t id,
    std::uint16_t sequence, int quotedHeaderWords = 5)
{
    const ByteBuffer echo = echoRequestPacket(id, sequence, presenceEchoPayload());
    ByteBuffer icmp {type, code, 0, 0, 0, 0, 0, 0};
    // Only the first 8 bytes of the echo are quoted, just enough to hold its identifier and
    // sequence at offsets 4 and 6.
    icmp = join(join(icmp, ipHeader(kComputer, to, quotedHeaderWords)), ByteBuffer(echo.begin(), echo.begin() + 8));
    return join(ipHeader(from, kComputer), icmp);
}

} // namespace

TEST(IcmpPacket, AnEchoRequestCarriesItsNumbersAndAChecksumThatAddsUp)
{
    const ByteBuffer p = echoRequestPacket(0x1234, 7, presenceEchoPayload());
    // 8 bytes of ICMP header and 32 of payload. The even size also lets the loop below read whole
    // 16-bit words to the end.
    ASSERT_EQ(p.size(), 40u);
    EXPECT_EQ(p[0], 8);
    EXPECT_EQ(readBe16(p, 4), 0x1234);
    EXPECT_EQ(readBe16(p, 6), 7);
    EXPECT_EQ(std::string(p.begin() + 8, p.begin() + 19), "Data Buffer");
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < p.size(); i += 2)
        sum += readBe16(p, i);
    // Folds the carries back in, as the Internet checksum requires: 0x1FFFE becomes 0xFFFE + 1 =
    // 0xFFFF. Summed with its own checksum field, an intact packet gives 0xFFFF.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    EXPECT_EQ(sum, 0xFFFFu);
}

TEST(IcmpPacket, ReadsWhoseEchoAPacketAnswers)
{
    struct Case {
        const char* name;
        ByteBuffer packet;
        // Empty means the packet must be refused; echoedTo and status are then not compared.
        std::optional<Ipv4Bytes> from;
        Ipv4Bytes echoedTo;
        int status;
    };
    // Named so that both iterators of the shortened copy below come from one buffer. Its first 24
    // bytes hold the 20-byte IP header and 4 ICMP bytes, ending just before the identifier.
    const ByteBuffer cut = reply(kModule, 0x1234, 7);
    const Case cases[] = {
        {"echo reply", reply(kModule, 0x1234, 7), kModule, kModule, echostatus::Success},
        {"network unreachable from a router", error(3, 0, kRouter, kModule, 0x1234, 7), kRouter, kModule,
            echostatus::DestNetUnreachable},
        {"time exceeded", error(11, 0, kRouter, kModule, 0x1234, 7), kRouter, kModule, echostatus::TtlExpiredTransit},
        {"quoted header with options", error(3, 1, kRouter, kModule, 0x1234, 7, 6), kRouter, kModule,
            echostatus::DestHostUnreachable},
        {"an echo request is no answer", join(ipHeader(kModule, kComputer), echoRequestPacket(0x1234, 7, {})),
            std::nullopt, {}, 0},
        {"a redirect is no answer", error(5, 0, kRouter, kModule, 0x1234, 7), std::nullopt, {}, 0},
        {"cut inside the ICMP header", ByteBuffer(cut.begin(), cut.begin() + 24), std::nullopt, {}, 0},
        {"an error cut inside the quoted echo", [] {
             ByteBuffer e = error(3, 0, kRouter, kModule, 0x1234, 7);
             // Takes 56 bytes down to 52, which removes the quoted identifier and sequence.
             e.resize(e.size() - 4);
             return e;
         }(),
            std::nullopt, {}, 0},
        {"IP header length below 20", [] {
             ByteBuffer r = reply(kModule, 0x1234, 7);
             // Version 4 with a length of 4 words, or 16 bytes, below the IPv4 minimum of 20.
             r[0] = 0x44;
             return r;
         }(),
            std::nullopt, {}, 0},
        {"empty", {}, std::nullopt, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = readRawEchoAnswer(c.packet);
        ASSERT_EQ(got.has_value(), c.from.has_value());
        if (!got)
            continue;
        EXPECT_EQ(got->from, *c.from);
        // For an error this comes from the quoted header, so it names the module although the
        // router sent the packet. For a reply both addresses are the module's.
        EXPECT_EQ(got->echoedTo, c.echoedTo);
        EXPECT_EQ(got->identifier, 0x1234);
        EXPECT_EQ(got->sequence, 7);
        EXPECT_EQ(got->status, c.status);
    }
}
