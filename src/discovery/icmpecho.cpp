#include "icmpecho.h"

#include <linux/errqueue.h>
#include <linux/filter.h>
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

std::uint16_t internetChecksum(ByteView bytes)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        sum += readBe16(bytes, i);
    if (bytes.size() % 2)
        sum += std::uint32_t(bytes.back()) << 8;
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

std::array<std::uint8_t, 4> bytesOf(in_addr address)
{
    std::array<std::uint8_t, 4> out {};
    std::memcpy(out.data(), &address.s_addr, 4);
    return out;
}

// A raw socket sees every ICMP message of the namespace: with a thousand
// checks at once each socket would queue everyone's replies (and drop its own
// when its buffer is full). The kernel keeps only the replies carrying our
// identifier, and the error messages (unreachable, time exceeded, parameter
// problem, source quench), which quote the echo they are about.
void keepOnlyOurReplies(int fd, std::uint16_t id)
{
    sock_filter code[] = {
        BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0),                          // X = length of the IP header
        BPF_STMT(BPF_LD | BPF_B | BPF_IND, 0),                           // A = ICMP type
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ICMP_ECHOREPLY, 0, 2),
        BPF_STMT(BPF_LD | BPF_H | BPF_IND, 4),                           // A = identifier
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, id, 5, 4),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ICMP_DEST_UNREACH, 4, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ICMP_TIME_EXCEEDED, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ICMP_PARAMETERPROB, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ICMP_SOURCE_QUENCH, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, 0),      // drop
        BPF_STMT(BPF_RET | BPF_K, 0xFFFF), // keep
    };
    const sock_fprog program {static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
    // Without the filter the socket still works, only with more to read.
    ::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program);
}

std::uint16_t nextIdentifier()
{
    static std::atomic<unsigned> counter { 0 };
    return static_cast<std::uint16_t>((unsigned(::getpid()) * 31u + counter++) & 0xFFFFu);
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

IcmpEcho::IcmpEcho(SocketFd fd, bool raw, std::uint16_t id)
    : fd_(std::move(fd))
    , raw_(raw)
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
            return IcmpEcho(std::move(fd), false, 0);
        }
    }
    if (mode != PingSocket::DatagramOnly) {
        SocketFd fd(::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP));
        if (fd.valid()) {
            const std::uint16_t id = nextIdentifier();
            keepOnlyOurReplies(fd.get(), id);
            return IcmpEcho(std::move(fd), true, id);
        }
    }
    return std::nullopt;
}

bool IcmpEcho::sendRequest(in_addr destination, ByteView payload, EchoOutcome& out)
{
    ++sequence_;
    destination_ = destination;

    ByteBuffer request { ICMP_ECHO, 0, 0, 0 };
    appendBe16(request, id_); // the system puts its own identifier on datagram sockets
    appendBe16(request, sequence_);
    request.insert(request.end(), payload.begin(), payload.end());
    const std::uint16_t sum = internetChecksum(request);
    request[2] = static_cast<std::uint8_t>(sum >> 8);
    request[3] = static_cast<std::uint8_t>(sum);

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
    bool matched = false;
    // ICMP errors about a datagram socket's echo wait on its error queue; while
    // one waits there the socket stays readable, so the queue is always emptied.
    if (!raw_)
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
        matched = raw_ ? matchRaw(got, out) : matchDatagram(got, out);
        if (matched && !raw_)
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
    // A raw socket sees every ICMP message of the namespace, IP header first.
    const in_addr destination = destination_;
    if (packet.size() < sizeof(iphdr))
        return false;
    const std::size_t ipLength = std::size_t(packet[0] & 0x0F) * 4;
    if (ipLength < sizeof(iphdr) || packet.size() < ipLength + kIcmpHeader)
        return false;
    in_addr source {};
    std::memcpy(&source.s_addr, packet.data() + 12, 4);
    const ByteView icmp = packet.subspan(ipLength);
    const std::uint8_t type = icmp[0];
    if (type == ICMP_ECHOREPLY) {
        if (source.s_addr != destination.s_addr || readBe16(icmp, 4) != id_ || readBe16(icmp, 6) != sequence_)
            return false;
        out.from = bytesOf(source);
        out.status = echostatus::Success;
        return true;
    }
    if (type != ICMP_DEST_UNREACH && type != ICMP_TIME_EXCEEDED && type != ICMP_PARAMETERPROB
        && type != ICMP_SOURCE_QUENCH)
        return false;
    // An error message quotes the IP header and the first 8 bytes of our echo.
    const ByteView quoted = icmp.subspan(kIcmpHeader);
    if (quoted.size() < sizeof(iphdr))
        return false;
    const std::size_t quotedIpLength = std::size_t(quoted[0] & 0x0F) * 4;
    if (quotedIpLength < sizeof(iphdr) || quoted.size() < quotedIpLength + kIcmpHeader)
        return false;
    in_addr quotedDestination {};
    std::memcpy(&quotedDestination.s_addr, quoted.data() + 16, 4);
    const ByteView echo = quoted.subspan(quotedIpLength);
    if (quotedDestination.s_addr != destination.s_addr || echo[0] != ICMP_ECHO || readBe16(echo, 4) != id_
        || readBe16(echo, 6) != sequence_)
        return false;
    out.from = bytesOf(source);
    out.status = echoStatusOf(type, icmp[1]);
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
