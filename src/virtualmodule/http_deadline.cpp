/*
 * Serves HTTP with a time limit on receiving each request, so a slow client cannot hold a worker
 * for as long as it likes. The server wraps each accepted socket in a DeadlineStream and lets
 * httplib parse and answer through it. The stream only borrows the descriptor;
 * process_and_close_socket closes it once the request has been handled.
 */
#include "http_deadline.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace ruvo::vmod {

namespace {

using Clock = std::chrono::steady_clock;

// Longest wait for one write to make progress.
constexpr int kWriteWaitMs = 5000;

void addressText(const sockaddr_storage& a, std::string& ip, int& port)
{
    // For another address family the buffer stays empty, so `ip` becomes empty and `port` keeps
    // its value.
    char text[INET6_ADDRSTRLEN] = {};
    if (a.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&a);
        inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (a.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&a);
        inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    ip = text;
}

bool waitFor(int fd, short events, int timeoutMs)
{
    pollfd p { fd, events, 0 };
    while (true) {
        const int n = ::poll(&p, 1, timeoutMs);
        if (n < 0 && errno == EINTR)
            continue;
        // A timeout returns 0 and gives false. A hang-up or socket error also counts as ready, so
        // the following recv or send reports it.
        return n > 0;
    }
}

// The connection as the request parser sees it: every read waits at most until the deadline.
class DeadlineStream : public httplib::Stream {
public:
    DeadlineStream(int fd, Clock::time_point deadline)
        : fd_(fd)
        , deadline_(deadline)
    {
    }

    bool is_readable() const override { return waitFor(fd_, POLLIN, remainingMs()); }
    // Writing has its own wait, apart from the read deadline, so an answer can still go out after
    // that has passed.
    bool is_writable() const override { return waitFor(fd_, POLLOUT, kWriteWaitMs); }

    ssize_t read(char* ptr, size_t size) override
    {
        if (!is_readable())
            return -1;
        while (true) {
            const ssize_t n = ::recv(fd_, ptr, size, 0);
            if (n < 0 && errno == EINTR)
                continue;
            return n;
        }
    }
    ssize_t write(const char* ptr, size_t size) override
    {
        if (!is_writable())
            return -1;
        while (true) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
            // SIGPIPE could end the process. The count returned may be less than `size`.
            const ssize_t n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            return n;
        }
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        sockaddr_storage a {};
        socklen_t len = sizeof a;
        if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            addressText(a, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        sockaddr_storage a {};
        socklen_t len = sizeof a;
        if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            addressText(a, ip, port);
    }
    socket_t socket() const override { return fd_; }

private:
    int remainingMs() const
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
        // Clamped because poll takes a negative timeout as waiting forever. At 0 it still reports
        // bytes that have already arrived.
        return left > 0 ? int(left) : 0;
    }

    int fd_;
    // A fixed point in time, so reads share one budget: with 3000 ms allowed and 2000 used, the
    // next waits at most 1000.
    Clock::time_point deadline_;
};

} // namespace

DeadlineHttpServer::DeadlineHttpServer(std::size_t workers, std::chrono::milliseconds deadline)
    : deadline_(deadline)
{
    // httplib takes ownership of the pool. A worker is occupied for the whole of a connection, so
    // `workers` limits how many are served at once.
    new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
}

bool DeadlineHttpServer::process_and_close_socket(socket_t sock)
{
    DeadlineStream stream(sock, Clock::now() + deadline_);
    bool closed = false;
    // Passing true closes the connection after this request, so the deadline covers one request
    // and is not stretched over several.
    const bool ok = process_request(stream, true, closed, nullptr);
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
}

} // namespace ruvo::vmod
