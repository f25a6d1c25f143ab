/*
 * Plays an HTTP server whose answers do not end, to test a client's read limits. listen() starts
 * one accepting thread, which gives each connection a thread of its own; that thread reads one
 * request head, sends the head for the mode and then repeats one prepared piece. The loops wait in
 * polls of 100 ms and ask running() in between, so the atomic stop flag or the passed deadline
 * ends them. stop() joins the threads, and the destructor calls it.
 */
#include "hostilehttp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

namespace ruvo::test {

namespace {

constexpr int kPollMs = 100;
constexpr std::size_t kRequestHeadLimit = 16384;
constexpr std::size_t kPieceSize = 64 * 1024;

std::string headerOf(HostileHttpServer::Mode mode)
{
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";
    switch (mode) {
    case HostileHttpServer::Mode::AnnounceHuge: head += "Content-Length: 4294967296\r\n"; break;
    case HostileHttpServer::Mode::Chunked: head += "Transfer-Encoding: chunked\r\n"; break;
    case HostileHttpServer::Mode::Unannounced: head += "Connection: close\r\n"; break;
    // Returns without the closing empty line, so the client takes the pieces that follow as
    // further header lines.
    case HostileHttpServer::Mode::EndlessHead: return head;
    case HostileHttpServer::Mode::Trickle: head += "Content-Length: 1000000\r\n"; break;
    }
    return head + "\r\n";
}

// Writes all of `data` unless the peer goes away or `keepOn` turns false.
template <typename KeepOn>
bool writeAll(int fd, const char* data, std::size_t size, KeepOn&& keepOn)
{
    // send() may take just a part: 50000 of 65536 bytes leaves 15536 for the next round. The poll
    // time-out brings keepOn back into play when the peer stops reading.
    while (size > 0) {
        pollfd p {fd, POLLOUT, 0};
        if (!keepOn())
            return false;
        if (::poll(&p, 1, kPollMs) <= 0)
            continue;
        // MSG_NOSIGNAL makes a write to a closed connection return an error; otherwise SIGPIPE
        // would by default end the whole process.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

bool parseHostileMode(const std::string& text, HostileHttpServer::Mode& mode)
{
    if (text == "announce")
        mode = HostileHttpServer::Mode::AnnounceHuge;
    else if (text == "chunked")
        mode = HostileHttpServer::Mode::Chunked;
    else if (text == "unannounced")
        mode = HostileHttpServer::Mode::Unannounced;
    else if (text == "headers")
        mode = HostileHttpServer::Mode::EndlessHead;
    else if (text == "trickle")
        mode = HostileHttpServer::Mode::Trickle;
    else
        return false;
    return true;
}

// The lifetime counts from construction, not from listen().
HostileHttpServer::HostileHttpServer(Mode mode, std::chrono::seconds lifetime)
    : mode_(mode)
    , end_(std::chrono::steady_clock::now() + lifetime)
{
}

HostileHttpServer::~HostileHttpServer() { stop(); }

bool HostileHttpServer::listen(const std::string& address, int port)
{
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0)
        return false;
    const int on = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in where {};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1
        || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || ::listen(listenFd_, 64) != 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    // For port 0 the kernel has picked the port; it is read back before the acceptor starts, so
    // port() is right once listen() returns.
    socklen_t length = sizeof where;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&where), &length);
    port_ = ntohs(where.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
    return true;
}

bool HostileHttpServer::running() const { return !stop_ && std::chrono::steady_clock::now() < end_; }

bool HostileHttpServer::over() const { return !running(); }

void HostileHttpServer::stop()
{
    stop_ = true;
    // The acceptor goes first: after its join nobody adds to connections_, so the swap below gets
    // all the threads. The listening socket is closed last because the acceptor polls it. A
    // repeated call finds nothing left to join or close.
    if (acceptor_.joinable())
        acceptor_.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(mutex_);
        connections.swap(connections_);
    }
    for (std::thread& t : connections)
        t.join();
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        listenFd_ = -1;
    }
}

void HostileHttpServer::acceptLoop()
{
    while (running()) {
        pollfd p {listenFd_, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0)
            continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard lock(mutex_);
        // serve() closes fd itself; the finished thread's handle stays in the list until stop()
        // joins it.
        connections_.emplace_back([this, fd] { serve(fd); });
    }
}

// One request per connection: its head is read, then the body starts and does not end.
void HostileHttpServer::serve(int fd)
{
    std::string request;
    char buffer[4096];
    // Searches the collected text, since the empty line may be split between two reads. A head
    // that reaches 16384 bytes without one gets no answer.
    while (running() && request.find("\r\n\r\n") == std::string::npos && request.size() < kRequestHeadLimit) {
        pollfd p {fd, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        request.append(buffer, static_cast<std::size_t>(n));
    }
    const auto keepOn = [this] { return running(); };
    if (request.find("\r\n\r\n") != std::string::npos) {
        ++requests_;
        const std::string head = headerOf(mode_);
        std::string piece(kPieceSize, 'R');
        if (mode_ == Mode::Chunked) {
            char size[16];
            // 65536 is 10000 in hexadecimal, so each chunk starts with that size line. The
            // zero-size chunk that would end the body is never sent.
            std::snprintf(size, sizeof size, "%zx\r\n", kPieceSize);
            piece = size + piece + "\r\n";
        } else if (mode_ == Mode::EndlessHead) {
            piece.clear();
            // Whole lines of 21 bytes are added until the size is reached: 3121 lines, 65541
            // bytes. Repeating the piece therefore never forms an empty line.
            while (piece.size() < kPieceSize)
                piece += "X-Padding: yyyyyyyy\r\n";
        } else if (mode_ == Mode::Trickle) {
            piece = "R";
        }
        if (writeAll(fd, head.data(), head.size(), keepOn)) {
            while (writeAll(fd, piece.data(), piece.size(), keepOn)) {
                // Counts completed pieces, chunk framing included; the head and a piece broken off
                // midway are left out.
                sent_ += piece.size();
                if (mode_ == Mode::Trickle)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
    }
    ::close(fd);
}

} // namespace ruvo::test
