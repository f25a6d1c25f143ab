#pragma once
// ruvo-module as a child process on 127.0.0.1 with shifted ports, for the
// loopback tests of the program (no root needed).
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

extern char** environ;

namespace ruvo::vmod::test {

inline bool readable(int fd, int timeoutMs)
{
    pollfd p { fd, POLLIN, 0 };
    return ::poll(&p, 1, timeoutMs) > 0;
}

inline sockaddr_in loopback(int port)
{
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// ruvo-module as a child process; its standard output is read line by line.
class ModuleProcess {
public:
    // Without `bindLoopback` the module chooses its own listen address.
    bool start(int offset, const std::vector<std::string>& extra = {}, bool bindLoopback = true)
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        const std::string offsetText = std::to_string(offset);
        std::vector<std::string> args = { RUVO_MODULE_BIN, "--ip", "127.0.0.1", "--no-manage-addresses",
                                          "--port-offset", offsetText };
        if (bindLoopback)
            args.insert(args.end(), { "--bind", "127.0.0.1" });
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out_ = fds[0];
        if (rc != 0)
            return false;
        if (!waitFor("ready 1", 10000))
            return false;
        // From here on the log is read on a thread of its own, so the module never
        // blocks on a full pipe however much it logs.
        drain_ = std::thread([this] {
            char buf[4096];
            while (true) {
                const ssize_t n = ::read(out_, buf, sizeof buf);
                if (n <= 0)
                    return;
                std::lock_guard lock(mutex_);
                output_.append(buf, std::size_t(n));
                if (output_.size() > 1000000)
                    output_.erase(0, output_.size() - 500000);
            }
        });
        return true;
    }
    bool waitFor(const std::string& text, int timeoutMs)
    {
        while (output_.find(text) == std::string::npos) {
            if (!readable(out_, timeoutMs))
                return false;
            char buf[4096];
            const ssize_t n = ::read(out_, buf, sizeof buf);
            if (n <= 0)
                return false;
            output_.append(buf, std::size_t(n));
        }
        return true;
    }
    int stop()
    {
        if (pid_ <= 0)
            return -1;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        if (drain_.joinable())
            drain_.join(); // the pipe ends with the process
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    ~ModuleProcess()
    {
        stop();
        if (out_ >= 0)
            ::close(out_);
    }
    std::string output() const
    {
        std::lock_guard lock(mutex_);
        return output_;
    }
    pid_t pid() const { return pid_; }
    // Resident memory of the process in KiB (VmRSS), 0 when it cannot be read.
    long rssKiB() const
    {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmRSS:", 0) == 0)
                return std::stol(line.substr(6));
        return 0;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string output_;
    mutable std::mutex mutex_;
    std::thread drain_;
};

// The lowest port that the kernel hands out to outgoing connections. Shifted ports
// below it cannot be taken by another test's client sockets while we look.
inline int lowestEphemeralPort()
{
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    int low = 0;
    return (range >> low) ? low : 32768;
}

// Starts the module on a free set of shifted ports; `offset` tells which. The
// ports (80 to 8010 plus the offset) are kept below the ephemeral range, where
// only listening programs can hold them; tests running side by side start from
// different places and step on to the next offset when one is taken. `why`
// receives the last refusal, for the failure message.
inline std::unique_ptr<ModuleProcess> startOnFreePorts(int& offset, const std::vector<std::string>& extra = {},
                                                        std::string* why = nullptr, bool bindLoopback = true)
{
    constexpr int kHighestPort = 8010;
    constexpr int kWindow = 12000;
    const int top = lowestEphemeralPort() - 1 - kHighestPort;
    const int bottom = std::max(2000, top - kWindow);
    const bool belowEphemeral = top - bottom >= 1000;
    const int first = belowEphemeral ? bottom : 30000;
    const int span = belowEphemeral ? top - bottom : 18000;
    const int start = int((unsigned(getpid()) * 2654435761u) % unsigned(span));
    std::string last;
    for (int attempt = 0; attempt < 20; ++attempt) {
        offset = first + (start + attempt * 613) % span;
        auto trial = std::make_unique<ModuleProcess>();
        if (trial->start(offset, extra, bindLoopback))
            return trial;
        last = "offset " + std::to_string(offset) + ": " + trial->output();
    }
    if (why)
        *why = last;
    return nullptr;
}

} // namespace ruvo::vmod::test
