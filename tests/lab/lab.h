#pragma once
// Drives lab/lab.sh from tests and benchmarks: a private lab per process, the
// virtual module inside it, commands run in the computer namespace, and a
// switch of the calling thread into that namespace for in-process sockets.
#include <chrono>
#include <string>
#include <vector>

#include <sys/types.h>

namespace ruvo::lab {

struct CommandResult {
    int exitCode = -1;
    std::string output; // standard output and standard error together
};

bool isRoot();

class Lab {
public:
    // The name is derived from the process id unless given (at most 8 characters).
    explicit Lab(std::string name = {});
    ~Lab();
    Lab(const Lab&) = delete;
    Lab& operator=(const Lab&) = delete;

    bool up();
    void down();
    bool isUp() const { return up_; }

    // Starts ruvo-module with these options in the modules' namespace and waits for it to be ready.
    bool startModule(const std::vector<std::string>& args);
    std::string moduleLog() const;

    CommandResult runInPc(const std::vector<std::string>& argv) const;
    // Starts argv in the computer namespace in the background ("ip netns exec"
    // becomes the program itself, so signals sent to the process id reach it);
    // its output goes to `outFile`. With `sigintIgnored` it starts with SIGINT
    // ignored, as a shell starts a background job.
    pid_t startInPc(const std::vector<std::string>& argv, const std::string& outFile, bool sigintIgnored = false) const;
    CommandResult runInMod(const std::vector<std::string>& argv) const;

    // Widens 10.16.0.0/24 to 10.16.0.0/16 on both sides of pc1, so that a
    // thousand modules fit behind it (benchmarks).
    bool widenModuleSubnet() const;

    // Moves the calling thread into the computer namespace (sockets made afterwards
    // live there) and back. leave() is also done by the destructor.
    bool enterPcNamespace();
    void leavePcNamespace();

    const std::string& name() const { return name_; }
    std::string dir() const;

private:
    CommandResult runScript(const std::vector<std::string>& args) const;

    std::string name_;
    bool up_ = false;
    int savedNs_ = -1;
};

// How often `part` occurs in `text` (lines of a log, say).
int countOf(const std::string& text, const std::string& part);

// True when the calling thread's network namespace is a lab's computer
// namespace: IPv4 addresses on lo, pc0 and pc1 and nowhere else.
bool threadIsInLabComputer();

// Runs argv (no shell), returns its exit code and combined output.
CommandResult runCommand(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {});

// A file's whole content (a report, a log); empty when it cannot be read.
std::string readText(const std::string& path);

// True once `text` appears in the file, false when it did not within `limit`.
bool waitForText(const std::string& file, const std::string& text, std::chrono::seconds limit);

// Waits for a process of startInPc; its exit code, or -1 when a signal ended it.
int waitExit(pid_t pid);

} // namespace ruvo::lab
