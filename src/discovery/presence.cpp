#include "presence.h"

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

// The echo's 32 data bytes: "Data Buffer" and zero bytes.
ByteBuffer echoPayload()
{
    static constexpr char text[] = "Data Buffer";
    ByteBuffer data(32, 0);
    std::copy(text, text + sizeof text - 1, data.begin());
    return data;
}

} // namespace

std::string presenceMethodText(PresenceMethod method, const PresenceSettings& settings)
{
    switch (method) {
    case PresenceMethod::EchoDatagram:
        return "ICMP echo (datagram socket), up to " + std::to_string(settings.echoTimeoutMs) + " ms";
    case PresenceMethod::EchoRaw:
        return "ICMP echo (raw socket), up to " + std::to_string(settings.echoTimeoutMs) + " ms";
    case PresenceMethod::TcpConnect:
        break;
    }
    return "TCP connection to port " + std::to_string(settings.tcpPort) + ", up to "
        + std::to_string(settings.tcpTimeoutMs)
        + " ms (no ICMP echo socket: the user's groups are outside net.ipv4.ping_group_range and the program "
          "has no CAP_NET_RAW)";
}

bool firstUseOfPresenceMethod(PresenceMethod method)
{
    static std::atomic<unsigned> used {0};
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
    check.icmp_ = IcmpEcho::open(settings.echo);
    if (check.icmp_) {
        check.opened_ = true;
        check.method_ = check.icmp_->isRaw() ? PresenceMethod::EchoRaw : PresenceMethod::EchoDatagram;
        check.timeoutMs_ = settings.echoTimeoutMs;
        if (!check.icmp_->sendRequest(destination, echoPayload(), check.echoOutcome_))
            check.verdict_ = false; // no route, for one: nothing can answer
        return check;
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
            icmp_.reset();
        }
        return verdict_;
    }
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
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            timedOut();
            break;
        }
        pollfd watch {fd(), static_cast<short>(waitsForWrite() ? POLLOUT : POLLIN), 0};
        if (::poll(&watch, 1, static_cast<int>(left)) > 0)
            onReady();
    }
    return *verdict_;
}

} // namespace ruvo::discovery
