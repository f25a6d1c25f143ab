/*
 * Decides whether a host is present with one ICMP echo, or with a TCP connection when no echo can
 * be opened. begin() picks the way and starts it, then onReady() or timedOut() settles the
 * verdict, and waitFor() drives both with poll. Once set, the verdict does not change: later calls
 * return early, and the socket is no longer offered for waiting.
 */
#include "presence.h"

#include "echohelperclient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>

namespace ruvo::discovery {

namespace {

PresenceMethod methodOf(EchoSocketKind kind)
{
    switch (kind) {
    case EchoSocketKind::Datagram:
        return PresenceMethod::EchoDatagram;
    case EchoSocketKind::Raw:
        return PresenceMethod::EchoRaw;
    case EchoSocketKind::Helper:
        break;
    }
    return PresenceMethod::EchoHelper;
}

} // namespace

std::string presenceMethodText(PresenceMethod method, const PresenceSettings& settings)
{
    switch (method) {
    case PresenceMethod::EchoDatagram:
        return "ICMP echo (datagram socket), up to " + std::to_string(settings.echoTimeoutMs) + " ms";
    case PresenceMethod::EchoRaw:
        return "ICMP echo (raw socket), up to " + std::to_string(settings.echoTimeoutMs) + " ms";
    case PresenceMethod::EchoHelper:
        return "ICMP echo (raw socket of the echo helper ruvo-echo), up to " + std::to_string(settings.echoTimeoutMs)
            + " ms";
    case PresenceMethod::TcpConnect:
        break;
    }
    return "TCP connection to port " + std::to_string(settings.tcpPort) + ", up to "
        + std::to_string(settings.tcpTimeoutMs)
        + " ms (no ICMP echo: the user's groups are outside net.ipv4.ping_group_range and the echo helper "
          "ruvo-echo is missing or has no CAP_NET_RAW)";
}

bool firstUseOfPresenceMethod(PresenceMethod method)
{
    static std::atomic<unsigned> used {0};
    // Each method has its own bit, EchoHelper (2) for instance the value 4. fetch_or returns the
    // bits from before, so even with several threads just one caller finds its bit clear.
    const unsigned bit = 1u << static_cast<unsigned>(method);
    return (used.fetch_or(bit) & bit) == 0;
}

bool connectResultMeansPresent(int error)
{
    return error == 0 || error == ECONNREFUSED;
}

PresenceCheck PresenceCheck::begin(in_addr destination, const PresenceSettings& settings)
{
    PresenceCheck check;
    // This stays empty when no kind of echo socket can be had, and the check goes on to TCP below.
    check.icmp_ = IcmpEcho::open(settings.echo);
    if (check.icmp_) {
        check.icmp_->setTimeoutMs(settings.echoTimeoutMs);
        check.method_ = methodOf(check.icmp_->kind());
        check.timeoutMs_ = settings.echoTimeoutMs;
        const bool sent = check.icmp_->sendRequest(destination, presenceEchoPayload(), check.echoOutcome_);
        // A failed send alone does not lead to TCP: with no route, for instance, the answer is
        // simply absent. The fallback needs a failed send through the helper, the Auto setting,
        // and no shared helper left to ask.
        const bool helperEnded = !sent && check.method_ == PresenceMethod::EchoHelper
            && settings.echo == PingSocket::Auto && !EchoHelperClient::shared();
        if (!helperEnded) {
            check.opened_ = true;
            if (!sent)
                check.verdict_ = false; // no route, for one: nothing can answer
            return check;
        }
        // The helper has ended since it was asked: this check, too, goes without echo.
        check.icmp_.reset();
        // The failed send left its error here, which must not show up as a detail of the TCP
        // check.
        check.echoOutcome_ = {};
    }

    check.method_ = PresenceMethod::TcpConnect;
    check.timeoutMs_ = settings.tcpTimeoutMs;
    check.tcp_ = SocketFd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!check.tcp_.valid()) {
        check.connectError_ = errno;
        check.verdict_ = false;
        return check;
    }
    check.opened_ = true;
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_addr = destination;
    to.sin_port = htons(static_cast<std::uint16_t>(settings.tcpPort));
    // A non-blocking connect normally reports EINPROGRESS and leaves the verdict open; success or
    // any other errno settles it here.
    if (::connect(check.tcp_.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
        check.verdict_ = true;
    } else if (errno != EINPROGRESS) {
        check.connectError_ = errno;
        check.verdict_ = connectResultMeansPresent(errno);
    }
    if (check.verdict_)
        check.tcp_.close();
    return check;
}

int PresenceCheck::socketFd() const
{
    if (icmp_)
        return icmp_->fd();
    return tcp_.get();
}

std::optional<bool> PresenceCheck::onReady()
{
    if (verdict_)
        return verdict_;
    if (icmp_) {
        if (icmp_->takeReply(echoOutcome_)) {
            verdict_ = true;
            // The details are already in echoOutcome_, so the socket can go.
            icmp_.reset();
        } else if (icmp_->gaveUp()) {
            verdict_ = false; // the helper's wait ended without a reply
            icmp_.reset();
        }
        return verdict_;
    }
    // SO_ERROR holds how the connection attempt ended: 0 when connected, otherwise the errno, such
    // as ECONNREFUSED.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(tcp_.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    if (error == EINPROGRESS || error == EALREADY)
        return verdict_; // not decided yet
    connectError_ = error;
    verdict_ = connectResultMeansPresent(error);
    tcp_.close();
    return verdict_;
}

// Does nothing when a verdict is already there, so a late timer cannot overturn it.
void PresenceCheck::timedOut()
{
    if (verdict_)
        return;
    if (icmp_)
        echoOutcome_.lastError = echostatus::RequestTimedOut;
    else
        connectError_ = ETIMEDOUT;
    verdict_ = false;
    icmp_.reset();
    tcp_.close();
}

bool PresenceCheck::waitFor()
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs_);
    while (!verdict_) {
        // Rounded up, so that a rest of 0.4 ms still waits 1 ms instead of counting as expired.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            timedOut();
            break;
        }
        pollfd watch {fd(), static_cast<short>(waitsForWrite() ? POLLOUT : POLLIN), 0};
        // An interrupted poll, or a readiness that settles nothing, just goes round again; the
        // deadline is fixed, so such rounds do not lengthen the wait.
        if (::poll(&watch, 1, static_cast<int>(left)) > 0)
            onReady();
    }
    // The loop ends only with a verdict set, by begin(), onReady() or timedOut(), so there is a
    // value to read.
    return *verdict_;
}

} // namespace ruvo::discovery
