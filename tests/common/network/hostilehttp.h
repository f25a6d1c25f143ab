#pragma once
// A web server that answers every request with an answer that never ends: it
// announces 4 GiB (or announces no length, or sends chunk after chunk, or head
// line after head line, or a byte now and then) and keeps sending until the
// client goes away, the server stops or its time is up. It stands for a module
// that sends more than it should, in the tests of the read limits; it listens
// on loopback or inside a lab namespace only.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ruvo::test {

class HostileHttpServer {
public:
    enum class Mode {
        AnnounceHuge, // Content-Length: 4294967296
        Chunked,      // Transfer-Encoding: chunked, chunks without end
        Unannounced,  // no length: the body would end with the connection
        EndlessHead,  // header line after header line, never the empty line
        Trickle,      // Content-Length: 1000000, then one byte every 100 ms
    };

    HostileHttpServer(Mode mode, std::chrono::seconds lifetime);
    ~HostileHttpServer();
    HostileHttpServer(const HostileHttpServer&) = delete;
    HostileHttpServer& operator=(const HostileHttpServer&) = delete;

    // Binds and starts serving; port 0 takes a free one. False when it cannot bind.
    bool listen(const std::string& address, int port);
    int port() const { return port_; }
    void stop();
    // True once the lifetime has passed (or stop was called).
    bool over() const;
    std::uint64_t bytesSent() const { return sent_; }
    int requests() const { return requests_; }

private:
    void acceptLoop();
    void serve(int fd);
    bool running() const;

    Mode mode_;
    std::chrono::steady_clock::time_point end_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_ {false};
    std::atomic<std::uint64_t> sent_ {0};
    std::atomic<int> requests_ {0};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::thread> connections_;
};

// "announce", "chunked", "unannounced", "headers", "trickle"; false for anything else.
bool parseHostileMode(const std::string& text, HostileHttpServer::Mode& mode);

} // namespace ruvo::test
