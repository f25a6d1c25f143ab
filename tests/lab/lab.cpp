#include "lab.h"

#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

extern char** environ;

namespace ruvo::lab {

namespace {

std::string scriptPath() { return std::string(RUVO_SOURCE_DIR) + "/lab/lab.sh"; }

} // namespace

bool isRoot() { return geteuid() == 0; }

bool threadIsInLabComputer()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    std::set<std::string> names;
    for (const ifaddrs* a = list; a; a = a->ifa_next)
        if (a->ifa_addr && a->ifa_addr->sa_family == AF_INET)
            names.insert(a->ifa_name);
    freeifaddrs(list);
    return names == std::set<std::string> {"lo", "pc0", "pc1"};
}

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

int countOf(const std::string& text, const std::string& part)
{
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

CommandResult runCommand(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv)
{
    CommandResult result;
    int pipeFds[2];
    if (argv.empty() || pipe2(pipeFds, O_CLOEXEC) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);

    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e)
        envStore.emplace_back(*e);
    envStore.insert(envStore.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> env;
    for (auto& e : envStore)
        env.push_back(e.data());
    env.push_back(nullptr);

    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (rc != 0) {
        close(pipeFds[0]);
        result.output = "cannot start " + argv[0];
        return result;
    }
    std::array<char, 4096> buf;
    ssize_t n;
    while ((n = read(pipeFds[0], buf.data(), buf.size())) > 0)
        result.output.append(buf.data(), std::size_t(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

Lab::Lab(std::string name)
    : name_(name.empty() ? "t" + std::to_string(getpid() % 10000000) : std::move(name))
{
}

Lab::~Lab()
{
    leavePcNamespace();
    if (up_)
        down();
}

std::string Lab::dir() const { return "/tmp/ruvolab-" + name_; }

CommandResult Lab::runScript(const std::vector<std::string>& args) const
{
    std::vector<std::string> argv { scriptPath() };
    argv.insert(argv.end(), args.begin(), args.end());
    return runCommand(argv,
        { "RUVO_LAB=" + name_, "RUVO_LAB_DIR=" + dir(), std::string("RUVO_MODULE_BIN=") + RUVO_MODULE_BIN });
}

bool Lab::up()
{
    runScript({ "down" });
    const auto r = runScript({ "up" });
    up_ = r.exitCode == 0;
    if (!up_)
        std::fprintf(stderr, "lab up failed: %s\n", r.output.c_str());
    // A fresh module log for this lab.
    std::ofstream(dir() + "/module.log", std::ios::trunc);
    return up_;
}

void Lab::down()
{
    leavePcNamespace();
    runScript({ "down" });
    up_ = false;
}

bool Lab::startModule(const std::vector<std::string>& args)
{
    std::vector<std::string> all { "module" };
    all.insert(all.end(), args.begin(), args.end());
    const auto r = runScript(all);
    if (r.exitCode != 0)
        std::fprintf(stderr, "starting the virtual module failed: %s\n", r.output.c_str());
    return r.exitCode == 0;
}

std::string Lab::moduleLog() const
{
    std::ifstream in(dir() + "/module.log");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

pid_t Lab::startInPc(const std::vector<std::string>& argv, const std::string& outFile, bool sigintIgnored) const
{
    std::vector<std::string> all {"ip", "netns", "exec", name_ + "-pc"};
    all.insert(all.end(), argv.begin(), argv.end());
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::signal(SIGINT, sigintIgnored ? SIG_IGN : SIG_DFL);
        std::vector<char*> args;
        for (auto& a : all)
            args.push_back(a.data());
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    return pid;
}

bool waitForText(const std::string& file, const std::string& text, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (readText(file).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

int waitExit(pid_t pid)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

CommandResult Lab::runInPc(const std::vector<std::string>& argv) const
{
    std::vector<std::string> all { "pc" };
    all.insert(all.end(), argv.begin(), argv.end());
    return runScript(all);
}

bool Lab::widenModuleSubnet() const
{
    const std::vector<std::vector<std::string>> pc {
        {"ip", "addr", "del", "10.16.0.5/24", "dev", "pc1"}, {"ip", "addr", "add", "10.16.0.5/16", "dev", "pc1"}};
    const std::vector<std::vector<std::string>> mod {
        {"ip", "addr", "del", "10.16.0.1/24", "dev", "m1"}, {"ip", "addr", "add", "10.16.0.1/16", "dev", "m1"}};
    for (const auto& c : pc)
        if (runInPc(c).exitCode != 0)
            return false;
    for (const auto& c : mod)
        if (runInMod(c).exitCode != 0)
            return false;
    return true;
}

CommandResult Lab::runInMod(const std::vector<std::string>& argv) const
{
    std::vector<std::string> all { "mod" };
    all.insert(all.end(), argv.begin(), argv.end());
    return runScript(all);
}

bool Lab::enterPcNamespace()
{
    if (savedNs_ >= 0)
        return true;
    const int own = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int target = open(("/run/netns/" + name_ + "-pc").c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = own >= 0 && target >= 0 && setns(target, CLONE_NEWNET) == 0;
    if (target >= 0)
        close(target);
    if (ok)
        savedNs_ = own;
    else if (own >= 0)
        close(own);
    return ok;
}

void Lab::leavePcNamespace()
{
    if (savedNs_ < 0)
        return;
    setns(savedNs_, CLONE_NEWNET);
    close(savedNs_);
    savedNs_ = -1;
}

} // namespace ruvo::lab
