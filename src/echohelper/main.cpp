// ruvo-echo: the echo helper of the Ruvo-TCP tools. It is the one program of the
// package that may be given CAP_NET_RAW: it opens its raw ICMP socket, gives
// every capability up, and then only sends echo requests for the program that
// started it and hands back the replies, as ping would. It loads no plugin and
// reads no environment, so no user's code ever runs with the capability; the
// programs themselves carry none.
//
// Its standard input is a SOCK_SEQPACKET socket to that program
// (discovery/echohelperprotocol.h); it ends when the program closes it.
#include "common/start/privileges.h"
#include "discovery/echohelperprotocol.h"
#include "discovery/icmppacket.h"
#include "discovery/rawechosocket.h"
#include "echohelper/pendingechoes.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

using ruvo::ByteBuffer;
using ruvo::ByteView;
using ruvo::discovery::SocketFd;
using ruvo::discovery::Ipv4Bytes;
using ruvo::echohelper::PendingEcho;
using ruvo::echohelper::PendingEchoes;
namespace protocol = ruvo::discovery::echohelper;

constexpr int kControl = 0;

std::int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void answer(int fd, const protocol::Answer& a)
{
    ::send(fd, &a, sizeof a, MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(fd);
}

void refuse(int fd, int error)
{
    protocol::Answer a;
    a.sendError = error;
    answer(fd, a);
}

// A module has a unicast address: nothing is sent to "this network", multicast
// or broadcast addresses.
bool isUnicast(const Ipv4Bytes& a)
{
    return a[0] != 0 && a[0] < 224 && a != Ipv4Bytes {255, 255, 255, 255};
}

class Helper {
public:
    Helper(SocketFd raw, std::uint16_t identifier)
        : raw_(std::move(raw))
        , identifier_(identifier)
        , pending_(protocol::kMaxPending)
    {
    }

    int run()
    {
        for (;;) {
            pollfd watch[2] = {{kControl, POLLIN, 0}, {raw_.get(), POLLIN, 0}};
            int timeout = -1;
            if (const auto deadline = pending_.nextDeadline())
                timeout = static_cast<int>(std::clamp<std::int64_t>(*deadline - nowMs(), 0, 60000));
            if (::poll(watch, 2, timeout) < 0 && errno != EINTR)
                return 1;
            if (watch[1].revents & POLLIN)
                readReplies();
            if (watch[0].revents & (POLLIN | POLLHUP | POLLERR) && !readRequests())
                return 0; // the program has gone
            for (const PendingEcho& e : pending_.takeExpired(nowMs()))
                ::close(e.answerFd); // no reply in time: the program sees the socket close
        }
    }

private:
    // False once the program has closed its end.
    bool readRequests()
    {
        for (;;) {
            protocol::Request request;
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)];
            iovec part {&request, sizeof request};
            msghdr message {};
            message.msg_iov = &part;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            const ssize_t n = ::recvmsg(kControl, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
            if (n == 0)
                return false;
            if (n < 0)
                return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
            int answerFd = -1;
            for (cmsghdr* h = CMSG_FIRSTHDR(&message); h; h = CMSG_NXTHDR(&message, h)) {
                if (h->cmsg_level != SOL_SOCKET || h->cmsg_type != SCM_RIGHTS)
                    continue;
                const std::size_t count = (h->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                for (std::size_t i = 0; i < count; ++i) {
                    int fd = -1;
                    std::memcpy(&fd, CMSG_DATA(h) + i * sizeof(int), sizeof fd);
                    if (answerFd < 0)
                        answerFd = fd;
                    else
                        ::close(fd); // one answer socket per request
                }
            }
            const bool wellFormed = n == static_cast<ssize_t>(sizeof request) && !(message.msg_flags & MSG_TRUNC)
                && request.magic == protocol::kMagic;
            if (answerFd < 0)
                continue;
            if (!wellFormed) {
                ::close(answerFd);
                continue;
            }
            send(request, answerFd);
        }
    }

    void send(const protocol::Request& request, int answerFd)
    {
        Ipv4Bytes destination {};
        std::copy(std::begin(request.destination), std::end(request.destination), destination.begin());
        if (!isUnicast(destination))
            return refuse(answerFd, EINVAL);
        if (pending_.full())
            return refuse(answerFd, EBUSY);
        const std::uint16_t sequence = pending_.freeSequence();
        const ByteBuffer packet = ruvo::discovery::echoRequestPacket(identifier_, sequence, ruvo::discovery::presenceEchoPayload());
        sockaddr_in to {};
        to.sin_family = AF_INET;
        std::memcpy(&to.sin_addr.s_addr, destination.data(), 4);
        const std::int64_t sent = nowMs();
        if (::sendto(raw_.get(), packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to)
            < 0)
            return refuse(answerFd, errno);
        const std::uint32_t timeout = std::min(request.timeoutMs, protocol::kMaxTimeoutMs);
        pending_.insert(sequence, PendingEcho {destination, answerFd, sent, sent + timeout});
    }

    void readReplies()
    {
        // Only the headers and the quoted start of our echo are looked at.
        std::uint8_t packet[576];
        for (;;) {
            const ssize_t n = ::recv(raw_.get(), packet, sizeof packet, MSG_DONTWAIT);
            if (n < 0)
                return;
            const auto got = ruvo::discovery::readRawEchoAnswer(ByteView(packet, std::min(static_cast<std::size_t>(n), sizeof packet)));
            if (!got)
                continue;
            const auto echo = pending_.take(*got, identifier_);
            if (!echo)
                continue;
            protocol::Answer a;
            std::copy(got->from.begin(), got->from.end(), a.from);
            a.status = got->status;
            a.roundTripMs = static_cast<std::uint32_t>(std::max<std::int64_t>(0, nowMs() - echo->sentMs));
            answer(echo->answerFd, a);
        }
    }

    SocketFd raw_;
    std::uint16_t identifier_;
    PendingEchoes pending_;
};

} // namespace

int main()
{
    // The socket first, while the capability is there; then nothing is kept.
    const auto identifier = static_cast<std::uint16_t>(::getpid() & 0xFFFF);
    SocketFd raw = ruvo::discovery::openRawEchoSocket(identifier);
    const int openError = raw.valid() ? 0 : errno;
    if (!ruvo::dropCapabilities()) {
        std::fputs("ruvo-echo: cannot give up its capabilities\n", stderr);
        return 1;
    }

    protocol::Hello hello;
    hello.error = openError;
    if (::send(kControl, &hello, sizeof hello, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof hello)) {
        std::fputs("ruvo-echo: the echo helper of reflasher, setbench and ruvo-fleet; it is not run by hand\n",
            stderr);
        return 2;
    }
    if (openError != 0)
        return 1;
    // A Ctrl-C at the terminal is for the program: it ends the helper by closing the socket.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGQUIT, SIG_IGN);
    std::signal(SIGHUP, SIG_IGN);
    // A thousand echoes at once hold a thousand answer sockets.
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    return Helper(std::move(raw), identifier).run();
}
