#pragma once
// Is anything at this address? One ICMP echo when this computer lets the
// program open an echo socket; otherwise a TCP connection to the module's main
// port, where a connection made or refused both prove that a host is there and
// only silence counts as absent. PresenceCheck does one check without
// blocking: its owner waits for the socket (poll, or an event loop's notifier)
// and hands each readiness back; waitFor() is the blocking form.
#include "icmpecho.h"
#include "protocol/ports.h"
#include "scannersettings.h"
#include "socketfd.h"

#include <netinet/in.h>

#include <optional>
#include <string>

namespace ruvo::discovery {

// A module answers one echo within a LAN round trip; the bound is the ping's.
constexpr int kEchoPresenceTimeoutMs = 1000;
// A module answers a connection (SYN-ACK, or RST while it restarts) as fast as
// an echo, but a lost SYN is only sent again after the kernel's first
// retransmission time of 1 s: 2 s covers one lost SYN and a slow link, and stays
// below the 3 s after which the kernel gives up resolving a silent neighbour.
constexpr int kTcpPresenceTimeoutMs = 2000;

struct PresenceSettings {
    PingSocket echo = PingSocket::Auto; // NoEcho: always the TCP connection
    int tcpPort = kControlPort;          // shifted by the port offset of loopback tries
    int echoTimeoutMs = kEchoPresenceTimeoutMs;
    int tcpTimeoutMs = kTcpPresenceTimeoutMs;
};

enum class PresenceMethod { EchoDatagram, EchoRaw, EchoHelper, TcpConnect };

// "ICMP echo (datagram socket), up to 1000 ms"; the TCP form names the port and why no echo is sent.
std::string presenceMethodText(PresenceMethod method, const PresenceSettings& settings);

// True once per process for each method: the log names the check once.
bool firstUseOfPresenceMethod(PresenceMethod method);

// The outcome of a TCP connection attempt (0 or an errno): connected or
// refused means a host answered.
bool connectResultMeansPresent(int error);

class PresenceCheck {
public:
    // Opens the socket and sends the echo or starts the connection. The verdict
    // may already be known (a send the system refused at once).
    static PresenceCheck begin(in_addr destination, const PresenceSettings& settings);

    PresenceMethod method() const { return method_; }
    // False when not even a TCP socket could be opened (the verdict is absent).
    bool opened() const { return opened_; }
    // The socket to wait on, -1 once the verdict is known; the TCP connection
    // waits for writability, the echo for readability.
    int fd() const { return verdict_ ? -1 : socketFd(); }
    bool waitsForWrite() const { return method_ == PresenceMethod::TcpConnect; }
    int timeoutMs() const { return timeoutMs_; }
    const std::optional<bool>& verdict() const { return verdict_; }

    // The socket is ready: reads what it holds. The verdict once it is known.
    std::optional<bool> onReady();
    // The time-out passed without a verdict: absent.
    void timedOut();
    // Blocks until the verdict, at most the time-out; the verdict.
    bool waitFor();

    // The echo's details (replies, source, status, round trip, last error).
    const EchoOutcome& echo() const { return echoOutcome_; }
    // The connection's errno (0: connected); ETIMEDOUT after the time-out.
    int connectError() const { return connectError_; }

private:
    PresenceCheck() = default;
    int socketFd() const;

    PresenceMethod method_ = PresenceMethod::TcpConnect;
    bool opened_ = false;
    int timeoutMs_ = 0;
    std::optional<IcmpEcho> icmp_;
    SocketFd tcp_;
    std::optional<bool> verdict_;
    EchoOutcome echoOutcome_;
    int connectError_ = 0;
};

} // namespace ruvo::discovery
