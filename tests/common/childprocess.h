#pragma once
// A helper program run as a separate process, so that tests can share the log
// lock and the log files with another writer. Its standard input and output are
// pipes; closing the input (release) is the signal for a waiting helper to go.
#include <csignal>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace ruvotest {

class ChildProcess {
public:
    static std::optional<ChildProcess> start(const std::vector<std::string>& args)
    {
        int pipeFds[2];
        int inputFds[2];
        if (::pipe(pipeFds) != 0)
            return std::nullopt;
        if (::pipe(inputFds) != 0) {
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
            return std::nullopt;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, inputFds[0], STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
        posix_spawn_file_actions_addclose(&actions, inputFds[0]);
        posix_spawn_file_actions_addclose(&actions, inputFds[1]);
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_t pid = -1;
        const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        ::close(inputFds[0]);
        if (rc != 0) {
            ::close(pipeFds[0]);
            ::close(inputFds[1]);
            return std::nullopt;
        }
        ChildProcess child;
        child.pid_ = pid;
        child.out_ = pipeFds[0];
        child.in_ = inputFds[1];
        return child;
    }

    ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_), out_(other.out_), in_(other.in_)
    {
        other.pid_ = -1;
        other.out_ = -1;
        other.in_ = -1;
    }
    ChildProcess& operator=(ChildProcess&&) = delete;

    ~ChildProcess()
    {
        release();
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            wait();
        }
        if (out_ >= 0)
            ::close(out_);
    }

    // One line of the child's output without its line end; empty at end of output.
    std::string readLine()
    {
        std::string line;
        char c;
        while (::read(out_, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }

    // Closes the child's standard input.
    void release()
    {
        if (in_ >= 0)
            ::close(in_);
        in_ = -1;
    }

    void kill() { ::kill(pid_, SIGKILL); }

    // The exit code, or -1 when the child did not exit normally.
    int wait()
    {
        int status = 0;
        const pid_t waited = ::waitpid(pid_, &status, 0);
        pid_ = -1;
        if (waited < 0 || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    }

private:
    ChildProcess() = default;
    pid_t pid_ = -1;
    int out_ = -1;
    int in_ = -1;
};

} // namespace ruvotest
