#pragma once
// ICMP echo on the wire (pure): the request we send, and what a raw ICMP socket
// hands back (an IP header, then an echo reply or an error message that quotes
// our echo), read into the fields that tell whose echo it answers.
#include "common/core/bytes.h"

#include <array>
#include <cstdint>
#include <optional>

namespace ruvo::discovery {

// The numbers the echo service uses for a reply's status and for the wait that
// ended without a reply.
namespace echostatus {
constexpr int Success = 0;
constexpr int DestNetUnreachable = 11002;
constexpr int DestHostUnreachable = 11003;
constexpr int DestProtocolUnreachable = 11004;
constexpr int DestPortUnreachable = 11005;
constexpr int PacketTooBig = 11009;
constexpr int RequestTimedOut = 11010;
constexpr int TtlExpiredTransit = 11013;
constexpr int TtlExpiredReassembly = 11014;
constexpr int ParameterProblem = 11015;
constexpr int SourceQuench = 11016;
constexpr int GeneralFailure = 11050;
} // namespace echostatus

// Status of an ICMP error message that answered our echo.
int echoStatusOf(std::uint8_t icmpType, std::uint8_t icmpCode);

// The 32 data bytes of a presence check's echo: "Data Buffer" and zero bytes.
ByteBuffer presenceEchoPayload();

// An echo request with its checksum.
ByteBuffer echoRequestPacket(std::uint16_t identifier, std::uint16_t sequence, ByteView payload);

using Ipv4Bytes = std::array<std::uint8_t, 4>;

// What a packet read from a raw ICMP socket says about an echo.
struct RawEchoAnswer {
    Ipv4Bytes from {};        // who sent the reply or the error
    Ipv4Bytes echoedTo {};    // where the echo it answers was sent
    std::uint16_t identifier = 0;
    std::uint16_t sequence = 0;
    int status = echostatus::Success;
};

// Nothing for a packet that answers no echo (another ICMP type, cut short).
std::optional<RawEchoAnswer> readRawEchoAnswer(ByteView packet);

} // namespace ruvo::discovery
