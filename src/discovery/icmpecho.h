#pragma once
// One ICMP echo request and its reply, through a datagram ICMP socket where the
// system allows it and a raw socket otherwise. The request and the reading of
// what came back are separate steps, so an event loop can wait for the socket;
// send() does both and blocks.
#include "common/bytes.h"
#include "scannersettings.h"
#include "socketfd.h"

#include <netinet/in.h>

#include <array>
#include <chrono>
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
    // Nothing when no ICMP socket of the allowed kinds can be opened (NoEcho: never).
    static std::optional<IcmpEcho> open(PingSocket mode);

    // Sends one echo request to `destination`. False when the system refused to
    // send it; `out.lastError` then holds the errno.
    bool sendRequest(in_addr destination, ByteView payload, EchoOutcome& out);
    // Reads everything that waits on the socket, without blocking. True when the
    // reply to the last request (or an ICMP error about it) was among it; `out`
    // then holds its source, status and round-trip time.
    bool takeReply(EchoOutcome& out);
    // sendRequest, then waits up to `timeoutMs` for the reply.
    EchoOutcome send(in_addr destination, ByteView payload, int timeoutMs);

    bool isRaw() const { return raw_; }
    // The socket to wait on for readability (a reply or an error about the request).
    int fd() const { return fd_.get(); }

private:
    IcmpEcho(SocketFd fd, bool raw, std::uint16_t id);
    bool matchRaw(ByteView packet, EchoOutcome& out) const;
    bool matchDatagram(ByteView packet, EchoOutcome& out) const;
    // One entry of a datagram socket's error queue: nothing when the queue is
    // empty, true when it is about our last echo.
    std::optional<bool> readErrorQueue(EchoOutcome& out) const;

    SocketFd fd_;
    bool raw_ = false;
    std::uint16_t id_ = 0;
    std::uint16_t sequence_ = 0;
    in_addr destination_ {};
    std::chrono::steady_clock::time_point sentAt_ {};
};

} // namespace ruvo::discovery
