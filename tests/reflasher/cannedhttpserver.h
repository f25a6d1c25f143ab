#pragma once
// A web server on 127.0.0.1 that answers each connection with the same bytes,
// written as given (head and body, whatever framing the test chose), and then
// closes it: a module's server that ends its body only with the connection, or
// sends more than it should.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

namespace ruvo::reflasher::test {

class CannedHttpServer {
public:
    explicit CannedHttpServer(std::string answer)
        : answer_(std::move(answer))
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(listener_, 4) != 0
            || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        serving_ = std::thread([this] { serve(); });
    }
    ~CannedHttpServer()
    {
        stop_ = true;
        if (serving_.joinable())
            serving_.join();
        if (listener_ >= 0)
            ::close(listener_);
    }
    CannedHttpServer(const CannedHttpServer&) = delete;
    CannedHttpServer& operator=(const CannedHttpServer&) = delete;

    // 0 when it could not listen.
    int port() const { return port_; }

private:
    void serve()
    {
        while (!stop_) {
            pollfd watch {listener_, POLLIN, 0};
            if (::poll(&watch, 1, 50) != 1)
                continue;
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            readHead(fd);
            // The client stops reading at its limit and may close first: no SIGPIPE.
            for (std::size_t sent = 0; sent < answer_.size();) {
                const ssize_t n = ::send(fd, answer_.data() + sent, answer_.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += static_cast<std::size_t>(n);
            }
            ::shutdown(fd, SHUT_WR);
            ::close(fd);
        }
    }
    // The request is read up to the end of its head; it has no body.
    static void readHead(int fd)
    {
        std::string head;
        char buffer[512];
        while (head.find("\r\n\r\n") == std::string::npos) {
            pollfd watch {fd, POLLIN, 0};
            if (::poll(&watch, 1, 2000) != 1)
                return;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            head.append(buffer, static_cast<std::size_t>(n));
        }
    }

    std::string answer_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_ {false};
    std::thread serving_;
};

} // namespace ruvo::reflasher::test
