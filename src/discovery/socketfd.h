/*
 * Move-only, so one object at a time is responsible for a descriptor; -1 stands for none and is
 * never closed.
 */
#pragma once
// Owns one socket descriptor and closes it.
#include <unistd.h>

#include <utility>

namespace ruvo::discovery {

class SocketFd {
public:
    SocketFd() = default;
    explicit SocketFd(int fd)
        : fd_(fd)
    {
    }
    SocketFd(SocketFd&& other) noexcept
        : fd_(std::exchange(other.fd_, -1))
    {
    }
    SocketFd& operator=(SocketFd&& other) noexcept
    {
        // Without this test, moving an object onto itself would close the descriptor it is meant
        // to keep.
        if (this != &other) {
            close();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    SocketFd(const SocketFd&) = delete;
    SocketFd& operator=(const SocketFd&) = delete;
    ~SocketFd() { close(); }

    bool valid() const { return fd_ >= 0; }
    int get() const { return fd_; }
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

} // namespace ruvo::discovery
