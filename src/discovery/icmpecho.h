#pragma once
// One ICMP echo request and its reply: through a datagram ICMP socket where the
// system allows it, a raw socket where this process may open one (root), and
// otherwise through the package's echo helper, which alone may hold
// CAP_NET_RAW. The request and the reading of what came back are separate
// steps, so an event loop can wait for the socket; send() does both and blocks.
#include "common/core/bytes.h"
#include "icmppacket.h"
#include "scannersettings.h"
#include "socketfd.h"

#include <netinet/in.h>

#include <array>
#include <chrono>
#include <optional>

namespace ruvo::discovery {

struct EchoOutcome {
    int replies = 0;                   // 0 or 1
    std::array<std::uint8_t, 4> from {}; // source of the first reply
    int status = echostatus::Success;
    long roundTripMs = 0;
    int lastError = 0;                 // RequestTimedOut, or errno when sending failed
};

enum class EchoSocketKind { Datagram, Raw, Helper };

class IcmpEcho {
public:
    // Nothing when no echo can be sent in any of the allowed ways (NoEcho: never).
    static std::optional<IcmpEcho> open(PingSocket mode);

    // Sends one echo request to `destination`. False when the system refused to
    // send it; `out.lastError` then holds the errno.
    bool sendRequest(in_addr destination, ByteView payload, EchoOutcome& out);
    // Reads everything that waits on the socket, without blocking. True when the
    // reply to the last request (or an ICMP error about it) was among it; `out`
    // then holds its source, status and round-trip time.
    bool takeReply(EchoOutcome& out);
    // After takeReply: nothing more will come (the helper gave up on the echo
    // or could not send it), so the wait may end at once.
    bool gaveUp() const { return gaveUp_; }
    // sendRequest, then waits up to `timeoutMs` for the reply.
    EchoOutcome send(in_addr destination, ByteView payload, int timeoutMs);

    // How long the helper waits for a reply before it gives the echo up.
    void setTimeoutMs(int ms) { timeoutMs_ = ms; }
    EchoSocketKind kind() const { return kind_; }
    // The socket to wait on for readability (a reply or an error about the request).
    int fd() const { return fd_.get(); }

private:
    IcmpEcho(SocketFd fd, EchoSocketKind kind, std::uint16_t id);
    bool matchRaw(ByteView packet, EchoOutcome& out) const;
    bool matchDatagram(ByteView packet, EchoOutcome& out) const;
    // One entry of a datagram socket's error queue: nothing when the queue is
    // empty, true when it is about our last echo.
    std::optional<bool> readErrorQueue(EchoOutcome& out) const;

    SocketFd fd_;
    EchoSocketKind kind_ = EchoSocketKind::Datagram;
    std::uint16_t id_ = 0;
    std::uint16_t sequence_ = 0;
    in_addr destination_ {};
    int timeoutMs_ = 1000;
    bool gaveUp_ = false;
    std::chrono::steady_clock::time_point sentAt_ {};
};

} // namespace ruvo::discovery
