#include "icmpecho.h"

#include "echohelperclient.h"
#include "rawechosocket.h"

#include <linux/errqueue.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace ruvo::discovery {

namespace {

constexpr std::size_t kIcmpHeader = 8;

std::array<std::uint8_t, 4> bytesOf(in_addr address)
{
    std::array<std::uint8_t, 4> out {};
    std::memcpy(out.data(), &address.s_addr, 4);
    return out;
}

std::uint16_t nextIdentifier()
{
    static std::atomic<unsigned> counter { 0 };
    return static_cast<std::uint16_t>((unsigned(::getpid()) * 31u + counter++) & 0xFFFFu);
}

} // namespace

IcmpEcho::IcmpEcho(SocketFd fd, EchoSocketKind kind, std::uint16_t id)
    : fd_(std::move(fd))
    , kind_(kind)
    , id_(id)
{
}

std::optional<IcmpEcho> IcmpEcho::open(PingSocket mode)
{
    if (mode == PingSocket::NoEcho)
        return std::nullopt;
    if (mode != PingSocket::RawOnly) {
        SocketFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP));
        if (fd.valid()) {
            // ICMP errors about our echo (unreachable, time exceeded) arrive on the error queue.
            const int on = 1;
            ::setsockopt(fd.get(), IPPROTO_IP, IP_RECVERR, &on, sizeof on);
            return IcmpEcho(std::move(fd), EchoSocketKind::Datagram, 0);
        }
    }
    if (mode == PingSocket::Auto || mode == PingSocket::RawOnly) {
        const std::uint16_t id = nextIdentifier();
        if (SocketFd fd = openRawEchoSocket(id); fd.valid())
            return IcmpEcho(std::move(fd), EchoSocketKind::Raw, id);
    }
    if ((mode == PingSocket::Auto || mode == PingSocket::HelperOnly) && EchoHelperClient::shared())
        return IcmpEcho(SocketFd(), EchoSocketKind::Helper, 0);
    return std::nullopt;
}

bool IcmpEcho::sendRequest(in_addr destination, ByteView payload, EchoOutcome& out)
{
    ++sequence_;
    destination_ = destination;
    gaveUp_ = false;
    if (kind_ == EchoSocketKind::Helper) {
        // The helper sends its own payload and answers on a socket of this echo's own.
        sentAt_ = std::chrono::steady_clock::now();
        EchoHelperClient* helper = EchoHelperClient::shared();
        int error = ENOTCONN;
        fd_ = helper ? helper->request(destination, timeoutMs_, error) : SocketFd();
        if (!fd_.valid()) {
            out.lastError = error;
            return false;
        }
        return true;
    }
    // The system puts its own identifier on datagram sockets.
    const ByteBuffer request = echoRequestPacket(id_, sequence_, payload);

    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_addr = destination;
    sentAt_ = std::chrono::steady_clock::now();
    if (::sendto(fd_.get(), request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0) {
        out.lastError = errno;
        return false;
    }
    return true;
}

bool IcmpEcho::takeReply(EchoOutcome& out)
{
    if (kind_ == EchoSocketKind::Helper) {
        const bool answered = EchoHelperClient::readAnswer(fd_.get(), out);
        gaveUp_ = !answered;
        return answered;
    }
    bool matched = false;
    // ICMP errors about a datagram socket's echo wait on its error queue; while
    // one waits there the socket stays readable, so the queue is always emptied.
    if (kind_ == EchoSocketKind::Datagram)
        while (const auto entry = readErrorQueue(out))
            matched = matched || *entry;
    // Only the headers and the quoted start of our echo are looked at; a longer
    // packet is cut, which changes nothing.
    std::uint8_t packet[576];
    while (!matched) {
        sockaddr_in from {};
        socklen_t fromLength = sizeof from;
        const ssize_t n = ::recvfrom(fd_.get(), packet, sizeof packet, MSG_DONTWAIT,
            reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n < 0)
            break; // nothing more waits (or the socket failed: the caller's time-out ends it)
        const ByteView got(packet, std::min(static_cast<std::size_t>(n), sizeof packet));
        matched = kind_ == EchoSocketKind::Raw ? matchRaw(got, out) : matchDatagram(got, out);
        if (matched && kind_ == EchoSocketKind::Datagram)
            out.from = bytesOf(from.sin_addr);
    }
    if (matched) {
        out.replies = 1;
        out.lastError = 0;
        out.roundTripMs = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sentAt_).count());
    }
    return matched;
}

EchoOutcome IcmpEcho::send(in_addr destination, ByteView payload, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    EchoOutcome out;
    timeoutMs_ = timeoutMs;
    if (!sendRequest(destination, payload, out))
        return out;
    const auto deadline = sentAt_ + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            break;
        pollfd watch { fd_.get(), POLLIN, 0 };
        if (::poll(&watch, 1, static_cast<int>(left)) <= 0)
            continue;
        if (takeReply(out))
            return out;
        if (gaveUp_)
            return out;
    }
    out.lastError = echostatus::RequestTimedOut;
    return out;
}

bool IcmpEcho::matchDatagram(ByteView packet, EchoOutcome& out) const
{
    // The system has already matched the identifier; the sequence tells a late
    // reply to an earlier echo from this one.
    if (packet.size() < kIcmpHeader || packet[0] != ICMP_ECHOREPLY || readBe16(packet, 6) != sequence_)
        return false;
    out.status = echostatus::Success;
    return true;
}

bool IcmpEcho::matchRaw(ByteView packet, EchoOutcome& out) const
{
    // A raw socket sees the ICMP messages of the namespace that its filter lets through.
    const auto answer = readRawEchoAnswer(packet);
    if (!answer || answer->identifier != id_ || answer->sequence != sequence_
        || answer->echoedTo != bytesOf(destination_))
        return false;
    out.from = answer->from;
    out.status = answer->status;
    return true;
}

std::optional<bool> IcmpEcho::readErrorQueue(EchoOutcome& out) const
{
    std::uint8_t quoted[64];
    alignas(cmsghdr) char control[512];
    iovec part { quoted, sizeof quoted };
    msghdr message {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(fd_.get(), &message, MSG_ERRQUEUE | MSG_DONTWAIT);
    if (n < 0)
        return std::nullopt;
    // The queue gives back our own echo; its sequence number says which one.
    if (n < static_cast<ssize_t>(kIcmpHeader) || readBe16(ByteView(quoted, kIcmpHeader), 6) != sequence_)
        return false;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != IPPROTO_IP || header->cmsg_type != IP_RECVERR)
            continue;
        sock_extended_err error {};
        std::memcpy(&error, CMSG_DATA(header), sizeof error);
        if (error.ee_origin != SO_EE_ORIGIN_ICMP)
            continue;
        sockaddr_in offender {};
        std::memcpy(&offender, CMSG_DATA(header) + sizeof error, sizeof offender);
        out.from = bytesOf(offender.sin_addr);
        out.status = echoStatusOf(error.ee_type, error.ee_code);
        return true;
    }
    return false;
}

} // namespace ruvo::discovery
