#pragma once
// One ICMP echo request and the wait for its reply, through a datagram ICMP
// socket where the system allows it and a raw socket otherwise.
#include "common/bytes.h"
#include "scannersettings.h"
#include "socketfd.h"

#include <netinet/in.h>

#include <array>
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

struct EchoOutcome {
    int replies = 0;                   // 0 or 1
    std::array<std::uint8_t, 4> from {}; // source of the first reply
    int status = echostatus::Success;
    long roundTripMs = 0;
    int lastError = 0;                 // RequestTimedOut, or errno when sending failed
};

class IcmpEcho {
public:
    // Nothing when no ICMP socket of the allowed kinds can be opened.
    static std::optional<IcmpEcho> open(PingSocket mode);

    EchoOutcome send(in_addr destination, ByteView payload, int timeoutMs);
    bool isRaw() const { return raw_; }

private:
    IcmpEcho(SocketFd fd, bool raw, std::uint16_t id);
    bool matchRaw(ByteView packet, in_addr destination, EchoOutcome& out) const;
    bool matchDatagram(ByteView packet, EchoOutcome& out) const;
    bool readErrorQueue(EchoOutcome& out) const;

    SocketFd fd_;
    bool raw_ = false;
    std::uint16_t id_ = 0;
    std::uint16_t sequence_ = 0;
};

} // namespace ruvo::discovery
