/*
 * Builds ICMP echo requests and takes apart what a raw ICMP socket delivers, working only on byte
 * buffers, with no socket and no state. A request is laid out with a zero checksum, summed as a
 * whole and then patched. An answer is read from the outside in: the outer IP header, the ICMP
 * type and, for an error, the quoted IP header and quoted echo behind it. Lengths are checked
 * before the fields behind them are read, so the fixed offsets rely on those earlier checks.
 */
#include "icmppacket.h"

#include <netinet/ip.h>
#include <netinet/ip_icmp.h>

#include <algorithm>

namespace ruvo::discovery {

namespace {

constexpr std::size_t kIcmpHeader = 8;

// Adds the bytes as big-endian 16-bit words and returns the complement: 08 00 00 00 00 01 00 01
// sums to 0x0802 and gives 0xF7FD.
std::uint16_t internetChecksum(ByteView bytes)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        sum += readBe16(bytes, i);
    // An odd last byte counts as the high half of a word whose low half is zero.
    if (bytes.size() % 2)
        sum += std::uint32_t(bytes.back()) << 8;
    // Carries are added back in until none is left, since one folding can carry again: 0x1FFFF
    // becomes 0x10000, then 1.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

Ipv4Bytes addressAt(ByteView bytes, std::size_t at)
{
    Ipv4Bytes out {};
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), 4, out.begin());
    return out;
}

// The length of the IP header that starts `packet`, when the packet holds it
// and `following` bytes after it.
std::optional<std::size_t> ipHeaderLength(ByteView packet, std::size_t following)
{
    if (packet.size() < sizeof(iphdr))
        return std::nullopt;
    // The low four bits count 32-bit words, so 0x45 means 5 * 4 = 20 bytes; a count below 5 is
    // refused next.
    const std::size_t length = std::size_t(packet[0] & 0x0F) * 4;
    if (length < sizeof(iphdr) || packet.size() < length + following)
        return std::nullopt;
    return length;
}

bool isErrorAboutAnEcho(std::uint8_t type)
{
    return type == ICMP_DEST_UNREACH || type == ICMP_TIME_EXCEEDED || type == ICMP_PARAMETERPROB
        || type == ICMP_SOURCE_QUENCH;
}

} // namespace

int echoStatusOf(std::uint8_t icmpType, std::uint8_t icmpCode)
{
    switch (icmpType) {
    case ICMP_ECHOREPLY:
        return echostatus::Success;
    case ICMP_DEST_UNREACH:
        switch (icmpCode) {
        case ICMP_NET_UNREACH:
            return echostatus::DestNetUnreachable;
        case ICMP_HOST_UNREACH:
            return echostatus::DestHostUnreachable;
        case ICMP_PROT_UNREACH:
            return echostatus::DestProtocolUnreachable;
        case ICMP_PORT_UNREACH:
            return echostatus::DestPortUnreachable;
        case ICMP_FRAG_NEEDED:
            return echostatus::PacketTooBig;
        default:
            return echostatus::DestHostUnreachable;
        }
    case ICMP_TIME_EXCEEDED:
        return icmpCode == 0 ? echostatus::TtlExpiredTransit : echostatus::TtlExpiredReassembly;
    case ICMP_PARAMETERPROB:
        return echostatus::ParameterProblem;
    case ICMP_SOURCE_QUENCH:
        return echostatus::SourceQuench;
    default:
        return echostatus::GeneralFailure;
    }
}

ByteBuffer presenceEchoPayload()
{
    static constexpr char text[] = "Data Buffer";
    ByteBuffer data(32, 0);
    // The terminating zero of the literal is left out: 11 characters, then 21 zero bytes.
    std::copy(text, text + sizeof text - 1, data.begin());
    return data;
}

ByteBuffer echoRequestPacket(std::uint16_t identifier, std::uint16_t sequence, ByteView payload)
{
    // The checksum bytes must be zero while the sum is taken.
    ByteBuffer request {ICMP_ECHO, 0, 0, 0};
    appendBe16(request, identifier);
    appendBe16(request, sequence);
    request.insert(request.end(), payload.begin(), payload.end());
    const std::uint16_t sum = internetChecksum(request);
    request[2] = static_cast<std::uint8_t>(sum >> 8);
    request[3] = static_cast<std::uint8_t>(sum);
    return request;
}

std::optional<RawEchoAnswer> readRawEchoAnswer(ByteView packet)
{
    const auto ipLength = ipHeaderLength(packet, kIcmpHeader);
    if (!ipLength)
        return std::nullopt;
    RawEchoAnswer answer;
    answer.from = addressAt(packet, 12);
    const ByteView icmp = packet.subspan(*ipLength);
    const std::uint8_t type = icmp[0];
    if (type == ICMP_ECHOREPLY) {
        // A reply comes from the pinged host itself, so both addresses are the same.
        answer.echoedTo = answer.from;
        answer.identifier = readBe16(icmp, 4);
        answer.sequence = readBe16(icmp, 6);
        return answer;
    }
    if (!isErrorAboutAnEcho(type))
        return std::nullopt;
    // An error message quotes the IP header and the first 8 bytes of our echo.
    const ByteView quoted = icmp.subspan(kIcmpHeader);
    const auto quotedIpLength = ipHeaderLength(quoted, kIcmpHeader);
    if (!quotedIpLength)
        return std::nullopt;
    const ByteView echo = quoted.subspan(*quotedIpLength);
    if (echo[0] != ICMP_ECHO)
        return std::nullopt;
    // Byte 16 is the destination in the quoted header. The error itself may come from a router on
    // the way, so `from` cannot tell which echo it concerns.
    answer.echoedTo = addressAt(quoted, 16);
    answer.identifier = readBe16(echo, 4);
    answer.sequence = readBe16(echo, 6);
    answer.status = echoStatusOf(type, icmp[1]);
    return answer;
}

} // namespace ruvo::discovery
